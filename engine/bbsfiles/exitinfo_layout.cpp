// The EXITINFO.BBS layout and the in-memory record.
#include <iterator>

#include "engine/bbsfiles/exitinfo.h"

namespace vantor {

// Holds the one session record that loading, saving and the Exit shorthands work on, with its
// layout.
ExitInfoRecord ExitInfo;

namespace exitinfo {
constexpr FieldDesc kFields[] = {VANTOR_EXITINFO_FIELDS(VANTOR_FIELD_ENTRY)};
const Layout kLayout = {"EXITINFO.BBS", kExitInfoSize, kFields, std::size(kFields)};
}  // namespace exitinfo

// AVATAR is tested first, so a caller with both bits set gets Avatar.
GraphicsMode CallerGraphicsMode() {
    if (ExitNumber(exitinfo::Attributes2) & exitinfo::kAvatarBit) return GraphicsMode::Avatar;
    if (ExitNumber(exitinfo::Attributes1) & exitinfo::kAnsiBit) return GraphicsMode::Ansi;
    return GraphicsMode::Ascii;
}

}  // namespace vantor
