// The list of every binary layout.
#include "engine/bbsfiles/layouts.h"

#include "engine/bbsfiles/areafiles.h"
#include "engine/bbsfiles/exitinfo.h"
#include "engine/bbsfiles/sysfiles.h"
#include "engine/util/text.h"

namespace vantor {

// Gathers the addresses of the binary layouts in one static table and searches it by file name.
// The returned span points at static storage, so it stays valid for the whole run.
std::span<const Layout* const> AllLayouts() {
    static const Layout* const kAll[] = {
        &exitinfo::kLayout,     &configra::kLayout,   &limitsra::kLayout, &languagera::kLayout,
        &protocolra::kLayout,   &pagestatra::kLayout, &msginfo::kLayout,  &usersxi::kLayout,
        &useron::kLayout,       &msgarea::kLayout,    &filearea::kLayout, &grouprec::kMsgLayout,
        &grouprec::kFileLayout, &rdx::kMessages,      &rdx::kFiles,       &rdx::kMsgGroups,
        &rdx::kFileGroups,      &taglist::kLayout,
    };
    return kAll;
}

const Layout* FindLayout(std::string_view fileName) {
    // Only the argument is put in capitals, so a layout's own name must be in capitals to match.
    std::string wanted = UpperCase(fileName);
    for (const Layout* l : AllLayouts())
        if (wanted == l->name) return l;
    return nullptr;
}

}  // namespace vantor
