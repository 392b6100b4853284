// The local screen as the DOS console had it: 4000 bytes of colour text video memory, the
// text window with its cursor and current attribute, console text output through that
// window, and the keyboard flag byte. Shared by the Linux backend and the test fake; the
// renderer mirrors the video memory onto the sysop's terminal.

#include <algorithm>
#include <cstring>

#include "platform/backend.h"
#include "platform/platform.h"

namespace plat {

namespace {

// The speaker tone that a bell byte written to the console sounds.
constexpr unsigned kBellHz = 800;
constexpr unsigned kBellMs = 100;

constexpr std::uint8_t kBlank = ' ';
constexpr std::uint8_t kDefaultAttr = 0x07;

struct ScreenState {
    std::uint8_t video[kVideoBytes];
    Rect window{1, 1, kScreenCols, kScreenRows};
    int x = 1;  // cursor column, relative to the window
    int y = 1;  // cursor row, relative to the window
    std::uint8_t attr = kDefaultAttr;
    std::uint8_t shiftFlags = 0;

    ScreenState() {
        for (int i = 0; i < kVideoBytes; i += 2) {
            video[i] = kBlank;
            video[i + 1] = kDefaultAttr;
        }
    }
};

ScreenState& State() {
    static ScreenState state;
    return state;
}

int WindowWidth() {
    const Rect& w = State().window;
    return w.right - w.left + 1;
}

int WindowHeight() {
    const Rect& w = State().window;
    return w.bottom - w.top + 1;
}

// Cell at absolute 1-based column and row.
std::uint8_t* Cell(int col, int row) {
    return State().video + ((row - 1) * kScreenCols + (col - 1)) * 2;
}

// Blanks columns [fromCol, toCol] of an absolute row in the current attribute.
void BlankCells(int row, int fromCol, int toCol) {
    // The cells of a row lie side by side: one pointer walks them, as a clear screen of
    // display art blanks thousands of them.
    const std::uint8_t attr = State().attr;
    std::uint8_t* cell = Cell(fromCol, row);
    for (int col = fromCol; col <= toCol; ++col, cell += 2) {
        cell[0] = kBlank;
        cell[1] = attr;
    }
}

// Moves the window's lines up by one and blanks its bottom line.
void ScrollWindowUp() {
    const Rect& w = State().window;
    const std::size_t bytes = static_cast<std::size_t>(w.right - w.left + 1) * 2;
    for (int row = w.top; row < w.bottom; ++row) {
        std::memmove(Cell(w.left, row), Cell(w.left, row + 1), bytes);
    }
    BlankCells(w.bottom, w.left, w.right);
}

void LineFeed() {
    ScreenState& s = State();
    if (s.y < WindowHeight()) {
        ++s.y;
    } else {
        ScrollWindowUp();
    }
}

}  // namespace

std::uint8_t* VideoMemory() {
    return State().video;
}

void SetWindow(int left, int top, int right, int bottom) {
    // As the DOS console did, a window that does not fit the screen is refused.
    if (left < 1 || top < 1 || right > kScreenCols || bottom > kScreenRows || left > right ||
        top > bottom) {
        return;
    }
    ScreenState& s = State();
    s.window = Rect{left, top, right, bottom};
    s.x = 1;
    s.y = 1;
}

Rect Window() {
    return State().window;
}

void GotoXY(int x, int y) {
    if (x < 1 || y < 1 || x > WindowWidth() || y > WindowHeight()) return;
    State().x = x;
    State().y = y;
}

int WhereX() {
    return State().x;
}
int WhereY() {
    return State().y;
}

std::uint8_t TextAttr() {
    return State().attr;
}
void SetTextAttr(std::uint8_t attr) {
    State().attr = attr;
}

void ConsoleWriteChar(std::uint8_t c) {
    ScreenState& s = State();
    switch (c) {
        case 7:
            CurrentBackend().Tone(kBellHz, kBellMs);
            return;
        case 8:
            if (s.x > 1) --s.x;
            return;
        case 10:
            LineFeed();
            return;
        case 13:
            s.x = 1;
            return;
        default:
            break;
    }
    std::uint8_t* cell = Cell(s.window.left + s.x - 1, s.window.top + s.y - 1);
    cell[0] = c;
    cell[1] = s.attr;
    if (s.x < WindowWidth()) {
        ++s.x;
    } else {
        s.x = 1;
        LineFeed();
    }
}

void ConsoleWrite(std::string_view text) {
    ScreenState& s = State();
    const int width = WindowWidth();
    std::size_t i = 0;
    while (i < text.size()) {
        // Drawn characters short of the window's right edge go straight into their cells;
        // the controls and the character that wraps take the one-character path.
        // The column is kept in a local: stores through the cell pointer could otherwise
        // alias it and force a reload for every character.
        std::uint8_t* cell = Cell(s.window.left + s.x - 1, s.window.top + s.y - 1);
        const std::uint8_t attr = s.attr;
        int x = s.x;
        const std::size_t end =
            std::min(text.size(), i + static_cast<std::size_t>(std::max(0, width - x)));
        while (i < end) {
            const auto c = static_cast<std::uint8_t>(text[i]);
            if (c == 7 || c == 8 || c == 10 || c == 13) break;
            cell[0] = c;
            cell[1] = attr;
            cell += 2;
            ++x;
            ++i;
        }
        s.x = x;
        if (i < text.size()) ConsoleWriteChar(static_cast<std::uint8_t>(text[i++]));
    }
}

void ClrScr() {
    ScreenState& s = State();
    for (int row = s.window.top; row <= s.window.bottom; ++row) {
        BlankCells(row, s.window.left, s.window.right);
    }
    s.x = 1;
    s.y = 1;
}

void ClrEol() {
    ScreenState& s = State();
    BlankCells(s.window.top + s.y - 1, s.window.left + s.x - 1, s.window.right);
}

std::uint8_t ShiftFlags() {
    return State().shiftFlags;
}
void SetShiftFlags(std::uint8_t flags) {
    State().shiftFlags = flags;
}

}  // namespace plat
