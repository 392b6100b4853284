// The one-line input field of the sysop's dialogs, with its five field types.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vantor {

// Field types of EditField.
constexpr int kFieldText = 0;    // any character, insert or overwrite
constexpr int kFieldNumber = 1;  // digits and blanks, insert or overwrite
constexpr int kFieldFlags = 2;   // "X", "x" and "-", always overwrite
constexpr int kFieldTime = 3;    // four digits shown as HH:MM, always overwrite
constexpr int kFieldDate = 4;    // six digits shown as MM-DD-YY, always overwrite

// Lets the sysop edit `initial` at (x, y) of the current window in the colour pair (text,
// back). Returns the edited value on Enter (a time as "HH:MM", a date as "MM-DD-YY", padded
// with blanks) and `initial` unchanged on Escape. The text and number fields hold at most
// `maxLength` characters; empty places show as the light shade. Editing starts in insert
// mode; the Insert key switches to overwrite, with a block cursor. The thin cursor is left
// on return, and the Insert state as the sysop last set it.
std::string EditField(std::string_view initial, int x, int y, int textColour, int backColour,
                      int type, std::uint8_t maxLength);

}  // namespace vantor
