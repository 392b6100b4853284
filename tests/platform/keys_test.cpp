// The terminal key decoder: sequences of the common terminals to BIOS keys, sequences
// that are still arriving, and sequences of no key.

#include "platform/keys.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"

namespace {

using plat::DecodeKey;

struct Case {
    std::string in;
    std::uint8_t ch;
    std::uint8_t scan;
};

TEST(KeyDecoder, SequencesOfCommonTerminals) {
    const Case cases[] = {
        {"a", 'a', 0},
        {"\r", 13, 0},
        {"\t", 9, 0},
        {"\x7f", 8, 0},
        {"\b", 8, 0},
        {std::string(1, '\0'), 0, 3},
        {"\n", 10, 0},  // Ctrl-Enter as the line feed of the PC keyboard
        {"\x1b[13;5u", 10, 0},
        {"\x1bOM", 13, 0},
        {"\x1bOq", '1', 0},
        {"\x1b[27;5;13~", 10, 0},
        // Cursor keys, normal and application mode, and with modifiers.
        {"\x1b[A", 0, 72},
        {"\x1b[B", 0, 80},
        {"\x1b[D", 0, 75},
        {"\x1b[C", 0, 77},
        {"\x1bOA", 0, 72},
        {"\x1bOB", 0, 80},
        {"\x1bOD", 0, 75},
        {"\x1bOC", 0, 77},
        {"\x1b[1;5A", 0, 72},
        {"\x1b[1;2D", 0, 75},
        // Editing keys of xterm, VT220, rxvt and the Linux console.
        {"\x1b[H", 0, 71},
        {"\x1bOH", 0, 71},
        {"\x1b[1~", 0, 71},
        {"\x1b[7~", 0, 71},
        {"\x1b[F", 0, 79},
        {"\x1bOF", 0, 79},
        {"\x1b[4~", 0, 79},
        {"\x1b[8~", 0, 79},
        {"\x1b[5~", 0, 73},
        {"\x1b[6~", 0, 81},
        {"\x1b[2~", 0, 82},
        {"\x1b[3~", 0, 83},
        // F1-F10.
        {"\x1bOP", 0, 59},
        {"\x1bOQ", 0, 60},
        {"\x1bOR", 0, 61},
        {"\x1bOS", 0, 62},
        {"\x1b[11~", 0, 59},
        {"\x1b[14~", 0, 62},
        {"\x1b[[A", 0, 59},
        {"\x1b[[E", 0, 63},
        {"\x1b[15~", 0, 63},
        {"\x1b[17~", 0, 64},
        {"\x1b[18~", 0, 65},
        {"\x1b[19~", 0, 66},
        {"\x1b[20~", 0, 67},
        {"\x1b[21~", 0, 68},
        // ALT-F1..F10: xterm's modifier forms and ESC in front.
        {"\x1b[1;3P", 0, 104},
        {"\x1b[1;3S", 0, 107},
        {"\x1bO3Q", 0, 105},
        {"\x1b[15;3~", 0, 108},
        {"\x1b[21;3~", 0, 113},
        {"\x1b\x1bOP", 0, 104},
        {"\x1b\x1b[21~", 0, 113},
        {"\x1b[1;2P", 0, 84},
        {"\x1b[21;5~", 0, 103},
        // ALT and a key, sent as ESC and the key.
        {"\x1bx", 0, 45},
        {"\x1bX", 0, 45},
        {"\x1b"
         "c",
         0, 46},
        {"\x1bj", 0, 36},
        {"\x1b"
         "1",
         0, 120},
        {"\x1b"
         "0",
         0, 129},
        {"\x1b=", 0, 131},
    };
    for (const Case& c : cases) {
        const plat::DecodedKey k = DecodeKey(c.in, true, false);
        EXPECT_TRUE(k.isKey) << testing::PrintToString(c.in);
        EXPECT_EQ(k.consumed, c.in.size()) << testing::PrintToString(c.in);
        EXPECT_EQ(k.ch, c.ch) << testing::PrintToString(c.in);
        EXPECT_EQ(k.scan, c.scan) << testing::PrintToString(c.in);
    }
}

TEST(KeyDecoder, AltLettersFollowThePcKeyboard) {
    const std::string rows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
    const int first[] = {16, 30, 44};
    for (int r = 0; r < 3; ++r) {
        for (std::size_t i = 0; i < rows[r].size(); ++i) {
            EXPECT_EQ(plat::AltScanCode(static_cast<std::uint8_t>(rows[r][i])), first[r] + int(i));
            EXPECT_EQ(plat::AltScanCode(static_cast<std::uint8_t>(rows[r][i] | 0x20)),
                      first[r] + int(i));
        }
    }
}

TEST(KeyDecoder, WaitsForTheRestOfASequence) {
    for (std::string head : {"\x1b", "\x1b[", "\x1b[1", "\x1b[1;3", "\x1b[2", "\x1bO", "\x1b[[",
                             "\x1b\x1b", "\x1b\x1b[", "\xC3"}) {
        EXPECT_EQ(DecodeKey(head, true, false).consumed, 0u) << testing::PrintToString(head);
    }
    // When nothing more came in time, what is there decides.
    const Case lone[] = {{"\x1b", 27, 0}, {"\x1bO", 0, 24} /* ALT-O */, {"\x1b\x1b", 27, 0}};
    for (const Case& c : lone) {
        const plat::DecodedKey k = DecodeKey(c.in, true, true);
        EXPECT_TRUE(k.isKey);
        EXPECT_EQ(k.ch, c.ch);
        EXPECT_EQ(k.scan, c.scan);
        EXPECT_GE(k.consumed, 1u);
    }
    // A sequence takes only its own bytes.
    EXPECT_EQ(DecodeKey("\x1b[Ax", true, false).consumed, 3u);
    EXPECT_EQ(DecodeKey("\x1b\x1b[A", true, true).scan, 72);
    const plat::DecodedKey escThenKey = DecodeKey("\x1b\r", true, false);
    EXPECT_EQ(escThenKey.ch, 27);
    EXPECT_EQ(escThenKey.consumed, 1u);
}

TEST(KeyDecoder, SequencesOfNoKeyAreDroppedWhole) {
    for (std::string seq : {"\x1b[99~", "\x1b[?1;2c", "\x1b[200~", "\x1b[1;3Z", "\x1bOz"}) {
        const plat::DecodedKey k = DecodeKey(seq + "a", true, false);
        EXPECT_FALSE(k.isKey) << testing::PrintToString(seq);
        EXPECT_EQ(k.consumed, seq.size()) << testing::PrintToString(seq);
    }
}

TEST(KeyDecoder, CharactersAboveAscii) {
    plat::DecodedKey k = DecodeKey("é", true, false);  // UTF-8 to code page 437
    EXPECT_EQ(k.ch, 0x82);
    EXPECT_EQ(k.consumed, 2u);
    k = DecodeKey("\x82", false, false);  // a terminal that sends raw bytes
    EXPECT_EQ(k.ch, 0x82);
    // A picture glyph never turns into a control byte, a character without a byte is dropped.
    for (std::string s : {"☺", "中"}) {
        k = DecodeKey(s, true, false);
        EXPECT_FALSE(k.isKey);
        EXPECT_EQ(k.consumed, s.size());
    }
}

TEST(KeyDecoder, InsertTogglesTheInsertState) {
    plat::SetShiftFlags(0x20);
    const plat::DecodedKey ins = DecodeKey("\x1b[2~", true, false);
    plat::NoteKeyRead(ins);
    EXPECT_EQ(plat::ShiftFlags(), 0xA0);
    plat::NoteKeyRead(DecodeKey("\x1b[3~", true, false));  // Del leaves it alone
    EXPECT_EQ(plat::ShiftFlags(), 0xA0);
    plat::NoteKeyRead(ins);
    EXPECT_EQ(plat::ShiftFlags(), 0x20);
    plat::SetShiftFlags(0);
}

}  // namespace
