// The caller's four flag sets A to D (the FlagSets bytes of ExitInfo) as text and back.
#pragma once

#include <string>
#include <string_view>

namespace vantor {

// Set n (1 = A .. 4 = D) as eight characters, flag 1 first: "X" set, "-" clear. Any other
// set number gives "".
std::string FlagSetText(int set);
// Replaces set n from the first eight characters of `text`: flag i is set when character i
// is "X" or "x", cleared otherwise (also past the end of the text). Other set numbers are
// ignored.
void SetFlagSet(int set, std::string_view text);

}  // namespace vantor
