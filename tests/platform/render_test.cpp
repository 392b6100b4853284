// The renderer, checked through a real terminal emulator: what the terminal shows after
// the bytes must be video memory, cell by cell, and a small change must cost few bytes.

#include "platform/render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "platform/cp437.h"
#include "tests/support/vterm_screen.h"

namespace {

using plat::RenderDiff;
using plat::Screen;
using vantor_test::VtermScreen;

void SetCell(Screen& s, int col, int row, std::uint8_t ch, std::uint8_t attr) {
    s.cells[((row - 1) * 80 + col - 1) * 2] = ch;
    s.cells[((row - 1) * 80 + col - 1) * 2 + 1] = attr;
}

// Every cell of the terminal shows the screen's glyph in the screen's colours.
void ExpectShows(const VtermScreen& term, const Screen& s) {
    int mismatches = 0;
    for (int row = 1; row <= 25; ++row) {
        for (int col = 1; col <= 80; ++col) {
            const std::uint8_t ch = s.cells[((row - 1) * 80 + col - 1) * 2];
            const std::uint8_t attr = s.cells[((row - 1) * 80 + col - 1) * 2 + 1];
            const char32_t want = plat::cp437::ToUnicode(ch);
            if (term.CodePoint(col, row) != want || term.Attr(col, row) != attr) {
                if (++mismatches <= 5) {
                    ADD_FAILURE() << "cell " << col << "," << row << ": shows U+" << std::hex
                                  << uint32_t(term.CodePoint(col, row)) << " attr "
                                  << int(term.Attr(col, row)) << ", want byte " << int(ch)
                                  << " attr " << int(attr);
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
    if (s.cursorVisible) {
        EXPECT_EQ(term.CursorCol(), s.cursorCol);
        EXPECT_EQ(term.CursorRow(), s.cursorRow);
    }
    EXPECT_EQ(term.CursorVisible(), s.cursorVisible);
}

// A screen holding all 256 byte values and all 256 attributes, the cursor somewhere.
Screen EverythingScreen() {
    Screen s = plat::BlankScreen();
    for (int i = 0; i < 2000; ++i) {
        SetCell(s, i % 80 + 1, i / 80 + 1, static_cast<std::uint8_t>(i),
                static_cast<std::uint8_t>(i * 7));
    }
    s.cursorCol = 33;
    s.cursorRow = 12;
    return s;
}

TEST(Render, FullRepaintShowsEveryGlyphAndColour) {
    VtermScreen term;
    const Screen s = EverythingScreen();
    plat::RenderOptions full;
    full.full = true;
    term.Feed(RenderDiff(plat::BlankScreen(), s, full));
    ExpectShows(term, s);
    EXPECT_EQ(term.CursorShape(), 2);  // thin: an underline
}

TEST(Render, NothingChangedSendsNothingAndOneCellIsCheap) {
    VtermScreen term;
    Screen s = EverythingScreen();
    plat::RenderOptions full;
    full.full = true;
    term.Feed(RenderDiff(plat::BlankScreen(), s, full));
    EXPECT_EQ(RenderDiff(s, s, {}), "");

    Screen next = s;
    SetCell(next, 80, 25, 0xDB, 0x9E);  // the bottom-right cell must not scroll the screen
    const std::string bytes = RenderDiff(s, next, {});
    EXPECT_LE(bytes.size(), 64u) << testing::PrintToString(bytes);
    term.Feed(bytes);
    ExpectShows(term, next);
}

TEST(Render, ManyRandomChangesStayInStep) {
    std::mt19937 rng(1996);
    VtermScreen term;
    Screen shown = plat::BlankScreen();
    plat::RenderOptions full;
    full.full = true;
    term.Feed(RenderDiff(plat::BlankScreen(), shown, full));
    for (int round = 0; round < 40; ++round) {
        Screen next = shown;
        const int changes = static_cast<int>(rng() % 60) + 1;
        for (int i = 0; i < changes; ++i) {
            // Mostly short runs on a row, as text output makes them.
            const int row = static_cast<int>(rng() % 25) + 1;
            int col = static_cast<int>(rng() % 80) + 1;
            const int len = static_cast<int>(rng() % 6) + 1;
            const auto attr = static_cast<std::uint8_t>(rng());
            for (int k = 0; k < len && col <= 80; ++k, ++col) {
                SetCell(next, col, row, static_cast<std::uint8_t>(rng()), attr);
            }
        }
        next.cursorCol = static_cast<int>(rng() % 80) + 1;
        next.cursorRow = static_cast<int>(rng() % 25) + 1;
        next.cursorVisible = rng() % 4 != 0;
        next.blockCursor = rng() % 2 == 0;
        term.Feed(RenderDiff(shown, next, {}));
        ExpectShows(term, next);
        EXPECT_EQ(term.CursorShape(), next.blockCursor ? 1 : 2) << round;
        shown = next;
        if (HasFailure()) break;
    }
}

TEST(Render, ColoursAsSgr) {
    Screen s = plat::BlankScreen();
    SetCell(s, 1, 1, 'A', 0x1E);  // yellow on blue
    SetCell(s, 2, 1, 'B', 0x8C);  // blinking light red on black
    SetCell(s, 3, 1, 'C', 0x70);  // black on light grey
    const std::string bytes = RenderDiff(plat::BlankScreen(), s, {});
    EXPECT_NE(bytes.find("\x1b[0;93;44mA"), std::string::npos);
    EXPECT_NE(bytes.find("\x1b[0;5;91;40mB"), std::string::npos);
    EXPECT_NE(bytes.find("\x1b[0;30;47mC"), std::string::npos);
}

TEST(Render, TerminalDumpForGoldenFiles) {
    VtermScreen term;
    Screen s = plat::BlankScreen();
    SetCell(s, 1, 1, 0xC9, 0x1E);
    SetCell(s, 80, 25, 'Z', 0x8C);
    term.Feed(RenderDiff(plat::BlankScreen(), s, {}));
    const std::string dump = term.Dump();
    EXPECT_TRUE(dump.starts_with("╔ ")) << dump;
    EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 51);
    EXPECT_NE(dump.find(" Z\n\n1E07"), std::string::npos);
    EXPECT_TRUE(dump.ends_with("078C\n"));
}

TEST(Render, CursorShapeAndVisibility) {
    const struct {
        int start, end;
        bool visible, block;
    } cases[] = {{0, 8, true, true}, {4, 5, true, false},     {6, 7, true, false},
                 {0, 7, true, true}, {0x20, 0, false, false}, {7, 6, false, false}};
    for (const auto& c : cases) {
        Screen s = plat::BlankScreen();
        plat::ApplyCursorShape(s, c.start, c.end);
        EXPECT_EQ(s.cursorVisible, c.visible) << c.start << "," << c.end;
        EXPECT_EQ(s.blockCursor, c.block) << c.start << "," << c.end;
    }

    VtermScreen term;
    Screen before = plat::BlankScreen();
    Screen hidden = before;
    hidden.cursorVisible = false;
    term.Feed(RenderDiff(before, hidden, {}));
    EXPECT_FALSE(term.CursorVisible());
    Screen block = before;
    block.blockCursor = true;
    term.Feed(RenderDiff(hidden, block, {}));
    EXPECT_TRUE(term.CursorVisible());
    EXPECT_EQ(term.CursorShape(), 1);
}

TEST(Render, RawCodePageSendsNoControlByteForACell) {
    Screen s = plat::BlankScreen();
    for (int i = 0; i < 256; ++i)
        SetCell(s, i % 80 + 1, i / 80 + 1, static_cast<std::uint8_t>(i), 7);
    plat::RenderOptions raw;
    raw.utf8 = false;
    const std::string bytes = RenderDiff(plat::BlankScreen(), s, raw);
    // With the escape sequences taken out, what is left is one printable byte per cell.
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\x1b') {
            ++i;
            if (bytes[i] == '[') {
                while (++i < bytes.size() && !(bytes[i] >= 0x40 && bytes[i] <= 0x7E)) {
                }
            }
            continue;
        }
        text += bytes[i];
    }
    ASSERT_GE(text.size(), 256u - 32u);  // cells equal to the blank screen are not sent
    for (char c : text) {
        const auto b = static_cast<std::uint8_t>(c);
        EXPECT_FALSE(b < 0x20 || b == 0x7F) << int(b);
    }
    EXPECT_NE(text.find("\xC9\xCA\xCB"), std::string::npos);  // box drawing as its own bytes
}

}  // namespace

namespace {

// A screen whose every row says which it is, for the layouts on shorter terminals.
Screen NumberedRows(const char* tag) {
    Screen s = plat::BlankScreen();
    for (int row = 1; row <= 25; ++row) {
        const std::string text = tag + std::to_string(row);
        for (std::size_t i = 0; i < text.size(); ++i)
            SetCell(s, static_cast<int>(i) + 1, row, static_cast<std::uint8_t>(text[i]), 0x07);
        SetCell(s, 80, row, '|', 0x70);  // the last column: a careless write here scrolls
    }
    return s;
}

// On a terminal with fewer than 25 rows the status bar (screen rows 24 and 25) stays on its
// last two rows, the rows above show the top of the screen, and changing the bar (the
// switch of a status page) touches nothing else and scrolls nothing.
TEST(Render, ShorterTerminalKeepsTheStatusBarOnItsLastTwoRows) {
    for (int rows : {24, 20, 3}) {
        SCOPED_TRACE(rows);
        VtermScreen term(80, rows);
        plat::RenderOptions options;
        options.rows = rows;
        options.full = true;
        Screen s = NumberedRows("row ");
        s.cursorRow = 25;
        s.cursorCol = 7;
        term.Feed(RenderDiff(plat::BlankScreen(), s, options));
        const auto expectLayout = [&](const Screen& shown) {
            for (int tr = 1; tr <= rows; ++tr) {
                const int sr = tr <= rows - 2 ? tr : tr + 25 - rows;
                for (int col = 1; col <= 80; ++col)
                    ASSERT_EQ(term.CodePoint(col, tr),
                              plat::cp437::ToUnicode(shown.cells[((sr - 1) * 80 + col - 1) * 2]))
                        << "terminal row " << tr << " column " << col;
            }
        };
        expectLayout(s);
        EXPECT_EQ(term.CursorRow(), rows);
        EXPECT_EQ(term.CursorCol(), 7);

        // A new status page: both bar rows change, and a row that is not shown as well.
        options.full = false;
        Screen page = s;
        for (int row : {23, 24, 25})
            for (int col = 1; col <= 80; ++col)
                SetCell(page, col, row, static_cast<std::uint8_t>('a' + row - 23), 0x70);
        page.cursorRow = 10;  // on a row that is shown only on the tallest of them
        term.Feed(RenderDiff(s, page, options));
        expectLayout(page);
        EXPECT_EQ(term.CursorVisible(), rows >= 12);
        if (rows >= 12) {
            EXPECT_EQ(term.CursorRow(), 10);
        }
    }
}

}  // namespace
