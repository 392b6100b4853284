// The menu's own rules, free of terminal I/O: which items a caller may choose, how the
// bar moves between items, hotkeys and exempt keys, the first highlighted item, and the
// capture of the screen text under the bar.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "menu/script.h"

namespace lumora {

struct MenuState;

// The caller's flag sets A to D must satisfy `flags`: tokens such as "A1" or "B3+" need
// the flag set, "C2-" needs it clear. A token that names no flag (digit 0, a digit above
// 8, a letter without a digit) can never be needed set and is always clear.
bool FlagsMatch(std::string_view flags, const std::uint8_t flagSets[4]);
// The same against the caller's FlagSets in ExitInfo.
bool FlagsMatch(std::string_view flags);

// The item's flags match and the security level lies within MinSec and MaxSec (0: none).
bool ItemAllowed(const MenuItem& item, std::uint16_t security, const std::uint8_t flagSets[4]);
// Item `item` of Menu against the caller's Security and FlagSets in ExitInfo.
bool ItemAllowed(MenuState& state, int item);

// Bar movement over the items 0..LastItem of `menu`; the result is the new current item.
int MoveDown(const MenuScript& menu, int current);
int MoveUp(const MenuScript& menu, int current);
int MoveRight(const MenuScript& menu, int current);
int MoveLeft(const MenuScript& menu, int current);
// Moves by the scan code of a cursor key; any other code leaves the bar where it is.
int MoveBar(const MenuScript& menu, int current, std::uint8_t extKey);

// What a key does to the highlighted item when hotkeys are on: every item whose hotkey
// equals the key (both upper-cased) becomes current; the first of them that is allowed
// chooses itself by turning the key into Enter, after which no other item matches.
struct HotkeyResult {
    int Current;
    bool Chosen;  // an allowed item matched: the key became Enter
    std::uint8_t Key;
};
HotkeyResult MatchHotkey(const MenuScript& menu, int current, std::uint8_t key,
                         std::uint16_t security, const std::uint8_t flagSets[4]);

// The key is one of the menu's exempt keys (a key code 0, no key, never is).
bool IsExemptKey(const MenuScript& menu, std::uint8_t key);

// The first highlighted item: the last whose hotkey equals the start key exactly (case
// kept), else item 0.
int StartingItem(const MenuScript& menu, std::uint8_t startKey);

// The text of `length` + 1 screen cells from (column, row) on, 1-based on an 80-column
// screen, with a Ctrl-K "[" background foreground colour code wherever the attribute
// changes. Cells outside video memory are left out, and the result stays within the
// 255-character cap without cutting a colour code apart.
std::string CaptureScreenText(const std::uint8_t* video, int column, int row, int length);
// The same over the local screen's video memory.
std::string CaptureScreenText(int column, int row, int length);

}  // namespace lumora
