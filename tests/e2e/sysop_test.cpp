// The sysop's console keys in the real program, with a caller on the line and the sysop's
// console on a pseudo-terminal: the time keys, the shell key, a function-key command,
// hang-up, lock-out and the immediate termination.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "engine/bbsfiles/exitinfo.h"
#include "tests/support/door_process.h"
#include "tests/support/vterm_screen.h"

namespace {

using vantor_test::DoorOptions;
using vantor_test::DoorProcess;
using vantor_test::ReadFileText;
using vantor_test::TempBoard;
using vantor_test::VtermScreen;
using vantor_test::WaitForAlphaMenu;
using vantor_test::WriteFileText;

using vantor_test::kAlphaMenuScreen;
using vantor_test::kAlphaMenuScript;

// Byte positions of the two record fields, taken from the engine's own layout so that the tests
// read the same bytes the program writes.
const std::size_t kSecurityOffset = vantor::exitinfo::Security.offset;
const std::size_t kTimeRemainingOffset = vantor::exitinfo::TimeRemaining.offset;

// A board whose caller starts with security 100 and 30 minutes; the expected values in the tests
// below are worked out from these two numbers. `extra` is appended after the [EXITINFO.BBS]
// settings, so text for another part of the board must open with its own section header, as the
// function-key test does with [CONFIG.RA].
struct SysopBoard : vantor_test::DoorBoard {
    explicit SysopBoard(const std::string& extra = "")
        : DoorBoard(
              "[Board]\nSystemDir = system\nNodeDir = node1\n[DOOR.SYS]\nComPort = COM1:\n"
              "NodeNumber = 1\n[EXITINFO.BBS]\nSecurity = 100\nUserName = \"Test Caller\"\n"
              "TimeRemaining = 30\nAttributes1 = 0x08\n" +
                  extra,
              {{"MAIN.LUM", kAlphaMenuScript}, {"MENU.ANS", kAlphaMenuScreen}}) {}

    DoorOptions Options() const { return DoorBoard::Options(true); }

    // Reads a 16-bit field, low byte first, from the drop file as it is on disk now: bytes 0x1F
    // 0x00 give 31. A missing or short file gives 0xFFFFFFFF, which no two-byte value can equal,
    // so a comparison fails instead of reading past the end.
    unsigned Word(std::size_t offset) const {
        const std::string e = ReadFileText(board.nodeDir + "EXITINFO.BBS");
        if (e.size() < offset + 2) return 0xFFFFFFFF;
        // The casts to unsigned char keep a byte of 0x80 or more from being sign-extended where
        // char is signed, which would set all the higher bits of the result.
        return static_cast<unsigned>(static_cast<unsigned char>(e[offset]) |
                                     (static_cast<unsigned char>(e[offset + 1]) << 8));
    }
};

// The local screen as the sysop sees it while the program runs (at its end the terminal
// leaves the program's screen).
bool LocalScreenShows(DoorProcess& door, const std::string& text) {
    // Each check replays everything received so far into a fresh terminal. The raw bytes can't
    // simply be searched: a redraw may send only the changed cells, and old text stays in the
    // stream after it has been overwritten. The text must lie within one row.
    return door.WaitFor([&] {
        VtermScreen vt;
        vt.Feed(door.LocalReceived());
        for (int row = 1; row <= 25; ++row)
            if (vt.RowText(row).find(text) != std::string::npos) return true;
        return false;
    });
}

// The sequences an xterm-like terminal sends for the two keys. Likewise ESC followed by a letter,
// as in "\x1bh", is how it sends ALT with that letter.
const char* kPageUp = "\x1b[5~";
const char* kPageDown = "\x1b[6~";

TEST(SysopKeysEndToEnd, TimeKeysThenAltHHangsUpAndWritesTheRecordBack) {
    SysopBoard b;
    ASSERT_TRUE(b.board.ok) << b.board.error;
    DoorProcess door;
    ASSERT_TRUE(door.Start(b.Options())) << door.Error();
    ASSERT_TRUE(WaitForAlphaMenu(door)) << door.ErrorOutput();
    // The menu reserves the cursor keys, so Page up and Page down move the time.
    door.LocalSend(kPageUp);
    // Two steps up and one down from 30 minutes: 30 + 1 + 1 - 1 = 31.
    door.LocalSend(kPageUp);
    door.LocalSend(kPageDown);
    // Cursor down belongs to the menu, so the time must still be 31 after it.
    door.LocalSend("\x1b[B");
    EXPECT_TRUE(LocalScreenShows(door, "Time: 31 mins")) << door.LocalReceived();
    door.LocalSend("\x1bh");
    EXPECT_TRUE(door.WaitForLocal("Terminating Call")) << "the notice stays up";
    EXPECT_EQ(door.Wait(), 0);
    // Read only after Wait, when the program has ended and its write of the record is complete.
    // Security is checked too, to show that a hang-up changes the time alone of these two.
    EXPECT_EQ(b.Word(kTimeRemainingOffset), 31u);
    EXPECT_EQ(b.Word(kSecurityOffset), 100u);
    const std::string log = b.Log();
    EXPECT_NE(log.find("Engine terminated."), std::string::npos) << log;
}

// The sysop's window shrinks to 80 x 24, the usual default: the screen is drawn again at
// once, with the status bar on the terminal's last two rows and the top of the menu above.
TEST(SysopKeysEndToEnd, ResizeRedrawsWithTheStatusBarOnTheLastTwoRows) {
    SysopBoard b;
    ASSERT_TRUE(b.board.ok) << b.board.error;
    DoorProcess door;
    ASSERT_TRUE(door.Start(b.Options())) << door.Error();
    ASSERT_TRUE(WaitForAlphaMenu(door)) << door.ErrorOutput();
    // Marks the end of the output before the resize, so that the search below can't match a screen
    // clear from start-up.
    const std::size_t before = door.LocalReceived().size();
    door.LocalResize(80, 24);
    // A full repaint clears the terminal first; no key is needed to bring it.
    ASSERT_TRUE(door.WaitFor([&] {
        return door.LocalReceived().find("\x1b[2J", before) != std::string::npos;
    })) << "no redraw after the resize";
    // A condition that is never true makes this wait run to its limit, which gives the rest of the
    // repaint time to arrive after the clear. The result is ignored on purpose.
    door.WaitFor([] { return false; }, 200);
    VtermScreen vt(80, 24);
    // Only the bytes from the clear onwards go into a new 24-row terminal, so nothing drawn for
    // the earlier size can satisfy the row checks.
    vt.Feed(door.LocalReceived().substr(door.LocalReceived().find("\x1b[2J", before)));
    EXPECT_NE(vt.RowText(23).find("Test Caller"), std::string::npos) << vt.Dump();
    EXPECT_NE(vt.RowText(24).find("Security: 100"), std::string::npos) << vt.Dump();
    EXPECT_NE(vt.RowText(3).find("Alpha"), std::string::npos) << vt.Dump();
    door.LocalSend("\x1bh");
    EXPECT_EQ(door.Wait(), 0);
}

TEST(SysopKeysEndToEnd, AltLLocksTheCallerOut) {
    SysopBoard b;
    ASSERT_TRUE(b.board.ok) << b.board.error;
    WriteFileText(b.program + "LOCKOUT.ANS", "Go away, caller.");
    DoorProcess door;
    ASSERT_TRUE(door.Start(b.Options())) << door.Error();
    ASSERT_TRUE(WaitForAlphaMenu(door)) << door.ErrorOutput();
    // Changes the time in memory first, so that the record written at lock-out can be told from
    // the one on disk: 31 instead of 30, with security alone forced to 0.
    door.LocalSend(kPageUp);
    door.LocalSend("\x1bl");
    EXPECT_TRUE(door.WaitForLocal("Locking Out User"));
    EXPECT_EQ(door.Wait(), 0);
    const std::string sent = door.CallerReceived();
    const auto file = sent.find("Go away, caller.");
    const auto first = sent.find("You have been locked out of this system.");
    const auto second = sent.find("Good-bye.");
    EXPECT_NE(file, std::string::npos);
    EXPECT_NE(first, std::string::npos);
    EXPECT_NE(second, std::string::npos);
    // The board's own file comes first, then the two built-in lines.
    EXPECT_TRUE(file < first && first < second);
    EXPECT_EQ(b.Word(kSecurityOffset), 0u);
    EXPECT_EQ(b.Word(kTimeRemainingOffset), 31u) << "the rest as it stood in memory";
}

TEST(SysopKeysEndToEnd, AltXEndsWith255AndLeavesTheDropFileUntouched) {
    SysopBoard b;
    ASSERT_TRUE(b.board.ok) << b.board.error;
    const std::string before = ReadFileText(b.board.nodeDir + "EXITINFO.BBS");
    DoorProcess door;
    ASSERT_TRUE(door.Start(b.Options())) << door.Error();
    ASSERT_TRUE(WaitForAlphaMenu(door)) << door.ErrorOutput();
    door.LocalSend(kPageUp);
    // The new time must be in force before ALT-X is sent; otherwise an unchanged drop file would
    // not prove that the change was dropped.
    ASSERT_TRUE(LocalScreenShows(door, "Time: 31 mins"));
    door.LocalSend("\x1bx");
    EXPECT_TRUE(door.WaitForLocal("\xE2\x96\xA0 Returning to DOS..."));
    EXPECT_EQ(door.Wait(), 255);
    EXPECT_EQ(ReadFileText(b.board.nodeDir + "EXITINFO.BBS"), before);
    const std::string log = b.Log();
    EXPECT_NE(log.find("Sysop terminated with ALT-X"), std::string::npos) << log;
    // This line is what the ALT-H ending logs, so its absence shows that the ordinary shut-down
    // was not taken.
    EXPECT_EQ(log.find("Engine terminated."), std::string::npos) << log;
}

TEST(SysopKeysEndToEnd, AltJRunsTheShellAndTheDoorCarriesOn) {
    SysopBoard b;
    ASSERT_TRUE(b.board.ok) << b.board.error;
    const std::string shell = b.board.root + "shell.sh";
    const std::string mark = b.board.root + "shell.ran";
    // The script records its argument count, so "ran 0" shows both that it ran and that it was
    // given no arguments.
    WriteFileText(shell, "#!/bin/sh\necho \"ran $#\" > '" + mark + "'\n");
    chmod(shell.c_str(), 0755);
    DoorOptions o = b.Options();
    // COMSPEC names the shell the door starts, so the script stands in for a real one that would
    // wait for input.
    o.env["COMSPEC"] = shell;
    DoorProcess door;
    ASSERT_TRUE(door.Start(o)) << door.Error();
    ASSERT_TRUE(WaitForAlphaMenu(door)) << door.ErrorOutput();
    door.LocalSend("\x1bj");
    // This text follows the shell's return, so the mark file is complete when it is read next.
    ASSERT_TRUE(door.WaitForCaller("Thank you for waiting.")) << door.CallerReceived();
    EXPECT_EQ(ReadFileText(mark), "ran 0\n") << "the shell ran on its own, without a command";
    EXPECT_NE(door.CallerReceived().find("gone to DOS"), std::string::npos);
    door.CallerSend("\r");  // the pause after the shell
    // The caller's screen is repainted from the local one: the menu comes back.
    ASSERT_TRUE(door.WaitFor([&] {
        const std::string& s = door.CallerReceived();
        // The search starts at the thank-you line because "Alpha" was already sent when the menu
        // was first drawn.
        return s.find("Alpha", s.find("Thank you for waiting.")) != std::string::npos;
    }));
    EXPECT_TRUE(door.Running());
    door.CallerSend("!");
    EXPECT_EQ(door.Wait(), 0);
    EXPECT_NE(b.Log().find("SysOp Jumped to DOS."), std::string::npos);
}

TEST(SysopKeysEndToEnd, FunctionKeyRunsItsCommandWithMacros) {
    // The macros are filled in before the command runs: *N becomes node 1 and *T the 30 minutes
    // left. %OUT% puts the file in the board's root, where the test looks for it.
    SysopBoard b("[CONFIG.RA]\nSysopFunctionKeys[1] = \"echo node *N time *T > %OUT%fkey.out\"\n");
    ASSERT_TRUE(b.board.ok) << b.board.error;
    DoorProcess door;
    ASSERT_TRUE(door.Start(b.Options())) << door.Error();
    ASSERT_TRUE(WaitForAlphaMenu(door)) << door.ErrorOutput();
    door.LocalSend("\x1b[1;3P");  // ALT-F1
    // Waits for content and not just for the file, since a redirection creates it empty before
    // echo writes.
    EXPECT_TRUE(door.WaitFor([&] { return !ReadFileText(b.board.root + "fkey.out").empty(); }));
    EXPECT_EQ(ReadFileText(b.board.root + "fkey.out"), "node 1 time 30\n");
    EXPECT_TRUE(door.Running());
    door.CallerSend("!");
    EXPECT_EQ(door.Wait(), 0);
    // The log keeps the command as configured, with its macros not filled in.
    EXPECT_NE(b.Log().find("DOS Shell : echo node *N time *T"), std::string::npos) << b.Log();
}

}  // namespace
