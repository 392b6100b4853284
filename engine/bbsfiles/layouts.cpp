// The list of every binary layout.
#include "engine/bbsfiles/layouts.h"

#include "engine/bbsfiles/areafiles.h"
#include "engine/bbsfiles/exitinfo.h"
#include "engine/bbsfiles/sysfiles.h"

namespace vantor {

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
    for (const Layout* l : AllLayouts()) {
        std::string_view n = l->name;
        if (n.size() != fileName.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < n.size() && same; ++i) {
            char a = n[i], b = fileName[i];
            if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 32);
            same = a == b;
        }
        if (same) return l;
    }
    return nullptr;
}

}  // namespace vantor
