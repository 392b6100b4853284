// The number readers: blanks, signs, trailing junk and numbers too large for their field,
// each reader by the rules its name gives.
#include "platform/numbers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

namespace {

using plat::DecimalRules;

// Default rules admit no blanks: the same " 42" reads as 0 here and as 42 under kLeading.
constexpr DecimalRules kPlain{};
constexpr DecimalRules kLeading{.leadingBlanks = true, .limit = 0xFFFF};
// The limit bounds the magnitude, not the signed value, so the range is symmetric: -2147483648 is
// already over it and clamps to -2147483647, although it would fit 32 bits.
constexpr DecimalRules kSigned{.leadingBlanks = true, .sign = true, .limit = 0x7FFFFFFF};
constexpr DecimalRules kPadded{.leadingBlanks = true, .trailingBlanks = true, .limit = 999};

// One text under one set of rules goes through three readers. A malformed text gives 0 from each,
// so the readers differ only on a well-formed number that is negative, above the limit or wider
// than a byte.
struct ScanCase {
    std::string_view text;
    DecimalRules rules;
    std::int64_t orZero;   // DecimalOrZero
    std::int64_t clamped;  // DecimalClamped
    // Taken from the digits before the limit and the sign apply: 1000 under a limit of 999 gives
    // 232 (1000 - 3 * 256), not the low byte of 999, and -42 gives 42, not 214.
    int lowByte;           // DecimalLowByte
};

TEST(Numbers, ScannedReadersFollowTheirRules) {
    const ScanCase cases[] = {
        {"", kPlain, 0, 0, 0},
        {"42", kPlain, 42, 42, 42},
        {" 42", kPlain, 0, 0, 0},  // blanks only where the rules allow them
        {" 42", kLeading, 42, 42, 42},
        {"   ", kLeading, 0, 0, 0},
        {"42 ", kLeading, 0, 0, 0},
        {"42 ", kPadded, 42, 42, 42},
        {"4 2", kPadded, 0, 0, 0},
        {"42x", kSigned, 0, 0, 0},
        {"x42", kSigned, 0, 0, 0},
        {"-42", kLeading, 0, 0, 0},  // a sign only where the rules allow one
        {"-42", kSigned, -42, -42, 42},
        {"+42", kSigned, 42, 42, 42},
        {"-", kSigned, 0, 0, 0},
        {"--1", kSigned, 0, 0, 0},
        {"65535", kLeading, 65535, 65535, 255},
        {"65536", kLeading, 0, 65535, 0},  // above the limit: zero, or held at it
        {"300", kPadded, 300, 300, 44},    // a byte keeps the low eight bits
        {"1000", kPadded, 0, 999, 232},
        {"-2147483647", kSigned, -2147483647, -2147483647, 255},
        {"-2147483648", kSigned, 0, -2147483647, 0},
        {"99999999999999999999999999999999", kSigned, 0, 0x7FFFFFFF, 255},
        {"99999999999999999999999999999999x", kSigned, 0, 0, 0},
    };
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(plat::DecimalOrZero(c.text, c.rules), c.orZero);
        EXPECT_EQ(plat::DecimalClamped(c.text, c.rules), c.clamped);
        EXPECT_EQ(plat::DecimalLowByte(c.text, c.rules), c.lowByte);
    }
}

TEST(Numbers, WholeTextReadersAcceptOnlyTheirForm) {
    struct DigitsCase {
        std::string_view text;
        bool ok;
        long value;
    };
    // Length is what counts, not value: nine digits pass, while "0000000001" is refused for its
    // tenth digit though it is only 1.
    const DigitsCase digits[] = {
        {"0", true, 0},           {"007", true, 7}, {"999999999", true, 999999999},
        {"0000000001", false, 0}, {"", false, 0},   {" 1", false, 0},
        {"1 ", false, 0},         {"+1", false, 0}, {"1a", false, 0},
    };
    for (const DigitsCase& c : digits) {
        SCOPED_TRACE(c.text);
        // No accepted row has the value -1, so a reader that stored 0 before refusing would be
        // caught.
        long out = -1;
        EXPECT_EQ(plat::ReadDigits(c.text, out), c.ok);
        EXPECT_EQ(out, c.ok ? c.value : -1);  // untouched when the text is refused
    }

    struct IntegerCase {
        std::string_view text;
        bool ok;
        std::int64_t value;
    };
    const IntegerCase integers[] = {
        {"12", true, 12},     {"-12", true, -12},       {"0x1F", true, 31},  {"0Xff", true, 255},
        {"-0x10", true, -16}, {"0x", false, 0},         {"1F", false, 0},    {"", false, 0},
        {"-", false, 0},      {"0x1234", true, 0x1234}, {"12345", false, 0}, {"0x12345", false, 0},
    };
    for (const IntegerCase& c : integers) {
        SCOPED_TRACE(c.text);
        std::int64_t out = -1;
        // The 4 caps the digits alone, without sign or prefix: "0x1234" passes with six
        // characters, "12345" and "0x12345" fail on a fifth digit.
        EXPECT_EQ(plat::ReadDecimalOrHex(c.text, 4, out), c.ok);
        EXPECT_EQ(out, c.ok ? c.value : -1);
    }
}

TEST(Numbers, LeadingDigitsStopAtJunkAndAtTheBound) {
    EXPECT_EQ(plat::LeadingDigits("12a4", 10000), 12);
    // No leading digit reads as 0, so the result alone can't tell this from a real zero.
    EXPECT_EQ(plat::LeadingDigits("x12", 10000), 0);
    EXPECT_EQ(plat::LeadingDigits("", 10000), 0);
    // The bound is tested before a digit is added, so the result can pass it: 1234 is below 10000
    // and takes the 5, then 12345 stops the scan. This also keeps a long run of digits from
    // overflowing.
    EXPECT_EQ(plat::LeadingDigits("123456789012345678901234567890", 10000), 12345);
}

TEST(Numbers, HexDigitsOfEitherCase) {
    EXPECT_EQ(plat::HexDigitValue('0'), 0);
    EXPECT_EQ(plat::HexDigitValue('9'), 9);
    EXPECT_EQ(plat::HexDigitValue('a'), 10);
    EXPECT_EQ(plat::HexDigitValue('F'), 15);
    EXPECT_EQ(plat::HexDigitValue('g'), -1);
    EXPECT_EQ(plat::HexDigitValue('G'), -1);
    // '/' and ':' sit directly before '0' and after '9' in ASCII, so they catch a range check that
    // is off by one.
    EXPECT_EQ(plat::HexDigitValue('/'), -1);
    EXPECT_EQ(plat::HexDigitValue(':'), -1);
    for (unsigned v = 0; v < 16; ++v) {
        EXPECT_EQ(plat::HexDigitValue(plat::HexDigitChar(v)), static_cast<int>(v));
        EXPECT_EQ(plat::HexDigitChar(v + 0xA0), plat::HexDigitChar(v));  // only the low four bits
    }
    // The round trip above would pass with lowercase letters too; this line pins uppercase.
    EXPECT_EQ(plat::HexDigitChar(10), 'A');
}

}  // namespace
