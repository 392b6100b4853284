// The control-code interpreter: the value codes with their field widths, the action codes,
// the switches of the display's stop flag, and what is consumed when a code is malformed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "engine/bbsfiles/areafiles.h"
#include "engine/bbsfiles/exitinfo.h"
#include "engine/bbsfiles/records.h"
#include "engine/bbsfiles/sysfiles.h"
#include "engine/display/controlcodes.h"
#include "engine/display/displayfile.h"
#include "engine/state/session.h"
#include "engine/term/output.h"
#include "tests/engine/display/display_fixture.h"
#include "tests/support/session_end.h"

namespace vantor_test {
namespace {

using namespace vantor;

// Each introducer is a string of its own, joined to the letter with +, because a hex escape takes
// in all hex digits that follow it: a literal "\x0bB" would not be byte 0x0B and then "B".
const std::string kK = "\x0b";
const std::string kF = "\x06";

// Each test hands a text straight to ControlCodeSequence, which takes one code off its front,
// carries it out and returns true. The tests then check what is left of the text, the screen, the
// bytes sent to the caller and the stop flag.
class ControlCodes : public DisplayTest {
  protected:
    // Runs the interpreter once on `text` and returns what it showed on row 1.
    std::string Shown(std::string& text) {
        // Starting at column 1 makes the cursor's column less one the number of characters shown.
        // This holds only for output that stays on row 1.
        plat::GotoXY(1, 1);
        std::uint8_t stop = 0;
        EXPECT_TRUE(ControlCodeSequence(text, stop));
        // Cutting at the cursor keeps the field's own trailing blanks, which Row() would strip,
        // and leaves out what an earlier case wrote further right. After "Al  " the cursor stands
        // in column 5, so four characters are returned.
        return FakePlatform::ScreenRow(1).substr(0, static_cast<std::size_t>(plat::WhereX() - 1));
    }
};

// One row of the value table. `setup` fills the records or sets the clock after the session has
// been reset, `shown` is the exact output with its padding, and `rest` is what must still be in
// the text afterwards, by default nothing.
struct ValueCase {
    const char* what;
    std::string code;
    std::function<void()> setup;
    std::string shown;
    std::string rest = "";
};

// The dots between introducer and letter give the field's width, but only from two dots up. With a
// single dot, the dot itself is taken as the unknown letter and the "O" stays behind. Numbers are
// padded on the left and strings on the right, and both lose their right end when too long: 1234
// in two places shows "12". Ctrl-F "_" is a number that is padded on the right instead.
TEST_F(ControlCodes, ValuesAndFieldWidths) {
    const ValueCase cases[] = {
        {"time left, right-aligned in four", kK + "....O",
         [] { SetExitNumber(exitinfo::TimeRemaining, 7); }, "   7"},
        {"time left, no field", kK + "Ox", [] { SetExitNumber(exitinfo::TimeRemaining, 7); }, "7",
         "x"},
        {"last caller cut to four", kK + "....B",
         [] { SetExitString(exitinfo::LastCaller, "Jonathan"); }, "Jona"},
        {"last caller padded to four", kK + "....B",
         [] { SetExitString(exitinfo::LastCaller, "Al"); }, "Al  "},
        {"a number longer than its field is cut", kK + "..A",
         [] { SetExitNumber(exitinfo::TotalCalls, 1234); }, "12"},
        {"one dot is no width", kK + ".O", [] { SetExitNumber(exitinfo::TimeRemaining, 7); }, "",
         "O"},
        {"lower-case letter", kK + "o", [] { SetExitNumber(exitinfo::TimeRemaining, 9); }, "9"},
        {"first name", kF + "W", [] { SetExitString(exitinfo::UserName, "JOHN SMITH"); }, "JOHN"},
        {"first name without a blank", kF + "W", [] { SetExitString(exitinfo::UserName, "SYSOP"); },
         "SYSOP"},
        {"the time at 9:05", kK + "I",
         [this] {
             // The fields are year, month, day, hour, minute and second. The single-digit hour and
             // minute show that both get a leading zero.
             fake_.SetNow({1996, 3, 5, 9, 5, 0});
         },
         "09:05"},
        {"weekday", kK + "G",
         [this] {
             fake_.SetNow({1996, 3, 5, 9, 5, 0});
         },
         "Tuesday"},
        {"weekday short", kK + "S",
         [this] {
             fake_.SetNow({1996, 3, 5, 9, 5, 0});
         },
         "Tue"},
        {"no event", kK + "V", [] {}, "none"},
        {"minutes to the event", kK + "...U",
         [this] {
             // The event status must be set for the time to count; with the zeroed records the
             // event code shows "none". From 15:07 to 16:00 is 53 minutes, which three dots pad to
             // " 53".
             SetExitNumber(exitinfo::EventStatus, 1);
             SetExitString(exitinfo::EventTime, "16:00");
             fake_.SetNow({1996, 3, 5, 15, 7, 0});
         },
         " 53"},
        {"event", kK + "V",
         [] {
             SetExitNumber(exitinfo::EventStatus, 1);
             SetExitString(exitinfo::EventTime, "04:30");
         },
         "04:30"},
        {"zero codes", kK + "$" + kK + "L", [] {}, "0", kK + "L"},
        {"credit less pending, signed", kF + "L",
         [] {
             // 5 less 8 gives -3, shown with its sign, unlike the minutes used below, which wrap.
             SetExitNumber(exitinfo::Credit, 5);
             SetExitNumber(exitinfo::Pending, 8);
         },
         "-3"},
        {"minutes used today, unsigned in 16 bits", kK + "M",
         [] {
             // A limit of 60 less 61 minutes remaining is -1, which as an unsigned 16-bit number
             // shows as 65535.
             SetNumber(Engine().Records.LimitsRa.bytes, limitsra::DailyTimeLimit, 60);
             SetExitNumber(exitinfo::TimeRemaining, 61);
         },
         "65535"},
        {"minutes since login", kK + "K",
         [this] {
             SetExitString(exitinfo::LoginTime, "14:50");
             fake_.SetNow({1996, 3, 5, 15, 7, 0});
         },
         "17"},
        {"flag set A", kF + "H",
         [] { SetNumber(Engine().Records.ExitInfo.bytes, ElementOf(exitinfo::FlagSets, 0), 0x05); },
         "X-X-----"},
        {"message area count", kK + "0",
         [] {
             // Areas count from 1 and the record's elements from 0, so area 2 reads element 1.
             // Area 201 in the next case lies past the record and must show 0 instead of reading
             // beyond it.
             SetExitNumber(exitinfo::LastMsgArea, 2);
             SetNumber(Engine().Records.MsgInfo.bytes, ElementOf(msginfo::ActiveMsgs, 1), 42);
         },
         "42"},
        {"message area outside the record", kK + "0",
         [] { SetExitNumber(exitinfo::LastMsgArea, 201); }, "0"},
        {"node number", kK + "W", [] { Engine().Session.NodeNumber = "3"; }, "3"},
        {"left-aligned number stays left", kF + "..._",
         [] { SetExitNumber(exitinfo::TimeRemaining, 5); }, "5  "},
        {"unknown letter shows nothing", kK + "...~x", [] {}, "", "x"},
        {"unknown Ctrl-F letter", kF + "@x", [] {}, "", "x"},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Runs the fixture's set-up again for each case, so that values set by one case, such as
        // an event status, do not reach the next.
        SetUp();
        c.setup();
        std::string text = c.code;
        EXPECT_EQ(Shown(text), c.shown);
        // Checks that exactly one code was consumed. In the "zero codes" case the second code must
        // still stand there untouched.
        EXPECT_EQ(text, c.rest);
    }
}

TEST_F(ControlCodes, DateInEachDateFormat) {
    fake_.SetNow({1996, 3, 5, 12, 0, 0});
    // The index is the date format: 1 to 4 are the known ones, while 0 and 5, just outside them,
    // show nothing.
    const char* const want[] = {"", "05-03-96", "03-05-96", "96-03-05", "05-Mar-96", ""};
    for (int format = 0; format <= 5; ++format) {
        SetExitNumber(exitinfo::DateFormat, format);
        std::string text = kK + "J";
        EXPECT_EQ(Shown(text), want[format]) << format;
    }
}

TEST_F(ControlCodes, DaysUntilSubscriptionEnds) {
    // `sub` is month-day-year and y, m, d is today. A blank date gives 0. A date already past
    // wraps in 16 bits: 27 February 1996 is three days before 1 March in a leap year, so 65536 - 3
    // = 65533. The last two rows cross a change of year and the 29 February of 2000, with the
    // years 00 and 01 read as 2000 and 2001.
    struct Case {
        const char* sub;
        int y, m, d;
        const char* shown;
    } const cases[] = {
        {"12-31-96", 1996, 3, 1, "305"}, {"  -  -  ", 1996, 3, 1, "0"},
        {"03-01-96", 1996, 3, 1, "0"},   {"02-27-96", 1996, 3, 1, "65533"},
        {"01-01-01", 2000, 12, 31, "1"}, {"03-01-00", 2000, 2, 28, "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sub);
        SetExitString(exitinfo::SubDate, c.sub);
        fake_.SetNow({c.y, c.m, c.d, 12, 0, 0});
        std::string text = kF + "7";
        EXPECT_EQ(Shown(text), c.shown);
    }
}

TEST_F(ControlCodes, DownloadLimitFollowsTheConnectionSpeed) {
    SetNumber(Engine().Records.LimitsRa.bytes, limitsra::Download14400, 140);
    SetNumber(Engine().Records.LimitsRa.bytes, limitsra::Download16800, 168);
    // 14400 still falls under its own limit, while one more moves on to the next step, 16800. The
    // second code shows that limit less today's kilobytes: 168 - 200 = -32.
    SetExitNumber(exitinfo::BaudRate, 14400);
    std::string text = kK + "T";
    EXPECT_EQ(Shown(text), "140");
    SetExitNumber(exitinfo::BaudRate, 14401);
    SetExitNumber(exitinfo::TodayK, 200);
    text = kF + "[";
    EXPECT_EQ(Shown(text), "-32");
}

TEST_F(ControlCodes, ColourCode) {
    // The two digits are the attribute's high and low half. Only upper-case hex digits count, and
    // another character stands for 0 in its half: "1e" gives 0x10 and "G7" gives 0x07. Both
    // characters are consumed either way.
    struct Case {
        std::string digits;
        std::uint8_t attr;
    } const cases[] = {{"1E", 0x1E}, {"9F", 0x9F}, {"1e", 0x10}, {"G7", 0x07}, {"07", 0x07}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.digits);
        // A colour that none of the cases expects, so a code that sets nothing cannot pass.
        plat::SetTextAttr(0x4F);
        std::string text = kK + "[" + c.digits + "x";
        EXPECT_EQ(Shown(text), "");
        EXPECT_EQ(text, "x");
        EXPECT_EQ(plat::TextAttr(), c.attr);
    }
}

TEST_F(ControlCodes, ColourCodeReachesTheCallerAsItsColourWithBlink) {
    SetMode(GraphicsMode::Ansi);
    std::string text = kK + "[9F";
    Shown(text);
    // Bit 7 of 0x9F is the blink bit, and it has to reach the caller along with the colours.
    EXPECT_EQ(Caller(), AnsiColourSequence(0x9F, true));
}

TEST_F(ControlCodes, ACodeNeverReachesTheCaller) {
    SetMode(GraphicsMode::Ansi);
    SetExitNumber(exitinfo::TimeRemaining, 42);
    std::string text = kK + "...O";
    Shown(text);
    EXPECT_EQ(Caller(), " 42");
}

TEST_F(ControlCodes, StopFlagAndPagePausingSwitches) {
    std::uint8_t stop = 0;
    std::string text = "\x02\x03";
    // Each call handles one code, so the first takes the 0x02 that sets the flag and the second
    // the 0x03 that clears it.
    ASSERT_TRUE(ControlCodeSequence(text, stop));
    EXPECT_EQ(stop, 1);
    ASSERT_TRUE(ControlCodeSequence(text, stop));
    EXPECT_EQ(stop, 0);

    text = "\x04";
    ASSERT_TRUE(ControlCodeSequence(text, stop));
    // Bit 2 of Attributes1 holds the page pausing switch: 0x04 sets it and 0x05 clears it again.
    EXPECT_EQ(ExitNumber(exitinfo::Attributes1) & 0x04, 0x04u);
    text = "\x05";
    ASSERT_TRUE(ControlCodeSequence(text, stop));
    EXPECT_EQ(ExitNumber(exitinfo::Attributes1) & 0x04, 0u);
}

TEST_F(ControlCodes, OrdinaryTextIsDeclined) {
    std::uint8_t stop = 0;
    // The escape character and the form feed are control bytes too, but not this interpreter's. It
    // must return false and leave the text whole, so that its caller can still deal with them.
    for (std::string text : {std::string("abc"), std::string("\x1b[2J"), std::string("\x0c")}) {
        const std::string before = text;
        EXPECT_FALSE(ControlCodeSequence(text, stop));
        EXPECT_EQ(text, before);
    }
}

TEST_F(ControlCodes, WaitOneSecond) {
    std::uint8_t stop = 0;
    std::string text = "\x17";
    ASSERT_TRUE(ControlCodeSequence(text, stop));
    EXPECT_EQ(fake_.Delays(), std::vector<unsigned>{1000});
}

TEST_F(ControlCodes, RunCodeRunsOnlyWhenAllowedAndTerminated) {
    std::uint8_t stop = 0;
    // The literal is split because "e" and "c" are hex digits and would otherwise become part of
    // the escape.
    std::string text =
        "\x18"
        "echo hi|after";
    ASSERT_TRUE(ControlCodeSequence(text, stop));
    EXPECT_EQ(text, "echo hi|after") << "not allowed: the command shows as text";
    EXPECT_TRUE(fake_.Commands().empty());

    SetNumber(Engine().Records.ConfigRa.bytes, configra::AllowRunCode, 1);
    text =
        "\x18"
        "echo hi|after";
    ASSERT_TRUE(ControlCodeSequence(text, stop));
    EXPECT_EQ(text, "after");
    ASSERT_EQ(fake_.Commands().size(), 1u);
    // Searches for the command instead of comparing the whole line, so the test does not depend on
    // what else the line holds.
    EXPECT_NE(fake_.Commands()[0].find("echo hi"), std::string::npos);
    EXPECT_EQ(Row(1), "") << "the command text is not shown";

    text =
        "\x18"
        "rm -rf x";
    ASSERT_TRUE(ControlCodeSequence(text, stop));
    EXPECT_EQ(text, "rm -rf x") << "without its terminator nothing runs";
    EXPECT_EQ(fake_.Commands().size(), 1u);
}

TEST_F(ControlCodes, WaitForEnterFromTheCaller) {
    // The "x" must be read and dropped: only Enter ends the wait, and neither byte may stay behind
    // as input for later.
    fake_.CallerSends("x\r");
    std::uint8_t stop = 0;
    std::string text =
        "\x01"
        "after";
    ASSERT_TRUE(ControlCodeSequence(text, stop));
    EXPECT_EQ(text, "after");
    EXPECT_FALSE(fake_.CallerBytesLeft());
}

TEST_F(ControlCodes, WaitForEnterFromTheSysopWhileTheClockRuns) {
    int idles = 0;
    // The keys arrive only at the fifth idle call, so the wait has to keep idling in between; a
    // wait that never idled would never see them.
    fake_.onIdle = [&] {
        if (++idles == 5) fake_.TypeLocal("a\r");
    };
    std::uint8_t stop = 0;
    std::string text = "\x01";
    ASSERT_TRUE(ControlCodeSequence(text, stop));
    EXPECT_GE(idles, 5);
    EXPECT_FALSE(fake_.LocalKeysLeft());
}

TEST_F(ControlCodes, SysopKeysWorkDuringTheWaitAndLeaveTheColour) {
    // Differs from the fixture's 0x07, so a reset to the normal colour during the wait would be
    // noticed.
    plat::SetTextAttr(0x1E);
    fake_.TypeLocalExtended(0x31);  // ALT-N: the sysop-next toggle
    fake_.TypeLocal("\r");
    std::uint8_t stop = 0;
    std::string text = "\x01";
    ASSERT_TRUE(ControlCodeSequence(text, stop));
    EXPECT_TRUE(ExitBool(exitinfo::SysopNextOn));
    EXPECT_EQ(plat::TextAttr(), 0x1E);
    EXPECT_FALSE(fake_.LocalKeysLeft());
}

TEST_F(ControlCodes, ClearToEndOfLine) {
    SetMode(GraphicsMode::Ansi);
    // Writes to the local console only. The caller has therefore received nothing before the code,
    // and the clear sequence must be all he gets.
    plat::ConsoleWrite("abcdef");
    plat::GotoXY(3, 1);
    std::uint8_t stop = 0;
    std::string text = kK + "/";
    ASSERT_TRUE(ControlCodeSequence(text, stop));
    EXPECT_EQ(Row(1), "ab");
    EXPECT_EQ(Caller(), "\x1b[K");
}

TEST_F(ControlCodes, NestedDisplayFileWithTheSameStopFlag) {
    // The inner file begins with the code that sets the stop flag, which must not carry over into
    // the outer display.
    const std::string inner = WriteFile("inner.asc", "\x02inner");
    std::uint8_t stop = 0;
    // Cuts off the four characters of ".asc", since the code is given a base name and the file
    // search adds the extension.
    std::string text = kK + "!" + inner.substr(0, inner.size() - 4) + "|after";
    ASSERT_TRUE(ControlCodeSequence(text, stop));
    EXPECT_EQ(text, "after");
    EXPECT_EQ(Row(1), "inner");
    EXPECT_EQ(stop, 0) << "the inner display's own switch lasts only for it";
}

TEST_F(ControlCodes, DisplayOrPromptThatShowsItselfEnds) {
    const std::string self = Dir("") + "self.asc";
    // The file shows one "x" and then names itself, so the number of letters on the row is the
    // number of levels reached. Both kinds of nesting end after eight, and the prompt gets its
    // full eight although the file has just used as many.
    WriteFile("self.asc", "x" + kK + "!" + self + "|");
    WritePromptFile(5, {{5, {0x07, "p" + kK + "]005"}}});
    std::uint8_t stop = 0;
    std::string text = kK + "!" + self + "|" + kK + "]005";
    ASSERT_TRUE(ControlCodeSequence(text, stop));
    EXPECT_EQ(Row(1), "xxxxxxxx");
    ASSERT_TRUE(ControlCodeSequence(text, stop));
    EXPECT_EQ(Row(1), "xxxxxxxxpppppppp");
}

TEST_F(ControlCodes, NestedDisplayWithoutTerminatorShowsNothing) {
    WriteFile("inner.asc", "inner");
    std::uint8_t stop = 0;
    std::string text = kK + "!" + Dir("") + "inner";
    ASSERT_TRUE(ControlCodeSequence(text, stop));
    EXPECT_EQ(text, Dir("") + "inner") << "the name is left as text";
    EXPECT_EQ(Row(1), "");
}

TEST_F(ControlCodes, PromptCodeShowsThePromptThroughThePipeline) {
    // The code takes exactly three digits, so "042" is prompt 42 and the "!" stays. The prompt's
    // text holds a value code itself, which must be carried out, and its stored colour 0x1E is
    // applied.
    WritePromptFile(120, {{42, {0x1E, "Hello " + kF + "W"}}});
    SetExitString(exitinfo::UserName, "JOHN SMITH");
    std::uint8_t stop = 0;
    std::string text = kK + "]042!";
    ASSERT_TRUE(ControlCodeSequence(text, stop));
    EXPECT_EQ(text, "!");
    EXPECT_EQ(Row(1), "Hello JOHN");
    EXPECT_EQ(FakePlatform::AttrAt(1, 1), 0x1E);
}

TEST_F(ControlCodes, YesNoPromptsKeepTheDisplaysColours) {
    WritePromptFile(120, {{117, {0x4F, "Yes"}}, {118, {0x4F, "No"}}});
    plat::SetTextAttr(0x07);
    // Sets the ANSI bit, which Ctrl-F "X" reports as "Yes"; the flag behind "Y" stays clear and
    // gives "No". The prompts are stored with colour 0x4F, but unlike the numbered prompt code
    // these two must leave the current colour alone.
    SetExitNumber(exitinfo::Attributes1, 0x08);
    std::string text = kF + "X";
    EXPECT_EQ(Shown(text), "Yes");
    EXPECT_EQ(plat::TextAttr(), 0x07);
    text = kF + "Y";
    EXPECT_EQ(Shown(text), "No");
}

TEST_F(ControlCodes, CodeCutShortAtTheEndOfTheText) {
    // The text ends after the introducer, within the dots, after one of two colour digits and
    // after two of three prompt digits. In each case the fragment is swallowed whole, unlike a
    // missing "|", which leaves the name or command as text.
    for (std::string text : {kK, kK + "...", kK + "[1", kK + "]04"}) {
        const std::string before = text;
        std::uint8_t stop = 0;
        EXPECT_TRUE(ControlCodeSequence(text, stop));
        EXPECT_EQ(text, "");
    }
}

TEST_F(ControlCodes, HangUpCodeEndsTheSession) {
    std::uint8_t stop = 0;
    std::string text = kK + "X";
    EXPECT_EQ(HowItEnds([&] { ControlCodeSequence(text, stop); }), kShutDown);
    // Must stop the test when the list is empty, since back() needs at least one element.
    ASSERT_FALSE(fake_.DtrChanges().empty());
    EXPECT_FALSE(fake_.DtrChanges().back()) << "the line is dropped first";
}

TEST_F(ControlCodes, CodeAfterTheCallEndedShutsDown) {
    Engine().Session.Online = false;
    std::uint8_t stop = 0;
    // A plain value code is enough: the end of the call is noticed whichever code comes next, not
    // only by those that act.
    std::string text = kK + "O";
    EXPECT_EQ(HowItEnds([&] { ControlCodeSequence(text, stop); }), kShutDown);
}

// Caller fields (and the last caller's, who is somebody else) reach both screens as
// plain text of their own width: not one control byte of them goes to the caller's
// terminal or acts on the sysop's screen, and no code inside them is carried out.
TEST_F(ControlCodes, CallerFieldsShowWithoutTheirControlBytes) {
    struct Field {
        std::string code;
        const StrField& field;
    };
    const Field fields[] = {
        {kF + "A", exitinfo::UserName},         {kF + "B", exitinfo::Location},
        {kF + "3", exitinfo::Handle},           {kK + "B", exitinfo::LastCaller},
        {kK + "%", exitinfo::LastCallerHandle}, {kF + "]", exitinfo::Comment}};
    std::vector<std::string> hostile;
    // Builds each control byte, NUL included, between two letters; the string(1, c) form is needed
    // because a C string would end at the NUL.
    for (int b = 0; b < 32; ++b)
        hostile.push_back("A" + std::string(1, static_cast<char>(b)) + "Z");
    hostile.push_back("A\x7fZ");
    for (const char* whole : {"\x1b[2J", "\x16\x08\x01\x01", "\x0bX", "\x18touch X|", "\x0b]001"})
        hostile.push_back(whole);
    // Running commands is allowed here, so the check at the end proves that the field was not
    // interpreted, not merely that commands were switched off.
    SetNumber(Engine().Records.ConfigRa.bytes, configra::AllowRunCode, 1);
    SetMode(GraphicsMode::Avatar);
    for (const Field& f : fields) {
        for (const std::string& value : hostile) {
            SCOPED_TRACE(f.code + " " + ::testing::PrintToString(value));
            SetExitString(f.field, value);
            fake_.ClearCallerReceived();
            plat::ClrScr();
            std::string text = f.code + "after";
            const std::string shown = Shown(text);
            EXPECT_EQ(text, "after");
            // A control byte is replaced, not removed: "A", 0x1B, "Z" still fills three columns.
            EXPECT_EQ(shown.size(), value.size()) << "the field keeps its width";
            for (char c : Caller() + shown) {
                // Where char is signed, a byte above 127 would be negative and wrongly fail the
                // comparison with 32.
                const auto b = static_cast<unsigned char>(c);
                EXPECT_TRUE(b >= 32 && b != 127) << "byte " << int{b};
            }
            EXPECT_EQ(plat::WhereY(), 1) << "nothing moved the sysop's cursor";
        }
    }
    EXPECT_TRUE(fake_.Commands().empty());
}

// While a text that others composed is shown, the codes that act are shown as text or
// dropped; the colour and value codes still work.
TEST_F(ControlCodes, ActingCodesOffLeaveTheSystemAlone) {
    const std::string inner = WriteFile("inner.asc", "inner file");
    SetNumber(Engine().Records.ConfigRa.bytes, configra::AllowRunCode, 1);
    SetExitString(exitinfo::UserName, "JOHN");
    Engine().Display.ActingCodesOff = true;
    struct Case {
        std::string text, rest;
    };
    // The introducer is consumed but the command or file name stays as ordinary text. The value
    // code in the last row still works and puts the name on row 1.
    const Case cases[] = {
        {"\x18touch X|after", "touch X|after"},
        {kK + "!" + inner.substr(0, inner.size() - 4) + "|after",
         inner.substr(0, inner.size() - 4) + "|after"},
        {kF + "Aafter", "after"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        std::uint8_t stop = 0;
        ASSERT_TRUE(ControlCodeSequence(text, stop));
        EXPECT_EQ(text, c.rest);
    }
    // The hang-up code would end the session; it must come back instead.
    std::string text = kK + "Xafter";
    std::uint8_t stop = 0;
    EXPECT_EQ(HowItEnds([&] { ControlCodeSequence(text, stop); }), "came back");
    EXPECT_EQ(text, "after");
    std::string colour = kK + "[1E";
    Shown(colour);
    EXPECT_EQ(plat::TextAttr(), 0x1E);
    Engine().Display.ActingCodesOff = false;
    EXPECT_TRUE(fake_.Commands().empty());
    EXPECT_EQ(Row(1).find("inner file"), std::string::npos);
    EXPECT_NE(Row(1).find("JOHN"), std::string::npos);
    EXPECT_TRUE(Engine().Session.Online);
}

// Once the call has ended, a command code closes the session instead of running its
// program: the shut-down's exit comes first, and the program never says it ran.
TEST_F(ControlCodes, CommandCodeAfterTheCallEndedRunsNothing) {
    // With the command allowed and properly terminated, the ended call is the only thing left that
    // can keep it from running.
    SetNumber(Engine().Records.ConfigRa.bytes, configra::AllowRunCode, 1);
    Engine().Session.Online = false;
    std::string text = "\x18touch X|after";
    std::uint8_t stop = 0;
    EXPECT_EQ(HowItEnds([&] { ControlCodeSequence(text, stop); }), kShutDown);
    EXPECT_TRUE(fake_.Commands().empty()) << "the program ran";
}

}  // namespace
}  // namespace vantor_test
