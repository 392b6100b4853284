// The security dialog's time arithmetic, its warning and the event cut; the minutes to
// the next event; the paging dialog.
#include "engine/sysop/security.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/bbsfiles/records.h"
#include "engine/term/screensave.h"
#include "tests/engine/sysop/sysop_fixture.h"
#include "tests/support/screen_dump.h"

namespace {

namespace ei = vantor::exitinfo;
using coretest::ReadText;
using coretest::WriteText;
using sysoptest::SysopTest;
using vantor_test::FakeTime;

// Levels 10, 50 and 100 get 60, 90 and 120 minutes a day.
const char* kLimits =
    "[LIMITS.RA]\nLimitSecurity = 10\nDailyTimeLimit = 60\n"
    "[LIMITS.RA]\nLimitSecurity = 50\nDailyTimeLimit = 90\n"
    "[LIMITS.RA]\nLimitSecurity = 100\nDailyTimeLimit = 120\n";

// Runs the security dialog on a board whose limits are the three records of kLimits. A test starts
// the board, queues the sysop's keys, calls the dialog, then compares the record in memory (Exit)
// with the file (OnDisk). The keys have to be queued before the call or typed from onIdle, because
// the call does not return until the dialog is closed.
class SecurityTest : public SysopTest {
  protected:
    void StartAt(unsigned level, unsigned remaining, const std::string& extra = "") {
        // `extra` lands inside the [EXITINFO.BBS] section, so it has to be made of `Key = value`
        // lines for that record, each ended by a newline.
        Start(std::string(kLimits) + "[EXITINFO.BBS]\nSecurity = " + std::to_string(level) +
              "\nTimeRemaining = " + std::to_string(remaining) + "\n" + extra);
    }
    // Keys that clear the five-digit field, type `text` and press Enter.
    static std::string Field(const std::string& text) {
        std::string keys;
        // Five Deletes empty the widest value a 16-bit level can have, 65535; on a shorter one
        // such as 50 the surplus ones do nothing.
        for (int i = 0; i < 5; ++i) keys += Ext(0x53);
        return keys + text + "\r";
    }
};

// The minutes used are the old limit less the remaining time, and the new remaining time is the
// new limit less those. Level 50 with 70 left has used 90 - 70 = 20, so level 10 leaves 60 - 20 =
// 40. With 100 left the use is -10, and level 100 gives 120 + 10 = 130. Where the result would
// fall below zero the warning asks first: yes grants the full new limit, no leaves 0.
TEST_F(SecurityTest, RemainingTimeFollowsTheDifferenceOfTheLimits) {
    struct Case {
        unsigned level, remaining;
        std::string keys;
        unsigned newLevel, newRemaining;
    } cases[] = {
        {50, 70, Field("10"), 10, 40},         // 20 used of 90, 60 now
        {50, 20, Field("10") + "\r", 10, 60},  // 70 used: warned, Enter starts afresh
        {50, 20, Field("10") + "xqY", 10, 60},
        {50, 20, Field("10") + "n", 10, 0},
        {50, 20, Field("10") + "N", 10, 0},
        {10, 30, Field("50"), 50, 60},         // raising adds the difference
        {50, 100, Field("100"), 100, 130},     // time added beyond the limit is kept
        {50, 70, Field(""), 0, 40},            // cleared: level 0, under the first record
        {50, 70, Field("1 0"), 0, 40},         // not a number
        {50, 70, Field("99999"), 65535, 100},  // beyond 16 bits: the highest level
        {50, 70, "\x1b", 50, 70},
    };
    for (const Case& c : cases) {
        StartAt(c.level, c.remaining);
        fake.TypeLocal(c.keys);
        vantor::SecurityDialog(true);
        // PrintToString is needed because the keys hold zero bytes and control characters, which
        // would garble the failure message.
        const std::string what = std::to_string(c.level) + "/" + std::to_string(c.remaining) +
                                 " typed " + ::testing::PrintToString(c.keys);
        EXPECT_EQ(Exit(ei::Security), c.newLevel) << what;
        EXPECT_EQ(Exit(ei::TimeRemaining), c.newRemaining) << what;
        EXPECT_EQ(OnDisk(ei::Security), c.newLevel) << what;
        EXPECT_EQ(OnDisk(ei::TimeRemaining), c.newRemaining) << what;
        // A leftover key would mean the dialog closed sooner than the row expects, for example
        // without the warning its last key answers.
        EXPECT_FALSE(fake.LocalKeysLeft()) << what;
        // Rebuilds the fixture by hand so that no record or screen carries over to the next row.
        // The last SetUp is matched by the framework's own TearDown.
        TearDown();
        SetUp();
    }
}

// The warning box over the security box, as the sysop sees it while it waits for the answer.
TEST_F(SecurityTest, WarningAsksBeforeTheTimeIsReset) {
    // 70 of 90 minutes are used, more than the 60 of level 10, so the warning has to come up.
    StartAt(50, 20);
    bool asked = false;
    fake.onIdle = [&] {
        // The answer is typed once the question is on the screen, and `asked` keeps the test from
        // passing if the box never showed.
        if (fake.ScreenRow(13).find(" Reset Users time? (Y/n) ") != std::string::npos) {
            asked = true;
            vantor_test::ExpectGolden("security_warning", 9, 17);
            fake.TypeLocal("y");
        }
    };
    fake.TypeLocal(Field("10"));
    vantor::SecurityDialog(true);
    // The hook holds a reference to a local of this test, so it is taken off before that goes out
    // of scope.
    fake.onIdle = nullptr;
    EXPECT_TRUE(asked);
    EXPECT_EQ(Exit(ei::TimeRemaining), 60u);
}

TEST_F(SecurityTest, EscapeKeepsTheLevelButStillCutsAtTheEventAndWritesTheRecord) {
    // 15:07 now, an event at 15:30.
    StartAt(50, 70, "EventStatus = 1\nEventTime = \"15:30\"\nStatusPage = 3\n");
    // Blanks the file after the load, so the 23 found on disk below must come from a write by the
    // dialog. The full size is kept because OnDisk answers 0xFFFFFFFF for a shorter file.
    WriteText(dirs.nodeDir + "EXITINFO.BBS", std::string(vantor::kExitInfoSize, '\0'));
    plat::ConsoleWrite("menu text");
    const std::string screen = Screen();
    fake.TypeLocal("\x1b");
    vantor::SecurityDialog(true);
    EXPECT_EQ(Exit(ei::Security), 50u);
    // The event is 15:30 - 15:07 = 23 minutes away, less than the 70 left, so the time is cut to
    // that.
    EXPECT_EQ(Exit(ei::TimeRemaining), 23u);
    EXPECT_EQ(OnDisk(ei::TimeRemaining), 23u) << "written although the level stayed";
    EXPECT_EQ(Exit(ei::StatusPage), 3u) << "no redraw of the bar";
    EXPECT_EQ(Screen(), screen) << "the screen comes back";
    EXPECT_TRUE(fake.CallerReceived().empty()) << "the caller sees nothing";
    EXPECT_EQ(plat::Window().bottom, 23);
}

// The argument decides about the bar: with false the page stays 3 although the level changed, with
// true the bar switches to page 1, which carries the level.
TEST_F(SecurityTest, ChangedLevelShowsOnTheBarOnlyFromTheHotkey) {
    StartAt(50, 70, "StatusPage = 3\n");
    fake.TypeLocal(Field("10"));
    vantor::SecurityDialog(false);
    EXPECT_EQ(Exit(ei::StatusPage), 3u);

    // Starts from a page other than the expected 1, so the check proves that the dialog switched
    // it.
    SetExit(ei::StatusPage, 4);
    fake.TypeLocal(Field("100"));
    vantor::SecurityDialog(true);
    EXPECT_EQ(Exit(ei::StatusPage), 1u);
    EXPECT_NE(fake.ScreenRow(25).find("Security: 100"), std::string::npos)
        << "the bar shows the new level after the dialog is gone: " << fake.ScreenRow(25);
}

// The result is the event time less the clock, in minutes of the day, with hour 0 taken as 24:
// 00:15 at 23:50 is 1455 - 1430 = 25. Hour 1 is not moved, so 01:00 gives 60 - 1430 = -1370. An
// unreadable hour goes the way of hour 0, 1470 - 907 = 563, while unreadable minutes count as 0,
// 900 - 907 = -7.
TEST_F(SecurityTest, MinutesToEvent) {
    struct Case {
        int status;
        const char* time;
        int hour, minute;
        int expect;
    } cases[] = {
        {1, "00:15", 23, 50, 25},     // midnight counts as hour 24
        {1, "01:00", 23, 50, -1370},  // after midnight: not found, does not limit
        {1, "15:30", 15, 7, 23},
        {1, "15:00", 15, 7, -7},
        {0, "15:30", 15, 7, 0},  // no event pending
        {2, "15:30", 15, 7, 0},
        {1, "xx:30", 15, 7, 563},  // an hour that is no number is 0, so 24
        {1, "15:zz", 15, 7, -7},
    };
    // One board serves the whole table, since each row sets the event and the clock itself.
    StartAt(50, 70);
    for (const Case& c : cases) {
        SetExit(ei::EventStatus, c.status);
        vantor::SetExitString(ei::EventTime, c.time);
        FakeTime t;
        t.hour = c.hour;
        t.minute = c.minute;
        fake.SetNow(t);
        EXPECT_EQ(vantor::MinutesToEvent(), c.expect) << c.time << " at " << c.hour;
    }
}

TEST_F(SecurityTest, EventBeyondMidnightDoesNotLimitTheCall) {
    // The distance comes out as -1370. Taking a negative distance for a cut would wipe out the 70
    // minutes.
    StartAt(50, 70, "EventStatus = 1\nEventTime = \"01:00\"\n");
    FakeTime t;
    t.hour = 23;
    t.minute = 50;
    fake.SetNow(t);
    fake.TypeLocal("\x1b");
    vantor::SecurityDialog(true);
    EXPECT_EQ(Exit(ei::TimeRemaining), 70u);
}

// Gives the paging tests a suite name of their own; they call Start directly because the limits
// play no part in them.
class PagingTest : public SysopTest {};

TEST_F(PagingTest, ChoosingAModeSetsItAndShowsPageOne) {
    struct Case {
        std::uint8_t mode;
        std::string keys;
        std::uint8_t expect;
    } cases[] = {
        {'3', Ext(0x50) + "\r", '1'},  // wraps from the last to the first
        {'1', Ext(0x48) + "\r", '3'}, {'1', Ext(0x50) + "\r", '2'}, {'2', "\r", '2'},
        {0, Ext(0x50) + "\r", '1'},  // unknown: nothing selected, down selects the first
    };
    for (const Case& c : cases) {
        Start("[EXITINFO.BBS]\nStatusPage = 5\n");
        // Set after Start, which loads the paging mode itself.
        vantor::Engine().Records.PagingMode = c.mode;
        vantor::Engine().Records.PagingModeKnown = c.mode != 0;
        fake.TypeLocal(c.keys);
        vantor::PagingDialog();
        EXPECT_EQ(vantor::Engine().Records.PagingMode, c.expect) << int(c.mode);
        // Choosing a mode makes it known even in the row that began with none.
        EXPECT_TRUE(vantor::Engine().Records.PagingModeKnown);
        EXPECT_EQ(Exit(ei::StatusPage), 1u);
        TearDown();
        SetUp();
    }
}

TEST_F(PagingTest, EscapeChangesNothingAndGivesTheWindowBack) {
    Start("[EXITINFO.BBS]\nStatusPage = 5\n");
    vantor::Engine().Records.PagingMode = '2';
    plat::ConsoleWrite("menu text");
    const std::string screen = Screen();
    bool labels = false;
    fake.onIdle = [&] {
        labels = fake.ScreenRow(14).find("  Use Paging Hours  ") != std::string::npos &&
                 fake.ScreenRow(16).find("  Turn Paging ON    ") != std::string::npos &&
                 fake.ScreenRow(13).find(" Paging Options ") != std::string::npos;
        // Down moves the selection off the current mode first, so that Escape has a move to
        // discard.
        fake.TypeLocal(Ext(0x50) + "\x1b");
    };
    vantor::PagingDialog();
    fake.onIdle = nullptr;
    EXPECT_TRUE(labels);
    EXPECT_EQ(vantor::Engine().Records.PagingMode, '2');
    EXPECT_EQ(Exit(ei::StatusPage), 5u);
    EXPECT_EQ(Screen(), screen);
    EXPECT_EQ(plat::Window().bottom, 23) << "text scrolls above the status bar again";
}

}  // namespace
