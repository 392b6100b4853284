// The code page 437 table and its conversions.

#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

namespace cp437 = plat::cp437;

// Checks the code page 437 conversions from several sides: fixed samples pin single glyphs, then
// loops over the byte values check that the table, its reverse lookup and the UTF-8 encoder and
// decoder agree with one another. The samples are needed because a round trip alone would still
// pass if two glyphs had swapped places in the table. The tests share no state, so their order
// does not matter.
TEST(Cp437, KnownGlyphs) {
    const struct {
        std::uint8_t byte;
        char32_t cp;
    } cases[] = {
        {0x00, U' '}, {0x01, U'☺'}, {0x03, U'♥'},      {0x0D, U'♪'}, {0x18, U'↑'}, {0x19, U'↓'},
        {0x1F, U'▼'}, {0x41, U'A'}, {0x7F, U'⌂'},      {0x80, U'Ç'}, {0x9E, U'₧'}, {0xB0, U'░'},
        {0xC4, U'─'}, {0xC9, U'╔'}, {0xD9, U'┘'},      {0xE1, U'ß'}, {0xE6, U'µ'}, {0xF9, U'∙'},
        {0xFA, U'·'}, {0xFE, U'■'}, {0xFF, U'\u00A0'},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cp437::ToUnicode(c.byte), c.cp) << "byte " << int(c.byte);
    }
}

// Every byte has its own printable glyph and the reverse lookup finds the byte again,
// which also catches a glyph typed twice in the table.
TEST(Cp437, EveryByteRoundTripsThroughItsGlyph) {
    std::set<char32_t> seen;
    // Starts at 1 because byte 0 shows as a space, the same glyph as 0x20: with 0 included, the
    // insert for 0x20 would fail as a duplicate.
    for (int b = 1; b < 256; ++b) {
        const char32_t cp = cp437::ToUnicode(static_cast<std::uint8_t>(b));
        if (b != 0x20) {
            EXPECT_FALSE(cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) << "control glyph for " << b;
        }
        EXPECT_TRUE(seen.insert(cp).second) << "glyph of " << b << " used twice";
        std::uint8_t back = 0;
        ASSERT_TRUE(cp437::FromUnicode(cp, &back)) << b;
        EXPECT_EQ(back, b);
    }
}

TEST(Cp437, ReverseLookupOfOtherCodePoints) {
    std::uint8_t b = 0;
    EXPECT_TRUE(cp437::FromUnicode(U'\x1b', &b));  // ASCII controls are themselves
    EXPECT_EQ(b, 0x1B);
    EXPECT_TRUE(cp437::FromUnicode(U'β', &b));  // look-alike of sharp s
    EXPECT_EQ(b, 0xE1);
    EXPECT_FALSE(cp437::FromUnicode(U'中', &b));
    EXPECT_FALSE(cp437::FromUnicode(U'€', &b));
}

TEST(Cp437, RawStandInsAreNeverControlBytes) {
    for (int b = 0; b < 256; ++b) {
        const std::uint8_t s = cp437::RawStandIn(static_cast<std::uint8_t>(b));
        EXPECT_FALSE(s < 0x20 || s == 0x7F) << b;
        if (b >= 0x20 && b != 0x7F) {
            EXPECT_EQ(s, b);
        }
    }
}

TEST(Cp437, Utf8EncodingAndDecoding) {
    EXPECT_EQ(cp437::ToUtf8("\x01\xC9\xCD\xBB A"), "☺╔═╗ A");
    for (int b = 0; b < 256; ++b) {
        std::string utf8;
        cp437::AppendUtf8(utf8, cp437::ToUnicode(static_cast<std::uint8_t>(b)));
        char32_t cp = 0;
        EXPECT_EQ(cp437::DecodeUtf8(utf8, &cp), utf8.size());
        EXPECT_EQ(cp, cp437::ToUnicode(static_cast<std::uint8_t>(b)));
        // Cut short, the sequence asks for more.
        if (utf8.size() > 1) {
            // A result of 0 means the sequence is incomplete, which differs from a malformed one:
            // that takes at least one byte and yields U+FFFD.
            EXPECT_EQ(cp437::DecodeUtf8(utf8.substr(0, utf8.size() - 1), &cp), 0u);
        }
    }
    // The count tells where decoding resumes. After a lone 0xC3 only that byte is taken, so the
    // "A" behind it survives, while an overlong form or an encoded surrogate of three bytes goes
    // as one unit. The literal is split because "\xC3A" would read the A as another hex digit.
    const struct {
        std::string in;
        std::size_t taken;
    } bad[] = {{"\x80", 1},
               {"\xC0\x80", 1},
               {"\xE0\x80\x80", 3},
               {"\xC3"
                "A",
                1},
               {"\xFF", 1},
               {"\xED\xA0\x80", 3}};
    for (const auto& c : bad) {
        char32_t cp = 0;
        EXPECT_EQ(cp437::DecodeUtf8(c.in, &cp), c.taken);
        EXPECT_EQ(cp, U'\uFFFD');
    }
}

}  // namespace
