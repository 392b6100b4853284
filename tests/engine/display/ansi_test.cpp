// The local ANSI emulation: what each sequence does to the local window and what a caller
// of each graphics mode receives for it.
#include <gtest/gtest.h>

#include <string>

#include "engine/display/ansi.h"
#include "engine/state/session.h"
#include "engine/term/output.h"
#include "tests/engine/display/display_fixture.h"

namespace vantor_test {
namespace {

using vantor::GraphicsMode;
using vantor::LocalAnsiSequence;

const std::string kEsc = "\x1b";

// Cases share one fixture: a test puts the cursor and attribute in place through plat, hands
// LocalAnsiSequence a string it may shorten, then reads the window back through plat and Row, and
// the bytes sent to the caller through Caller.
class AnsiEmulation : public DisplayTest {};

struct AnsiCase {
    const char* what;
    // The final letter belongs here too: "5C" is sent as ESC "[5C".
    std::string params;  // after ESC "["
    // Columns and rows count from 1, and the window ends at row 23, which is why "40B" stops there
    // and "24;5H" leaves the cursor where it was.
    int x, y;
    std::uint8_t attr;
    int wantX, wantY;
    std::uint8_t wantAttr;
};

// Attributes pack blink in bit 7, background in bits 4-6, brightness in bit 3 and foreground in
// bits 0-2, with PC colour numbers rather than ANSI ones. For "1;31m" from 0x07, 1 sets bit 3
// (0x0F) and red becomes PC colour 4, giving 0x0C. Reverse swaps just the two three-bit colours:
// 0x1E has background 1 and foreground 6, so it turns into 0x69 with brightness still on the
// foreground side.
TEST_F(AnsiEmulation, AnsiSequencesActOnTheLocalWindow) {
    const AnsiCase cases[] = {
        {"right five", "5C", 10, 5, 7, 15, 5, 7},
        {"right, count missing", "C", 10, 5, 7, 11, 5, 7},
        {"right, count zero", "0C", 10, 5, 7, 11, 5, 7},
        {"right, count not a number", "2;5C", 10, 5, 7, 11, 5, 7},
        {"left stops at the edge", "99D", 10, 5, 7, 1, 5, 7},
        {"up", "3A", 10, 5, 7, 10, 2, 7},
        {"down stops at the window's bottom", "40B", 10, 5, 7, 10, 23, 7},
        {"position", "10;20H", 1, 1, 7, 20, 10, 7},
        {"position with f", "10;20f", 1, 1, 7, 20, 10, 7},
        {"position, column missing", "10H", 5, 5, 7, 1, 10, 7},
        {"position, both missing", "H", 5, 5, 7, 1, 1, 7},
        {"position, row missing", ";5H", 5, 5, 7, 5, 1, 7},
        {"position outside the window", "24;5H", 5, 5, 7, 5, 5, 7},
        {"bright red", "1;31m", 1, 1, 0x07, 1, 1, 0x0C},
        {"green keeps brightness", "32m", 1, 1, 0x0C, 1, 1, 0x0A},
        {"reset", "m", 1, 1, 0x9E, 1, 1, 0x07},
        {"reset with 0", "0m", 1, 1, 0x9E, 1, 1, 0x07},
        {"blink", "5m", 1, 1, 0x07, 1, 1, 0x87},
        {"blink twice", "5m", 1, 1, 0x87, 1, 1, 0x87},
        {"background blue", "44m", 1, 1, 0x0E, 1, 1, 0x1E},
        {"unknown rendition", "4m", 1, 1, 0x1E, 1, 1, 0x1E},
        {"normal intensity", "22m", 1, 1, 0x9E, 1, 1, 0x96},
        {"blink off", "25m", 1, 1, 0x9E, 1, 1, 0x1E},
        {"default foreground keeps brightness", "39m", 1, 1, 0x9C, 1, 1, 0x9F},
        {"default background", "49m", 1, 1, 0x9E, 1, 1, 0x8E},
        {"bright foregrounds", "91m", 1, 1, 0x12, 1, 1, 0x1C},
        {"bright white", "97m", 1, 1, 0x00, 1, 1, 0x0F},
        {"bright background is the blink bit", "104m", 1, 1, 0x0E, 1, 1, 0x9E},
        {"bright cyan background", "106m", 1, 1, 0x9E, 1, 1, 0xBE},
        {"reverse swaps the colours", "7m", 1, 1, 0x1E, 1, 1, 0x69},
        {"reverse twice stays swapped once", "7;7m", 1, 1, 0x1E, 1, 1, 0x69},
        {"reverse and back", "7;27m", 1, 1, 0x1E, 1, 1, 0x1E},
        {"back without reverse", "27m", 1, 1, 0x1E, 1, 1, 0x1E},
        {"reset ends reverse", "7;0;27m", 1, 1, 0x1E, 1, 1, 0x07},
        {"reverse of a blinking colour", "7m", 1, 1, 0xC2, 1, 1, 0xA4},
        {"yellow on blue in one", "0;1;33;44m", 1, 1, 0x87, 1, 1, 0x1E},
        {"unknown final", "=", 3, 3, 7, 3, 3, 7},
        {"sixteen bytes in all", "0;1;5;31;42;7m", 1, 1, 0x07, 1, 1, 0xCA},
        {"seventeen bytes in all", "0;1;5;31;42;17m", 1, 1, 0x07, 1, 1, 0xAC},
    };
    // Each alone, and with text behind it, met for the first time and again: a sequence
    // does the same whether it is read afresh or recognised from before.
    const std::string tail = "and the text that follows it";
    for (const AnsiCase& c : cases) {
        for (const std::string& after : {std::string(), tail, tail}) {
            SCOPED_TRACE(std::string(c.what) + (after.empty() ? ", alone" : ", with text after"));
            // The same row runs three times, so its starting state has to be rebuilt for each
            // pass.
            plat::GotoXY(c.x, c.y);
            plat::SetTextAttr(c.attr);
            // Reverse is remembered apart from the attribute. If it stayed on after the first pass
            // of "7m", the second would count as a repeated reverse, as in "7;7m", and leave 0x1E
            // instead of swapping to 0x69.
            vantor::Engine().Display.ReverseVideo = false;
            std::string text = kEsc + "[" + c.params + after;
            EXPECT_TRUE(LocalAnsiSequence(text));
            // The sequence is cut from the front of the string in place, and text behind it must
            // stay for the code that prints it.
            EXPECT_EQ(text, after);
            EXPECT_EQ(plat::WhereX(), c.wantX);
            EXPECT_EQ(plat::WhereY(), c.wantY);
            EXPECT_EQ(plat::TextAttr(), c.wantAttr);
        }
    }
}

// Which bytes continue a sequence is decided the same way for a sequence with text after
// it, looked at sixteen bytes at a time, as for one that ends its text.
TEST_F(AnsiEmulation, EveryByteEndsOrContinuesASequenceTheSameWayInEitherReading) {
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        // The closing "m" gives a byte that continues the sequence a final to reach. With ";" all
        // five bytes are taken; with "C" the sequence ends after four and "m" is left as text.
        const std::string sequence = kEsc + "[1" + static_cast<char>(b) + "m";
        std::string alone = sequence;
        std::string followed = sequence + "................";
        ASSERT_TRUE(LocalAnsiSequence(alone));
        ASSERT_TRUE(LocalAnsiSequence(followed));
        // Both sides are counts of bytes taken. For "C" the short string keeps 1 byte, 5 - 1 = 4,
        // and the long one keeps 17, 5 + 16 - 17 = 4.
        EXPECT_EQ(sequence.size() - alone.size(), sequence.size() + 16 - followed.size());
    }
}

// The number is ignored for both finals: every J form here clears the window and homes the cursor,
// and every K form clears from the cursor to the end of its row, even "1K", which standard ANSI
// defines as erasing towards the start.
TEST_F(AnsiEmulation, AnsiClearsTheWindowWhateverTheParameter) {
    for (const char* param : {"2J", "J", "0J", "K", "1K"}) {
        SCOPED_TRACE(param);
        // Both rows are written afresh for each parameter, since the pass before has erased some
        // or all of them.
        plat::GotoXY(1, 1);
        plat::ConsoleWrite("first line");
        plat::GotoXY(3, 2);
        plat::ConsoleWrite("second line");
        plat::GotoXY(4, 2);
        std::string text = kEsc + "[" + param;
        ASSERT_TRUE(LocalAnsiSequence(text));
        // The last character of the parameter is the final letter, which decides the set of
        // expectations to apply.
        if (param[std::string(param).size() - 1] == 'J') {
            EXPECT_EQ(Row(1), "");
            EXPECT_EQ(Row(2), "");
            EXPECT_EQ(plat::WhereX(), 1);
            EXPECT_EQ(plat::WhereY(), 1);
        } else {
            EXPECT_EQ(Row(1), "first line");
            // "second line" starts in column 3 and the cursor stands in column 4, so the erase
            // spares two blanks and the "s".
            EXPECT_EQ(Row(2), "  s");
        }
    }
}

TEST_F(AnsiEmulation, AnsiSaveAndRestoreCursor) {
    plat::GotoXY(7, 3);
    std::string save = kEsc + "[s";
    ASSERT_TRUE(LocalAnsiSequence(save));
    plat::GotoXY(20, 10);
    std::string restore = kEsc + "[u";
    ASSERT_TRUE(LocalAnsiSequence(restore));
    EXPECT_EQ(plat::WhereX(), 7);
    EXPECT_EQ(plat::WhereY(), 3);

    plat::GotoXY(20, 10);
    // The earlier call emptied the string, so it needs the sequence again before it can be passed
    // a second time.
    restore = kEsc + "[u";
    ASSERT_TRUE(LocalAnsiSequence(restore));
    EXPECT_EQ(plat::WhereX(), 20) << "the saved place was used up";
    EXPECT_EQ(plat::WhereY(), 10);
}

TEST_F(AnsiEmulation, AnsiSequenceReachesOnlyAnAnsiCallerAsItStands) {
    SetMode(GraphicsMode::Ascii);
    std::string text = kEsc + "[2J" + kEsc + "[1;31m";
    // One call takes one sequence, so two calls are needed to get through this text; the second
    // assertion would fail if the first call had swallowed both.
    ASSERT_TRUE(LocalAnsiSequence(text));
    ASSERT_TRUE(LocalAnsiSequence(text));
    EXPECT_EQ(Caller(), "");

    SetMode(GraphicsMode::Ansi);
    text = kEsc + "[1;31mred";
    ASSERT_TRUE(LocalAnsiSequence(text));
    // The plain text is neither consumed nor sent here, so the caller has received just the colour
    // sequence at this point.
    EXPECT_EQ(text, "red");
    EXPECT_EQ(Caller(), kEsc + "[1;31m");
}

// "=" ends the parameter scan although it has no local effect. The bytes up to it still go to an
// ANSI caller, and "7h" stays in the string as ordinary text.
TEST_F(AnsiEmulation, AnsiUnknownFinalIsConsumedUpToIt) {
    SetMode(GraphicsMode::Ansi);
    std::string text = kEsc + "[=7h";
    ASSERT_TRUE(LocalAnsiSequence(text));
    EXPECT_EQ(text, "7h");
    EXPECT_EQ(Caller(), kEsc + "[=");
}

TEST_F(AnsiEmulation, AnsiReachesAnAvatarCallerAsItsAvatarEffect) {
    SetMode(GraphicsMode::Avatar);
    std::string text = kEsc + "[1;33;44m";
    ASSERT_TRUE(LocalAnsiSequence(text));
    // Three renditions collapse into one AVATAR colour code carrying the resulting attribute:
    // bright gives bit 3, yellow is PC colour 6 and blue background is 1, together 0x1E.
    EXPECT_EQ(Caller(), std::string("\x16\x01\x1e", 3));

    // Received bytes accumulate, so the colour code must be dropped before the cursor code is
    // compared.
    fake_.ClearCallerReceived();
    text = kEsc + "[5;10H";
    ASSERT_TRUE(LocalAnsiSequence(text));
    // AVATAR carries row and column as raw bytes in the same order as ANSI, so 5;10 becomes 0x05
    // 0x0A.
    EXPECT_EQ(Caller(), std::string("\x16\x08\x05\x0a", 4));
}

// A text that does not open with ESC "[" is refused with false and left untouched, even a lone
// ESC. Once both bytes are there the sequence is claimed, and if its final is missing it is
// dropped whole, without effect.
TEST_F(AnsiEmulation, AnsiDeclinesAndCutShortSequences) {
    for (std::string text : {std::string("abc"), kEsc + "x", kEsc, std::string("[2J")}) {
        const std::string before = text;
        EXPECT_FALSE(LocalAnsiSequence(text));
        EXPECT_EQ(text, before);
    }
    // An ANSI caller would get a complete sequence as it stands, so the empty result below shows
    // that the cut one was held back; in Ascii mode it would prove nothing.
    SetMode(GraphicsMode::Ansi);
    plat::GotoXY(5, 5);
    std::string cut = kEsc + "[10;2";
    ASSERT_TRUE(LocalAnsiSequence(cut));
    EXPECT_EQ(cut, "");
    EXPECT_EQ(Caller(), "") << "a part of a sequence would swallow the caller's next text";
    EXPECT_EQ(plat::WhereX(), 5);
}

}  // namespace
}  // namespace vantor_test
