// The EXITINFO.BBS layout and the in-memory record.
#include <iterator>

#include "engine/bbsfiles/exitinfo.h"
#include "engine/bbsfiles/records.h"

namespace vantor {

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

std::uint32_t ExitNumber(UnsignedField f) {
    return GetNumber(Engine().Records.ExitInfo.bytes, f);
}

std::int32_t ExitSigned(SignedField f) {
    return GetSigned(Engine().Records.ExitInfo.bytes, f);
}

std::int64_t ExitValue(NumberField f) {
    return GetValue(Engine().Records.ExitInfo.bytes, f);
}

void SetExitNumber(NumberField f, std::int64_t v) {
    SetNumber(Engine().Records.ExitInfo.bytes, f, v);
}

char ExitChar(const CharField& f) {
    return GetChar(Engine().Records.ExitInfo.bytes, f);
}

void SetExitChar(const CharField& f, char v) {
    SetChar(Engine().Records.ExitInfo.bytes, f, v);
}

std::string ExitString(const StrField& f) {
    return GetString(Engine().Records.ExitInfo.bytes, f);
}

void SetExitString(const StrField& f, std::string_view s) {
    SetString(Engine().Records.ExitInfo.bytes, f, s);
}

bool ExitBool(const BoolField& f) {
    return GetBool(Engine().Records.ExitInfo.bytes, f);
}

void SetExitBool(const BoolField& f, bool v) {
    SetBool(Engine().Records.ExitInfo.bytes, f, v);
}

}  // namespace vantor
