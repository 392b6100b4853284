// The fake platform that every engine test relies on: its clock, keys, line and records.
#include "tests/support/fake_platform.h"

#include <gtest/gtest.h>

using vantor_test::FakePlatform;
using vantor_test::FakeTime;

// Each row sets the fake's clock, advances it and reads the result back through plat::Now, so the
// carry is checked by the same call that other code uses to read the time.
TEST(FakePlatform, ClockCarriesAcrossDaysMonthsAndLeapYears) {
    FakePlatform fake;
    plat::DateTime start = plat::Now();
    EXPECT_EQ(start.year, 1996);
    EXPECT_EQ(start.month, 12);
    EXPECT_EQ(start.day, 21);
    EXPECT_EQ(start.weekday, 6);  // a Saturday
    EXPECT_EQ(start.hour, 15);
    EXPECT_EQ(start.minute, 7);

    // The clock is put at set and moved on by advanceMs; the remaining fields are the expected
    // date, weekday, time and hundredths.
    struct Case {
        FakeTime set;
        std::uint64_t advanceMs;
        int y, mo, d, wd, h, mi, s, hs;
    };
    // 86400000 ms is one day, so the February rows show whether the 29th exists: it does in 1996
    // and 2000, not in 1997. In the 1234 ms row, 10:30:05.00 becomes 10:30:06.234, read as 23
    // hundredths because the last digit is dropped.
    const Case cases[] = {
        {{1996, 12, 31, 23, 59, 59, 0}, 1000, 1997, 1, 1, 3, 0, 0, 0, 0},
        {{1996, 2, 28, 12, 0, 0, 0}, 86400000, 1996, 2, 29, 4, 12, 0, 0, 0},
        {{1997, 2, 28, 12, 0, 0, 0}, 86400000, 1997, 3, 1, 6, 12, 0, 0, 0},
        {{2000, 2, 28, 0, 0, 0, 0}, 86400000, 2000, 2, 29, 2, 0, 0, 0, 0},
        {{1996, 12, 21, 10, 30, 5, 0}, 1234, 1996, 12, 21, 6, 10, 30, 6, 23},
        {{1996, 12, 21, 23, 0, 0, 0}, 3600000, 1996, 12, 22, 0, 0, 0, 0, 0},  // Sunday is 0
    };
    for (const Case& c : cases) {
        fake.SetNow(c.set);
        fake.Advance(c.advanceMs);
        plat::DateTime t = plat::Now();
        EXPECT_EQ(t.year, c.y);
        EXPECT_EQ(t.month, c.mo);
        EXPECT_EQ(t.day, c.d);
        EXPECT_EQ(t.weekday, c.wd) << c.y << "-" << c.mo << "-" << c.d;
        EXPECT_EQ(t.hour, c.h);
        EXPECT_EQ(t.minute, c.mi);
        EXPECT_EQ(t.second, c.s);
        EXPECT_EQ(t.hundredths, c.hs);
    }
}

TEST(FakePlatform, DelaysAndIdleWaitsMoveTheClockUnlessInputWaits) {
    FakePlatform fake;
    plat::Delay(50);
    EXPECT_EQ(plat::MonotonicMs(), 50u);
    plat::IdleWait(20);
    EXPECT_EQ(plat::MonotonicMs(), 70u);
    fake.CallerSends("x");
    plat::IdleWait(20);
    EXPECT_EQ(plat::MonotonicMs(), 70u);
    // Only the Delay of 50 is listed; the idle wait of 20 moved the clock but is not recorded as a
    // delay.
    EXPECT_EQ(fake.Delays(), std::vector<unsigned>{50});

    // The hook runs on each idle wait and types a key on the third. The caller's "x" has to be
    // read off first, since no time passes while it waits. Two waits of 10 then take the clock
    // from 70 to 90, and the third ends on the key without adding to it.
    int calls = 0;
    fake.onIdle = [&] {
        if (++calls == 3) fake.TypeLocal("k");
    };
    (void)plat::FossilReceive(0);
    while (!plat::LocalKeyWaiting()) plat::IdleWait(10);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(plat::MonotonicMs(), 90u);  // two empty slices, then the key arrived
}

TEST(FakePlatform, LocalKeysComeAsBiosCodes) {
    FakePlatform fake;
    EXPECT_FALSE(plat::LocalKeyWaiting());
    fake.TypeLocal("a\r");
    fake.TypeLocalExtended(72);
    std::string got;
    while (plat::LocalKeyWaiting()) got += static_cast<char>(plat::LocalReadKey());
    // An extended key arrives as two reads, a zero and then its code, and 72 is 'H'. The explicit
    // length 4 keeps the embedded zero, at which a plain literal would end.
    EXPECT_EQ(got, std::string("a\r\0H", 4));
    // With no key left the read gives 0, the same value that starts an extended key, so
    // LocalKeyWaiting has to be asked first to tell them apart.
    EXPECT_EQ(plat::LocalReadKey(), 0);
}

TEST(FakePlatform, StuffedKeysAreRecordedAndWaitOrAreRefused) {
    FakePlatform fake;
    EXPECT_TRUE(plat::StuffKey('G', 0).Ok());
    EXPECT_EQ(fake.Stuffed(), "G");
    ASSERT_TRUE(plat::LocalKeyWaiting());
    EXPECT_EQ(plat::LocalReadKey(), 'G');

    fake.SetStuffRefused(true);
    EXPECT_FALSE(plat::StuffKey('H', 0).Ok());
    // The refused 'H' is not recorded, so the list still ends at the key that was accepted.
    EXPECT_EQ(fake.Stuffed(), "G");
    EXPECT_EQ(fake.ConsoleLines().size(), 1u);
}

TEST(FakePlatform, CallerLineCarriesBytesBothWaysWhileCarrierLasts) {
    FakePlatform fake;
    EXPECT_EQ(plat::FossilInit(0), plat::kFossilSignature);
    fake.CallerSends("\x1b[B");
    // Peeking leaves the byte in place: the receive that follows gets the same 0x1b.
    EXPECT_EQ(plat::FossilPeek(0), 0x1b);
    EXPECT_EQ(plat::FossilReceive(0), 0x1b);
    EXPECT_EQ(plat::FossilReceive(0), '[');
    EXPECT_EQ(plat::FossilReceive(0), 'B');
    // An empty line gives 0xFFFF, which no single byte can equal, so even a received 0xFF stays
    // distinct from nothing.
    EXPECT_EQ(plat::FossilPeek(0), 0xFFFF);
    EXPECT_NE(plat::FossilStatus(0) & 0x80, 0);
    for (char c : std::string("hi\xff")) plat::FossilTransmit(0, static_cast<std::uint8_t>(c));
    EXPECT_EQ(fake.CallerReceived(), "hi\xff");

    fake.SetCarrier(false);
    EXPECT_EQ(plat::FossilStatus(0) & 0x80, 0);
    // A byte sent without carrier is dropped, not kept for later: the caller's text stays as it
    // was.
    plat::FossilTransmit(0, 'z');
    EXPECT_EQ(fake.CallerReceived(), "hi\xff");

    fake.SetCarrier(true);
    // Lowering DTR hangs up: the carrier bit 0x80 goes out although the carrier had just been set.
    plat::FossilSetDtr(0, false);
    EXPECT_EQ(fake.DtrChanges(), std::vector<bool>{false});
    EXPECT_EQ(plat::FossilStatus(0) & 0x80, 0);
}

TEST(FakePlatform, LocalPortNeverHasCarrierAndInitResultIsScripted) {
    FakePlatform fake;
    fake.SetInitResult(false);
    EXPECT_EQ(plat::FossilInit(0), 0);
    // The scripted failure holds for port 0 only; the local port still answers with the signature.
    EXPECT_EQ(plat::FossilInit(plat::kLocalPort), plat::kFossilSignature);
    EXPECT_EQ(plat::FossilStatus(plat::kLocalPort) & 0x80, 0);
    fake.CallerSends("x");
    EXPECT_EQ(plat::FossilPeek(plat::kLocalPort), 0xFFFF);
    // The failed initialisation counts as well as the successful one.
    EXPECT_EQ(fake.InitCalls(), 2);
}

TEST(FakePlatform, CommandsAreRecordedWithScriptedResults) {
    FakePlatform fake;
    fake.SetCommandResult(3);
    EXPECT_EQ(plat::RunCommand("DOOR.EXE 3 45"), 3);
    // Once set, the hook decides the result in place of the scripted 3, so "X" gives 7.
    fake.onCommand = [](std::string_view line) { return line == "X" ? 7 : 0; };
    EXPECT_EQ(plat::RunCommand("X"), 7);
    EXPECT_EQ(fake.Commands(), (std::vector<std::string>{"DOOR.EXE 3 45", "X"}));
}

TEST(FakePlatform, InstallsClearsTheScreenAndRestoresThePreviousBackend) {
    plat::Backend* before = &plat::CurrentBackend();
    {
        FakePlatform outer;
        plat::VideoMemory()[0] = 'Q';
        {
            FakePlatform inner;
            EXPECT_EQ(&plat::CurrentBackend(), &inner);
            // Building the inner fake wiped the 'Q' written to the first cell. Columns and rows
            // count from 1, so this and the next check look at opposite corners of an 80 by 25
            // screen.
            EXPECT_EQ(FakePlatform::CharAt(1, 1), ' ');
            EXPECT_EQ(FakePlatform::AttrAt(80, 25), 0x07);
        }
        EXPECT_EQ(&plat::CurrentBackend(), &outer);
    }
    EXPECT_EQ(&plat::CurrentBackend(), before);
}

// The last step of a program's main reaches the backend and comes back: the process ends
// by returning from main.
TEST(FakePlatform, ReleasingTheHostReachesTheBackendAndReturns) {
    FakePlatform fake;
    plat::ReleaseHost();
    EXPECT_EQ(fake.ReleaseCount(), 1);
}

TEST(FakePlatformDeathTest, WaitingForeverForInputFailsTheTest) {
    // The block runs in a child process, which must end with code 97 and a matching message on
    // stderr; without the idle limit the loop would never end.
    EXPECT_EXIT(
        {
            FakePlatform fake;
            fake.idleLimitMs = 1000;
            for (;;) plat::IdleWait(30);
        },
        testing::ExitedWithCode(97), "never gives");
}

// The platform cuts every idle wait to the earliest wake-up moment the engine registered.
TEST(FakePlatform, IdleWaitsEndAtTheEarliestWakeUpMomentAndForgetOneThatHasCome) {
    FakePlatform fake;
    // The time an unlimited wait takes when neither input nor a wake-up moment ends it.
    fake.foreverStepMs = 5000;
    struct Case {
        const char* what;
        int wakeIn;  // ms from now; -1 = no moment registered
        unsigned maxMs;
        unsigned slept;
    } cases[] = {
        {"a moment before the wait's own limit cuts it", 300, 1000, 300},
        {"the wait's own limit before the moment", 300, 100, 100},
        {"a wait without a limit sleeps to the moment", 1700, plat::kWaitForever, 1700},
        {"a moment that is now ends the wait at once", 0, 1000, 0},
        {"no moment: a wait without a limit lasts until input", -1, plat::kWaitForever, 5000},
    };
    for (const Case& c : cases) {
        // Rows must not inherit a moment: the second waits 100 of 300 ms and so leaves one still
        // 200 ms ahead.
        plat::ClearWake(plat::WakeFor::Watchdog);
        if (c.wakeIn >= 0)
            plat::WakeAt(plat::WakeFor::Watchdog,
                         plat::MonotonicMs() + static_cast<std::uint64_t>(c.wakeIn));
        plat::IdleWait(c.maxMs);
        EXPECT_EQ(fake.IdleSlices().back(), c.slept) << c.what;
    }

    // A moment that has come is forgotten once a wait has ended on it, so a loop that does
    // not renew it sleeps until its input comes instead of spinning.
    plat::WakeAt(plat::WakeFor::Watchdog, plat::MonotonicMs() + 40);
    plat::IdleWait(plat::kWaitForever);
    plat::IdleWait(plat::kWaitForever);
    // A reference to the live list, because the check after the next two waits reads the new
    // slices through it.
    const std::vector<unsigned>& s = fake.IdleSlices();
    EXPECT_EQ(std::vector<unsigned>(s.end() - 2, s.end()), (std::vector<unsigned>{40, 5000}));
    // The clock stands well above 10 here, so the unsigned subtraction cannot wrap.
    plat::WakeAt(plat::WakeFor::Watchdog, plat::MonotonicMs() - 10);  // already past
    plat::IdleWait(plat::kWaitForever);
    plat::IdleWait(plat::kWaitForever);
    EXPECT_EQ(std::vector<unsigned>(s.end() - 2, s.end()), (std::vector<unsigned>{0, 5000}));
    plat::ClearWake(plat::WakeFor::Watchdog);
}

TEST(FakePlatform, ALocalWaitSleepsThroughCallerBytesButNotThroughLocalKeys) {
    FakePlatform fake;
    fake.CallerSends("x");
    plat::IdleWaitLocal(30);
    EXPECT_EQ(plat::MonotonicMs(), 30u) << "the caller's byte is not the dialog's to read";
    plat::IdleWait(30);
    EXPECT_EQ(plat::MonotonicMs(), 30u) << "an ordinary wait ends for it";
    fake.TypeLocal("k");
    // The caller's "x" is still unread and did not stop the first local wait, so it is the key
    // that ends this one.
    plat::IdleWaitLocal(30);
    EXPECT_EQ(plat::MonotonicMs(), 30u);
}
