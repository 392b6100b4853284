// Screen snapshots in numbered slots and the repaint of the caller's screen from the
// local one.
#include "engine/term/screensave.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/bbsfiles/records.h"
#include "engine/term/output.h"
#include "engine/util/colour.h"
#include "tests/engine/term/term_fixture.h"

namespace termtest {
namespace {

using namespace vantor;

// Saves and restores numbered screen snapshots and checks the byte stream that repaints the caller
// from local video memory. Cells are written straight into that memory or through the console,
// then a redraw is compared with an expected stream: a clear, then rows 1 to 23 with 79 columns
// each and a line end. Colour sequences are expected just where the colour changes. A restore
// brings back cells, cursor and colour and frees the slot; with its second argument true it also
// repaints the caller.
constexpr std::uint8_t kStatusText = 14;
constexpr std::uint8_t kStatusBack = 4;
const std::string kAnsiClear = "\x1b[0;37;40m\x1b[2J\x1b[H";

class ScreenTest : public TermTest {
  protected:
    void SetUp() override {
        TermTest::SetUp();
        SetNumber(Engine().Records.ConfigRa.bytes, configra::StatusBarTextColour, kStatusText);
        SetNumber(Engine().Records.ConfigRa.bytes, configra::StatusBarBackColour, kStatusBack);
    }
    // Writes a cell without moving the cursor or changing the current colour. Columns and rows
    // count from 1 and each cell takes two bytes, character then colour: column 79 of row 23 is at
    // (22 * 80 + 78) * 2 = 3676. Nothing checks the range, so keep to 80 by 25.
    static void Put(int col, int row, char c, std::uint8_t attr) {
        std::uint8_t* cell = plat::VideoMemory() + ((row - 1) * 80 + (col - 1)) * 2;
        cell[0] = static_cast<std::uint8_t>(c);
        cell[1] = attr;
    }
    static std::vector<std::uint8_t> Video() {
        return {plat::VideoMemory(), plat::VideoMemory() + plat::kVideoBytes};
    }
    // What the caller receives for rows 1-23 of a blank screen, after the clear.
    static std::string BlankRows() {
        // Stopping at column 79 matters because a terminal that wraps after column 80 would move
        // down once for the wrap and again for the line end.
        std::string s;
        for (int r = 0; r < 23; ++r) s += std::string(79, ' ') + "\r\n";
        return s;
    }
};

TEST_F(ScreenTest, RestoreGivesBackScreenCursorAndColour) {
    plat::ConsoleWrite("first");
    plat::GotoXY(7, 4);
    plat::SetTextAttr(0x1E);
    const std::vector<std::uint8_t> first = Video();
    SaveScreen(3);

    plat::ConsoleWrite("second");
    plat::GotoXY(2, 9);
    plat::SetTextAttr(0x4F);
    const std::vector<std::uint8_t> second = Video();
    SaveScreen(15);

    // Wiping the screen first makes sure that a match comes from the slot and not from cells that
    // were still there.
    plat::ClrScr();
    RestoreScreen(15, false);
    EXPECT_EQ(Video(), second);
    EXPECT_EQ(plat::WhereX(), 2);
    EXPECT_EQ(plat::WhereY(), 9);
    EXPECT_EQ(plat::TextAttr(), 0x4F);
    EXPECT_FALSE(ScreenSaved(15)) << "restoring frees the slot";
    EXPECT_TRUE(ScreenSaved(3));

    RestoreScreen(3, false);
    EXPECT_EQ(Video(), first);
    EXPECT_EQ(plat::WhereX(), 7);
    EXPECT_EQ(plat::WhereY(), 4);
    EXPECT_EQ(plat::TextAttr(), 0x1E);
    EXPECT_EQ(Caller(), "") << "no redraw asked for";
}

TEST_F(ScreenTest, SlotsOutsideTheRangeAndEmptySlotsAreIgnored) {
    SaveScreen(0);
    SaveScreen(16);
    EXPECT_FALSE(ScreenSaved(0));
    EXPECT_FALSE(ScreenSaved(16));
    plat::ConsoleWrite("keep");
    const std::vector<std::uint8_t> now = Video();
    // A redraw is asked for in both calls, so the empty caller stream shows that an unused slot or
    // a bad number skips the repaint as well.
    RestoreScreen(5, true);
    RestoreScreen(0, true);
    EXPECT_EQ(Video(), now);
    EXPECT_EQ(Caller(), "");
    // Saving a slot twice keeps the newer copy.
    SaveScreen(4);
    plat::ConsoleWrite("!");
    const std::vector<std::uint8_t> newer = Video();
    SaveScreen(4);
    plat::ClrScr();
    RestoreScreen(4, false);
    EXPECT_EQ(Video(), newer);
}

TEST_F(ScreenTest, RedrawSendsOneColourSequencePerChange) {
    SetMode(GraphicsMode::Ansi);
    Put(1, 1, 'A', 0x1E);
    Put(2, 1, 'B', 0x1E);
    Put(80, 1, 'Z', 0x1E);  // column 80 is not sent
    Put(79, 23, 'E', 0x07);
    RedrawRemote();
    // "A" needs a sequence because the clear left the caller in grey on black, "B" shares its
    // colour, and the blank in column 3 switches back. The 77 blanks fill the row to 79. The
    // colour of the unsent "Z" causes no sequence either.
    std::string expected =
        kAnsiClear + "\x1b[1;33;44m" + "AB" + "\x1b[0;37;40m" + std::string(77, ' ') + "\r\n";
    for (int r = 2; r <= 22; ++r) expected += std::string(79, ' ') + "\r\n";
    expected += std::string(78, ' ') + "E\r\n";
    EXPECT_EQ(Caller(), expected);
}

TEST_F(ScreenTest, OneColourScreenNeedsAtMostOneSequence) {
    SetMode(GraphicsMode::Ansi);
    RedrawRemote();
    EXPECT_EQ(Caller(), kAnsiClear + BlankRows()) << "the clear leaves the caller in 7 on 0";

    for (int i = 0; i < plat::kVideoBytes; i += 2) plat::VideoMemory()[i + 1] = 0x1F;
    // The local colour now equals that of the cells, yet the sequence must still go out: what
    // counts is the grey on black in which the ANSI clear left the caller.
    plat::SetTextAttr(0x1F);
    fake_.ClearCallerReceived();
    RedrawRemote();
    EXPECT_EQ(Caller(), kAnsiClear + "\x1b[1;37;44m" + BlankRows());

    SetMode(GraphicsMode::Avatar);
    plat::SetTextAttr(0x07);
    fake_.ClearCallerReceived();
    RedrawRemote();
    EXPECT_EQ(Caller(), "\x0c\x16\x01\x1f" + BlankRows()) << "one sequence for the 1F cells";
}

TEST_F(ScreenTest, AsciiRedrawSendsOnlyCharactersAndLineEnds) {
    SetMode(GraphicsMode::Ascii);
    Put(1, 1, 'A', 0x1E);
    Put(5, 12, 'q', 0x8C);
    RedrawRemote();
    std::string expected = "A" + std::string(78, ' ') + "\r\n";
    for (int r = 2; r <= 23; ++r) {
        std::string row(79, ' ');
        if (r == 12) row[4] = 'q';
        expected += row + "\r\n";
    }
    EXPECT_EQ(Caller(), expected);
}

TEST_F(ScreenTest, RedrawShowsProgressAndPutsTheLocalStateBack) {
    SetMode(GraphicsMode::Ansi);
    Put(3, 24, 'S', 0x70);  // the status bar is not sent and is overwritten
    plat::SetWindow(1, 1, 80, 23);
    plat::GotoXY(12, 5);
    plat::SetTextAttr(0x1E);
    std::vector<std::string> progress;
    {
        WatchingBackend watch(fake_);
        // Runs for each byte sent and notes the figure shown at that moment, skipping repeats. The
        // text before the figure is 25 characters long, so the figure starts at index 25.
        watch.onTransmit = [&](std::uint8_t) {
            std::string shown = FakePlatform::ScreenRow(24).substr(25, 4);
            if (progress.empty() || progress.back() != shown) progress.push_back(shown);
        };
        RedrawRemote();
    }
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress[1], " 0% ") << "the first cell";
    EXPECT_EQ(progress.back(), "99% ") << "the last cell";
    for (const std::string& p : progress) EXPECT_NE(p, "100%");
    // Entry 0 was noted before the first cell and need not be a number, so the comparison starts
    // with entries 1 and 2. stoi skips the leading blank of " 0% " and stops at the percent sign.
    for (std::size_t i = 2; i < progress.size(); ++i)
        EXPECT_LT(std::stoi(progress[i - 1]), std::stoi(progress[i]));

    const std::uint8_t status = ColourPair(kStatusText, kStatusBack);
    EXPECT_EQ(FakePlatform::ScreenRow(24).substr(0, 28), "Redrawing Remote Screen: 99%");
    EXPECT_EQ(FakePlatform::AttrAt(1, 24), status);
    EXPECT_EQ(FakePlatform::AttrAt(27, 24), status);
    EXPECT_EQ(FakePlatform::AttrAt(80, 25), status);
    EXPECT_EQ(FakePlatform::ScreenRow(25), std::string(80, ' '));
    // The progress text contains an "S" too, so this covers both the old status bar and the line
    // drawn over it.
    EXPECT_EQ(Caller().find('S'), std::string::npos);

    const plat::Rect w = plat::Window();
    EXPECT_EQ(w.bottom, 23);
    EXPECT_EQ(plat::WhereX(), 12);
    EXPECT_EQ(plat::WhereY(), 5);
    EXPECT_EQ(plat::TextAttr(), 0x1E);
}

TEST_F(ScreenTest, RestoreWithRedrawMatchesCursorAndColour) {
    SetMode(GraphicsMode::Ansi);
    plat::GotoXY(12, 5);
    plat::SetTextAttr(0x07);
    SaveScreen(11);
    plat::SetTextAttr(0x4E);
    plat::ConsoleWrite("dialog");
    RestoreScreen(11, true);
    // The repaint ends below row 23, so the cursor position has to follow it, row first. The
    // colour comes last and is sent even though the caller is already in grey on black.
    EXPECT_EQ(Caller(), kAnsiClear + BlankRows() + "\x1b[5;12H" + "\x1b[0;37;40m");
    EXPECT_EQ(plat::WhereX(), 12);
    EXPECT_EQ(plat::WhereY(), 5);
    EXPECT_EQ(FakePlatform::CharAt(12, 5), ' ');
}

}  // namespace
}  // namespace termtest
