// The local screen as the DOS console had it: 4000 bytes of colour text video memory, the
// text window with its cursor and current attribute, console text output through that
// window, and the keyboard flag byte. Shared by the Linux backend and the test fake; the
// renderer mirrors the video memory onto the sysop's terminal.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

#include "platform/backend.h"
#include "platform/bytescan.h"
#include "platform/platform.h"

namespace plat {

namespace {

// The speaker tone that a bell byte written to the console sounds.
constexpr unsigned kBellHz = 800;
constexpr unsigned kBellMs = 100;

constexpr std::uint8_t kBlank = ' ';
constexpr std::uint8_t kDefaultAttr = 0x07;
// The first byte that is neither a console control nor another control byte.
constexpr std::uint8_t kFirstPrintable = 32;

struct ScreenState {
    std::uint8_t video[kVideoBytes];
    Rect window{1, 1, kScreenCols, kScreenRows};
    int x = 1;  // cursor column, relative to the window
    int y = 1;  // cursor row, relative to the window
    std::uint8_t attr = kDefaultAttr;
    std::uint8_t shiftFlags = 0;

    constexpr ScreenState() : video() {
        for (int i = 0; i < kVideoBytes; i += 2) {
            video[i] = kBlank;
            video[i + 1] = kDefaultAttr;
        }
    }
};

// Built when the program is compiled, so that no call into the screen has to ask whether
// it exists yet.
constinit ScreenState g_state;

ScreenState& State() {
    return g_state;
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
    // The cells of a row lie side by side and are blanked eight at a time, as a clear
    // screen of display art blanks thousands of them.
    const std::uint8_t attr = State().attr;
    const Bytes16 blanks = {kBlank, attr, kBlank, attr, kBlank, attr, kBlank, attr,
                            kBlank, attr, kBlank, attr, kBlank, attr, kBlank, attr};
    std::uint8_t* cell = Cell(fromCol, row);
    const std::size_t bytes = static_cast<std::size_t>(toCol - fromCol + 1) * 2;
    std::size_t i = 0;
    for (; bytes - i >= sizeof blanks; i += sizeof blanks) {
        std::memcpy(cell + i, &blanks, sizeof blanks);
    }
    for (; i < bytes; i += 2) {
        cell[i] = kBlank;
        cell[i + 1] = attr;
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

namespace {

// Writes the drawn characters at the head of `text` (bytes from kFirstPrintable up), at
// most `limit` of them, into the cells from `cell` on in attribute `attr`, sixteen at a
// time while they and their cells lie in reach; returns how many it wrote. Each step
// writes the cells it owns and puts back the others it touched, so that the length of a
// run decides nothing but a mask: the processor need not guess where a run ends.
std::size_t DrawRun(std::uint8_t* cell, const char* text, std::size_t length, std::size_t limit,
                    std::uint8_t attr) {
    const std::uint8_t* videoEnd = State().video + kVideoBytes;
    constexpr std::ptrdiff_t kStepBytes = 2 * kScanWidth;  // the cells one step touches
    static constexpr Bytes16 kLowCell = {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7};
    static constexpr Bytes16 kHighCell = {8,  8,  9,  9,  10, 10, 11, 11,
                                          12, 12, 13, 13, 14, 14, 15, 15};
    const Bytes16 attrs = Bytes16{} + attr;
    std::size_t done = 0;
    while (length - done >= kScanWidth && videoEnd - cell >= kStepBytes) {
        const Bytes16 chars = Load16(text + done);
        const std::size_t run = FirstSetLane(BelowLanes(chars, kFirstPrintable));
        const std::size_t take = std::min(run, limit - done);
        const Bytes16 low = __builtin_shufflevector(chars, attrs, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20,
                                                    5, 21, 6, 22, 7, 23);
        const Bytes16 high = __builtin_shufflevector(chars, attrs, 8, 24, 9, 25, 10, 26, 11, 27, 12,
                                                     28, 13, 29, 14, 30, 15, 31);
        const auto count = static_cast<std::uint8_t>(take);
        const Bytes16 lowMask = std::bit_cast<Bytes16>(kLowCell < count);
        const Bytes16 highMask = std::bit_cast<Bytes16>(kHighCell < count);
        const Bytes16 newLow = (low & lowMask) | (Load16(cell) & ~lowMask);
        const Bytes16 newHigh = (high & highMask) | (Load16(cell + kScanWidth) & ~highMask);
        std::memcpy(cell, &newLow, sizeof newLow);
        std::memcpy(cell + kScanWidth, &newHigh, sizeof newHigh);
        cell += 2 * take;
        done += take;
        if (take < kScanWidth) return done;
    }
    while (done < limit && done < length &&
           static_cast<std::uint8_t>(text[done]) >= kFirstPrintable) {
        cell[0] = static_cast<std::uint8_t>(text[done]);
        cell[1] = attr;
        cell += 2;
        ++done;
    }
    return done;
}

}  // namespace

std::size_t ConsoleWriteUntil(std::string_view text, const std::array<bool, 256>& stops) {
    ScreenState& s = State();
    const int width = WindowWidth();
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        // Drawn characters short of the window's right edge go straight into their cells;
        // a control byte and the character that wraps are looked at one by one.
        std::uint8_t* cell = Cell(s.window.left + s.x - 1, s.window.top + s.y - 1);
        const std::size_t room = static_cast<std::size_t>(std::max(0, width - s.x));
        const std::size_t drawn = DrawRun(cell, text.data() + i, n - i, room, s.attr);
        s.x += static_cast<int>(drawn);
        i += drawn;
        if (i == n) break;
        const auto c = static_cast<std::uint8_t>(text[i]);
        if (stops[c]) return i;
        ConsoleWriteChar(c);
        ++i;
    }
    return n;
}

void ConsoleWrite(std::string_view text) {
    static constexpr std::array<bool, 256> kNone{};
    ConsoleWriteUntil(text, kNone);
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
