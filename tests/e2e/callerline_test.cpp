// The caller's channel in every way a board hands a door its caller: standard input and
// output on the caller's own pty (its controlling terminal, with and without standard error
// on it too), on a socket as inetd starts a program, an inherited socket with and without
// telnet, a listening port and a pty named as a serial line. Not one byte meant for the
// sysop (the banner, status bar, problem lines with host paths) reaches the caller, and a
// program item talks to the caller on its standard input and output.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/door_process.h"
#include "tests/support/vterm_screen.h"

namespace {

using vantor_test::CallerOn;
using vantor_test::DoorBoard;
using vantor_test::DoorOptions;
using vantor_test::DoorProcess;

// VANTOR_CONSOLE: unset, none, or a socket.
enum class Console { Unset, None, Socket };

struct Mode {
    const char* name;
    CallerOn on;
    bool telnet;
    bool callerStderr;  // standard error is the caller's channel too
    Console console;
    bool relayed;  // a program item runs on a pseudo-terminal the door relays
};

const Mode kModes[] = {
    {"stdio on the caller's pty, standard error a pipe", CallerOn::StdioPty, false, false,
     Console::Unset, false},
    {"stdio on the caller's pty, standard error too", CallerOn::StdioPty, false, true,
     Console::Unset, false},
    {"stdio on the caller's pty with a console socket", CallerOn::StdioPty, false, true,
     Console::Socket, false},
    {"stdio on a socket, as inetd", CallerOn::StdioSocket, false, true, Console::Unset, true},
    {"an inherited socket", CallerOn::Socket, false, false, Console::Unset, true},
    {"an inherited socket with telnet", CallerOn::Socket, true, false, Console::Unset, true},
    {"an inherited socket, standard error on it", CallerOn::Socket, false, true, Console::Unset,
     true},
    {"a listening port", CallerOn::Listen, false, false, Console::Unset, true},
    {"a pty named as a serial line", CallerOn::DevicePty, false, false, Console::Unset, true},
    {"stdio on the caller's pty, no console", CallerOn::StdioPty, false, true, Console::None,
     false},
};

// Texts that only the sysop's console shows: the start-up banner, the probe's line, the
// status bar, the alternate screen of the console's renderer, and the engine-down and
// problem lines of a start that fails.
const char* const kConsoleOnly[] = {
    "Alpha by ",   "Caller's terminal", "(F9)=Help",       "Security:",
    "\x1b[?1049h", "Engine down",       "Varible not set", "/tmp/lumora-board-",
};

std::string ConsoleTextIn(const std::string& received) {
    for (const char* text : kConsoleOnly)
        if (received.find(text) != std::string::npos) return text;
    // The console draws its boxes in UTF-8; the caller line here is code page 437.
    if (received.find("\xe2\x95") != std::string::npos) return "UTF-8 box drawing";
    return "";
}

struct ModeBoard : DoorBoard {
    explicit ModeBoard(const std::string& script, const std::string& extra = "")
        : DoorBoard(
              "[Board]\nSystemDir = system\nNodeDir = node1\n[DOOR.SYS]\nComPort = COM1:\n"
              "NodeNumber = 1\n[EXITINFO.BBS]\nBaudRate = 2400\nSecurity = 100\n"
              "UserName = \"Test Caller\"\nTimeRemaining = 30\nAttributes1 = 0x08\n" +
                  extra,
              {{"MAIN.LUM", script}, {"MENU.ANS", vantor_test::kAlphaMenuScreen}}) {}

    DoorOptions For(const Mode& m) const {
        DoorOptions o = Options(false);
        o.callerOn = m.on;
        o.telnet = m.telnet;
        o.callerStderr = m.callerStderr;
        o.env["VANTOR_CONSOLE"] = m.console == Console::Socket
                                      ? "socket:" + board.root + "console.sock"
                                  : m.console == Console::None ? "none"
                                                               : "";
        if (m.on == CallerOn::Listen) o.listenPort = vantor_test::FreePort();
        // A code page 437 caller: any UTF-8 that reaches it came from the console.
        o.lineOptions = ",cp437";
        return o;
    }
};

TEST(CallerLineSweep, NoConsoleTextReachesTheCallerInAnyLineMode) {
    for (const Mode& m : kModes) {
        SCOPED_TRACE(m.name);
        ModeBoard b(vantor_test::kAlphaMenuScript);
        ASSERT_TRUE(b.board.ok) << b.board.error;
        DoorProcess door;
        ASSERT_TRUE(door.Start(b.For(m))) << door.Error();
        termios before{};
        const bool pty = door.CallerPty() >= 0;
        if (pty) tcgetattr(door.CallerPty(), &before);
        ASSERT_TRUE(vantor_test::WaitForAlphaMenu(door)) << door.ErrorOutput();
        if (pty) {
            // The board's line mode is off for the session: every byte as typed, no echo.
            termios during{};
            tcgetattr(door.CallerPty(), &during);
            EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u);
            EXPECT_EQ(during.c_iflag & (ICRNL | ISTRIP), 0u);
        }
        if (m.console == Console::Socket) {
            // The console socket still serves the sysop, status bar and all.
            DoorOptions attach;
            attach.program = VANTOR_BINARY_DIR "/lumora-attach";
            attach.args = {b.board.root + "console.sock"};
            attach.callerLine = false;
            attach.localConsole = true;
            attach.env["TERM"] = "xterm";
            DoorProcess watcher;
            ASSERT_TRUE(watcher.Start(attach)) << watcher.Error();
            EXPECT_TRUE(watcher.WaitFor([&] {
                vantor_test::VtermScreen vt;
                vt.Feed(watcher.LocalReceived());
                return vt.RowText(25).find("(F9)=Help") != std::string::npos;
            })) << watcher.LocalReceived();
        }
        door.CallerSend("!");
        EXPECT_EQ(door.Wait(), 0);
        EXPECT_EQ(ConsoleTextIn(door.CallerReceived()), "");
        if (!m.callerStderr) {
            EXPECT_NE(door.ErrorOutput().find("Caller's terminal"), std::string::npos)
                << "standard error that is not the caller's still gets the console's lines";
        }
        if (pty) {
            termios after{};
            tcgetattr(door.CallerPty(), &after);
            EXPECT_EQ(after.c_iflag, before.c_iflag);
            EXPECT_EQ(after.c_lflag, before.c_lflag);
            EXPECT_EQ(after.c_oflag, before.c_oflag);
        }
    }
}

TEST(CallerLineSweep, AFailedStartTellsTheCallerNothing) {
    for (const Mode& m : kModes) {
        SCOPED_TRACE(m.name);
        ModeBoard b(vantor_test::kAlphaMenuScript);
        ASSERT_TRUE(b.board.ok) << b.board.error;
        DoorOptions o = b.For(m);
        o.env.erase("RA");
        DoorProcess door;
        ASSERT_TRUE(door.Start(o)) << door.Error();
        EXPECT_EQ(door.Wait(), 0);
        EXPECT_EQ(ConsoleTextIn(door.CallerReceived()), "");
        if (!m.callerStderr) {
            EXPECT_NE(door.ErrorOutput().find("Engine down"), std::string::npos)
                << door.ErrorOutput();
        }
    }
}

// The Alpha menu with a program item that says whether it has a terminal it may set (it
// is the foreground job there), then reads a line from the caller and answers it.
const char* const kProgram =
    "if stty -echo 2>/dev/null && stty echo 2>/dev/null; then t=terminal; else t=none; fi\n"
    "printf 'PROG[%s]TERM[%s]\\n' \"$t\" \"$TERM\"\n"
    "read -r x\n"
    "echo \"GOT[$x]\"\n";

std::string ProgramMenu(const std::string& programPath) {
    return "CONFIG\r\nANSI = MENU\r\nCOLOURS = 15,1,8,0\r\nHOTKEYS = ON\r\nEXEMPT = !\r\nEND\r\n"
           "ITEM 5,3\r\nTEXT = Alpha\r\nHOTKEY = a\r\nEND\r\n"
           "ITEM 5,4\r\nTEXT = Prog\r\nHOTKEY = p\r\nSPAWN = /bin/sh " +
           programPath + "\r\nEND\r\n";
}

// A board whose menu has the program item Prog, running `script` (where "@DIR@" stands for
// a temporary folder of its own, removed with the board).
struct ProgramBoard {
    explicit ProgramBoard(const std::string& script) : dir(MakeDir()), board(ProgramMenu(Path())) {
        std::string text = script;
        for (std::size_t at; (at = text.find("@DIR@")) != std::string::npos;)
            text.replace(at, 5, dir);
        vantor_test::WriteFileText(Path(), text);
    }
    ~ProgramBoard() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    static std::string MakeDir() {
        char tmpl[] = "/tmp/lumora-prog-XXXXXX";
        return mkdtemp(tmpl) ? tmpl : "/nonexistent";
    }
    std::string Path() const { return dir + "/prog.sh"; }

    std::string dir;
    ModeBoard board;
};

// Starts the door, chooses Prog by its hotkey and waits until the program shows `text`.
bool StartInProgram(DoorProcess& door, const DoorOptions& o, const std::string& text) {
    if (!door.Start(o)) {
        ADD_FAILURE() << door.Error();
        return false;
    }
    if (!vantor_test::WaitForAlphaMenu(door)) {
        ADD_FAILURE() << door.ErrorOutput();
        return false;
    }
    door.CallerSend("p");
    if (door.WaitForCaller(text)) return true;
    ADD_FAILURE() << door.CallerReceived();
    return false;
}

TEST(CallerLineSweep, AProgramItemTalksToTheCallerInEveryLineMode) {
    for (const Mode& m : kModes) {
        SCOPED_TRACE(m.name);
        ProgramBoard b(kProgram);
        ASSERT_TRUE(b.board.board.ok) << b.board.board.error;
        DoorProcess door;
        ASSERT_TRUE(door.Start(b.board.For(m))) << door.Error();
        ASSERT_TRUE(vantor_test::WaitForAlphaMenu(door)) << door.ErrorOutput();
        door.CallerSend("\x1b[B");  // down to Prog, and Enter as CR alone
        ASSERT_TRUE(door.WaitFor([&] {
            vantor_test::VtermScreen vt;
            vt.Feed(door.CallerReceived());
            return vt.Attr(5, 4) == 0x1F;
        }));
        door.CallerSend("\r");
        // Relayed, it is told the caller's terminal is an ANSI one; on the caller's own
        // terminal it keeps what the board said.
        EXPECT_TRUE(
            door.WaitForCaller(m.relayed ? "PROG[terminal]TERM[ansi]" : "PROG[terminal]TERM[]"))
            << door.CallerReceived();
        door.CallerSend("hi\r");
        EXPECT_TRUE(door.WaitForCaller("GOT[hi]")) << door.CallerReceived();
        // Back at the menu, which is drawn again for the caller (its prompt may come in the
        // same read as the program's last line).
        const std::size_t before = door.CallerReceived().find("GOT[hi]");
        EXPECT_TRUE(door.WaitFor([&] {
            return door.CallerReceived().find("Choose:", before) != std::string::npos;
        })) << door.CallerReceived().substr(before);
        door.CallerSend("!");
        EXPECT_EQ(door.Wait(), 0);
        EXPECT_EQ(ConsoleTextIn(door.CallerReceived()), "");
    }
}

// The sysop's function-key command runs on the sysop's terminal, also when the door's own
// standard output is the caller's terminal.
TEST(CallerLineSweep, TheSysopsCommandStaysOnTheSysopsTerminal) {
    for (const Mode& m : {kModes[0], kModes[4]}) {
        SCOPED_TRACE(m.name);
        ModeBoard b(vantor_test::kAlphaMenuScript,
                    "[CONFIG.RA]\nSysopFunctionKeys[1] = \"echo FKEY-OUT\"\n");
        ASSERT_TRUE(b.board.ok) << b.board.error;
        DoorOptions o = b.For(m);
        o.localConsole = true;
        o.env.erase("VANTOR_CONSOLE");  // the harness names the console's pty
        o.env["TERM"] = "xterm";
        DoorProcess door;
        ASSERT_TRUE(door.Start(o)) << door.Error();
        ASSERT_TRUE(vantor_test::WaitForAlphaMenu(door)) << door.ErrorOutput();
        door.LocalSend("\x1b[1;3P");  // ALT-F1
        EXPECT_TRUE(door.WaitForLocal("FKEY-OUT")) << door.LocalReceived();
        door.CallerSend("!");
        EXPECT_EQ(door.Wait(), 0);
        EXPECT_EQ(door.CallerReceived().find("FKEY-OUT"), std::string::npos);
        EXPECT_EQ(ConsoleTextIn(door.CallerReceived()), "");
    }
}

// A program relayed to a caller on a socket shows on the sysop's screen as the caller sees
// it, its colours carried out, and the sysop may type to it.
TEST(CallerLineSweep, TheSysopWatchesAndTypesToARelayedProgram) {
    ProgramBoard b("printf '\\033[1;31mRED\\033[0m\\n'\nread -r x\necho \"GOT[$x]\"\n");
    ASSERT_TRUE(b.board.board.ok) << b.board.board.error;
    DoorOptions o = b.board.For(kModes[4]);
    o.localConsole = true;
    o.env.erase("VANTOR_CONSOLE");
    o.env["TERM"] = "xterm";
    DoorProcess door;
    ASSERT_TRUE(StartInProgram(door, o, "RED"));
    EXPECT_TRUE(door.WaitFor([&] {
        vantor_test::VtermScreen local;
        local.Feed(door.LocalReceived());
        for (int row = 1; row <= 25; ++row) {
            const std::size_t at = local.RowText(row).find("RED");
            if (at != std::string::npos) return local.Attr(static_cast<int>(at) + 1, row) == 0x0C;
        }
        return false;
    })) << "the local screen shows RED in bright red";
    door.LocalSend("yo\r");
    EXPECT_TRUE(door.WaitForCaller("GOT[yo]")) << door.CallerReceived();
    // The menu's prompt may come in the same read as the program's last line.
    const std::size_t before = door.CallerReceived().find("GOT[yo]");
    EXPECT_TRUE(door.WaitFor(
        [&] { return door.CallerReceived().find("Choose:", before) != std::string::npos; }));
    door.CallerSend("!");
    EXPECT_EQ(door.Wait(), 0);
}

// A key typed while a program runs that the program never reads is the door's again once
// the program has ended: here "!", which leaves the menu.
TEST(CallerLineSweep, KeysAProgramLeftUnreadReachTheMenu) {
    for (const Mode& m : kModes) {
        SCOPED_TRACE(m.name);
        ProgramBoard b("echo READY\nwhile [ ! -e @DIR@/go ]; do sleep 0.01; done\n");
        ASSERT_TRUE(b.board.board.ok) << b.board.board.error;
        DoorProcess door;
        ASSERT_TRUE(StartInProgram(door, b.board.For(m), "READY"));
        const std::size_t before = door.CallerReceived().size();
        door.CallerSend("!");
        // The terminal the program runs on echoes the key once it holds it.
        EXPECT_TRUE(door.WaitFor(
            [&] { return door.CallerReceived().find('!', before) != std::string::npos; }));
        vantor_test::WriteFileText(b.dir + "/go", "");
        EXPECT_EQ(door.Wait(), 0);
        EXPECT_EQ(vantor_test::ReadFileText(b.board.keyFile), "!")
            << "the exempt key left the menu";
    }
}

// The Escape key alone reaches a relayed program on a line whose terminal was asked what it
// is, where a lone ESC is first held as the possible start of a late answer.
TEST(CallerLineSweep, ALoneEscapeReachesARelayedProgram) {
    ProgramBoard b("stty -icanon min 1\necho GO\nhead -c 1 | od -An -tx1 | tr -d ' '\n");
    ASSERT_TRUE(b.board.board.ok) << b.board.board.error;
    DoorOptions o = b.board.For(kModes[4]);
    o.lineOptions.clear();  // the terminal is asked, and does not answer
    DoorProcess door;
    ASSERT_TRUE(StartInProgram(door, o, "GO"));
    door.CallerSend("\x1b");
    EXPECT_TRUE(door.WaitForCaller("1b\r\n")) << door.CallerReceived();
    door.CallerHangUp();
    door.Wait();
}

// A process that has ended: gone, or a zombie that an init which does not reap still lists.
bool Ended(pid_t pid) {
    const std::string stat = vantor_test::ReadFileText("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t name = stat.rfind(')');
    return stat.empty() || (name != std::string::npos && stat.compare(name, 4, ") Z ") == 0);
}

// The caller hangs up, or the board ends the door with SIGTERM, while the program waits for
// a key: the program is ended and the door goes through its own shut-down.
void EndInsideAProgram(const Mode& m, bool hangUp) {
    ProgramBoard b("echo $$ > @DIR@/pid\necho WAITING\nread -r x\n");
    ASSERT_TRUE(b.board.board.ok) << b.board.board.error;
    DoorProcess door;
    ASSERT_TRUE(StartInProgram(door, b.board.For(m), "WAITING"));
    const pid_t program = std::stoi(vantor_test::ReadFileText(b.dir + "/pid"));
    if (hangUp)
        door.CallerHangUp();
    else
        door.Signal(SIGTERM);
    EXPECT_EQ(door.Wait(10000), 0);
    EXPECT_TRUE(Ended(program)) << "the program outlived the call";
    EXPECT_NE(b.board.Log().find("Engine terminated."), std::string::npos) << b.board.Log();
}

TEST(CallerLineSweep, HangingUpInsideAProgramEndsItAndTheDoor) {
    for (const Mode& m : kModes) {
        SCOPED_TRACE(m.name);
        EndInsideAProgram(m, true);
    }
}

TEST(CallerLineSweep, TerminationInsideAProgramEndsItAndTheDoor) {
    for (const Mode& m : {kModes[0], kModes[4]}) {  // on the caller's terminal, and relayed
        SCOPED_TRACE(m.name);
        EndInsideAProgram(m, false);
    }
}

}  // namespace
