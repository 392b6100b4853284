// The local AVATAR emulation: what each code does to the local window and what a caller of
// each graphics mode receives for it.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "engine/display/avatar.h"
#include "engine/term/output.h"
#include "tests/engine/display/display_fixture.h"

namespace vantor_test {
namespace {

using vantor::GraphicsMode;
using vantor::LocalAvatarSequence;

const std::string kEsc = "\x1b";

// Tests pass one string by reference to LocalAvatarSequence and then look at three results: the
// local window, the bytes the caller got, and what the string holds afterwards.
class AvatarEmulation : public DisplayTest {};

struct AvatarCase {
    const char* what;
    std::string input;
    int x, y;           // cursor at the start
    std::uint8_t attr;  // attribute at the start
    int wantX, wantY;   // cursor afterwards
    std::uint8_t wantAttr;
    // This can be longer than what followed the code, because a repeat code puts its copies back
    // into the text instead of printing them.
    std::string rest;  // what is left of the text
};

// Codes holding a zero byte need their length spelled out, or the string would end at the zero and
// test a code cut short instead. Goto takes row, then column: 0x05 0x0A lands on column 10 of row
// 5, while row 0x18 is 24, one below the window, and moves nothing. A code cut short is consumed
// without effect.
TEST_F(AvatarEmulation, AvatarCodesActOnTheLocalWindow) {
    const AvatarCase cases[] = {
        {"colour", std::string("\x16\x01\x1e", 3) + "x", 4, 4, 0x07, 4, 4, 0x1E, "x"},
        {"colour keeps all eight bits", std::string("\x16\x01\x9f", 3), 1, 1, 7, 1, 1, 0x9F, ""},
        {"blink on", std::string("\x16\x02", 2), 1, 1, 0x1E, 1, 1, 0x9E, ""},
        {"blink stays on", std::string("\x16\x02", 2), 1, 1, 0x9E, 1, 1, 0x9E, ""},
        {"up", std::string("\x16\x03", 2), 4, 4, 7, 4, 3, 7, ""},
        {"up at the top stays", std::string("\x16\x03", 2), 4, 1, 7, 4, 1, 7, ""},
        {"down", std::string("\x16\x04", 2), 4, 4, 7, 4, 5, 7, ""},
        {"down at the bottom stays", std::string("\x16\x04", 2), 4, 23, 7, 4, 23, 7, ""},
        {"left", std::string("\x16\x05", 2), 4, 4, 7, 3, 4, 7, ""},
        {"right", std::string("\x16\x06", 2), 80, 4, 7, 80, 4, 7, ""},
        {"goto row 5 column 10", std::string("\x16\x08\x05\x0a", 4), 1, 1, 7, 10, 5, 7, ""},
        {"goto outside the window", std::string("\x16\x08\x18\x0a", 4), 2, 2, 7, 2, 2, 7, ""},
        {"goto column 0", std::string("\x16\x08\x05\x00", 4), 2, 2, 7, 2, 2, 7, ""},
        {"form feed", std::string("\x0c") + "x", 9, 9, 0x1E, 1, 1, 0x03, "x"},
        {"repeat", std::string("\x19-\x05", 3) + "x", 1, 1, 7, 1, 1, 7, "-----x"},
        {"repeat none", std::string("\x19-\x00", 3) + "x", 1, 1, 7, 1, 1, 7, "x"},
        {"colour cut short", std::string("\x16\x01", 2), 1, 1, 0x07, 1, 1, 0x07, ""},
        {"goto cut short", std::string("\x16\x08\x05", 3), 2, 2, 7, 2, 2, 7, ""},
        {"lone Ctrl-V at the end", std::string("\x16", 1), 2, 2, 7, 2, 2, 7, ""},
    };
    for (const AvatarCase& c : cases) {
        SCOPED_TRACE(c.what);
        plat::GotoXY(c.x, c.y);
        plat::SetTextAttr(c.attr);
        std::string text = c.input;
        // True means the code was recognised, not that it did something; moves stopped at an edge
        // and cut codes return it as well.
        EXPECT_TRUE(LocalAvatarSequence(text));
        EXPECT_EQ(text, c.rest);
        EXPECT_EQ(plat::WhereX(), c.wantX);
        EXPECT_EQ(plat::WhereY(), c.wantY);
        EXPECT_EQ(plat::TextAttr(), c.wantAttr);
    }
}

// An unknown code after Ctrl-V is refused with both bytes left in place, unlike a lone Ctrl-V at
// the end of the text, which is swallowed.
TEST_F(AvatarEmulation, AvatarDeclinesWhatIsNotItsOwn) {
    for (std::string text :
         {std::string("\x16\x09", 2), std::string("abc"), std::string(), kEsc + "[2J"}) {
        const std::string before = text;
        EXPECT_FALSE(LocalAvatarSequence(text));
        EXPECT_EQ(text, before);
    }
}

TEST_F(AvatarEmulation, AvatarClearToEndOfLineAndFormFeedClearTheWindow) {
    plat::ConsoleWrite("abcdef");
    plat::GotoXY(3, 1);
    std::string eol("\x16\x07", 2);
    ASSERT_TRUE(LocalAvatarSequence(eol));
    // The erase starts at the cursor's own column, 3, so "c" goes too and two letters remain.
    EXPECT_EQ(Row(1), "ab");

    plat::ConsoleWrite("xyz");
    std::string ff("\x0c");
    ASSERT_TRUE(LocalAvatarSequence(ff));
    EXPECT_EQ(Row(1), "");
    // Form feed sets attribute 0x03 before it clears, so blank cells take the new colour; clearing
    // first would leave them in the old one.
    EXPECT_EQ(FakePlatform::AttrAt(40, 10), 0x03);
    EXPECT_EQ(FakePlatform::AttrAt(1, 24), 0x07) << "the status bar rows stay";
}

TEST_F(AvatarEmulation, AvatarCodesReachOnlyAnAvatarCallerAsTheyStand) {
    const std::string codes[] = {std::string("\x16\x01\x1e", 3), std::string("\x16\x07", 2),
                                 std::string("\x16\x08\x05\x0a", 4), "\x0c"};
    for (const std::string& code : codes) {
        SetMode(GraphicsMode::Avatar);
        fake_.ClearCallerReceived();
        // Each call eats its argument, so a fresh copy is taken for each mode and the original
        // stays for the comparison.
        std::string text = code;
        ASSERT_TRUE(LocalAvatarSequence(text));
        EXPECT_EQ(Caller(), code);

        SetMode(GraphicsMode::Ascii);
        fake_.ClearCallerReceived();
        text = code;
        ASSERT_TRUE(LocalAvatarSequence(text));
        EXPECT_EQ(Caller(), "");
    }
}

TEST_F(AvatarEmulation, AvatarCodesReachAnAnsiCallerAsTheirAnsiEffect) {
    SetMode(GraphicsMode::Ansi);
    std::string colour("\x16\x01\x1e", 3);
    ASSERT_TRUE(LocalAvatarSequence(colour));
    // The expected bytes come from the engine's own colour function, so this pins that the two
    // agree and not how the sequence is spelled.
    EXPECT_EQ(Caller(), vantor::AnsiColourSequence(0x1E, true));

    fake_.ClearCallerReceived();
    std::string locate("\x16\x08\x05\x0a", 4);
    ASSERT_TRUE(LocalAvatarSequence(locate));
    // The binary row and column become decimal digits: 0x0A is written as "10".
    EXPECT_EQ(Caller(), kEsc + "[5;10H");

    fake_.ClearCallerReceived();
    std::string eol("\x16\x07", 2);
    ASSERT_TRUE(LocalAvatarSequence(eol));
    EXPECT_EQ(Caller(), kEsc + "[K");
}

TEST_F(AvatarEmulation, RepeatCodeReachesEveryCallerAsText) {
    for (GraphicsMode mode : {GraphicsMode::Ascii, GraphicsMode::Ansi, GraphicsMode::Avatar}) {
        SetMode(mode);
        fake_.ClearCallerReceived();
        // The count is a raw byte, not digits: 40 turns these four bytes into forty dashes and the
        // "!", 41 characters.
        std::string text = std::string("\x19-", 2) + static_cast<char>(40) + "!";
        ASSERT_TRUE(LocalAvatarSequence(text));
        EXPECT_EQ(text, std::string(40, '-') + "!");
        EXPECT_EQ(Caller(), "") << "the copies are passed on by the pipeline";
    }
}

// Read as a plain repeat, this asks for 25 copies of the repeat byte itself. Those would form
// eight new codes of 25 copies each, and the text would keep growing, so the code is consumed and
// yields nothing.
TEST_F(AvatarEmulation, RepeatedRepeatCodesDoNotExpandWithoutEnd) {
    std::string text = std::string("\x19\x19\x19", 3) + "end";
    ASSERT_TRUE(LocalAvatarSequence(text));
    EXPECT_EQ(text, "end");
    EXPECT_EQ(Row(1), "");
    EXPECT_EQ(Caller(), "");
}

// The colour code looks one byte past its end. A form feed there causes one beep but stays in the
// text, so a following call can still act on it.
TEST_F(AvatarEmulation, ColourFollowedByFormFeedBeeps) {
    std::string text = std::string("\x16\x01\x1e\x0c", 4);
    ASSERT_TRUE(LocalAvatarSequence(text));
    EXPECT_EQ(text, "\x0c");
    // Asserted, not just expected, because the next line reads the first element.
    ASSERT_EQ(fake_.Tones().size(), 1u);
    EXPECT_EQ(fake_.Tones()[0], std::make_pair(3000u, 10u));
}

}  // namespace
}  // namespace vantor_test
