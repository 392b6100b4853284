// The text window and console output: wrapping, scrolling inside the window only, the
// control bytes the console acts on, clearing, and the cursor rules.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>

#include "platform/platform.h"
#include "tests/support/fake_platform.h"

namespace {

using vantor_test::FakePlatform;

// Columns [from, to] of a screen row as text.
std::string Cells(int row, int from, int to) {
    return FakePlatform::ScreenRow(row).substr(static_cast<std::size_t>(from - 1),
                                               static_cast<std::size_t>(to - from + 1));
}

TEST(ConsoleWindow, WrapsAtRightEdgeAndScrollsOnlyInsideTheWindow) {
    FakePlatform fake;
    // Something outside the window that must survive the scrolling.
    plat::GotoXY(1, 5);
    plat::ConsoleWrite("left");
    plat::GotoXY(20, 5);
    plat::ConsoleWrite("right");
    plat::SetWindow(10, 5, 19, 7);  // 10 columns, 3 rows
    plat::SetTextAttr(0x1E);
    plat::ConsoleWrite("0123456789ABCDEFGHIJabcdefghijXY");

    // Four lines were written into three rows: the first scrolled away.
    EXPECT_EQ(Cells(5, 10, 19), "ABCDEFGHIJ");
    EXPECT_EQ(Cells(6, 10, 19), "abcdefghij");
    EXPECT_EQ(Cells(7, 10, 19), "XY        ");
    EXPECT_EQ(FakePlatform::AttrAt(12, 7), 0x1E);  // the new line is blank in the text colour
    EXPECT_EQ(Cells(5, 1, 4), "left");
    EXPECT_EQ(Cells(5, 20, 24), "right");
    EXPECT_EQ(plat::WhereX(), 3);
    EXPECT_EQ(plat::WhereY(), 3);
}

TEST(ConsoleWindow, FullLastRowMinusOneCellDoesNotScroll) {
    FakePlatform fake;
    plat::ConsoleWrite("top");
    plat::GotoXY(1, 24);
    plat::ConsoleWrite(std::string(80, '=') + std::string(79, '-'));
    EXPECT_EQ(plat::WhereX(), 80);
    EXPECT_EQ(plat::WhereY(), 25);
    EXPECT_EQ(Cells(1, 1, 3), "top");
    plat::ConsoleWriteChar('!');  // the last cell: now the window scrolls
    EXPECT_EQ(Cells(1, 1, 3), "   ");
    EXPECT_EQ(Cells(24, 80, 80), "!");
    EXPECT_EQ(plat::WhereX(), 1);
    EXPECT_EQ(plat::WhereY(), 25);
}

TEST(ConsoleWindow, ControlBytes) {
    FakePlatform fake;
    plat::SetWindow(1, 1, 80, 3);
    plat::ConsoleWrite("abc\b\bX");  // backspace moves left without erasing
    EXPECT_EQ(Cells(1, 1, 3), "aXc");
    plat::ConsoleWrite("\r\b");  // column 1; backspace there stays put
    EXPECT_EQ(plat::WhereX(), 1);
    plat::ConsoleWrite("12\n");  // line feed keeps the column
    EXPECT_EQ(plat::WhereX(), 3);
    EXPECT_EQ(plat::WhereY(), 2);
    plat::ConsoleWrite("\n\n");  // the second one is at the bottom line and scrolls
    EXPECT_EQ(plat::WhereY(), 3);
    EXPECT_EQ(Cells(1, 1, 3), "   ");

    plat::ConsoleWriteChar(7);  // bell: a tone, nothing drawn, cursor stays
    ASSERT_EQ(fake.Tones().size(), 1u);
    EXPECT_EQ(plat::WhereX(), 3);
    EXPECT_EQ(Cells(3, 3, 3), " ");

    // Every other byte, controls included, is drawn as its glyph.
    plat::GotoXY(1, 1);
    plat::ConsoleWrite(std::string("\x00\x01\x1b\x0c\x7f\xff", 6));
    for (int col = 1; col <= 6; ++col) {
        EXPECT_EQ(
            FakePlatform::CharAt(col, 1),
            std::string("\x00\x01\x1b\x0c\x7f\xff", 6)[static_cast<std::size_t>(col - 1)] & 0xFF);
    }
    EXPECT_EQ(plat::WhereX(), 7);
}

TEST(ConsoleWindow, CursorAndWindowRules) {
    FakePlatform fake;
    plat::SetWindow(5, 3, 20, 10);
    EXPECT_EQ(plat::WhereX(), 1);
    plat::GotoXY(16, 8);
    EXPECT_EQ(plat::WhereX(), 16);
    EXPECT_EQ(plat::WhereY(), 8);
    for (auto [x, y] : {std::pair{17, 1}, {1, 9}, {0, 1}, {1, 0}}) {
        plat::GotoXY(x, y);  // outside the window: ignored
        EXPECT_EQ(plat::WhereX(), 16);
        EXPECT_EQ(plat::WhereY(), 8);
    }
    // A window that does not fit the screen is refused, the old one and the cursor stay.
    for (plat::Rect r : {plat::Rect{0, 1, 80, 25},
                         {1, 1, 81, 25},
                         {10, 1, 9, 25},
                         {1, 5, 80, 4},
                         {1, 1, 80, 26}}) {
        plat::SetWindow(r.left, r.top, r.right, r.bottom);
        const plat::Rect w = plat::Window();
        EXPECT_EQ(w.left, 5);
        EXPECT_EQ(w.top, 3);
        EXPECT_EQ(w.right, 20);
        EXPECT_EQ(w.bottom, 10);
        EXPECT_EQ(plat::WhereX(), 16);
    }
}

TEST(ConsoleWindow, ClearScreenAndClearToEndOfLineStayInTheWindow) {
    FakePlatform fake;
    for (int row = 1; row <= 25; ++row) {
        plat::GotoXY(1, row);
        plat::ConsoleWrite(std::string(row == 25 ? 79 : 80, '#'));
    }
    plat::SetWindow(11, 2, 20, 4);
    plat::SetTextAttr(0x4F);
    plat::GotoXY(4, 2);
    plat::ClrEol();
    EXPECT_EQ(Cells(3, 10, 21), "####       #");  // window columns 4-10 of row 2
    EXPECT_EQ(FakePlatform::AttrAt(20, 3), 0x4F);
    EXPECT_EQ(plat::WhereX(), 4);  // the cursor does not move

    plat::ClrScr();
    EXPECT_EQ(Cells(1, 10, 21), std::string(12, '#'));
    for (int row = 2; row <= 4; ++row)
        EXPECT_EQ(Cells(row, 10, 21), "#" + std::string(10, ' ') + "#");
    EXPECT_EQ(Cells(5, 10, 21), std::string(12, '#'));
    EXPECT_EQ(FakePlatform::AttrAt(11, 2), 0x4F);
    EXPECT_EQ(FakePlatform::AttrAt(10, 2), 0x07);
    EXPECT_EQ(plat::WhereX(), 1);
    EXPECT_EQ(plat::WhereY(), 1);
}

// Text written in one piece lands as it does written a character at a time, whatever the
// window, the starting place and the mix of drawn characters, controls and long runs; the
// cells outside the window stay as they were. The windows reach the screen's last cells,
// where a write of many cells at once must stop short of the end of video memory.
TEST(ConsoleWindow, WritingATextIsWritingItsCharacters) {
    FakePlatform fake;
    const plat::Rect windows[] = {{1, 1, 80, 25},   {1, 1, 80, 23},  {11, 2, 30, 9},
                                  {61, 20, 80, 25}, {79, 1, 80, 25}, {5, 25, 80, 25},
                                  {40, 12, 40, 12}};
    const char* const pieces[] = {"a",
                                  "box \xdb\xdb\xb1\xb2",
                                  "\r\n",
                                  "\b",
                                  "\n",
                                  "\x01\x1a\x1b\x09\x0c",
                                  "0123456789abcdefghijklmnopq"};
    std::uint32_t seed = 12345;
    auto next = [&seed](std::uint32_t below) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % below;
    };
    for (const plat::Rect& w : windows) {
        for (int trial = 0; trial < 30; ++trial) {
            std::string text;
            const std::uint32_t count = 1 + next(40);
            for (std::uint32_t i = 0; i < count; ++i) text += pieces[next(std::size(pieces))];
            if (next(3) == 0) text += std::string(next(200), static_cast<char>('A' + next(26)));
            const auto attr = static_cast<std::uint8_t>(next(256));
            const int width = w.right - w.left + 1, height = w.bottom - w.top + 1;
            const int x = 1 + static_cast<int>(next(static_cast<std::uint32_t>(width)));
            const int y = 1 + static_cast<int>(next(static_cast<std::uint32_t>(height)));

            // A screen full of marks, so that any cell touched by mistake shows.
            plat::SetWindow(1, 1, 80, 25);
            for (int i = 0; i < plat::kVideoBytes; ++i) {
                plat::VideoMemory()[i] = static_cast<std::uint8_t>(next(256));
            }
            const std::string before(reinterpret_cast<const char*>(plat::VideoMemory()),
                                     plat::kVideoBytes);
            auto start = [&] {
                std::memcpy(plat::VideoMemory(), before.data(), plat::kVideoBytes);
                plat::SetWindow(w.left, w.top, w.right, w.bottom);
                plat::GotoXY(x, y);
                plat::SetTextAttr(attr);
            };
            start();
            for (char c : text) plat::ConsoleWriteChar(static_cast<std::uint8_t>(c));
            const std::string want(reinterpret_cast<const char*>(plat::VideoMemory()),
                                   plat::kVideoBytes);
            const int wantX = plat::WhereX(), wantY = plat::WhereY();

            start();
            plat::ConsoleWrite(text);
            ASSERT_EQ(
                std::string(reinterpret_cast<const char*>(plat::VideoMemory()), plat::kVideoBytes),
                want)
                << "window " << w.left << "," << w.top << "-" << w.right << "," << w.bottom
                << " trial " << trial;
            EXPECT_EQ(plat::WhereX(), wantX);
            EXPECT_EQ(plat::WhereY(), wantY);
        }
    }
}

// Writing up to a stop byte leaves it and everything after it unwritten, and says how far
// it got; only control bytes are stops.
TEST(ConsoleWindow, WritingUpToAStopByte) {
    FakePlatform fake;
    std::array<bool, 256> stops{};
    stops[0x1b] = true;
    stops[0x16] = true;
    stops['x'] = true;  // not a control byte: written like any other
    const struct {
        std::string text;
        std::size_t written;
        const char* row;
    } cases[] = {
        {"plain text\x1b[1m", 10, "plain text"},
        {"\x1b", 0, ""},
        {"a longer run of text, past sixteen\x16\x01", 34, "a longer run of text, past sixteen"},
        {"xx\r\nnext\x1b", 8, "xx"},
        {"no stop at all", 14, "no stop at all"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        plat::SetWindow(1, 1, 80, 25);
        plat::ClrScr();
        EXPECT_EQ(plat::ConsoleWriteUntil(c.text, stops), c.written);
        EXPECT_EQ(Cells(1, 1, static_cast<int>(std::string(c.row).size()) + 1),
                  std::string(c.row) + " ");
    }
}

}  // namespace
