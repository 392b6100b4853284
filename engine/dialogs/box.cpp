// Boxes of the sysop's dialogs.
#include "engine/dialogs/box.h"

#include <string>

#include "engine/bbsfiles/sysfiles.h"
#include "engine/util/colour.h"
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

std::string Repeat(char c, int n) {
    return n > 0 ? std::string(n, c) : std::string();
}

void Shadow(int col, int row) {
    if (col < 1 || col > plat::kScreenCols || row < 1 || row > plat::kScreenRows) return;
    plat::VideoMemory()[(row - 1) * 160 + (col - 1) * 2 + 1] = kShadowAttr;
}

}  // namespace

void DrawBox(int x1, int y1, int x2, int y2, std::string_view title) {
    const std::uint8_t frame = ColourPair(ConfigNumber(configra::FrameTextColour),
                                          ConfigNumber(configra::FrameBackColour));
    const std::uint8_t inside = ColourPair(ConfigNumber(configra::WindowTextColour),
                                           ConfigNumber(configra::WindowBackColour));
    const int width = x2 - x1 - 1;

    plat::SetTextAttr(frame);
    plat::GotoXY(x1, y1);
    std::string top(1, kTopLeft);
    top += Repeat(kHorizontal, width - static_cast<int>(title.size()));
    top += title;
    top += kTopRight;
    plat::ConsoleWrite(top);

    for (int y = y1 + 1; y <= y2 - 1; ++y) {
        plat::GotoXY(x1, y);
        plat::SetTextAttr(frame);
        plat::ConsoleWriteChar(static_cast<std::uint8_t>(kVertical));
        plat::SetTextAttr(inside);
        plat::ConsoleWrite(Repeat(' ', width));
        plat::SetTextAttr(frame);
        plat::ConsoleWriteChar(static_cast<std::uint8_t>(kVertical));
    }

    // The bottom edge carries the maker's mark one character in from the left corner.
    plat::GotoXY(x1, y2);
    std::string bottom(1, kBottomLeft);
    bottom += kHorizontal;
    bottom += kThin;
    bottom += "Tiv";
    bottom += kThin;
    bottom += Repeat(kHorizontal, x2 - x1 - 7);
    bottom += kBottomRight;
    plat::ConsoleWrite(bottom);

    if (x2 < plat::kScreenCols)
        for (int y = y1 + 1; y <= y2 + 1; ++y) Shadow(x2 + 1, y);
    if (y2 < plat::kScreenRows)
        for (int x = x1 + 1; x <= x2; ++x) Shadow(x, y2 + 1);
    plat::SetTextAttr(frame);
}

}  // namespace vantor
