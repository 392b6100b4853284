// The session watchdog against the fake platform: the caller's minutes, the time warning,
// carrier loss, node messages, the pace of the periodic check and inactivity.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "engine/bbsfiles/exitinfo.h"
#include "engine/bbsfiles/sysfiles.h"
#include "engine/core/watchdog.h"
#include "engine/display/controlcodes.h"
#include "engine/display/displayfile.h"
#include "engine/state/session.h"
#include "tests/support/corefixture.h"
#include "tests/support/session_end.h"

namespace {

using coretest::CoreTest;
using vantor::ExitNumber;
using vantor::SetExitNumber;
namespace ei = vantor::exitinfo;

class WatchdogTest : public CoreTest {
  protected:
    // A session in progress at 10:00:00 with `minutes` left and the given line speed.
    void Start(int minutes, int baud, const std::string& config = "") {
        Board("[EXITINFO.BBS]\nBaudRate = " + std::to_string(baud) +
              "\nTimeRemaining = " + std::to_string(minutes) + "\n" + config +
              "\n[LANGUAGE.RA]\nPrompt 65 = \"Only\"\nPrompt 40 = \"minutes left\"\n"
              "Prompt 258 = \"Press ENTER\"\nPrompt 64 = \"Time is up\"\n"
              "Prompt 66 = \"Gone idle\"\nPrompt 67 = \"Still there?\"\n");
        vantor::Engine().Session.NodeDir = dirs.nodeDir;
        vantor::Engine().Session.SystemDir = dirs.systemDir;
        vantor::Engine().Session.NodeNumber = "1";
        ASSERT_TRUE(vantor::LoadExitInfo().Ok());
        ASSERT_TRUE(vantor::LoadConfig().Ok());
        ASSERT_TRUE(vantor::LoadLanguage().Ok());
        fake.SetNow({1996, 12, 21, 10, 0, 0});
        fake.SetCarrier(true);  // a shut-down before may have dropped the line
        vantor::Engine().Session.Online = true;
        vantor::Engine().Session.RemoteActive = baud > 0;
        vantor::Engine().Session.TimerFrozen = false;
        vantor::Engine().Session.WatchFlags = 0;
        vantor::Engine().Session.IdleSeconds = 0;
        vantor::Engine().Session.LastMinute = 0;
        vantor::Engine().Session.LastSecond = 0;
        std::filesystem::create_directories(dirs.systemDir + "SEMA");
    }
    void At(int hour, int minute, int second) {
        fake.SetNow({1996, 12, 21, hour, minute, second});
        vantor::SessionWatchdog();
    }
    vantor_test::FakePlatform fake;
};

TEST_F(WatchdogTest, EachTurnOfTheMinuteTakesOneMinuteAndWarnsFromThreeDown) {
    Start(5, 2400);
    At(10, 0, 30);
    EXPECT_EQ(ExitNumber(ei::TimeRemaining), 5u) << "no minute taken within the minute";
    At(10, 1, 0);
    EXPECT_EQ(ExitNumber(ei::TimeRemaining), 4u);
    EXPECT_EQ(vantor::Engine().Session.WatchFlags & 1, 0);
    At(10, 2, 0);
    EXPECT_EQ(ExitNumber(ei::TimeRemaining), 3u);
    EXPECT_EQ(vantor::Engine().Session.WatchFlags & 1, 1) << "warning due with three minutes left";

    // The next pass shows the warning and waits for Enter, which the caller sends.
    fake.ClearCallerReceived();
    fake.CallerSends("\r");
    At(10, 2, 1);
    const std::string said = fake.CallerReceived();
    // Each prompt begins with its colour, so the number stands between the two texts.
    const auto only = said.find("Only 3 ");
    ASSERT_NE(only, std::string::npos) << said;
    EXPECT_NE(said.find("minutes left", only), std::string::npos);
    EXPECT_NE(said.find("Press ENTER"), std::string::npos);
    EXPECT_EQ(vantor::Engine().Session.WatchFlags & (1 | 128), 0);
}

TEST_F(WatchdogTest, FrozenTimerTakesNoMinutesAndForgetsIdleTime) {
    Start(10, 2400);
    vantor::Engine().Session.TimerFrozen = true;
    vantor::Engine().Session.IdleSeconds = 100;
    At(10, 1, 0);
    At(10, 2, 0);
    EXPECT_EQ(ExitNumber(ei::TimeRemaining), 10u);
    EXPECT_EQ(vantor::Engine().Session.IdleSeconds, 0);
}

TEST_F(WatchdogTest, LastMinuteEndsTheSessionWithTheTimeUpPrompt) {
    Start(1, 2400);
    coretest::WriteText(dirs.nodeDir + "RA.LOG", "");
    At(10, 1, 0);
    EXPECT_EQ(ExitNumber(ei::TimeRemaining), 0u);
    EXPECT_EQ(vantor_test::ExitCodeOf([&] { At(10, 1, 2); }), 0);
    EXPECT_NE(coretest::ReadText(dirs.nodeDir + "RA.LOG").find("Time limit exceeded."),
              std::string::npos);
}

// The caller sits at a wait for Enter (the time warning's, or one in a display file) while
// the time runs out (the last minute, or idle too long): the wait ends the call, and the
// caller still reads why, before the line drops.
TEST_F(WatchdogTest, TheCallerIsToldWhyTheCallEndsInsideAWait) {
    struct Case {
        const char* config;
        bool display;         // the wait is in a display file, else the warning's
        const char* waiting;  // what the caller read before the wait
        const char* told;
    } cases[] = {
        {"", false, "Press ENTER", "Time is up"},
        {"[CONFIG.RA]\nInactivityLimit = 30\n", false, "Press ENTER", "Gone idle"},
        {"", true, "Read on", "Time is up"},
    };
    for (const Case& c : cases) {
        Start(c.display ? 1 : 2, 2400, c.config);
        coretest::WriteText(dirs.nodeDir + "RA.LOG", "");
        coretest::WriteText(root / "WAIT.ASC", "Read on\x01 and on\r\n");
        if (!c.display) {
            At(10, 1, 0);  // one minute left: the warning is due
            ASSERT_EQ(vantor::Engine().Session.WatchFlags & 1, 1);
        }
        fake.ClearCallerReceived();
        fake.SetNow({1996, 12, 21, 10, c.display ? 0 : 1, 1});
        EXPECT_EQ(vantor_test::ExitCodeOf([&] {
                      if (c.display)
                          vantor::ShowDisplayFile((root / "WAIT").string(), 0);
                      else
                          vantor::SessionWatchdog();
                  }),
                  0);
        const std::string said = fake.CallerReceived();
        const auto wait = said.find(c.waiting);
        ASSERT_NE(wait, std::string::npos) << said;
        EXPECT_NE(said.find(c.told, wait), std::string::npos) << c.told << ": " << said;
    }
}

TEST_F(WatchdogTest, CarrierLossLogsAndShutsDown) {
    Start(30, 2400);
    coretest::WriteText(dirs.nodeDir + "RA.LOG", "");
    fake.SetCarrier(false);
    EXPECT_EQ(vantor_test::ExitCodeOf([&] { At(10, 0, 2); }), 0);
    const std::string log = coretest::ReadText(dirs.nodeDir + "RA.LOG");
    EXPECT_NE(log.find("! "), std::string::npos) << log;
    EXPECT_NE(log.find("Carrier Lost."), std::string::npos) << log;
    EXPECT_LT(log.find("Carrier Lost."), log.find("Engine terminated."));
}

TEST_F(WatchdogTest, LocalCallerIsNeitherCarrierTestedNorCountedIdle) {
    Start(30, 0);
    fake.SetCarrier(false);
    for (int s = 2; s < 60; s += 2) At(10, 0, s);
    EXPECT_TRUE(vantor::Engine().Session.Online);
    EXPECT_EQ(vantor::Engine().Session.IdleSeconds, 0);
}

TEST_F(WatchdogTest, PeriodicCheckRunsEveryTwoSecondsAndAtTheTurnOfTheMinute) {
    Start(30, 2400);
    At(10, 0, 58);
    EXPECT_EQ(vantor::Engine().Session.IdleSeconds, 2);
    At(10, 0, 59);
    EXPECT_EQ(vantor::Engine().Session.IdleSeconds, 2) << "one second later: not yet";
    At(10, 1, 0);
    EXPECT_EQ(vantor::Engine().Session.IdleSeconds, 4) << "the seconds turned over";
}

TEST_F(WatchdogTest, InactivityWarnsSixSecondsBeforeAndThenHangsUp) {
    Start(30, 2400, "[CONFIG.RA]\nInactivityLimit = 180\n");
    vantor::Engine().Session.IdleSeconds = 172;
    At(10, 0, 2);  // 172 + 6 is not the limit; counts to 174
    EXPECT_EQ(fake.CallerReceived().find("Still there?"), std::string::npos);
    At(10, 0, 4);  // 174 + 6 = 180: the warning
    EXPECT_NE(fake.CallerReceived().find("Still there?"), std::string::npos);
    vantor::Engine().Session.IdleSeconds = 180;
    At(10, 0, 6);
    EXPECT_NE(fake.CallerReceived().find("Gone idle"), std::string::npos);
    EXPECT_FALSE(vantor::Engine().Session.Online);
    ASSERT_FALSE(fake.DtrChanges().empty());
    EXPECT_FALSE(fake.DtrChanges().back());
}

TEST_F(WatchdogTest, InactivityLimitZeroNeverHangsUp) {
    Start(30, 2400, "[CONFIG.RA]\nInactivityLimit = 0\n");
    for (int s = 2; s < 60; s += 2) At(10, 0, s);
    EXPECT_TRUE(vantor::Engine().Session.Online);
    EXPECT_TRUE(fake.DtrChanges().empty());
}

TEST_F(WatchdogTest, NodeMessageForThisNodeIsShownOnceAndDeleted) {
    Start(30, 2400);
    const std::filesystem::path sema = dirs.systemDir + "SEMA";
    std::filesystem::create_directories(sema);
    coretest::WriteText(sema / "NODE1.RA", "Hello from node 2");
    coretest::WriteText(sema / "NODE3.RA", "For someone else");
    At(10, 0, 2);
    EXPECT_NE(fake.CallerReceived().find("Hello from node 2"), std::string::npos);
    EXPECT_EQ(fake.CallerReceived().find("For someone else"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(sema / "NODE1.RA"));
    EXPECT_TRUE(std::filesystem::exists(sema / "NODE3.RA"));
}

// A node message is what a caller on another node typed: its colours show, but nothing in
// it runs a command, shows one of the board's files or ends this call.
TEST_F(WatchdogTest, NodeMessageCannotActOnTheSystem) {
    Start(30, 2400, "[CONFIG.RA]\nAllowRunCode = 1\n");
    const std::filesystem::path sema = dirs.systemDir + "SEMA";
    std::filesystem::create_directories(sema);
    coretest::WriteText(sema / "SECRET.ASC", "the board's secret");
    const std::string secret = (sema / "SECRET").string();
    coretest::WriteText(sema / "NODE1.RA", "Hi\x0b[1F\x18touch X|\x0b!" + secret +
                                               "|\x18"
                                               "echo again|bye");
    At(10, 0, 2);
    EXPECT_TRUE(fake.Commands().empty());
    EXPECT_TRUE(vantor::Engine().Session.Online) << "the hang-up code did not end the call";
    const std::string seen = fake.CallerReceived();
    EXPECT_EQ(seen.find("the board's secret"), std::string::npos);
    EXPECT_NE(seen.find("bye"), std::string::npos) << "the message is shown to its end";
    EXPECT_FALSE(std::filesystem::exists(sema / "NODE1.RA"));
    EXPECT_FALSE(vantor::Engine().Display.ActingCodesOff)
        << "the codes act again after the message";
    // The hang-up code would end the session; it must come back instead.
    coretest::WriteText(sema / "NODE1.RA", "Bye\x0bX");
    EXPECT_EQ(vantor_test::HowItEnds([&] { At(10, 0, 4); }), "came back");
    EXPECT_TRUE(vantor::Engine().Session.Online);
}

// The node number comes from a drop file line: whatever it holds, the message file it
// names lies in the semaphore directory, never below or above it.
TEST_F(WatchdogTest, NodeMessageFileNameStaysInTheSemaphoreDirectory) {
    struct Case {
        std::string node, planted, safe;
    };
    const Case cases[] = {
        {"/..", "NODE/...RA", "NODE_...RA"},
        {"\\x", "NODE/x.RA", "NODE_x.RA"},
        {std::string("1\0", 2) + "x", "NODE1", "NODE1_x.RA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.safe);
        Start(30, 2400);
        vantor::Engine().Session.NodeNumber = c.node;
        const std::filesystem::path sema = dirs.systemDir + "SEMA";
        std::filesystem::create_directories((sema / c.planted).parent_path());
        coretest::WriteText(sema / c.planted, "planted");
        coretest::WriteText(sema / c.safe, "for this node");
        At(10, 0, 2);
        EXPECT_EQ(fake.CallerReceived().find("planted"), std::string::npos);
        EXPECT_NE(fake.CallerReceived().find("for this node"), std::string::npos);
        EXPECT_TRUE(std::filesystem::exists(sema / c.planted));
        EXPECT_FALSE(std::filesystem::exists(sema / c.safe));
        std::filesystem::remove_all(sema);
    }
}

// After each pass the watchdog tells the platform when it next has work, and the wait of
// the loop that called it sleeps exactly until then: after a pass that input or the
// program's own work brought, the next periodic check, which shows what changed; after a
// wait that nothing ended, the turn of the minute or the check at which the inactivity rule
// acts.
TEST_F(WatchdogTest, TheWaitAfterAPassLastsToTheNextMomentWithWork) {
    struct Case {
        const char* config;
        int baud;
        std::uint16_t idle;
        int second, hundredths;
        bool afterSleep;  // the pass follows a wait that lasted to its limit
        unsigned slept;
        const char* why;
    } cases[] = {
        {"InactivityLimit = 0", 2400, 0, 10, 0, false, 2000, "input: the next check, at 12"},
        {"InactivityLimit = 0", 2400, 0, 10, 25, false, 1750, "a quarter second later"},
        {"InactivityLimit = 0", 2400, 0, 58, 30, false, 1700, "at 58 the next is the minute"},
        {"InactivityLimit = 0", 2400, 0, 10, 0, true, 50000, "asleep: to the minute"},
        {"InactivityLimit = 0", 2400, 0, 59, 50, true, 500, "the minute is near"},
        {"InactivityLimit = 180", 2400, 150, 10, 0, true, 26000,
         "idle 150: the warning's check, the thirteenth, finds 174 at 36"},
        {"InactivityLimit = 180", 2400, 174, 10, 0, true, 2000, "warned next, at 12"},
        {"InactivityLimit = 181", 2400, 170, 10, 0, true, 14000,
         "an odd limit never warns: the hang-up's check finds 182 at 24"},
        {"InactivityLimit = 180", 0, 150, 10, 0, true, 50000, "a local caller is never idle"},
        {"InactivityLimit = 6", 0, 0, 10, 0, true, 2000,
         "a local caller at a limit of 6 is warned at every check"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Start(30, c.baud, std::string("[CONFIG.RA]\n") + c.config + "\n");
        fake.SetNow({1996, 12, 21, 10, 0, c.second, c.hundredths});
        vantor::Engine().Session.LastMinute = 0;
        vantor::Engine().Session.LastSecond = static_cast<std::uint16_t>(c.second - 2);
        // A periodic check after a key, which ended the wait before it.
        fake.TypeLocal("x");
        plat::IdleWait(plat::kWaitForever);
        plat::LocalReadKey();
        vantor::SessionWatchdog();
        if (c.afterSleep) {
            plat::IdleWait(0);  // lasts to its limit, 0 ms
            vantor::Engine().Session.IdleSeconds = c.idle;
            vantor::SessionWatchdog();
        }
        plat::IdleWait(plat::kWaitForever);
        EXPECT_EQ(fake.IdleSlices().back(), c.slept);
    }
}

TEST_F(WatchdogTest, ADueTimeWarningIsWorkAtOnce) {
    Start(4, 2400, "[CONFIG.RA]\nInactivityLimit = 0\n");
    At(10, 1, 0);  // three minutes left: the warning is due at the next pass
    ASSERT_EQ(vantor::Engine().Session.WatchFlags & 1, 1);
    plat::IdleWait(plat::kWaitForever);
    EXPECT_EQ(fake.IdleSlices().back(), 0u);
}

// A door waiting at its menu wakes only when the watchdog has work, and every check still
// comes at the second the rules give it: against a loop that looks every 50 ms, the
// caller's minutes and idle count stand the same at every second the sleeping loop wakes,
// and the inactivity warning and hang-up come at the same seconds; on a slow line too, where
// the clock passes a check's second while the warning is being sent.
TEST_F(WatchdogTest, SleepingToEachMomentKeepsEveryCheckOfALoopThatLooksOften) {
    struct Said {
        int warned = -1, hungUp = -1;  // seconds since the start
        bool operator==(const Said&) const = default;
    };
    struct State {
        std::uint32_t left;
        std::uint16_t idle;
        bool operator==(const State&) const = default;
    };
    struct Run {
        std::map<int, State> bySecond;  // the state at the end of each second with a pass
        Said said;
        int passes = 0;
    };
    auto run = [&](const std::string& config, int baud, unsigned slice, unsigned msPerByte) {
        Start(30, baud, "[CONFIG.RA]\n" + config + "\n");
        fake.msPerByteSent = msPerByte;
        fake.SetCarrier(true);  // the run before may have hung up
        fake.ClearCallerReceived();
        fake.SetNow({1996, 12, 21, 10, 0, 0, 37});
        vantor::Engine().Session.LastSecond = 0;
        Run r;
        const std::uint64_t start = plat::MonotonicMs();
        // Seconds counted from 10:00:00, when the clock second began.
        auto second = [&] { return static_cast<int>((plat::MonotonicMs() - start + 370) / 1000); };
        while (vantor::Engine().Session.Online && plat::MonotonicMs() - start < 250'000) {
            vantor::SessionWatchdog();
            ++r.passes;
            r.bySecond[second()] = {ExitNumber(ei::TimeRemaining),
                                    vantor::Engine().Session.IdleSeconds};
            const std::string said = fake.CallerReceived();
            if (r.said.warned < 0 && said.find("Still there?") != std::string::npos)
                r.said.warned = second();
            if (!vantor::Engine().Session.Online) r.said.hungUp = second();
            if (vantor::Engine().Session.Online) plat::IdleWait(slice);
        }
        return r;
    };
    struct Case {
        const char* config;
        int baud;
        unsigned msPerByte;  // 100: the warning takes more than two seconds to send
        int warned, hungUp;  // the second at the end of the pass that said so
    } cases[] = {
        {"InactivityLimit = 0", 2400, 0, -1, -1},
        {"InactivityLimit = 180", 2400, 0, 176, 182},
        {"InactivityLimit = 181", 2400, 0, -1, 184},
        {"InactivityLimit = 180", 0, 0, -1, -1},
        {"InactivityLimit = 180", 2400, 100, 178, 184},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.config) + (c.baud ? ", remote" : ", local") +
                     (c.msPerByte ? ", slow line" : ""));
        const Run looked = run(c.config, c.baud, 50, c.msPerByte);
        const Run slept = run(c.config, c.baud, plat::kWaitForever, c.msPerByte);
        EXPECT_EQ(looked.said, (Said{c.warned, c.hungUp}));
        EXPECT_EQ(slept.said, looked.said);
        for (const auto& [at, state] : slept.bySecond) {
            ASSERT_TRUE(looked.bySecond.count(at)) << at;
            EXPECT_EQ(state, looked.bySecond.at(at)) << "at second " << at;
        }
        // The turns of the minute, and the warning's and the hang-up's checks.
        EXPECT_LE(slept.passes, 250 / 60 + 1 + (c.warned >= 0) + (c.hungUp >= 0) + 1);
    }
}

// A node message that another node writes while this one waits ends the wait and is shown
// at once. Where the folder cannot be watched (no watch left, a network file system), the
// console says so and the folder is looked into at every periodic check, as it always was.
TEST_F(WatchdogTest, ANodeMessageWrittenDuringAWaitIsShown) {
    struct Case {
        int watchError;
        long fileSystem;
        std::uint64_t within;  // ms from the write to the screen
        const char* console;
    } cases[] = {
        {0, 0, 0, ""},
        {ENOSPC, 0, 2000, "every watch the system allows is in use"},
        {0, 0x6969, 2000, "NFS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.console);
        vantor_test::FakePlatform own;
        own.folderWatchError = c.watchError;
        own.folderFileSystem = c.fileSystem;
        Start(30, 2400, "[CONFIG.RA]\nInactivityLimit = 0\n");
        own.SetNow({1996, 12, 21, 10, 0, 0});
        const std::filesystem::path sema = dirs.systemDir + "SEMA";
        std::filesystem::create_directories(sema);
        std::uint64_t written = 0;
        own.onIdle = [&] {
            if (written == 0 && plat::MonotonicMs() >= 30'000) {
                coretest::WriteText(sema / "NODE1.RA", "Hello from node 2");
                written = plat::MonotonicMs();
            }
        };
        std::uint64_t shown = 0;
        while (shown == 0 && plat::MonotonicMs() < 100'000) {
            vantor::SessionWatchdog();
            if (own.CallerReceived().find("Hello from node 2") != std::string::npos)
                shown = plat::MonotonicMs();
            else
                plat::IdleWait(plat::kWaitForever);
        }
        ASSERT_NE(written, 0u);
        ASSERT_NE(shown, 0u);
        EXPECT_LE(shown - written, c.within);
        EXPECT_FALSE(std::filesystem::exists(sema / "NODE1.RA"));
        if (*c.console) {
            EXPECT_NE(own.ConsoleText().find(c.console), std::string::npos) << own.ConsoleText();
        } else {
            EXPECT_EQ(own.ConsoleText(), "");
        }
    }
}

}  // namespace
