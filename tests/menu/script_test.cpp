// The menu script reader: keywords, defaults, blocks, numbers and what it notes.
#include "menu/script.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "menu/state.h"
#include "tests/support/fake_platform.h"
#include "tests/support/session_end.h"

namespace lumora {
namespace {

// Each call parses into a fresh `MenuScript`, so no test sees values left by another, and a field
// the script does not set keeps its default. Without a `notes` list the reader gets a null pointer
// and only the menu comes back.
MenuScript Parse(const std::string& text, std::vector<ScriptNote>* notes = nullptr) {
    MenuScript m;
    ParseMenuScriptText(text, m, notes);
    return m;
}

// One item block around `body`, parsed; the item is item 0.
MenuItem OneItem(const std::string& itemLine, const std::string& body = "") {
    // `body` has to end its last line with a newline, because "END" is appended directly: "ITEM
    // 1,1" with "TEXT = one\n" becomes "ITEM 1,1\nTEXT = one\nEND\n".
    MenuScript m = Parse(itemLine + "\n" + body + "END\n");
    // `LastItem` is an index, not a count: 0 means one item and -1 means none. An ASSERT cannot
    // stand here, since it needs a function that returns void.
    EXPECT_EQ(m.LastItem, 0);
    return m.Items[0];
}

// Kind and line must both match in the same note. Further notes and their order do not matter, so
// a test that wants no others has to check that itself.
bool HasNote(const std::vector<ScriptNote>& notes, ScriptNoteKind kind, int line) {
    for (const auto& n : notes)
        if (n.Kind == kind && n.Line == line) return true;
    return false;
}

// The keyword is compared without regard to case or leading blanks, but the value is cut from the
// line as it stands. An empty result can mean another keyword or a keyword with nothing after it,
// as the last two cases show.
TEST(KeywordValue, TakesTextAfterFirstEqualsBlankAsWritten) {
    struct Case {
        const char* line;
        const char* keyword;
        const char* value;
    } cases[] = {
        {"TEXT = Hello", "TEXT", "Hello"},
        {"   text =  Two  Blanks ", "TEXT", " Two  Blanks "},
        {"TEXT = a = b", "TEXT", "a = b"},
        {"TEXT=Hello", "TEXT", "EXT=Hello"},  // no "= ": the line from its second character
        {"  TEXT=Hi", "TEXT", " TEXT=Hi"},
        {"TEXTS = x", "TEXT", "x"},  // matched by its beginning
        {"INFO = x", "TEXT", ""},
        {"TEXT = ", "TEXT", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(KeywordValue(c.line, c.keyword), c.value) << c.line;
}

TEST(MenuScriptReader, ReadsEveryItemKeyword) {
    MenuItem it = OneItem("ITEM 10,5",
                          "TEXT =  Files \n"
                          "INFO = Browse the files\n"
                          "DISPLAY = FILES\n"
                          "SPAWN = door.sh *N\n"
                          "HOTKEY = f\n"
                          "FLAGS = A1B2-\n"
                          "MINSEC = 20\n"
                          "MAXSEC = 100\n"
                          "SAVEPOS = on\n");
    EXPECT_EQ(it.Column, 10);
    EXPECT_EQ(it.Row, 5);
    // Two blanks follow the equals sign: the first belongs to the "= " separator, the second to
    // the text. The trailing blank is kept as well.
    EXPECT_EQ(it.Text, " Files ");
    EXPECT_EQ(it.Info, "Browse the files");
    EXPECT_EQ(it.Display, "FILES");
    EXPECT_EQ(it.Spawn, "door.sh *N");
    EXPECT_EQ(it.Hotkey, 'f');
    EXPECT_EQ(it.Flags, "A1B2-");
    EXPECT_EQ(it.MinSec, 20);
    EXPECT_EQ(it.MaxSec, 100);
    EXPECT_TRUE(it.SavePos);
}

TEST(MenuScriptReader, ReadsEverySetting) {
    MenuScript m = Parse(
        "CONFIG\n"
        "INFOSET = 2,23,14,1,60\n"
        "ANSI = MAINMENU\n"
        "USERDOES = Browsing the main menu\n"
        "STARTAT = g\n"
        "EXEMPT = !?\n"
        "COLOURS = 15,1,8,0\n"
        "HOTKEYS = On\n"
        "END\n"
        "ITEM 1,1\nEND\n");
    // The list fills the fields in the order column, row, foreground, background, width, and each
    // has a different value here so that a swap would show.
    EXPECT_EQ(m.InfoSet.Column, 2);
    EXPECT_EQ(m.InfoSet.Row, 23);
    EXPECT_EQ(m.InfoSet.Foreground, 14);
    EXPECT_EQ(m.InfoSet.Background, 1);
    EXPECT_EQ(m.InfoSet.Width, 60);
    EXPECT_EQ(m.StartFile, "MAINMENU");
    EXPECT_EQ(m.UserDoesText, "Browsing the main menu");
    EXPECT_EQ(m.StartKey, 'g');
    EXPECT_EQ(m.ExemptKeys, "!?");
    EXPECT_EQ(m.BarColours, (std::array<std::uint8_t, 4>{15, 1, 8, 0}));
    EXPECT_TRUE(m.HotkeysOn);
    // The CONFIG block before the item takes no place in the table, so the item is still number 0.
    EXPECT_EQ(m.LastItem, 0);
}

TEST(MenuScriptReader, DefaultsWithoutConfig) {
    MenuScript m = Parse("ITEM 3,4\nEND\n");
    const MenuItem& it = m.Items[0];
    EXPECT_EQ(it.Hotkey, 0);
    EXPECT_EQ(it.MinSec, 0);
    EXPECT_EQ(it.MaxSec, 0);
    EXPECT_FALSE(it.SavePos);
    EXPECT_TRUE(it.Display.empty() && it.Spawn.empty() && it.Flags.empty());
    EXPECT_EQ(m.StartKey, 0);
    EXPECT_FALSE(m.HotkeysOn);
    EXPECT_EQ(m.InfoSet.Column, 0);
    EXPECT_EQ(m.BarColours, (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
}

// Blanks before a number are skipped, but anything after its digits, even one blank, makes the
// whole value read as 0. Too large values stop at 65535; kept to 16 bits, 70000 would have become
// 4464 and let far lower levels in.
TEST(MenuScriptReader, NumberRules) {
    struct Case {
        const char* line;  // in an item block
        int minSec;
    } cases[] = {
        {"MINSEC = 20", 20},       {"MINSEC =    20", 20},
        {"MINSEC = 20 ", 0},       {"MINSEC = 2x", 0},
        {"MINSEC = +7", 7},        {"MINSEC = 65535", 65535},
        {"MINSEC = 70000", 65535},  // beyond the field: the limit, never a wrapped low level
        {"MINSEC = -5", 0},        {"MINSEC = 99999999999999", 65535},
        {"MINSEC = $10", 0},
    };
    // Every case is parsed as a script of its own, so an expected 0 cannot be hidden or caused by
    // the case before it.
    for (const auto& c : cases)
        EXPECT_EQ(OneItem("ITEM 1,1", std::string(c.line) + "\n").MinSec, c.minSec) << c.line;
}

// The list starts at the fifth character of the ITEM line and is split at the comma. A blank
// before the comma spoils the column, while blanks at the end of the line do no harm, unlike those
// after a MINSEC value. Positions stop at 255.
TEST(MenuScriptReader, ListRules) {
    struct Case {
        const char* itemLine;
        int column, row;
    } cases[] = {
        {"ITEM 10,5", 10, 5},   {"ITEM 10, 5", 10, 5},   {"ITEM 10 ,5", 0, 5},
        {"ITEM 10", 0, 10},     {"ITEM 10,5   ", 10, 5}, {"item 7,8", 7, 8},
        {"ITEM 300,5", 255, 5}, {"ITEMS 4,5", 0, 5},  // the fifth character on is "S 4"
    };
    for (const auto& c : cases) {
        MenuItem it = OneItem(c.itemLine);
        EXPECT_EQ(it.Column, c.column) << c.itemLine;
        EXPECT_EQ(it.Row, c.row) << c.itemLine;
    }
    // A list with too few commas: the leading fields read as 0, the last takes the rest.
    MenuScript m = Parse("CONFIG\nCOLOURS = 15,1\nINFOSET = 1,2,3,4,5,6\nEND\nITEM 1,1\nEND\n");
    // The one comma splits off 15. The second and third fields find no comma and become 0, and the
    // rest, "1", goes to the fourth.
    EXPECT_EQ(m.BarColours, (std::array<std::uint8_t, 4>{15, 0, 0, 1}));
    EXPECT_EQ(m.InfoSet.Width, 0);  // "5,6" is not a number
    EXPECT_EQ(m.InfoSet.Background, 4);
}

TEST(MenuScriptReader, OnSwitchesAndEmptyValues) {
    EXPECT_TRUE(OneItem("ITEM 1,1", "SAVEPOS = on\n").SavePos);
    // Just the word ON, in either case, turns a switch on; another word leaves it off.
    EXPECT_FALSE(OneItem("ITEM 1,1", "SAVEPOS = YES\n").SavePos);
    // A keyword with nothing after "= " leaves the field alone.
    EXPECT_EQ(OneItem("ITEM 1,1", "HOTKEY = x\nHOTKEY = \n").Hotkey, 'x');
    // A later line wins.
    EXPECT_EQ(OneItem("ITEM 1,1", "TEXT = one\nTEXT = two\n").Text, "two");
    // With no "= " in the line the keyword still matches, and the value is the line from its
    // second character.
    EXPECT_EQ(OneItem("ITEM 1,1", "TEXT=Hello\n").Text, "EXT=Hello");
}

TEST(MenuScriptReader, KeywordsMatchByTheirBeginning) {
    // In an item, INFOSET sets Info and HOTKEYS sets the hotkey; ENDING closes the block.
    MenuItem it = OneItem("ITEM 1,1", "INFOSET = 1,2\nHOTKEYS = Quit\n");
    EXPECT_EQ(it.Info, "1,2");
    // A hotkey is the first character of the value, with its case kept.
    EXPECT_EQ(it.Hotkey, 'Q');
    MenuScript m = Parse("ITEM 1,1\nENDING\nITEM 2,2\nEND\n");
    // Had ENDING not closed the first block, the second ITEM line would have restarted item 0 and
    // `LastItem` would be 0.
    EXPECT_EQ(m.LastItem, 1);
    // In CONFIG a HOTKEY line is not HOTKEYS.
    m = Parse("CONFIG\nHOTKEY = ON\nEND\nITEM 1,1\nEND\n");
    // The match works one way: the line must begin with the whole keyword, and HOTKEY is shorter
    // than HOTKEYS.
    EXPECT_FALSE(m.HotkeysOn);
}

TEST(MenuScriptReader, DefaultsAreCopiedWhenTheItemLineIsRead) {
    MenuScript m = Parse(
        "ITEM 1,1\nEND\n"
        "CONFIG\nFLAGS = A1\nMINSEC = 10\nMAXSEC = 50\nSAVEPOS = ON\nEND\n"
        "ITEM 1,2\nFLAGS = B2\nEND\n"
        "ITEM 1,3\nEND\n");
    ASSERT_EQ(m.LastItem, 2);
    // Item 0 was read before the CONFIG block, and defaults set later do not reach back to it.
    EXPECT_EQ(m.Items[0].Flags, "");
    EXPECT_EQ(m.Items[0].MinSec, 0);
    EXPECT_FALSE(m.Items[0].SavePos);
    // The item's own FLAGS line replaces the default for this item alone: its MAXSEC default
    // stays, and item 2 gets A1 again.
    EXPECT_EQ(m.Items[1].Flags, "B2");
    EXPECT_EQ(m.Items[1].MaxSec, 50);
    EXPECT_EQ(m.Items[2].Flags, "A1");
    EXPECT_EQ(m.Items[2].MinSec, 10);
    EXPECT_TRUE(m.Items[2].SavePos);
}

TEST(MenuScriptReader, BlocksAndComments) {
    MenuScript m = Parse(
        "TEXT = outside any block\n"
        "ITEM 1,1\n"
        ";TEXT = commented out\n"
        "TEXT = first\n"
        " ;TEXT = not a comment but no keyword\n"
        "HOTKEY = a\n"
        "ITEM 9,9\n"  // a second ITEM line restarts the same item
        "END\n"
        "CONFIG\nEND\n");  // a CONFIG block is no item
    ASSERT_EQ(m.LastItem, 0);
    // The second ITEM line sets a new position and clears the hotkey, but the text read before it
    // stays.
    EXPECT_EQ(m.Items[0].Text, "first");
    EXPECT_EQ(m.Items[0].Column, 9);
    EXPECT_EQ(m.Items[0].Hotkey, 0);
}

TEST(MenuScriptReader, LineEndingsCutsAndEndOfFile) {
    std::string longText(300, 'x');
    // All three line ends are mixed here: CR LF, a lone CR and a lone LF. The \x1a ends the
    // script, so the END before it still closes the block and the second item is not read.
    MenuScript m = Parse("ITEM 1,1\r\nTEXT = " + longText + "\rHOTKEY = h\nEND\x1aITEM 2,2\nEND\n");
    ASSERT_EQ(m.LastItem, 0);
    EXPECT_EQ(m.Items[0].Text.size(), 255u - 7u);  // the line is cut at 255, "TEXT = " included
    EXPECT_EQ(m.Items[0].Hotkey, 'h');
}

TEST(MenuScriptReader, ItemTableLimits) {
    std::string text;
    for (int i = 0; i < 53; ++i)
        text += "ITEM 1," + std::to_string(i % 25 + 1) + "\nTEXT = item " + std::to_string(i) +
                "\nEND\n";
    std::vector<ScriptNote> notes;
    MenuScript m = Parse(text, &notes);
    EXPECT_EQ(m.LastItem, kMaxItems - 1);
    EXPECT_EQ(m.Items[kMaxItems - 1].Text, "item 49");
    EXPECT_TRUE(HasNote(notes, ScriptNoteKind::TooManyItems, 151));

    // Emptied so that notes from the first script cannot satisfy the checks on the second.
    notes.clear();
    m = Parse("CONFIG\nEND\nITEM 1,1\nTEXT = never closed\n", &notes);
    EXPECT_EQ(m.LastItem, -1);
    EXPECT_TRUE(HasNote(notes, ScriptNoteKind::UnclosedItem, 4));
    EXPECT_TRUE(HasNote(notes, ScriptNoteKind::NoItems, 0));
}

TEST(MenuScriptReader, NotesWhatItPassesOverWithLineNumbers) {
    std::vector<ScriptNote> notes;
    MenuScript m = Parse(
        "stray line\n"       // 1
        "CONFIG\n"           // 2
        "COLOURS = 1,2,3\n"  // 3 missing comma
        "WIBBLE = 4\n"       // 4 unknown
        "END\n"              // 5
        "ITEM 1 ,2\n"        // 6 bad number
        "TEXT=x\n"           // 7 no "= "
        "HOTKEY = \n"        // 8 empty value
        "MINSEC = 90000\n"   // 9 out of range
        "INFOSET = 3\n"      // 10 matched by the beginning of a longer word
        "\n"                 // 11 blank: nothing to note
        ";comment\n"         // 12
        "END\n",
        &notes);
    // None of the noted lines stops the reader: the item is still stored.
    EXPECT_EQ(m.LastItem, 0);
    EXPECT_TRUE(HasNote(notes, ScriptNoteKind::OutsideBlock, 1));
    EXPECT_TRUE(HasNote(notes, ScriptNoteKind::MissingComma, 3));
    EXPECT_TRUE(HasNote(notes, ScriptNoteKind::UnknownLine, 4));
    EXPECT_TRUE(HasNote(notes, ScriptNoteKind::BadNumber, 6));
    EXPECT_TRUE(HasNote(notes, ScriptNoteKind::NoEquals, 7));
    EXPECT_TRUE(HasNote(notes, ScriptNoteKind::EmptyValue, 8));
    EXPECT_TRUE(HasNote(notes, ScriptNoteKind::NumberRange, 9));
    EXPECT_TRUE(HasNote(notes, ScriptNoteKind::KeywordPrefix, 10));
    for (const auto& n : notes) {
        EXPECT_NE(n.Line, 11);
        EXPECT_NE(n.Line, 12);
        EXPECT_NE(std::string(ScriptNoteText(n.Kind)), "");
    }
    // The same script without the note list reads the same menu.
    MenuScript quiet = Parse("CONFIG\nCOLOURS = 1,2,3\nEND\nITEM 1 ,2\nTEXT=x\nEND\n");
    EXPECT_EQ(quiet.Items[0].Text, "EXT=x");
    // Two commas give the first two fields, the third finds none and becomes 0, and the last takes
    // the remaining "3".
    EXPECT_EQ(quiet.BarColours, (std::array<std::uint8_t, 4>{1, 2, 0, 3}));
}

}  // namespace
}  // namespace lumora

namespace lumora {
namespace {

TEST(ParseMenuScriptFile, ReadsTheScriptFile) {
    std::string path = std::string(VANTOR_BINARY_DIR) + "/menu-script-test.lum";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // The stray line stands seventh, after both blocks, so it must give exactly one note and
    // change nothing in the menu.
    std::fputs("CONFIG\nSTARTAT = b\nEND\nITEM 2,3\nHOTKEY = b\nEND\nTEXT=stray\n", f);
    std::fclose(f);
    MenuState state;
    // The path goes in through the state, and the menu and the notes come back in the same object.
    state.ScriptFile = path;
    ParseMenuScript(state);
    EXPECT_EQ(state.Menu.LastItem, 0);
    EXPECT_EQ(state.Menu.StartKey, 'b');
    ASSERT_EQ(state.ScriptNotes.size(), 1u);
    EXPECT_EQ(state.ScriptNotes[0].Line, 7);
    std::remove(path.c_str());
}

// Without a script there is no session: the program ends at once, with exit code 0 and the
// reason on the console.
TEST(ParseMenuScriptFile, MissingOrEmptyScriptEndsTheProgram) {
    // Must exist before the parser runs, as it collects the console lines checked below.
    vantor_test::FakePlatform fake;
    MenuState state;
    state.ScriptFile = std::string(VANTOR_BINARY_DIR) + "/no-such-menu.lum";
    EXPECT_EQ(vantor_test::HowItEnds([&] { ParseMenuScript(state); }), "ended at once, 0");
    const std::vector<std::string>& lines = fake.ConsoleLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "\xfe Configuration file not found.");
    // The path is shown in capitals although it was given in lower case. Only its two ends are
    // compared, because the build directory differs between machines.
    EXPECT_TRUE(lines[1].starts_with("> ") && lines[1].ends_with("/NO-SUCH-MENU.LUM")) << lines[1];
    std::string path = std::string(VANTOR_BINARY_DIR) + "/menu-empty-test.lum";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("CONFIG\nHOTKEYS = ON\nEND\n", f);
    std::fclose(f);
    state.ScriptFile = path;
    fake.ClearConsoleLines();
    EXPECT_EQ(vantor_test::HowItEnds([&] { ParseMenuScript(state); }), "ended at once, 0");
    ASSERT_FALSE(fake.ConsoleLines().empty());
    EXPECT_EQ(fake.ConsoleLines()[0], "\xfe No Menu Items in Configuration file.");
    std::remove(path.c_str());
}

}  // namespace
}  // namespace lumora
