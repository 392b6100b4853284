// Snapshots of the local screen: up to fifteen numbered slots, each holding a copy of the
// whole 80 x 25 text screen with its cursor position and colour, and the repaint of the
// caller's screen from the local one.
#pragma once

#include <cstdint>

namespace vantor {

constexpr std::uint8_t kFirstSaveSlot = 1;
constexpr std::uint8_t kLastSaveSlot = 15;

// Copies the screen, the cursor (relative to the window) and the colour into a slot. A
// slot saved again replaces what it held; slot numbers outside 1-15 are ignored.
void SaveScreen(std::uint8_t slot);
// Puts a slot back on the local screen and frees it; with redraw the caller's screen,
// cursor and colour are repainted to match. A slot that holds nothing is ignored.
void RestoreScreen(std::uint8_t slot, bool redraw);
// Repaints rows 1-23 of the caller's screen from the local screen, showing the progress
// on the local status line.
void RedrawRemote();

// True while a slot holds a snapshot.
bool ScreenSaved(std::uint8_t slot);

}  // namespace vantor
