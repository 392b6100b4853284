// Flag-set conversions on the in-memory ExitInfo record.
#include "engine/bbsfiles/flagsets.h"

#include "engine/bbsfiles/exitinfo.h"

namespace vantor {

namespace {

// The byte of flag set n as a field of its own.
ByteField SetByte(int set) {
    return ElementOf(exitinfo::FlagSets, static_cast<unsigned>(set - 1));
}

bool ValidSet(int set) {
    return set >= 1 && set <= 4;
}

}  // namespace

std::string FlagSetText(int set) {
    if (!ValidSet(set)) return std::string();
    const std::uint32_t bits = ExitNumber(SetByte(set));
    std::string out;
    for (int i = 0; i < 8; ++i) out += (bits >> i) & 1 ? 'X' : '-';
    return out;
}

void SetFlagSet(int set, std::string_view text) {
    if (!ValidSet(set)) return;
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < 8 && i < text.size(); ++i)
        if (text[i] == 'X' || text[i] == 'x') bits |= 1u << i;
    SetExitNumber(SetByte(set), bits);
}

}  // namespace vantor
