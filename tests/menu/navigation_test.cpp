// The menu's rules: item access, bar movement, hotkeys, the first item, screen capture.
#include "menu/navigation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/bbsfiles/exitinfo.h"
#include "engine/bbsfiles/records.h"
#include "engine/vantor.h"
#include "menu/state.h"

namespace lumora {
namespace {

struct Place {
    std::uint8_t column, row;
    std::uint8_t hotkey;
};

MenuScript MenuOf(const std::vector<Place>& places) {
    MenuScript m;
    for (std::size_t i = 0; i < places.size(); ++i) {
        m.Items[i].Column = places[i].column;
        m.Items[i].Row = places[i].row;
        m.Items[i].Hotkey = places[i].hotkey;
    }
    m.LastItem = static_cast<int>(places.size()) - 1;
    return m;
}

TEST(FlagsMatch, Tokens) {
    // Set A: flags 1 and 3; set B: flag 8; sets C and D empty.
    const std::uint8_t sets[4] = {0x05, 0x80, 0x00, 0x00};
    struct Case {
        const char* flags;
        bool match;
    } cases[] = {
        {"", true},       {"A1", true},    {"a1", true},    {"A2", false},    {"A3+", true},
        {"A3-", false},   {"A2-", true},   {"B8", true},    {"B7", false},    {"C1-D8-", true},
        {"A1A3B8", true}, {"A1A2", false}, {"A1,B8", true}, {"A1 B7", false}, {"A1+B8-", false},
        {" A1", true},    {"A0", false},   {"A0-", true},   {"A9", false},    {"A9-", true},
        {"A", false},     {"A1B", false},  {"XA1", true},   {"E1", true},     {"A1-,", false},
        {"D1", false},
    };
    for (const auto& c : cases) EXPECT_EQ(FlagsMatch(c.flags, sets), c.match) << c.flags;
}

TEST(ItemAllowed, SecurityBoundsAndFlags) {
    const std::uint8_t sets[4] = {0x01, 0, 0, 0};
    struct Case {
        std::uint16_t minSec, maxSec, security;
        const char* flags;
        bool allowed;
    } cases[] = {
        {0, 0, 0, "", true},         {10, 0, 9, "", false},  {10, 0, 10, "", true},
        {10, 0, 65535, "", true},    {10, 20, 20, "", true}, {10, 20, 21, "", false},
        {0, 65535, 65535, "", true}, {0, 0, 5, "A1", true},  {0, 0, 5, "A2", false},
        {50, 0, 60000, "A1", true},  // unsigned: a high level is never negative
    };
    for (const auto& c : cases) {
        MenuItem it;
        it.MinSec = c.minSec;
        it.MaxSec = c.maxSec;
        it.Flags = c.flags;
        EXPECT_EQ(ItemAllowed(it, c.security, sets), c.allowed)
            << c.minSec << ".." << c.maxSec << " sec " << c.security << " " << c.flags;
    }
}

TEST(ItemAllowed, ReadsTheCallersRecord) {
    std::memset(vantor::Engine().Records.ExitInfo.bytes, 0,
                sizeof vantor::Engine().Records.ExitInfo.bytes);
    vantor::SetExitNumber(vantor::exitinfo::Security, 100);
    vantor::Engine().Records.ExitInfo.bytes[vantor::exitinfo::FlagSets.offset + 2] = 0x02;  // C2
    MenuState state;
    state.Menu = MenuScript{};
    state.Menu.LastItem = 1;
    state.Menu.Items[0].MinSec = 100;
    state.Menu.Items[0].Flags = "C2";
    state.Menu.Items[1].MinSec = 101;
    EXPECT_TRUE(ItemAllowed(state, 0));
    EXPECT_FALSE(ItemAllowed(state, 1));
    EXPECT_TRUE(FlagsMatch("C2C1-"));
    EXPECT_FALSE(FlagsMatch("C1"));
}

TEST(Navigation, UpAndDownWrap) {
    MenuScript m = MenuOf({{1, 5, 0}, {1, 6, 0}, {1, 7, 0}});
    EXPECT_EQ(MoveBar(m, 2, vantor::scan::kDown), 0);
    EXPECT_EQ(MoveBar(m, 0, vantor::scan::kDown), 1);
    EXPECT_EQ(MoveBar(m, 0, vantor::scan::kUp), 2);
    EXPECT_EQ(MoveBar(m, 2, vantor::scan::kUp), 1);
    EXPECT_EQ(MoveBar(m, 1, 0), 1);
    EXPECT_EQ(MoveBar(m, 1, 71), 1);  // Home moves nothing
    MenuScript single = MenuOf({{1, 5, 0}});
    for (std::uint8_t k :
         {vantor::scan::kUp, vantor::scan::kDown, vantor::scan::kLeft, vantor::scan::kRight})
        EXPECT_EQ(MoveBar(single, 0, k), 0);
}

TEST(Navigation, TwoColumnsOfThree) {
    // Left column: items 0 and 1 on rows 5 and 6; right column: item 2 on row 5.
    MenuScript m = MenuOf({{1, 5, 0}, {1, 6, 0}, {40, 5, 0}});
    EXPECT_EQ(MoveRight(m, 0), 2);
    EXPECT_EQ(MoveRight(m, 2), 1);  // the left-hand item of the next row
    EXPECT_EQ(MoveLeft(m, 1), 2);   // the right-hand item of the row above
    EXPECT_EQ(MoveLeft(m, 2), 0);
    EXPECT_EQ(MoveRight(m, 1), 2);  // nothing fits: as Down, wrapping
    EXPECT_EQ(MoveLeft(m, 0), 2);   // nothing fits: as Up, wrapping
}

TEST(Navigation, TwoFullColumns) {
    // Rows 5 to 8: items 0-3 on the left, 4-7 on the right, listed column by column.
    MenuScript m = MenuOf({{1, 5, 0},
                           {1, 6, 0},
                           {1, 7, 0},
                           {1, 8, 0},
                           {40, 5, 0},
                           {40, 6, 0},
                           {40, 7, 0},
                           {40, 8, 0}});
    struct Case {
        int from;
        std::uint8_t key;
        int to;
    } cases[] =
        {
            {0, vantor::scan::kRight, 4}, {3, vantor::scan::kRight, 7},
            {4, vantor::scan::kRight, 1}, {6, vantor::scan::kRight, 3},
            {7, vantor::scan::kRight, 0},  // last row: nothing below, so Down wraps to 0
            {4, vantor::scan::kLeft, 0},  {7, vantor::scan::kLeft, 3},
            {1, vantor::scan::kLeft, 4},  {3, vantor::scan::kLeft, 6},
            {0, vantor::scan::kLeft, 7},  // first row: nothing above, so Up wraps to the last
        };
    for (const auto& c : cases)
        EXPECT_EQ(MoveBar(m, c.from, c.key), c.to) << c.from << " key " << int(c.key);
}

TEST(Navigation, RowScanGoesOnAfterAMatch) {
    // Three columns of 3, 2 and 1 items. Right on the lone item of row 5 finds item 4 one
    // row down, then compares against row 7 and moves on to item 2.
    MenuScript m = MenuOf({{1, 5, 0}, {1, 6, 0}, {1, 7, 0}, {30, 5, 0}, {30, 6, 0}, {60, 5, 0}});
    EXPECT_EQ(MoveRight(m, 5), 2);
    // Left on item 0 finds nothing above row 5 and goes up, wrapping to the last item.
    EXPECT_EQ(MoveLeft(m, 0), 5);
    // Left on item 2 (row 7): item 4 is one row up, then item 5 one row above that.
    EXPECT_EQ(MoveLeft(m, 2), 5);
}

TEST(Hotkeys, MatchIgnoringCaseAndChooseOnlyAllowedItems) {
    const std::uint8_t sets[4] = {};
    MenuScript m = MenuOf({{1, 5, 'a'}, {1, 6, 'B'}, {1, 7, 'C'}, {1, 8, 'c'}});
    m.Items[1].MinSec = 50;  // not allowed at security 10
    m.Items[2].MinSec = 50;

    HotkeyResult r = MatchHotkey(m, 0, 'b', 10, sets);
    EXPECT_EQ(r.Current, 1);  // the bar moves to the item
    EXPECT_FALSE(r.Chosen);   // but does not choose it
    EXPECT_EQ(r.Key, 'b');

    r = MatchHotkey(m, 3, 'A', 10, sets);
    EXPECT_EQ(r.Current, 0);
    EXPECT_TRUE(r.Chosen);
    EXPECT_EQ(r.Key, vantor::key::kEnter);

    // 'c': item 2 is not allowed, item 3 is and wins.
    r = MatchHotkey(m, 0, 'c', 10, sets);
    EXPECT_EQ(r.Current, 3);
    EXPECT_TRUE(r.Chosen);

    // Once an allowed item chose itself, a later item with the same key does not match.
    m.Items[2].MinSec = 0;
    r = MatchHotkey(m, 0, 'C', 10, sets);
    EXPECT_EQ(r.Current, 2);
    EXPECT_TRUE(r.Chosen);

    r = MatchHotkey(m, 1, 'z', 10, sets);
    EXPECT_EQ(r.Current, 1);
    EXPECT_FALSE(r.Chosen);
    // No key matches nothing, not even items without a hotkey.
    MenuScript bare = MenuOf({{1, 5, 0}});
    EXPECT_FALSE(MatchHotkey(bare, 0, 0, 10, sets).Chosen);
}

TEST(Keys, ExemptKeysAndTheStartingItem) {
    MenuScript m = MenuOf({{1, 5, 0}, {1, 6, 'g'}, {1, 7, 0}, {1, 8, 'G'}});
    m.ExemptKeys = std::string("!?\0", 3);
    EXPECT_TRUE(IsExemptKey(m, '!'));
    EXPECT_TRUE(IsExemptKey(m, '?'));
    EXPECT_FALSE(IsExemptKey(m, 'g'));
    EXPECT_FALSE(IsExemptKey(m, 0));  // no key pressed never leaves

    EXPECT_EQ(StartingItem(m, 'g'), 1);  // with case
    EXPECT_EQ(StartingItem(m, 'G'), 3);
    EXPECT_EQ(StartingItem(m, 'x'), 0);
    EXPECT_EQ(StartingItem(m, 0), 2);  // no STARTAT: the last item without a hotkey
}

constexpr int kVideoBytes = 80 * 25 * 2;  // colour text video memory

class Capture : public ::testing::Test {
  protected:
    std::uint8_t video[kVideoBytes];
    void SetUp() override {
        for (int i = 0; i < kVideoBytes / 2; ++i) {
            video[2 * i] = static_cast<std::uint8_t>('a' + i % 26);
            video[2 * i + 1] = 0x07;
        }
    }
    void Put(int column, int row, std::uint8_t ch, std::uint8_t attr) {
        int cell = (row - 1) * 80 + (column - 1);
        video[2 * cell] = ch;
        video[2 * cell + 1] = attr;
    }
};

TEST_F(Capture, TakesLengthPlusOneCellsWithColourCodes) {
    for (int c = 10; c <= 20; ++c) Put(c, 3, 'x', 0x1E);
    Put(13, 3, 'Y', 0x8F);  // blinking white on black
    Put(14, 3, 'Z', 0x8F);
    std::string want = "\x0b[1Exxx\x0b[8FYZ\x0b[1Exxxxxx";
    EXPECT_EQ(CaptureScreenText(video, 10, 3, 10), want);  // a text of 10 covers 11 cells
    EXPECT_EQ(CaptureScreenText(video, 1, 1, 0), "\x0b[07a");
}

TEST_F(Capture, RunsOnIntoTheNextRowAndStopsAtTheEndOfTheScreen) {
    Put(80, 1, 'E', 0x70);
    Put(1, 2, 'S', 0x70);
    EXPECT_EQ(CaptureScreenText(video, 80, 1, 1), "\x0b[70ES");
    Put(80, 25, '!', 0x4F);
    EXPECT_EQ(CaptureScreenText(video, 80, 25, 5), "\x0b[4F!");
    EXPECT_EQ(CaptureScreenText(video, 0, 1, 1), "\x0b[07a");  // column 0 starts before the screen
}

TEST_F(Capture, StaysWithinTheCapWithoutCuttingACode) {
    for (int c = 1; c <= 80; ++c) Put(c, 5, '#', static_cast<std::uint8_t>(c % 2 ? 0x07 : 0x70));
    std::string s = CaptureScreenText(video, 1, 5, 79);
    EXPECT_EQ(s.size(), 255u);  // 51 cells of 5 characters each
    EXPECT_EQ(s.substr(250), "\x0b[07#");
    std::string plain = CaptureScreenText(video, 1, 10, 254);  // one colour: 4 + 251 cells
    EXPECT_EQ(plain.size(), 255u);
}

}  // namespace
}  // namespace lumora
