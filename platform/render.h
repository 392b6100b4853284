// What the local terminal shows: a full copy of the 80 x 25 text screen with its cursor,
// and the pure function that computes the terminal bytes which turn one such screen into
// another.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace plat {

struct Screen {
    std::uint8_t cells[kVideoBytes];  // character then attribute, row by row
    int cursorCol;                    // absolute, 1-based
    int cursorRow;
    bool cursorVisible;
    bool blockCursor;  // a full block, else a thin line
};

// The terminal's alternate screen, where the text screen is drawn, and the way back to
// the main screen with the terminal's own colours and cursor.
constexpr char kEnterAltScreen[] = "\x1b[?1049h";
constexpr char kLeaveAltScreen[] = "\x1b[0m\x1b[0 q\x1b[?25h\x1b[?1049l";

struct RenderOptions {
    bool utf8 = true;   // glyphs as UTF-8; false sends the raw code page 437 bytes
    bool full = false;  // repaint every cell and the cursor, whatever `before` holds
    // The terminal's rows. With fewer than 25 the two bottom rows of the screen (the
    // status bar) go on its last two rows and the rows above show as many of the top of
    // the screen as fit; the rest is not drawn. Fewer than 2 count as 2.
    int rows = kScreenRows;
};

// The terminal row that shows screen row r with that many terminal rows, or 0 when the
// row is not shown.
int TerminalRow(int r, int rows);

// A blank screen in light grey on black, cursor visible and thin at the top left.
Screen BlankScreen();

bool SameScreen(const Screen& a, const Screen& b);

// The cursor as the video BIOS shape makes it look: hidden when bit 5 of the start line is
// set or the start line lies below the end line; a block when it spans most of the cell.
void ApplyCursorShape(Screen& screen, int startLine, int endLine);

// The bytes that change a terminal showing `before` into one showing `after`: only the
// changed cells (unless `full`), with SGR colours, the cursor's place, shape and
// visibility. A control byte is never sent for a cell.
std::string RenderDiff(const Screen& before, const Screen& after, const RenderOptions& options);

}  // namespace plat
