// Framed boxes with a title and a drop shadow, the notice box built from one, and the
// direct cell writes that the sysop's screens are drawn with. Everything here is on the
// local screen only; the caller never sees it.
#pragma once

#include <cstdint>
#include <string_view>

namespace vantor {

// Writes the text into video memory from column `col` of screen row `row` (absolute,
// 1-based), every byte as its glyph in the attribute `attr`, cut at the right edge of the
// screen. Nothing is interpreted, the cursor does not move and the screen never scrolls,
// so texts that come from a record cannot disturb the screen around them.
void WriteCells(int col, int row, std::string_view text, std::uint8_t attr);

// As WriteCells, at (x, y) of the current text window and cut at its right edge.
void WriteWindowCells(int x, int y, std::string_view text, std::uint8_t attr);

// A box from (x1, y1) to (x2, y2), 1-based in the current window, in the frame and window
// colours of CONFIG.RA, with its shadow one column right and one row below. The frame
// colours stay current afterwards.
void DrawBox(int x1, int y1, int x2, int y2, std::string_view title);

// The notice box: a box from column 30, row 11 to column 49, row 15 under `title`, with
// `text` at column 32, row 13 in the window colours, which stay current; the cursor is
// left after the text.
void DrawNotice(std::string_view title, std::string_view text);

}  // namespace vantor
