// String building, upper-casing, trimming, the text-file field and the DOS line splitter.
#include <gtest/gtest.h>

#include "engine/state/session.h"
#include "engine/util/text.h"

namespace {

using namespace vantor;

// A count of zero or less gives an empty string, and 300 is cut to 255.
TEST(Text, RepeatCharCountsAndCap) {
    EXPECT_EQ(RepeatChar(' ', 5), "     ");
    EXPECT_EQ(RepeatChar('x', 0), "");
    EXPECT_EQ(RepeatChar('x', -3), "");
    EXPECT_EQ(RepeatChar('=', 300), std::string(255, '='));
}

TEST(Text, UpperCaseIsAsciiOnly) {
    EXPECT_EQ(UpperCase("abc xyz AZ09{}`@"), "ABC XYZ AZ09{}`@");
    // CP437 accented letters (a-umlaut 0x84, e-acute 0x82) stay as they are.
    EXPECT_EQ(UpperCase("\x84\x82z"), "\x84\x82Z");
    EXPECT_EQ(UpperCase(std::string(300, 'q')), std::string(255, 'Q'));
}

TEST(Text, TextFileFieldBlanksEveryControlByte) {
    // The second case passes its length of 12 because the text holds a zero byte, where a plain
    // literal would end. Its escape byte turns into a blank, but the "[2J" behind it stays as
    // ordinary text.
    struct Case {
        std::string in;
        bool keepLineEnds;
        std::string out;
    } cases[] = {
        {"Eve\r\nX\r\n32000", false, "Eve  X  32000"},
        {std::string("a\0b\x1b[2Jc\x1a\x7f\td", 12), false, "a b [2Jc   d"},
        {"\x01\x1f", false, "  "},
        // Every byte from 32 up but 127 stays, CP437 letters and shading included.
        {" ~\x80\x84\xb0\xfe\xff", false, " ~\x80\x84\xb0\xfe\xff"},
        {"line\r\nnext\x1b[m\n", true, "line\r\nnext [m\n"},
        {"", false, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(TextFileField(c.in, c.keepLineEnds), c.out) << c.in;
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    // Without the second argument line ends are blanked too, so CR and LF count among the bytes
    // below 32. The equal size shows that each byte is replaced one for one and none is dropped.
    const std::string clean = TextFileField(all);
    ASSERT_EQ(clean.size(), 256u);
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(static_cast<unsigned char>(clean[static_cast<std::size_t>(b)]),
                  b < 32 || b == 127 ? ' ' : b)
            << b;
}

TEST(Text, NumberTextPadsOneCharacterAndRaisesTheMarker) {
    struct Case {
        std::int32_t n;
        bool two;
        const char* text;
    };
    // Padding goes by characters, not by value: "-5" already has two and gets no zero. The lowest
    // 32-bit number is written as a subtraction because 2147483648 does not fit an int.
    for (Case c :
         {Case{5, true, "05"}, Case{0, true, "00"}, Case{12, true, "12"}, Case{123, true, "123"},
          Case{-5, true, "-5"}, Case{7, false, "7"}, Case{-2147483647 - 1, false, "-2147483648"}}) {
        // The marker is lowered before each call, or a case could pass on what the one before it
        // had raised.
        Engine().Display.NumericMarker = false;
        EXPECT_EQ(NumberText(c.n, c.two), c.text) << c.n;
        EXPECT_TRUE(Engine().Display.NumericMarker) << c.n;
    }
}

TEST(Text, TrimTakesOnlyTheNamedBlanksAtTheEnds) {
    EXPECT_EQ(TrimEnds("  a b  "), "a b");
    EXPECT_EQ(TrimStart("  a b  "), "a b  ");
    EXPECT_EQ(TrimEnd("  a b  "), "  a b");
    EXPECT_EQ(TrimEnds("   "), "");
    EXPECT_EQ(TrimEnd("   "), "");
    EXPECT_EQ(TrimEnds(""), "");
    EXPECT_EQ(TrimEnds("\ta\t"), "\ta\t");  // a tab is no blank unless named
    // The third argument replaces the default blank, so the space has to be named again beside tab
    // and CR.
    EXPECT_EQ(TrimEnds(" \t\ra \r", " \t\r"), "a");
}

// Each text split into its lines, joined by "|" for the comparison.
std::string DosLines(std::string_view text) {
    std::string out;
    // NextDosLine carries its place in the text in pos, which therefore starts at 0 and must
    // outlive the loop. The bar after each line makes an empty one visible: "a||" is "a" and then
    // an empty line.
    std::size_t pos = 0;
    std::string_view line;
    while (NextDosLine(text, pos, line)) out += std::string(line) + "|";
    return out;
}

// A line end at the close of the text starts no further line, so "a\r\nb\r\n" gives two lines, and
// an empty text gives none.
TEST(Text, DosLinesEndAtCrLfOrEitherAlone) {
    const struct {
        std::string_view text;
        std::string_view lines;
    } cases[] = {
        {"", ""},
        {"a", "a|"},
        {"a\r\nb\r\n", "a|b|"},
        {"a\nb", "a|b|"},
        {"a\rb", "a|b|"},
        {"a\n\nb", "a||b|"},
        {"a\n\r", "a||"},       // LF then CR: two endings
        {"a\r\r\nb", "a||b|"},  // a lone CR, then CR LF
        {"\r\n", "|"},
    };
    for (const auto& c : cases) EXPECT_EQ(DosLines(c.text), c.lines) << EscapedText(c.text);
    // The text ends before the first 0x1A, whatever follows it. The literal is split because the b
    // would otherwise be read as another hex digit of the escape.
    EXPECT_EQ(BeforeEndOfFile(std::string_view("a\r\n\x1a"
                                               "b\x1a",
                                               6)),
              "a\r\n");
    EXPECT_EQ(BeforeEndOfFile("ab"), "ab");
}

}  // namespace
