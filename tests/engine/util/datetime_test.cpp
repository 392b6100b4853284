// Month-name dates, the twelve-hour clock, the weekday date and the caller's age.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/bbsfiles/exitinfo.h"
#include "engine/bbsfiles/records.h"
#include "engine/util/datetime.h"
#include "tests/support/fake_platform.h"

namespace {

using namespace vantor;
using vantor_test::FakePlatform;
using vantor_test::FakeTime;

// The input is month-day-year and the result day-month-year. A month that is no number from 1 to
// 12 becomes three question marks while day and year are kept, text after the eighth character is
// dropped, and an empty date stays empty.
TEST(Dates, MonthNameDate) {
    struct Case {
        const char* in;
        const char* out;
    };
    // The question marks are escaped because two of them before a dash form a trigraph, which some
    // language modes turn into a tilde.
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
    // Midnight and noon both show as 12, so 0:05 gives 12:05am and 12:30 gives 12:30pm.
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
    // The qualified call is needed, since a plain AgeText here would name the lambda itself.
    const auto AgeText = [] { return vantor::AgeText(ExitString(exitinfo::Birthdate)); };
    std::memset(Engine().Records.ExitInfo.bytes, 0, kExitInfoSize);
    EXPECT_EQ(AgeText(), "0");
    SetExitString(exitinfo::Birthdate, "06-20-70");
    struct Case {
        int month, day;
        const char* age;
    };
    // For a birthday on 20 June 1970, 30 May has the later day but the earlier month and still
    // gives 25, while 1 July gives 26.
    for (Case c : {Case{6, 19, "25"}, Case{6, 20, "26"}, Case{5, 30, "25"}, Case{7, 1, "26"}}) {
        fake.SetNow(FakeTime{1996, c.month, c.day, 12, 0, 0, 0});
        EXPECT_EQ(AgeText(), c.age) << c.month << "-" << c.day;
    }
    // Years after 1999: the two-digit year is of this century, not of 1900.
    SetExitString(exitinfo::Birthdate, "06-20-05");
    // One day before the birthday, 2026 - 2005 - 1 gives 20, and below 2026 - 1970 - 1 gives 55.
    fake.SetNow(FakeTime{2026, 6, 19, 12, 0, 0, 0});
    EXPECT_EQ(AgeText(), "20");
    SetExitString(exitinfo::Birthdate, "06-20-70");
    EXPECT_EQ(AgeText(), "55");
}

}  // namespace
