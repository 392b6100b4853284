// Boxes of the sysop's dialogs, the notice box and the direct cell writes they use.
#include "engine/dialogs/box.h"

#include <string>

#include "engine/bbsfiles/sysfiles.h"
#include "engine/util/colour.h"
#include "engine/util/text.h"
#include "platform/platform.h"

namespace vantor {

namespace {

constexpr char kTopLeft = '\xD5';  // single-double corner, top left
constexpr char kTopRight = '\xB8';
constexpr char kBottomLeft = '\xD4';
constexpr char kBottomRight = '\xBE';
constexpr char kHorizontal = '\xCD';  // double horizontal
constexpr char kVertical = '\xB3';    // single vertical
constexpr char kThin = '\xC4';        // single horizontal
constexpr std::uint8_t kShadowAttr = 8;

constexpr int kNoticeLeft = 30;
constexpr int kNoticeTop = 11;
constexpr int kNoticeRight = 49;
constexpr int kNoticeBottom = 15;
constexpr int kNoticeTextX = 32;
constexpr int kNoticeTextY = 13;

// The attribute byte of one screen cell; cells off the screen are skipped.
void Shadow(int col, int row) {
    // Coordinates here are absolute and 1-based. A cell is two bytes, glyph then attribute, so the
    // final + 1 recolours the cell and leaves its character readable: column 3 of row 1 is byte (0
    // + 2) * 2 + 1 = 5.
    if (col < 1 || col > plat::kScreenCols || row < 1 || row > plat::kScreenRows) return;
    plat::VideoMemory()[((row - 1) * plat::kScreenCols + (col - 1)) * 2 + 1] = kShadowAttr;
}

std::uint8_t FrameAttr() {
    return ColourPair(ConfigNumber(configra::FrameTextColour),
                      ConfigNumber(configra::FrameBackColour));
}

std::uint8_t WindowAttr() {
    return ColourPair(ConfigNumber(configra::WindowTextColour),
                      ConfigNumber(configra::WindowBackColour));
}

}  // namespace

void WriteCells(int col, int row, std::string_view text, std::uint8_t attr) {
    if (row < 1 || row > plat::kScreenRows) return;
    std::uint8_t* video = plat::VideoMemory();
    for (char c : text) {
        if (col > plat::kScreenCols) break;
        // Columns left of the screen are counted but not written, so a text starting at column -1
        // loses its first two characters and the third lands in column 1.
        if (col >= 1) {
            std::uint8_t* cell = video + ((row - 1) * plat::kScreenCols + (col - 1)) * 2;
            cell[0] = static_cast<std::uint8_t>(c);
            cell[1] = attr;
        }
        ++col;
    }
}

void WriteWindowCells(int x, int y, std::string_view text, std::uint8_t attr) {
    const plat::Rect w = plat::Window();
    if (y < 1 || y > w.bottom - w.top + 1 || x < 1) return;
    // Columns left from x to the window's right edge, both included: in a window 11 columns wide,
    // x = 9 leaves 11 - 8 = 3. WriteCells cuts only at the screen's edge, so the window's cut has
    // to be made here.
    const int room = w.right - w.left + 1 - (x - 1);
    if (room <= 0) return;
    WriteCells(w.left + x - 1, w.top + y - 1, text.substr(0, static_cast<std::size_t>(room)), attr);
}

void DrawBox(int x1, int y1, int x2, int y2, std::string_view title) {
    const std::uint8_t frame = FrameAttr();
    const std::uint8_t inside = WindowAttr();
    const int width = x2 - x1 - 1;

    std::string top(1, kTopLeft);
    // The title sits against the right corner with the line filling the space before it. It must
    // not be longer than the inner width, or the corner lands beyond x2.
    top += RepeatChar(kHorizontal, width - static_cast<int>(title.size()));
    top += title;
    top += kTopRight;
    WriteWindowCells(x1, y1, top, frame);

    const std::string blanks = RepeatChar(' ', width);
    const std::string side(1, kVertical);
    for (int y = y1 + 1; y <= y2 - 1; ++y) {
        WriteWindowCells(x1, y, side, frame);
        WriteWindowCells(x1 + 1, y, blanks, inside);
        WriteWindowCells(x2, y, side, frame);
    }

    // The bottom edge carries the maker's mark one character in from the left corner.
    std::string bottom(1, kBottomLeft);
    bottom += kHorizontal;
    bottom += kThin;
    bottom += "Tiv";
    bottom += kThin;
    // Seven characters precede this run and the corner follows it, which makes x2 - x1 + 1 in all:
    // the notice box, 30 to 49, gets 12 here and 20 altogether. A box needs x2 - x1 of at least 7
    // for the edge to fit.
    bottom += RepeatChar(kHorizontal, x2 - x1 - 7);
    bottom += kBottomRight;
    WriteWindowCells(x1, y2, bottom, frame);

    // The right strip includes the corner cell below the box, so the bottom strip stops at x2. For
    // the notice box that is column 50, rows 12 to 16, then row 16, columns 31 to 49.
    if (x2 < plat::kScreenCols)
        for (int y = y1 + 1; y <= y2 + 1; ++y) Shadow(x2 + 1, y);
    if (y2 < plat::kScreenRows)
        for (int x = x1 + 1; x <= x2; ++x) Shadow(x, y2 + 1);
    plat::SetTextAttr(frame);
}

void DrawNotice(std::string_view title, std::string_view text) {
    DrawBox(kNoticeLeft, kNoticeTop, kNoticeRight, kNoticeBottom, title);
    const std::uint8_t attr = WindowAttr();
    // Seventeen characters fit between column 32 and the frame at column 49; a longer text
    // overwrites the frame.
    WriteWindowCells(kNoticeTextX, kNoticeTextY, text, attr);
    // DrawBox leaves the frame colours current, so this has to come after it.
    plat::SetTextAttr(attr);
    plat::GotoXY(kNoticeTextX + static_cast<int>(text.size()), kNoticeTextY);
}

}  // namespace vantor
