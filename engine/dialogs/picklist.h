// The pick list of the sysop's dialogs: a few fixed-width labels on consecutive rows, one
// of them selected with the cursor keys.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace vantor {

struct PickResult {
    std::uint8_t key;  // 13 Enter or 27 Escape
    int choice;        // index of the selected label, -1 when none was ever selected
};

// Shows the labels at column x of the current window, on rows y, y + 1, ..., the
// selected one in the bar colours and the others in the window colours, until Enter or
// Escape. `initial` is the label selected at first; outside the list none is, and
// Cursor down then selects the first, Cursor up the last. The dialog draws the box around
// the list and decides what the ending key means.
PickResult PickList(std::span<const std::string_view> labels, int x, int y, int initial);

}  // namespace vantor
