// The clock and its VANTOR_CLOCK seam: local time, the speed factor and unusable values.
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/core.h"
#include "tests/support/host_helpers.h"

namespace {

// Runs the body with TZ set, and puts the old zone back afterwards.
class ClockZone : public testing::Test {
  protected:
    void UseZone(const char* tz) {
        setenv("TZ", tz, 1);
        // The C library may keep using the old zone until tzset rereads TZ; localtime_r in
        // particular need not look at the variable itself.
        tzset();
    }
    // TZ and the clock's setting belong to the whole process, so both are reset here before the
    // next test runs.
    void TearDown() override {
        unsetenv("TZ");
        tzset();
        std::vector<std::string> none;
        plat::clock::Configure("", none);
    }
};

TEST_F(ClockZone, SeamStartsAtTheGivenLocalTime) {
    // The given time is read in the current zone, so the same fields must come back in all three.
    // Read as UTC, 15:07 would show as 10:07 in New York.
    for (const char* tz : {"UTC", "America/New_York", "Europe/Berlin"}) {
        UseZone(tz);
        std::vector<std::string> problems;
        plat::clock::Configure("1996-12-21T15:07:00", problems);
        EXPECT_TRUE(problems.empty());
        plat::DateTime t = plat::clock::Now();
        EXPECT_EQ(t.year, 1996) << tz;
        EXPECT_EQ(t.month, 12);
        EXPECT_EQ(t.day, 21);
        // Weekdays count from Sunday as 0, so this Saturday is 6.
        EXPECT_EQ(t.weekday, 6);
        EXPECT_EQ(t.hour, 15);
        EXPECT_EQ(t.minute, 7);
        EXPECT_LE(t.second, 1);
    }
}

TEST_F(ClockZone, SpeedFactorRunsTheClockFasterAndFollowsTheZone) {
    UseZone("America/New_York");
    std::vector<std::string> problems;
    // Half a minute before clocks went forward on 8 March 2026, at a minute per second.
    plat::clock::Configure("2026-03-08T01:59:30x60", problems);
    // Stop here on failure: at normal speed the sleep below would last a full minute.
    ASSERT_TRUE(problems.empty());
    std::uint64_t m0 = plat::clock::MonotonicMs();
    EXPECT_EQ(plat::clock::RealMs(6000), 100u);
    plat::clock::Sleep(60000);  // one second of real time
    std::uint64_t elapsed = plat::clock::MonotonicMs() - m0;
    EXPECT_GE(elapsed, 60000u);
    // The 30000 ms of slack is only half a real second at this speed. It also keeps the minute
    // check below valid, since 90 seconds after 01:59:30 the clock reads 03:01.
    EXPECT_LT(elapsed, 90000u);
    plat::DateTime t = plat::clock::Now();
    EXPECT_EQ(t.hour, 3);  // 02:00 to 03:00 does not exist that night
    EXPECT_EQ(t.minute, 0);
    EXPECT_EQ(t.weekday, 0);
}

TEST_F(ClockZone, UnusableValuesAreAProblemLineAndTheRealClockRuns) {
    // Each entry breaks one rule: month 13, 30 February, a space for the T, a missing, zero or
    // negative factor, hour 24, a wrong factor letter.
    const char* bad[] = {
        "yesterday",           "1996-13-01T00:00:00",   "1996-02-30T00:00:00",
        "1996-12-21 15:07:00", "1996-12-21T15:07:00x",  "1996-12-21T15:07:00x0",
        "1996-12-21T24:00:00", "1996-12-21T15:07:00y5", "1996-12-21T15:07:00x-2",
    };
    for (const char* v : bad) {
        std::vector<std::string> problems;
        plat::clock::Configure(v, problems);
        ASSERT_EQ(problems.size(), 1u) << v;
        EXPECT_NE(problems[0].find("VANTOR_CLOCK"), std::string::npos);
        EXPECT_GE(plat::clock::Now().year, 2024) << v;
    }
}

TEST_F(ClockZone, RealClockIsLocalTime) {
    UseZone("Europe/Berlin");
    time_t now = time(nullptr);
    tm lt{};
    localtime_r(&now, &lt);
    plat::DateTime t = plat::clock::Now();
    EXPECT_EQ(t.hour * 60 + t.minute, lt.tm_hour * 60 + lt.tm_min);
    EXPECT_EQ(t.weekday, lt.tm_wday);
    EXPECT_EQ(t.day, lt.tm_mday);
}

TEST(ClockSeam, InitReportsAnUnusableClockWithoutCrashing) {
    const vantor_test::SavedSignals signals;  // the start-up installs the program's handlers
    setenv("VANTOR_CLOCK", "1996-99-99T99:99:99", 1);
    // Without a console to open, the clock's problem is the only one to count.
    setenv("VANTOR_CONSOLE", "none", 1);
    char prog[] = "lumora";
    char* argv[] = {prog, nullptr};
    std::vector<std::string> problems = plat::Init(1, argv);
    // Unset before the assertion, which would leave the test early and pass the bad value on.
    unsetenv("VANTOR_CLOCK");
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("1996-99-99T99:99:99"), std::string::npos);

    setenv("VANTOR_CLOCK", "1996-12-21T15:07:00", 1);
    problems = plat::Init(1, argv);
    unsetenv("VANTOR_CLOCK");
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(plat::Now().year, 1996);  // through the Linux backend
    // This test has no fixture, so it resets the clock itself.
    std::vector<std::string> none;
    plat::clock::Configure("", none);
    unsetenv("VANTOR_CONSOLE");
}

}  // namespace
