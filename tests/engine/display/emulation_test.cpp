// The local AVATAR and ANSI emulations: what each code does to the local window and what
// a caller of each graphics mode receives for it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/display/ansi.h"
#include "engine/display/avatar.h"
#include "engine/display/displayfile.h"
#include "engine/display/sequences.h"
#include "engine/term/output.h"
#include "tests/engine/display/display_fixture.h"

namespace vantor_test {
namespace {

using vantor::GraphicsMode;
using vantor::LocalAnsiSequence;
using vantor::LocalAvatarSequence;
using vantor::OutputText;
using vantor::SavedColumn;
using vantor::SavedRow;

// A std::string rather than a literal, so that kEsc + "[5C" joins the two; two plain literals
// cannot be added.
const std::string kEsc = "\x1b";

class Emulation : public DisplayTest {};

// One row of the AVATAR table. Columns and rows count from 1, x before y, although the goto code
// in `input` carries the row first.
struct AvatarCase {
    const char* what;
    std::string input;
    int x, y;           // cursor at the start
    std::uint8_t attr;  // attribute at the start
    int wantX, wantY;   // cursor afterwards
    std::uint8_t wantAttr;
    std::string rest;  // what is left of the text
};

TEST_F(Emulation, AvatarCodesActOnTheLocalWindow) {
    // Inputs are built with an explicit length, because the zero byte in "goto column 0" or
    // "repeat none" would end a plain C string early. In the goto cases \x05\x0a means row 5,
    // column 10, so the cursor ends at x 10, y 5. Row \x18 is 24, one below the 23-row window, and
    // the move is dropped rather than clamped. A code cut short by the end of the text is consumed
    // without effect.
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
        // Cursor and attribute carry over from one case to the next, so both are set before the
        // code runs.
        plat::GotoXY(c.x, c.y);
        plat::SetTextAttr(c.attr);
        std::string text = c.input;
        // True means that a code was taken off the front of the text, even when it changed
        // nothing, as with a move at the window's edge.
        EXPECT_TRUE(LocalAvatarSequence(text));
        EXPECT_EQ(text, c.rest);
        EXPECT_EQ(plat::WhereX(), c.wantX);
        EXPECT_EQ(plat::WhereY(), c.wantY);
        EXPECT_EQ(plat::TextAttr(), c.wantAttr);
    }
}

// A refusal must leave the text untouched, so that its bytes can still be shown or read as
// something else. Ctrl-V with an unknown code byte behind it is refused, whereas the table above
// has a lone Ctrl-V at the end of the text consumed.
TEST_F(Emulation, AvatarDeclinesWhatIsNotItsOwn) {
    // The loop takes copies, since the elements of an initializer list are const and the handler
    // needs a string it can modify.
    for (std::string text :
         {std::string("\x16\x09", 2), std::string("abc"), std::string(), kEsc + "[2J"}) {
        const std::string before = text;
        EXPECT_FALSE(LocalAvatarSequence(text));
        EXPECT_EQ(text, before);
    }
}

TEST_F(Emulation, AvatarClearToEndOfLineAndFormFeedClearTheWindow) {
    plat::ConsoleWrite("abcdef");
    // The clear includes the cursor's own cell: from column 3 on, "cdef" goes and "ab" stays.
    plat::GotoXY(3, 1);
    std::string eol("\x16\x07", 2);
    ASSERT_TRUE(LocalAvatarSequence(eol));
    EXPECT_EQ(Row(1), "ab");

    // Puts text back into the row, so that the form feed has something to remove.
    plat::ConsoleWrite("xyz");
    std::string ff("\x0c");
    ASSERT_TRUE(LocalAvatarSequence(ff));
    EXPECT_EQ(Row(1), "");
    // The blanks left by the form feed carry 0x03, the colour it switches to, and not the colour
    // in force before it. Cell (40, 10) held no text, so this shows that the whole window was
    // refilled.
    EXPECT_EQ(FakePlatform::AttrAt(40, 10), 0x03);
    EXPECT_EQ(FakePlatform::AttrAt(1, 24), 0x07) << "the status bar rows stay";
}

TEST_F(Emulation, AvatarCodesReachOnlyAnAvatarCallerAsTheyStand) {
    const std::string codes[] = {std::string("\x16\x01\x1e", 3), std::string("\x16\x07", 2),
                                 std::string("\x16\x08\x05\x0a", 4), "\x0c"};
    for (const std::string& code : codes) {
        SetMode(GraphicsMode::Avatar);
        fake_.ClearCallerReceived();
        // The handler eats the string it is given, so each mode works on a fresh copy and `code`
        // stays whole for the comparison.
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

TEST_F(Emulation, AvatarCodesReachAnAnsiCallerAsTheirAnsiEffect) {
    SetMode(GraphicsMode::Ansi);
    std::string colour("\x16\x01\x1e", 3);
    ASSERT_TRUE(LocalAvatarSequence(colour));
    // The expected bytes come from the same function that builds colour sequences elsewhere, so
    // this checks which colour is sent and not how the sequence is spelled.
    EXPECT_EQ(Caller(), vantor::AnsiColourSequence(0x1E, true));

    fake_.ClearCallerReceived();
    // Both codes name the row first: bytes 5 and 10 become "5;10" without changing places.
    std::string locate("\x16\x08\x05\x0a", 4);
    ASSERT_TRUE(LocalAvatarSequence(locate));
    EXPECT_EQ(Caller(), kEsc + "[5;10H");

    fake_.ClearCallerReceived();
    std::string eol("\x16\x07", 2);
    ASSERT_TRUE(LocalAvatarSequence(eol));
    EXPECT_EQ(Caller(), kEsc + "[K");
}

TEST_F(Emulation, RepeatCodeReachesEveryCallerAsText) {
    for (GraphicsMode mode : {GraphicsMode::Ascii, GraphicsMode::Ansi, GraphicsMode::Avatar}) {
        SetMode(mode);
        fake_.ClearCallerReceived();
        // The count is a raw byte, not digits: 40 is the character "(". The handler replaces the
        // three-byte code with 40 dashes at the front of the text and writes nothing itself.
        std::string text = std::string("\x19-", 2) + static_cast<char>(40) + "!";
        ASSERT_TRUE(LocalAvatarSequence(text));
        EXPECT_EQ(text, std::string(40, '-') + "!");
        EXPECT_EQ(Caller(), "") << "the copies are passed on by the pipeline";
    }
}

TEST_F(Emulation, RepeatedRepeatCodesDoNotExpandWithoutEnd) {
    // Ctrl-Y is 0x19, or 25, so this reads as "repeat Ctrl-Y 25 times". Put back into the text,
    // the 25 copies would start with the same code again, and each expansion would take 3 bytes
    // and add 25. The code is therefore dropped whole.
    std::string text = std::string("\x19\x19\x19", 3) + "end";
    ASSERT_TRUE(LocalAvatarSequence(text));
    EXPECT_EQ(text, "end");
    EXPECT_EQ(Row(1), "");
    EXPECT_EQ(Caller(), "");
}

TEST_F(Emulation, ColourFollowedByFormFeedBeeps) {
    std::string text = std::string("\x16\x01\x1e\x0c", 4);
    ASSERT_TRUE(LocalAvatarSequence(text));
    // The form feed stays in the text: this call handles the colour code alone, and the window is
    // not cleared yet.
    EXPECT_EQ(text, "\x0c");
    // An assertion that stops the test, because the next line reads element 0.
    ASSERT_EQ(fake_.Tones().size(), 1u);
    EXPECT_EQ(fake_.Tones()[0], std::make_pair(3000u, 10u));
}

// One row of the ANSI table. `params` includes the final character. There is no field for the
// remaining text, since the test appends its own and expects exactly that back.
struct AnsiCase {
    const char* what;
    std::string params;  // after ESC "["
    int x, y;
    std::uint8_t attr;
    int wantX, wantY;
    std::uint8_t wantAttr;
};

TEST_F(Emulation, AnsiSequencesActOnTheLocalWindow) {
    // In an attribute, bits 0-2 are the foreground, bit 3 brightness, bits 4-6 the background and
    // bit 7 blink. ANSI numbers colours differently: 31 is red, which is 4 here, so "1;31m" gives
    // 0x0C. Reverse swaps the two three-bit colours and leaves brightness and blink in place: 0x1E
    // has background 1 and foreground 6, which become 6 and 1, giving 0x69.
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
            plat::GotoXY(c.x, c.y);
            plat::SetTextAttr(c.attr);
            // Reverse is remembered outside the attribute. Left set by an earlier case, it would
            // make the next "7m" do nothing and a lone "27m" swap the colours.
            vantor::ReverseVideo = false;
            std::string text = kEsc + "[" + c.params + after;
            EXPECT_TRUE(LocalAnsiSequence(text));
            EXPECT_EQ(text, after);
            EXPECT_EQ(plat::WhereX(), c.wantX);
            EXPECT_EQ(plat::WhereY(), c.wantY);
            EXPECT_EQ(plat::TextAttr(), c.wantAttr);
        }
    }
}

// The display pipeline passes over text sixteen bytes at a time while none of them is a
// control byte: no handler may take any other byte.
TEST_F(Emulation, OnlyControlBytesStartAHandlersCode) {
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would not
    // end.
    for (int b = 32; b < 256; ++b) {
        const auto c = static_cast<std::uint8_t>(b);
        EXPECT_FALSE(vantor::AvatarLeadByte(c) || vantor::AnsiLeadByte(c) ||
                     vantor::ControlCodeLeadByte(c))
            << b;
    }
}

// Which bytes continue a sequence is decided the same way for a sequence with text after
// it, looked at sixteen bytes at a time, as for one that ends its text.
TEST_F(Emulation, EveryByteEndsOrContinuesASequenceTheSameWayInEitherReading) {
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        // The "m" ends the sequence if byte b does not. With b = '5' all five bytes are taken;
        // with b = 'A' the sequence ends there and "m" is left as text.
        const std::string sequence = kEsc + "[1" + static_cast<char>(b) + "m";
        std::string alone = sequence;
        std::string followed = sequence + "................";
        ASSERT_TRUE(LocalAnsiSequence(alone));
        ASSERT_TRUE(LocalAnsiSequence(followed));
        // Compares how many bytes were consumed, as the remainders differ by the 16 dots. For 'A',
        // alone gives 5 - 1 = 4 and followed gives 21 - 17 = 4.
        EXPECT_EQ(sequence.size() - alone.size(), sequence.size() + 16 - followed.size());
    }
}

// Display art is full of sequences met over and over, and many different ones fight for
// the places where the pipeline remembers them. Every colour a sequence can name (and a
// few moves and unusual forms) in one long text, twice over, must give what the same
// pieces give one by one, each too short to be remembered: the same screen, colour,
// cursor and bytes to the caller, in all three graphics modes.
TEST_F(Emulation, RecognisedSequencesActAsTheyDoReadAfresh) {
    // The order of the pieces matters. Those without a leading "0;" inherit brightness and blink
    // from what came before, so a single wrong sequence also shows in later cells.
    std::vector<std::string> pieces;
    for (const char* intensity : {"0;", "1;", "5;", ""}) {
        for (int fg = 30; fg <= 37; ++fg) {
            for (int bg = 40; bg <= 47; ++bg) {
                // The letter behind each sequence puts its colour into a cell, where the screen
                // comparison can see it. It depends on the foreground: 30 gives 'E', 37 gives 'L'.
                pieces.push_back(kEsc + "[" + intensity + std::to_string(fg) + ";" +
                                 std::to_string(bg) + "m" + static_cast<char>('A' + fg % 26));
            }
        }
    }
    // Among these are empty parameters, a number too large for 16 bits, a sequence broken off by
    // the ESC of another, and the lengths of 16 and 17 bytes. The "#" marks where the cursor ended
    // up and in which colour.
    for (const char* odd : {"m",
                            ";m",
                            "1;;5m",
                            "70000m",
                            "1:2m",
                            "?7m",
                            "\x1b[31m",
                            "[1m",
                            "3C",
                            "2D",
                            "B",
                            "A",
                            "1;2C",
                            "79C",
                            "5;10H",
                            "H",
                            "K",
                            "s",
                            "u",
                            "1z",
                            "0;1;5;31;42;7m",
                            "0;1;5;31;42;17m"}) {
        pieces.push_back(kEsc + "[" + odd + "#");
    }
    std::string whole;
    for (int round = 0; round < 2; ++round) {
        for (const std::string& p : pieces) whole += p;
    }
    for (GraphicsMode mode : {GraphicsMode::Ansi, GraphicsMode::Avatar, GraphicsMode::Ascii}) {
        SCOPED_TRACE(static_cast<int>(mode));
        SetMode(mode);
        // Both readings must start from the same state, including the saved cursor place, which
        // "u" would otherwise restore from the reading before. ReverseVideo needs no reset as long
        // as the first piece begins with "0;", which ends reverse.
        auto fresh = [&] {
            plat::SetTextAttr(0x07);
            plat::ClrScr();
            SavedColumn = SavedRow = 0;
            fake_.ClearCallerReceived();
        };
        fresh();
        for (int round = 0; round < 2; ++round) {
            for (const std::string& p : pieces) OutputText(p);
        }
        const std::string wantCaller = Caller();
        // Copied out before the second reading overwrites the screen. The length is given because
        // cells can hold zero bytes: "0;30;40m" makes the attribute 0x00.
        const std::string wantScreen(reinterpret_cast<const char*>(plat::VideoMemory()),
                                     plat::kVideoBytes);
        const int wantX = plat::WhereX(), wantY = plat::WhereY();
        const std::uint8_t wantAttr = plat::TextAttr();

        fresh();
        OutputText(whole);
        EXPECT_EQ(Caller(), wantCaller);
        EXPECT_EQ(
            std::string(reinterpret_cast<const char*>(plat::VideoMemory()), plat::kVideoBytes),
            wantScreen);
        EXPECT_EQ(plat::WhereX(), wantX);
        EXPECT_EQ(plat::WhereY(), wantY);
        EXPECT_EQ(plat::TextAttr(), wantAttr);
    }
}

TEST_F(Emulation, AnsiClearsTheWindowWhateverTheParameter) {
    for (const char* param : {"2J", "J", "0J", "K", "1K"}) {
        SCOPED_TRACE(param);
        plat::GotoXY(1, 1);
        plat::ConsoleWrite("first line");
        plat::GotoXY(3, 2);
        plat::ConsoleWrite("second line");
        plat::GotoXY(4, 2);
        std::string text = kEsc + "[" + param;
        ASSERT_TRUE(LocalAnsiSequence(text));
        // The last character decides. Every J form clears the whole window, even row 1 above the
        // cursor, and moves the cursor home. Both K forms clear from the cursor to the end of its
        // row: the text starts at column 3 and the cursor stands at 4, so two blanks and the "s"
        // remain.
        if (param[std::string(param).size() - 1] == 'J') {
            EXPECT_EQ(Row(1), "");
            EXPECT_EQ(Row(2), "");
            EXPECT_EQ(plat::WhereX(), 1);
            EXPECT_EQ(plat::WhereY(), 1);
        } else {
            EXPECT_EQ(Row(1), "first line");
            EXPECT_EQ(Row(2), "  s");
        }
    }
}

TEST_F(Emulation, AnsiSaveAndRestoreCursor) {
    plat::GotoXY(7, 3);
    std::string save = kEsc + "[s";
    ASSERT_TRUE(LocalAnsiSequence(save));
    plat::GotoXY(20, 10);
    std::string restore = kEsc + "[u";
    ASSERT_TRUE(LocalAnsiSequence(restore));
    EXPECT_EQ(plat::WhereX(), 7);
    EXPECT_EQ(plat::WhereY(), 3);

    plat::GotoXY(20, 10);
    // The first call consumed the string, so the sequence has to be built again.
    restore = kEsc + "[u";
    ASSERT_TRUE(LocalAnsiSequence(restore));
    EXPECT_EQ(plat::WhereX(), 20) << "the saved place was used up";
    EXPECT_EQ(plat::WhereY(), 10);
}

TEST_F(Emulation, AnsiSequenceReachesOnlyAnAnsiCallerAsItStands) {
    SetMode(GraphicsMode::Ascii);
    // One call takes one sequence, so the two in this text need two calls.
    std::string text = kEsc + "[2J" + kEsc + "[1;31m";
    ASSERT_TRUE(LocalAnsiSequence(text));
    ASSERT_TRUE(LocalAnsiSequence(text));
    EXPECT_EQ(Caller(), "");

    SetMode(GraphicsMode::Ansi);
    text = kEsc + "[1;31mred";
    ASSERT_TRUE(LocalAnsiSequence(text));
    EXPECT_EQ(text, "red");
    EXPECT_EQ(Caller(), kEsc + "[1;31m");
}

TEST_F(Emulation, AnsiUnknownFinalIsConsumedUpToIt) {
    SetMode(GraphicsMode::Ansi);
    // "=" does not continue a sequence and so counts as its final character. Three bytes are
    // consumed and the same three are sent; "7h" stays behind as ordinary text.
    std::string text = kEsc + "[=7h";
    ASSERT_TRUE(LocalAnsiSequence(text));
    EXPECT_EQ(text, "7h");
    EXPECT_EQ(Caller(), kEsc + "[=");
}

TEST_F(Emulation, AnsiReachesAnAvatarCallerAsItsAvatarEffect) {
    SetMode(GraphicsMode::Avatar);
    // Three renditions collapse into one colour code: bright yellow is 0x0E, blue background 0x10,
    // together 0x1E.
    std::string text = kEsc + "[1;33;44m";
    ASSERT_TRUE(LocalAnsiSequence(text));
    EXPECT_EQ(Caller(), std::string("\x16\x01\x1e", 3));

    fake_.ClearCallerReceived();
    text = kEsc + "[5;10H";
    ASSERT_TRUE(LocalAnsiSequence(text));
    EXPECT_EQ(Caller(), std::string("\x16\x08\x05\x0a", 4));
}

TEST_F(Emulation, AnsiDeclinesAndCutShortSequences) {
    // A lone ESC is refused, but once "[" has followed, a sequence without its final character is
    // consumed.
    for (std::string text : {std::string("abc"), kEsc + "x", kEsc, std::string("[2J")}) {
        const std::string before = text;
        EXPECT_FALSE(LocalAnsiSequence(text));
        EXPECT_EQ(text, before);
    }
    SetMode(GraphicsMode::Ansi);
    // Starts away from column 2, so that acting on the unfinished "10;2" would show in the column.
    plat::GotoXY(5, 5);
    std::string cut = kEsc + "[10;2";
    ASSERT_TRUE(LocalAnsiSequence(cut));
    EXPECT_EQ(cut, "");
    EXPECT_EQ(Caller(), "") << "a part of a sequence would swallow the caller's next text";
    EXPECT_EQ(plat::WhereX(), 5);
}

}  // namespace
}  // namespace vantor_test
