// Text, number, date, time, age and flag-set helpers.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/bbsfiles/exitinfo.h"
#include "engine/bbsfiles/flagsets.h"
#include "engine/util/beep.h"
#include "engine/util/datetime.h"
#include "engine/util/text.h"
#include "tests/support/fake_platform.h"

namespace {

using namespace vantor;
using vantor_test::FakePlatform;
using vantor_test::FakeTime;

// Pins the exact results of the text, date, flag-set and speaker helpers. The text tests mostly
// need no set-up, while clock and speaker tests create a fake platform first, to fix the time or
// record tones. The age and flag-set tests share the global ExitInfo block, so each zeroes it
// before writing its own fields. Expected values sit in tables where a rule has several edge
// cases.
TEST(Text, RepeatCharCountsAndCap) {
    EXPECT_EQ(RepeatChar(' ', 5), "     ");
    EXPECT_EQ(RepeatChar('x', 0), "");
    EXPECT_EQ(RepeatChar('x', -3), "");
    // A count above 255 is cut to 255, and zero or a negative count gives an empty string.
    EXPECT_EQ(RepeatChar('=', 300), std::string(255, '='));
}

TEST(Text, UpperCaseIsAsciiOnly) {
    EXPECT_EQ(UpperCase("abc xyz AZ09{}`@"), "ABC XYZ AZ09{}`@");
    // CP437 accented letters (a-umlaut 0x84, e-acute 0x82) stay as they are.
    EXPECT_EQ(UpperCase("\x84\x82z"), "\x84\x82Z");
    EXPECT_EQ(UpperCase(std::string(300, 'q')), std::string(255, 'Q'));
}

TEST(Text, TextFileFieldBlanksEveryControlByte) {
    struct Case {
        // Held as std::string since one case contains a NUL byte; its length of 12 is passed
        // explicitly so the bytes after the NUL are kept.
        std::string in;
        // When true, CR and LF pass through and other control bytes still turn into blanks. When
        // false, CR LF becomes two blanks, one for each byte.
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
    const std::string clean = TextFileField(all);
    // Checked with ASSERT because the loop below indexes all 256 positions.
    ASSERT_EQ(clean.size(), 256u);
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(static_cast<unsigned char>(clean[b]), b < 32 || b == 127 ? ' ' : b) << b;
}

TEST(Text, NumberTextPadsOneCharacterAndRaisesTheMarker) {
    struct Case {
        std::int32_t n;
        bool two;
        const char* text;
    };
    // The flag asks for at least two characters, not two digits: 5 becomes "05", but -5 stays as
    // it is and 123 is not cut.
    for (Case c :
         {Case{5, true, "05"}, Case{0, true, "00"}, Case{12, true, "12"}, Case{123, true, "123"},
          Case{-5, true, "-5"}, Case{7, false, "7"}, Case{-2147483647 - 1, false, "-2147483648"}}) {
        // NumericMarker is global and stays set after a call, so without this reset only the first
        // case would prove anything.
        NumericMarker = false;
        EXPECT_EQ(NumberText(c.n, c.two), c.text) << c.n;
        EXPECT_TRUE(NumericMarker) << c.n;
    }
}

TEST(Text, TrimTakesOnlyTheNamedBlanksAtTheEnds) {
    EXPECT_EQ(TrimEnds("  a b  "), "a b");
    EXPECT_EQ(TrimStart("  a b  "), "a b  ");
    EXPECT_EQ(TrimEnd("  a b  "), "  a b");
    EXPECT_EQ(TrimEnds("   "), "");
    EXPECT_EQ(TrimEnds(""), "");
    EXPECT_EQ(TrimEnds("\ta\t"), "\ta\t");  // a tab is no blank unless named
    // The second argument replaces the default blanks, so the space must be named along with tab
    // and CR.
    EXPECT_EQ(TrimEnds(" \t\ra \r", " \t\r"), "a");
}

// Each text split into its lines, joined by "|" for the comparison.
std::string DosLines(std::string_view text) {
    std::string out;
    // The position lives here between calls; NextDosLine advances it past each line and its
    // ending, and returns false once the text is used up.
    std::size_t pos = 0;
    std::string_view line;
    while (NextDosLine(text, pos, line)) out += std::string(line) + "|";
    return out;
}

// CR LF counts as one ending, but LF CR as two: "a\n\r" gives "a" and an empty line. Empty text
// gives no line at all, while a lone CR LF gives one empty line.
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
    // Everything from the first 1A on is dropped, including the "b" before the second one. The
    // length 6 covers both parts of the literal.
    EXPECT_EQ(BeforeEndOfFile(std::string_view("a\r\n\x1a"
                                               "b\x1a",
                                               6)),
              "a\r\n");
    EXPECT_EQ(BeforeEndOfFile("ab"), "ab");
}

TEST(Dates, MonthNameDate) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Input is month-day-year and output day-month-year. Months 13, 00 and "ab" give question
    // marks but keep day and year, and empty input stays empty.
    for (Case c : {Case{"05-03-96", "03-May-96"}, Case{"12-31-99", "31-Dec-99"}, Case{"", ""},
                   Case{"  -  -  ", "  -\?\?\?-  "}, Case{"13-01-96", "01-\?\?\?-96"},
                   Case{"ab-01-96", "01-\?\?\?-96"}, Case{"00-09-95", "09-\?\?\?-95"},
                   Case{"05-03-96 trailing", "03-May-96"}}) {
        EXPECT_EQ(MonthNameDate(c.in), c.out) << '"' << c.in << '"';
    }
}

TEST(Dates, TimeTextTwelveHourClock) {
    FakePlatform fake;
    struct Case {
        int hour, minute;
        const char* text;
    };
    // Midnight and noon are the edge cases: 0:05 is 12:05am and 12:30 is 12:30pm. From 13 on, 12
    // is subtracted.
    for (Case c : {Case{0, 5, "(12:05am)"}, Case{12, 30, "(12:30pm)"}, Case{13, 0, "(1:00pm)"},
                   Case{15, 7, "(3:07pm)"}, Case{11, 59, "(11:59am)"}, Case{23, 59, "(11:59pm)"}}) {
        fake.SetNow(FakeTime{1996, 3, 5, c.hour, c.minute, 0, 0});
        EXPECT_EQ(TimeText(), c.text);
    }
}

TEST(Dates, DateTextWithWeekday) {
    FakePlatform fake;
    fake.SetNow(FakeTime{1996, 3, 5, 10, 0, 0, 0});
    EXPECT_EQ(DateText(), "(Tue 5-Mar-96)");
    fake.SetNow(FakeTime{1996, 12, 21, 15, 7, 0, 0});
    EXPECT_EQ(DateText(), "(Sat 21-Dec-96)");
    fake.SetNow(FakeTime{2001, 1, 7, 0, 0, 0, 0});
    EXPECT_EQ(DateText(), "(Sun 7-Jan-01)");
}

TEST(Dates, AgeTextCountsWholeYears) {
    FakePlatform fake;
    // The lambda hides the function of the same name, hence the qualified call. It reads the birth
    // date afresh each time, so later changes to ExitInfo take effect.
    const auto AgeText = [] { return vantor::AgeText(ExitString(exitinfo::Birthdate)); };
    std::memset(ExitInfo.bytes, 0, kExitInfoSize);
    EXPECT_EQ(AgeText(), "0");
    SetExitString(exitinfo::Birthdate, "06-20-70");
    struct Case {
        int month, day;
        const char* age;
    };
    // The cases cover the day before the birthday, the day itself, an earlier month with a later
    // day, and a later month with an earlier day.
    for (Case c : {Case{6, 19, "25"}, Case{6, 20, "26"}, Case{5, 30, "25"}, Case{7, 1, "26"}}) {
        fake.SetNow(FakeTime{1996, c.month, c.day, 12, 0, 0, 0});
        EXPECT_EQ(AgeText(), c.age) << c.month << "-" << c.day;
    }
    // Years after 1999: the two-digit year is of this century, not of 1900.
    SetExitString(exitinfo::Birthdate, "06-20-05");
    // 2026 less 2005 is 21, less one because 20 June has not come yet.
    fake.SetNow(FakeTime{2026, 6, 19, 12, 0, 0, 0});
    EXPECT_EQ(AgeText(), "20");
    SetExitString(exitinfo::Birthdate, "06-20-70");
    EXPECT_EQ(AgeText(), "55");
}

TEST(FlagSets, SetFromTextReplacesTheWholeByte) {
    std::memset(ExitInfo.bytes, 0, kExitInfoSize);
    // Set n is the byte at this offset plus n - 1.
    const std::uint32_t at = exitinfo::FlagSets.offset;
    ExitInfo.bytes[at + 0] = 0xFF;
    ExitInfo.bytes[at + 1] = 0x5A;
    // Either case of x sets a flag, and the first character is the lowest bit: 1 + 4 = 05.
    // Positions the text does not reach are cleared, so nothing of the old FF survives.
    SetFlagSet(1, "x-X");
    EXPECT_EQ(ExitInfo.bytes[at + 0], 0x05);  // flags 1 and 3 only
    EXPECT_EQ(ExitInfo.bytes[at + 1], 0x5A);  // the other sets are untouched
    EXPECT_EQ(FlagSetText(1), "X-X-----");
    SetFlagSet(4, "XXXXXXXXX");  // only eight characters count
    EXPECT_EQ(ExitInfo.bytes[at + 3], 0xFF);
    EXPECT_EQ(FlagSetText(2), "-X-XX-X-");  // 0x5A: flags 2, 4, 5, 7
    // Set numbers outside A-D touch nothing around the flag sets.
    SetFlagSet(0, "XXXXXXXX");
    // Without a range check, sets 0 and 5 would land on the bytes just before and just after the
    // four sets, which are checked below.
    SetFlagSet(5, "XXXXXXXX");
    EXPECT_EQ(ExitInfo.bytes[at - 1], 0);
    EXPECT_EQ(ExitInfo.bytes[at + 4], 0);
    EXPECT_EQ(FlagSetText(5), "");
}

TEST(Speaker, BeepIsShortHighTone) {
    FakePlatform fake;
    Beep();
    // Stops the test if no tone was recorded, since the next check reads the first entry.
    ASSERT_EQ(fake.Tones().size(), 1u);
    EXPECT_EQ(fake.Tones()[0], (std::pair<unsigned, unsigned>{3000, 10}));
}

}  // namespace
