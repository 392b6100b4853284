// Turns changes of the text screen into terminal bytes. Nothing here touches a device:
// the console writes what this returns.

#include "platform/render.h"

#include <algorithm>
#include <cstring>

#include "platform/cp437.h"

namespace plat {

std::string SgrOfAttribute(std::uint8_t a) {
    const int fg = a & 0x0F;
    std::string s = "\x1b[0;";
    if (a & 0x80) s += "5;";
    s += std::to_string((fg & 8 ? 90 : 30) + kPcToAnsiColour[fg & 7]);
    s += ';';
    s += std::to_string(40 + kPcToAnsiColour[(a >> 4) & 0x07]);
    s += 'm';
    return s;
}

namespace {

// Unchanged cells up to this many are sent again rather than jumping over them, when
// they need no colour change: cheaper than a cursor move.
constexpr int kBridgeCells = 3;

struct Painter {
    const RenderOptions& options;
    std::string out;
    int col;  // where the terminal's cursor is; -1 when unknown (after the last column)
    int row;
    int attr = -1;  // the terminal's current colours as a PC attribute; -1 when unknown

    void Number(int n) { out += std::to_string(n); }

    void MoveTo(int c, int r) {
        if (c == col && r == row) return;
        out += "\x1b[";
        Number(r);
        out += ';';
        Number(c);
        out += 'H';
        col = c;
        row = r;
    }

    void SetAttr(std::uint8_t a) {
        if (a == attr) return;
        out += SgrOfAttribute(a);
        attr = a;
    }

    void Glyph(std::uint8_t ch) {
        if (options.utf8) {
            cp437::AppendUtf8(out, cp437::ToUnicode(ch));
        } else {
            out += static_cast<char>(cp437::RawStandIn(ch));
        }
    }

    // Draws the cell at (c, r); the terminal cursor must already be there.
    void Cell(const std::uint8_t* cell) {
        SetAttr(cell[1]);
        Glyph(cell[0]);
        // After the last column the terminal waits to wrap; its position is not trusted.
        col = col < kScreenCols ? col + 1 : -1;
    }
};

const std::uint8_t* CellAt(const Screen& s, int c, int r) {
    return s.cells + ((r - 1) * kScreenCols + (c - 1)) * 2;
}

bool Differs(const Screen& a, const Screen& b, int c, int r) {
    return std::memcmp(CellAt(a, c, r), CellAt(b, c, r), 2) != 0;
}

// True when a changed cell follows within the bridge and every cell up to it is already
// in the terminal's colours.
bool WorthBridging(const Screen& before, const Screen& after, int c, int r, int attr) {
    for (int k = c; k < c + kBridgeCells + 1 && k <= kScreenCols; ++k) {
        if (Differs(before, after, k, r)) return true;
        if (CellAt(after, k, r)[1] != attr) return false;
    }
    return false;
}

}  // namespace

Screen BlankScreen() {
    Screen s;
    for (int i = 0; i < kVideoBytes; i += 2) {
        s.cells[i] = ' ';
        s.cells[i + 1] = 0x07;
    }
    s.cursorCol = 1;
    s.cursorRow = 1;
    s.cursorVisible = true;
    s.blockCursor = false;
    return s;
}

bool SameScreen(const Screen& a, const Screen& b) {
    return std::memcmp(a.cells, b.cells, kVideoBytes) == 0 && a.cursorCol == b.cursorCol &&
           a.cursorRow == b.cursorRow && a.cursorVisible == b.cursorVisible &&
           a.blockCursor == b.blockCursor;
}

void ApplyCursorShape(Screen& screen, int startLine, int endLine) {
    screen.cursorVisible = (startLine & 0x20) == 0 && startLine <= endLine;
    screen.blockCursor = endLine - startLine >= 4;
}

int TerminalRow(int r, int rows) {
    rows = std::max(rows, 2);
    if (rows >= kScreenRows) return r;
    constexpr int kBar = 2;  // the status bar's rows at the foot of the screen
    if (r > kScreenRows - kBar) return r - (kScreenRows - rows);
    return r <= rows - kBar ? r : 0;
}

std::string RenderDiff(const Screen& before, const Screen& after, const RenderOptions& options) {
    // Rows are the terminal's from here on; a cursor on a row that is not shown is hidden,
    // and the next diff does not trust where the terminal left it.
    const int beforeRow = TerminalRow(before.cursorRow, options.rows);
    const int afterRow = TerminalRow(after.cursorRow, options.rows);
    const bool beforeVisible = before.cursorVisible && beforeRow != 0;
    const bool afterVisible = after.cursorVisible && afterRow != 0;
    const bool known = !options.full && beforeRow != 0;
    Painter p{options, {}, known ? before.cursorCol : -1, known ? beforeRow : -1};

    bool anyCell = options.full;
    for (int r = 1; r <= kScreenRows && !anyCell; ++r) {
        if (TerminalRow(r, options.rows) == 0) continue;
        for (int c = 1; c <= kScreenCols && !anyCell; ++c) anyCell = Differs(before, after, c, r);
    }

    if (options.full) p.out += "\x1b[0m\x1b[2J";
    if (anyCell) p.out += "\x1b[?25l";  // no wandering cursor while cells are drawn
    for (int r = 1; r <= kScreenRows && anyCell; ++r) {
        const int row = TerminalRow(r, options.rows);
        if (row == 0) continue;
        for (int c = 1; c <= kScreenCols; ++c) {
            const bool changed = options.full || Differs(before, after, c, r);
            if (!changed) {
                const bool bridge =
                    p.col == c && p.row == row && WorthBridging(before, after, c, r, p.attr);
                if (!bridge) continue;
            }
            p.MoveTo(c, row);
            p.Cell(CellAt(after, c, r));
        }
    }

    // The cursor always ends on its cell, shown or not, so the next diff can start there.
    if (afterRow != 0) p.MoveTo(after.cursorCol, afterRow);
    if (options.full || before.blockCursor != after.blockCursor) {
        p.out += after.blockCursor ? "\x1b[1 q" : "\x1b[3 q";  // blinking block / underline
    }
    if (afterVisible && (anyCell || !beforeVisible)) {
        p.out += "\x1b[?25h";
    } else if (!afterVisible && !anyCell && beforeVisible) {
        p.out += "\x1b[?25l";
    }
    return p.out;
}

}  // namespace plat
