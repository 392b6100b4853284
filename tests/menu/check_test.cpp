// The menu check on script texts: each kind of finding at its line, and silence on a
// script that has nothing to report.
#include "menu/check.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/vantor.h"
#include "tests/support/host_helpers.h"

namespace lumora {
namespace {

// Display files live in a temporary program directory.
class MenuCheck : public ::testing::Test {
  protected:
    std::string dir;
    void SetUp() override {
        char tmpl[] = "/tmp/lumora-check-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = std::string(tmpl) + "/";
        vantor::ProgramDir = dir;
        // A start screen that draws both items of the clean script, and waits for Enter
        // where it is shown as an item's file.
        vantor_test::WriteFileText(dir + "MENU.ANS", "\x1b[2J\x1b[3;5HAlpha\x1b[23;76HBeta\x01");
        vantor_test::WriteFileText(dir + "PLAIN.ASC", "x\x01");
    }
    void TearDown() override {
        std::filesystem::remove_all(dir);
        vantor::ProgramDir.clear();
    }
};

// True when a finding on `line` contains `text`.
bool Has(const std::vector<CheckFinding>& f, int line, const std::string& text) {
    for (const auto& x : f)
        if (x.Line == line && x.Text.find(text) != std::string::npos) return true;
    return false;
}

std::string All(const std::vector<CheckFinding>& f) {
    std::string s;
    for (const auto& x : f) s += CheckLine("T.LUM", x) + "\n";
    return s;
}

TEST_F(MenuCheck, CleanScriptHasNoFindings) {
    const auto f = CheckMenuText(
        "; a comment\r\nCONFIG\r\nANSI = MENU\r\nCOLOURS = 15,1,8,0\r\nSTARTAT = b\r\n"
        "INFOSET = 1,20,14,0,40\r\nEND\r\n"
        "ITEM 5,3\r\nTEXT = Alpha\r\nHOTKEY = a\r\nDISPLAY = PLAIN\r\nEND\r\n"
        "ITEM 76,23\r\nTEXT = Beta\r\nHOTKEY = b\r\nMINSEC = 10\r\nMAXSEC = 10\r\nEND\r\n");
    EXPECT_TRUE(f.empty()) << All(f);
}

TEST_F(MenuCheck, ReportsEachProblemAtItsLine) {
    const std::string script =
        "CONFIG\n"                 // 1
        "COLOURS = 15,9,40,200\n"  // 2: background 9, foreground 40 (200 keeps)
        "STARTAT = q\n"            // 3: no item has q
        "ANSI = NOWHERE\n"         // 4: no file
        "MINSEC = 5 \n"            // 5: trailing blank spoils the number
        "FLAGS = A1\n"             // 6
        "FLAGS = A2\n"             // 7: FLAGS twice
        "END\n"                    // 8
        "stray words\n"            // 9: outside a block
        "ITEM 75,3\n"              // 10
        "TEXT = Far too long\n"    // 11: bar reaches column 86
        "HOTKEY = z\n"             // 12
        "MINSEC = 50\n"            // 13: above MAXSEC
        "MAXSEC = 10\n"            // 14
        "END\n"                    // 15
        "ITEM 0,30\n"              // 16: off the screen
        "TEXT = B\n"               // 17
        "HOTKEY = Z\n"             // 18: same hotkey as item 1, other case
        "DISPLAY = GONE\n"         // 19: no file in any mode
        "NONSENSE\n"               // 20: matches no keyword
        "END\n";                   // 21
    const auto f = CheckMenuText(script);
    EXPECT_TRUE(Has(f, 2, "bar background 9")) << All(f);
    EXPECT_TRUE(Has(f, 2, "disallowed bar foreground 40")) << All(f);
    EXPECT_FALSE(Has(f, 2, "200")) << "128 and above keep the colour";
    EXPECT_TRUE(Has(f, 3, "STARTAT key \"q\"")) << All(f);
    EXPECT_TRUE(Has(f, 4, "start file \"NOWHERE\"")) << All(f);
    EXPECT_TRUE(Has(f, 5, "not a number")) << All(f);
    EXPECT_TRUE(Has(f, 7, "FLAGS given twice")) << All(f);
    EXPECT_TRUE(Has(f, 9, "outside")) << All(f);
    EXPECT_TRUE(Has(f, 11, "item 1: the bar reaches column 86")) << All(f);
    EXPECT_TRUE(Has(f, 13, "no security level")) << All(f);
    EXPECT_TRUE(Has(f, 16, "item 2 is placed at column 0, row 30")) << All(f);
    EXPECT_TRUE(Has(f, 18, "hotkey \"Z\" is also the hotkey of item 1 (line 10)")) << All(f);
    EXPECT_TRUE(Has(f, 19, "display file \"GONE\"")) << All(f);
    EXPECT_TRUE(Has(f, 20, "matches no keyword")) << All(f);
    for (std::size_t i = 1; i < f.size(); ++i) EXPECT_LE(f[i - 1].Line, f[i].Line);
}

TEST_F(MenuCheck, ReportsWhatTheReaderPassesOver) {
    std::string many;
    for (int i = 0; i < 51; ++i)
        many += "ITEM 1," + std::to_string(i % 25 + 1) + "\nTEXT = x\nEND\n";
    const auto over = CheckMenuText(many);
    EXPECT_TRUE(Has(over, 151, "more than 50 items")) << All(over);

    const auto none = CheckMenuText("CONFIG\nHOTKEYS = ON\nEND\n");
    EXPECT_TRUE(Has(none, 0, "no item")) << All(none);

    const auto odd = CheckMenuText(
        "ITEM 5,3\nTEXT=Hi\nITEM 6,4\nINFOSET = x\nHOTKEY = \nEND\nITEM 1,1\nTEXT = open\n");
    EXPECT_TRUE(Has(odd, 2, "no \"= \"")) << All(odd);
    EXPECT_TRUE(Has(odd, 3, "ITEM again without END after line 1")) << All(odd);
    const auto again = CheckMenuText("ITEM 1,1\nHOTKEY = a\nITEM 1,2\nHOTKEY = b\nEND\n");
    EXPECT_FALSE(Has(again, 4, "given twice")) << "the second ITEM line reset the hotkey";
    EXPECT_TRUE(Has(odd, 4, "longer word")) << All(odd);
    EXPECT_TRUE(Has(odd, 5, "nothing after")) << All(odd);
    EXPECT_TRUE(Has(odd, 8, "not closed")) << All(odd);
}

TEST_F(MenuCheck, DisplayFileFoundInAnyModeIsNoFinding) {
    // MENU exists only as .ANS, PLAIN only as .ASC; both are shown to someone.
    const auto f = CheckMenuText(
        "CONFIG\nANSI = MENU\nEND\nITEM 5,3\nTEXT = Alpha\nDISPLAY = MENU\nEND\n"
        "ITEM 76,23\nTEXT = Beta\nDISPLAY = PLAIN\nEND\n");
    EXPECT_TRUE(f.empty()) << All(f);
    EXPECT_EQ(CheckLine("MAIN.LUM", {12, "x"}), "MAIN.LUM:12: x");
    EXPECT_EQ(CheckLine("MAIN.LUM", {0, "x"}), "MAIN.LUM: x");
}

// The screens as the menu shows them: the start screen must draw every item where its bar
// goes, a display item's file must wait, and a file must be code page 437.
TEST_F(MenuCheck, ScreensThatLoseAnItemOrNeverWait) {
    using vantor_test::WriteFileText;
    WriteFileText(dir + "START.ANS", "\x1b[2J\x1b[3;5HAlpha\x1b[4;6HBravo");  // Bravo 1 right
    WriteFileText(dir + "QUICK.ANS", "\x1b[2JNews of the day\x17");           // Ctrl-W: no key wait
    WriteFileText(dir + "NESTED.ANS", "Outer \x0b!INNER|");  // Ctrl-K ! shows INNER
    WriteFileText(dir + "INNER.ANS", "Inner\x01");
    WriteFileText(dir + "WAITS.ASC", "Inner\x01");
    WriteFileText(dir + "WAITS.ANS", "\x16\x01\x1f colour only");  // AVATAR colour, no wait
    WriteFileText(dir + "UTF.ANS", "caf\xc3\xa9 \xe2\x80\x94\x01");
    WriteFileText(dir + "ART.ANS", "\xdb\xb0\xb1\xb2\xdb\xc9\xcd\xbb\x01");  // CP437 blocks
    const std::string script =
        "CONFIG\nANSI = START\nEND\n"                          // 1-3
        "ITEM 5,3\nTEXT = Alpha\nDISPLAY = NESTED\nEND\n"      // 4-7: waits inside
        "ITEM 5,4\nTEXT = Bravo\nDISPLAY = QUICK\nEND\n"       // 8-11
        "ITEM 5,5\nTEXT = Charlie\nDISPLAY = UTF\nEND\n"       // 12-15
        "ITEM 5,6\nTEXT = \x0b[1FDelta\nDISPLAY = ART\nEND\n"  // 16-19: codes in TEXT
        "ITEM 5,7\nTEXT = Echo\nDISPLAY = WAITS\nEND\n";       // 20-23
    const auto f = CheckMenuText(script);
    EXPECT_FALSE(Has(f, 5, "not on the start screen")) << All(f);
    EXPECT_TRUE(Has(f, 9,
                    "item 2: its TEXT is not on the start screen " + dir +
                        "START.ANS at column 5, row 4 (the screen shows \" Brav\")"))
        << All(f);
    EXPECT_TRUE(Has(f, 13, "item 3: its TEXT is not on the start screen")) << All(f);
    EXPECT_FALSE(Has(f, 17, "not on the start screen")) << "a TEXT with codes is not compared";
    EXPECT_FALSE(Has(f, 6, "never waits")) << All(f);
    EXPECT_TRUE(Has(f, 10, "item 2: display file " + dir + "QUICK.ANS never waits")) << All(f);
    EXPECT_TRUE(Has(f, 14, "item 3: display file " + dir + "UTF.ANS is UTF-8")) << All(f);
    EXPECT_TRUE(Has(f, 14,
                    "iconv -f UTF-8 -t CP437//TRANSLIT -o '" + dir + "UTF.ANS.437' '" + dir +
                        "UTF.ANS' && mv '" + dir + "UTF.ANS.437' '" + dir + "UTF.ANS'"))
        << All(f);
    EXPECT_FALSE(Has(f, 18, "UTF-8")) << All(f);
    EXPECT_FALSE(Has(f, 18, "never waits")) << All(f);
    // WAITS.ANS, the ANSI caller's variant, has only an AVATAR colour; WAITS.ASC waits.
    EXPECT_TRUE(Has(f, 22, "display file " + dir + "WAITS.ANS never waits")) << All(f);
    EXPECT_FALSE(Has(f, 22, "WAITS.ASC never waits")) << All(f);

    // A script written in UTF-8 is named at its first such line.
    EXPECT_TRUE(Has(CheckMenuText("ITEM 5,3\nTEXT = Alpha\nINFO = Caf\xc3\xa9\nEND\n"), 3,
                    "this line is UTF-8"));
    // No start screen at all: every item shows only under the bar.
    EXPECT_TRUE(Has(CheckMenuText("ITEM 5,3\nTEXT = Alpha\nEND\n"), 0, "no start screen"));
}

// A script's own text in a finding (a display name, a hotkey) goes to the sysop's
// terminal: its control bytes and bytes above 126 come out as \xNN escapes.
TEST_F(MenuCheck, FindingsPrintNoByteThatActsOnTheTerminal) {
    std::string display;
    for (int b = 1; b < 256; ++b)
        if (b != '\r' && b != '\n' && b != 0x1a) display += static_cast<char>(b);
    const auto found =
        CheckMenuText("ITEM 1,1\nTEXT = x\nDISPLAY = " + display.substr(0, 60) +
                      "\nEND\nITEM 1,2\nTEXT = y\nDISPLAY = " + display.substr(60) + "\nEND\n");
    EXPECT_TRUE(Has(found, 3, "\\x1B")) << All(found);
    for (char c : All(found)) {
        const auto b = static_cast<unsigned char>(c);
        EXPECT_TRUE((b >= 32 && b < 127) || c == '\n') << "byte " << int{b};
    }
}

}  // namespace
}  // namespace lumora
