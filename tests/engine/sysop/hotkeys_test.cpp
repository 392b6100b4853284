// The sysop's console keys: unbound codes, the time keys and the warning they arm, status
// pages, sysop-next, line noise, the shell key, the function keys, the frozen clock of the
// dialogs and the immediate termination.
#include "engine/sysop/hotkeys.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/bbsfiles/records.h"
#include "engine/state/session.h"
#include "engine/term/screensave.h"
#include "tests/engine/sysop/sysop_fixture.h"
#include "tests/support/session_end.h"

namespace {

namespace ei = vantor::exitinfo;
using coretest::ReadText;
using coretest::WriteText;
using sysoptest::SysopTest;
using vantor::HandleSysopKey;

class HotkeyTest : public SysopTest {};

// The screen and the whole drop-file record are captured before the loop and compared with the
// state after it, so a key that altered a field no one thought to name here would still be
// noticed.
TEST_F(HotkeyTest, UnboundCodesAndZeroChangeNothing) {
    Start();
    vantor::Engine().Session.TimerFrozen = false;
    const std::string screen = Screen();
    // The length is passed explicitly because the record is binary: built from the pointer alone,
    // the string would end at the first zero byte and the comparison would cover only the bytes
    // before it.
    const std::string record(reinterpret_cast<const char*>(vantor::Engine().Records.ExitInfo.bytes),
                             vantor::kExitInfoSize);
    // Several codes sit just outside the bound ranges: 0x3A and 0x45 enclose the status page keys
    // 0x3B to 0x44, and 0x67 and 0x72 enclose the ALT function keys 0x68 to 0x71. An off-by-one in
    // either range check fails here.
    for (std::uint8_t scan : std::initializer_list<std::uint8_t>{0x00, 0x1E, 0x3A, 0x45, 0x47, 0x4B,
                                                                 0x4D, 0x67, 0x72, 0xFF}) {
        HandleSysopKey(scan);
        EXPECT_EQ(Screen(), screen) << int(scan);
    }
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(vantor::Engine().Records.ExitInfo.bytes),
                          vantor::kExitInfoSize),
              record);
    EXPECT_TRUE(fake.CallerReceived().empty());
    EXPECT_TRUE(fake.Commands().empty());
    EXPECT_EQ(Log(), "");
}

TEST_F(HotkeyTest, CursorKeysReservedChoosesWhichKeysMoveTheTime) {
    Start();
    struct Case {
        bool reserved;
        std::uint8_t scan;
        int change;  // minutes added; 0 means the key left the time and page alone
    } cases[] = {
        {true, 0x48, 0},  {true, 0x50, 0},   {true, 0x49, 1},  {true, 0x51, -1},
        {false, 0x48, 1}, {false, 0x50, -1}, {false, 0x49, 0}, {false, 0x51, 0},
    };
    for (const Case& c : cases) {
        vantor::Engine().Session.CursorKeysReserved = c.reserved;
        SetExit(ei::TimeRemaining, 30);
        // Page 4 is a marker: a key that moves the time also brings up page 1, so a page still at
        // 4 shows that the key was ignored. With the cursor keys reserved, 0x49 gives 31 minutes
        // and page 1, while 0x48 leaves 30 minutes and page 4.
        SetExit(ei::StatusPage, 4);
        HandleSysopKey(c.scan);
        EXPECT_EQ(Exit(ei::TimeRemaining), static_cast<unsigned>(30 + c.change))
            << c.reserved << " " << int(c.scan);
        EXPECT_EQ(Exit(ei::StatusPage), c.change ? 1u : 4u) << c.reserved << " " << int(c.scan);
    }
}

// The warning is bit 0 of WatchFlags, and it depends on the minutes left after the key: 4 to 3
// sets it, 5 to 4 does not, and 1 to 0 does not either. It is merged into the flags, so 0x80
// becomes 0x81.
TEST_F(HotkeyTest, TakingAMinuteArmsTheWarningOnlyAtOneToThreeMinutes) {
    Start();
    struct Case {
        unsigned before;
        std::uint8_t flagsBefore;
        unsigned after;
        std::uint8_t flagsAfter;
    } cases[] = {
        {0, 0x00, 0, 0x00},  // stays at 0, no warning
        {5, 0x00, 4, 0x00}, {4, 0x00, 3, 0x01},
        {2, 0x01, 1, 0x01}, {2, 0x80, 1, 0x81},  // other bits stay
        {1, 0x00, 0, 0x00},
    };
    for (const Case& c : cases) {
        SetExit(ei::TimeRemaining, c.before);
        SetExit(ei::StatusPage, 6);
        vantor::Engine().Session.WatchFlags = c.flagsBefore;
        HandleSysopKey(0x50);
        EXPECT_EQ(Exit(ei::TimeRemaining), c.after) << c.before;
        EXPECT_EQ(vantor::Engine().Session.WatchFlags, c.flagsAfter) << c.before;
        EXPECT_EQ(Exit(ei::StatusPage), 1u) << "page 1 even when nothing was taken";
    }
    // This relies on the last case in the table ending at 0 minutes; a case added after it would
    // change the text expected on the bar.
    EXPECT_NE(fake.ScreenRow(25).find("Time: 0 mins"), std::string::npos) << "bar redrawn";
}

TEST_F(HotkeyTest, AddingAMinuteIsNeverRefusedAndNeverWrapsToNoTime) {
    Start();
    SetExit(ei::TimeRemaining, 0);
    HandleSysopKey(0x48);
    EXPECT_EQ(Exit(ei::TimeRemaining), 1u);
    // 65535 is the most a 16-bit count can hold. One more minute would wrap to 0 and leave the
    // caller without time, so the value has to stay where it is.
    SetExit(ei::TimeRemaining, 65535);
    HandleSysopKey(0x48);
    EXPECT_EQ(Exit(ei::TimeRemaining), 65535u);
}

TEST_F(HotkeyTest, FunctionKeysSelectTheStatusPages) {
    Start();
    for (std::uint8_t page = 1; page <= 10; ++page) {
        // The page number is the scan code less 0x3A: 0x3B selects page 1 and 0x44 selects page
        // 10.
        HandleSysopKey(static_cast<std::uint8_t>(0x3A + page));
        EXPECT_EQ(Exit(ei::StatusPage), page);
    }
    EXPECT_EQ(fake.ScreenRow(25), std::string(80, ' ')) << "page 10 takes the bar away";
    HandleSysopKey(0x3B);
    EXPECT_NE(fake.ScreenRow(25).find("Security: 100"), std::string::npos);
}

TEST_F(HotkeyTest, SysopNextToggles) {
    Start();
    SetExit(ei::StatusPage, 3);
    // Any non-zero value is on.
    vantor::Engine().Records.ExitInfo.bytes[ei::SysopNextOn.offset] = 7;
    // Starting from 7 tells a true on/off toggle from one that flips a single bit, which would
    // leave 6. The first press must store 0 and the second exactly 1.
    HandleSysopKey(0x31);
    EXPECT_EQ(vantor::Engine().Records.ExitInfo.bytes[ei::SysopNextOn.offset], 0);
    EXPECT_EQ(Exit(ei::StatusPage), 1u);
    HandleSysopKey(0x31);
    EXPECT_EQ(vantor::Engine().Records.ExitInfo.bytes[ei::SysopNextOn.offset], 1);
    EXPECT_NE(fake.ScreenRow(25).find("(SN)"), std::string::npos);
}

TEST(LineNoise, DrawsOneToFourBytesFromTheNoiseRanges) {
    std::set<std::size_t> lengths;
    bool low = false, high = false, wrapped = false;
    for (std::uint32_t seed = 0; seed < 5000; ++seed) {
        const std::string noise = vantor::LineNoise(seed * 7919u);
        lengths.insert(noise.size());
        for (const char ch : noise) {
            // Plain char may be signed, which would make bytes from 128 up negative and keep them
            // from ever matching the high range.
            const auto c = static_cast<unsigned char>(ch);
            EXPECT_FALSE(c >= 32 && c <= 158) << int(c);
            low |= c >= 1 && c <= 31;
            high |= c >= 159;
            // Zero is tracked apart from the range 1 to 31, so the final check demands that it
            // turns up as well as bytes from both ranges.
            wrapped |= c == 0;
        }
    }
    EXPECT_LE(*lengths.rbegin(), 4u);
    for (std::size_t n = 1; n <= 4; ++n) EXPECT_TRUE(lengths.count(n)) << n;
    EXPECT_TRUE(low && high && wrapped);
}

TEST_F(HotkeyTest, LineNoiseGoesToTheCallerRaw) {
    Start("[EXITINFO.BBS]\nAttributes1 = 0x08\n");
    for (int i = 0; i < 20; ++i) {
        fake.ClearCallerReceived();
        HandleSysopKey(0x22);
        const std::string sent = fake.CallerReceived();
        EXPECT_LE(sent.size(), 4u);
        for (const char ch : sent) {
            // The allowed bytes exclude letters, digits and brackets, so a colour sequence or any
            // readable text sent along with the noise would fail here too.
            const auto c = static_cast<unsigned char>(ch);
            EXPECT_FALSE(c >= 32 && c <= 158) << int(c);
        }
        fake.Advance(37);
    }
}

TEST_F(HotkeyTest, ShellKeyRunsTheShellBetweenTheTwoPromptsAndRestoresBothScreens) {
    Start("[EXITINFO.BBS]\nAttributes1 = 0x08\n");
    plat::ConsoleWrite("menu text");
    const std::string screen = Screen();
    // The Enter is queued beforehand because the key handler returns only after its closing wait
    // has been answered.
    fake.TypeLocal("\r");  // for the wait at the end
    HandleSysopKey(0x24);
    EXPECT_EQ(fake.ShellRuns(), 1);
    const std::string sent = fake.CallerReceived();
    const auto out = sent.find("gone to DOS");
    const auto back = sent.find("Thank you for waiting.");
    ASSERT_NE(out, std::string::npos) << sent;
    ASSERT_NE(back, std::string::npos) << sent;
    EXPECT_LT(out, back);
    // The search starts at the second prompt, so only a repaint that follows the shell counts.
    EXPECT_NE(sent.find("menu text", back), std::string::npos) << "caller's screen redrawn";
    EXPECT_FALSE(fake.LocalKeysLeft()) << "the Enter was waited for";
    // A row is 80 cells of two bytes, 160 in all. Only the first 23 rows are compared, which
    // leaves out the status bar on row 25.
    EXPECT_EQ(Screen().substr(0, 23 * 160), screen.substr(0, 23 * 160));
    EXPECT_FALSE(vantor::ScreenSaved(15));
    EXPECT_NE(Log().find("SysOp Jumped to DOS."), std::string::npos);
}

TEST_F(HotkeyTest, AltRRepaintsTheCallersScreenFromTheLocalOne) {
    Start("[EXITINFO.BBS]\nAttributes1 = 0x08\n");
    // This text is written to the local console only, so the caller can receive it only through
    // the repaint.
    plat::ConsoleWrite("menu text");
    const std::string screen = Screen();
    HandleSysopKey(0x13);
    EXPECT_NE(fake.CallerReceived().find("menu text"), std::string::npos);
    EXPECT_EQ(Screen().substr(0, 23 * 160), screen.substr(0, 23 * 160));
}

TEST_F(HotkeyTest, SysopFunctionKeys) {
    Start(
        "[CONFIG.RA]\nSysopFunctionKeys[1] = \"?\"\nSysopFunctionKeys[2] = \"#FKEY\"\n"
        "SysopFunctionKeys[10] = \"door *N *T\"\n[EXITINFO.BBS]\nAttributes1 = 0x08\n"
        "TimeRemaining = 45\n");
    WriteText(dirs.systemDir + "TEXT/FKEY.ASC", "function key file");
    plat::ConsoleWrite("menu text");
    const std::string screen = Screen();

    HandleSysopKey(0x6A);  // ALT-F3: no entry, nothing at all
    EXPECT_TRUE(fake.CallerReceived().empty());
    EXPECT_EQ(Screen(), screen);

    HandleSysopKey(0x68);  // ALT-F1: "?" only saves, restores and redraws
    EXPECT_NE(fake.CallerReceived().find("menu text"), std::string::npos);
    EXPECT_TRUE(fake.Commands().empty());
    EXPECT_FALSE(vantor::ScreenSaved(12));

    // The earlier output is dropped so that the text found next must come from this key.
    fake.ClearCallerReceived();
    HandleSysopKey(0x69);  // ALT-F2: the display file
    EXPECT_NE(fake.CallerReceived().find("function key file"), std::string::npos);
    EXPECT_EQ(Screen().substr(0, 23 * 160), screen.substr(0, 23 * 160));

    // The entry "door *N *T" must arrive expanded: *N becomes 1 and *T the 45 minutes set in the
    // record above.
    HandleSysopKey(0x71);  // ALT-F10: a command with its macros
    ASSERT_EQ(fake.Commands().size(), 1u);
    EXPECT_EQ(fake.Commands()[0], "door 1 45");
    EXPECT_EQ(fake.CommandsFor()[0], plat::CommandFor::Sysop) << "it runs where the sysop is";
    EXPECT_FALSE(vantor::ScreenSaved(12));
}

// The dialogs run with the caller's clock stopped, and it runs again afterwards even if it
// had been stopped before.
TEST_F(HotkeyTest, DialogsRunWithTheTimerFrozen) {
    Start();
    for (std::uint8_t scan : std::initializer_list<std::uint8_t>{0x18, 0x1F, 0x12}) {
        bool frozenInside = false;
        // The hook runs while a dialog waits for input. It notes the state of the clock and types
        // Escape when no key is pending, since the dialog would otherwise wait for ever.
        fake.onIdle = [&] {
            frozenInside = vantor::Engine().Session.TimerFrozen;
            if (!fake.LocalKeysLeft()) fake.TypeLocal("\x1b");
        };
        vantor::Engine().Session.TimerFrozen = true;
        HandleSysopKey(scan);
        EXPECT_TRUE(frozenInside) << int(scan);
        EXPECT_FALSE(vantor::Engine().Session.TimerFrozen) << int(scan);
    }
    // The hook holds a reference to a variable local to the loop body, so it must not outlive the
    // loop.
    fake.onIdle = nullptr;
}

TEST_F(HotkeyTest, AltXEndsAtOnceWith255AndLeavesTheDropFileAsItWas) {
    Start();
    const std::string before = ReadText(dirs.nodeDir + "EXITINFO.BBS");
    // These changes exist in memory only. If the key wrote the record back as a normal shut-down
    // does, the file would no longer match the copy read above.
    SetExit(ei::TimeRemaining, 5);
    SetExit(ei::Security, 0);
    EXPECT_EQ(vantor_test::ExitCodeOf([] { HandleSysopKey(0x2D); }), 255);
    EXPECT_EQ(ReadText(dirs.nodeDir + "EXITINFO.BBS"), before);
    const std::string log = Log();
    const auto at = log.find("Sysop terminated with ALT-X");
    ASSERT_NE(at, std::string::npos) << log;
    // This picks the first character of the log line holding the message. If that is the first
    // line, rfind returns npos, and adding 1 wraps to index 0, which is still the start of the
    // line.
    EXPECT_EQ(log[log.rfind('\n', at) + 1], '!') << log;
    // The full stop matters: the ALT-X message itself contains "terminated" followed by a blank,
    // while the regular closing line reads "Engine terminated."
    EXPECT_EQ(log.find("terminated."), std::string::npos) << "no shut-down log line";
}

}  // namespace
