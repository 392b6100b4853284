// The sample board's main menu: the script reads without a note, and its start screens
// draw every item's text exactly where the bar will be drawn over it.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "menu/script.h"
#include "tests/support/vterm_screen.h"

namespace lumora {
namespace {

std::string ReadBoardFile(const std::string& name) {
    std::ifstream in(std::string(VANTOR_SOURCE_DIR) + "/board/menus/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class SampleMenu : public ::testing::Test {
  protected:
    MenuScript menu;
    std::vector<ScriptNote> notes;
    void SetUp() override { ParseMenuScriptText(ReadBoardFile("MAIN.LUM"), menu, &notes); }
};

TEST_F(SampleMenu, ScriptDescribesTwoColumnsOfItems) {
    for (const auto& n : notes)
        ADD_FAILURE() << "line " << n.Line << ": " << ScriptNoteText(n.Kind);
    ASSERT_EQ(menu.LastItem, 11);
    EXPECT_EQ(menu.StartFile, "MAIN");
    EXPECT_TRUE(menu.HotkeysOn);
    int exits = 0, displays = 0, commands = 0, flagged = 0, gated = 0;
    for (int i = 0; i <= menu.LastItem; ++i) {
        const MenuItem& it = menu.Item(i);
        EXPECT_NE(it.Hotkey, 0) << i;
        EXPECT_FALSE(it.Info.empty()) << i;
        EXPECT_LE(it.Column + it.Text.size(), 80u) << i;
        exits += it.Display.empty() && it.Spawn.empty();
        displays += !it.Display.empty() && it.Spawn.empty();
        commands += !it.Spawn.empty();
        flagged += !it.Flags.empty();
        gated += it.MinSec > 0;
    }
    EXPECT_GE(exits, 2);
    EXPECT_EQ(displays, 1);
    EXPECT_EQ(commands, 1);
    EXPECT_EQ(flagged, 1);
    EXPECT_EQ(gated, 1);
}

TEST_F(SampleMenu, AsciiScreenHoldsEachItemAtItsPlace) {
    std::vector<std::string> lines(1);
    for (char c : ReadBoardFile("MAIN.ASC")) {
        if (c == '\n')
            lines.emplace_back();
        else if (c != '\r')
            lines.back() += c;
    }
    for (int i = 0; i <= menu.LastItem; ++i) {
        const MenuItem& it = menu.Item(i);
        ASSERT_LT(it.Row - 1u, lines.size());
        EXPECT_EQ(lines[it.Row - 1].substr(it.Column - 1, it.Text.size()), it.Text) << i;
    }
}

TEST_F(SampleMenu, AnsiScreenHoldsEachItemAtItsPlace) {
    vantor_test::VtermScreen screen(80, 25, false);
    screen.Feed(ReadBoardFile("MAIN.ANS"));
    for (int i = 0; i <= menu.LastItem; ++i) {
        const MenuItem& it = menu.Item(i);
        std::string shown;
        for (std::size_t k = 0; k < it.Text.size(); ++k)
            shown += static_cast<char>(screen.CodePoint(it.Column + static_cast<int>(k), it.Row));
        EXPECT_EQ(shown, it.Text) << i;
        EXPECT_EQ(screen.Attr(it.Column + 1, it.Row), 0x0E) << i;  // the hotkey in yellow
        EXPECT_EQ(screen.Attr(it.Column + 4, it.Row), 0x03) << i;  // the name in cyan
    }
}

// The AVATAR screen draws the same cells: its text, with the colour codes taken out,
// is the ASCII screen, and no colour byte is one that starts a sequence of its own.
TEST(SampleScreens, AvatarScreenIsTheAsciiScreenInColour) {
    std::string avt = ReadBoardFile("MAIN.AVT");
    std::string plain;
    for (std::size_t i = 0; i < avt.size(); ++i) {
        if (avt[i] == '\x0c') continue;
        if (avt[i] == '\x16' && i + 2 < avt.size() && avt[i + 1] == '\x01') {
            char attr = avt[i + 2];
            EXPECT_TRUE(attr != 6 && attr != 11 && attr != 22 && attr != 27);
            i += 2;
            continue;
        }
        plain += avt[i];
    }
    EXPECT_EQ(plain, ReadBoardFile("MAIN.ASC"));
}

}  // namespace
}  // namespace lumora
