// The real program when things go wrong around it: a caller who hangs up or stops reading,
// termination signals, drop files that vanish, cannot be written or come short or full of
// garbage, a full disk, a missing log, broken prompt files and menu scripts. Each run
// checks that the program ends within a bounded time, that the sysop's terminal is back in
// its own mode afterwards and that EXITINFO.BBS holds either its old bytes or the new ones.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include "engine/bbsfiles/exitinfo.h"
#include "tests/support/door_process.h"
#include "tests/support/vterm_screen.h"
#include "tools/boardwriter.h"

namespace {

using vantor_test::DoorOptions;
using vantor_test::DoorProcess;
using vantor_test::FreePort;
using vantor_test::ReadFileText;
using vantor_test::WriteFileText;

const std::size_t kTimeRemainingAt = vantor::exitinfo::TimeRemaining.offset;  // a word

const char* kScript =
    "CONFIG\r\n"
    "ANSI = MENU\r\n"
    "COLOURS = 15,1,8,0\r\n"
    "HOTKEYS = ON\r\n"
    "EXEMPT = !\r\n"
    "USERDOES = In the fault menu\r\n"
    "END\r\n"
    "ITEM 5,3\r\nTEXT = Alpha\r\nHOTKEY = a\r\nEND\r\n"
    "ITEM 5,4\r\nTEXT = Bravo\r\nHOTKEY = b\r\nDISPLAY = LONG\r\nEND\r\n";

const char* kScreen = "\x1b[2J\x1b[3;5HAlpha\x1b[4;5HBravo\x1b[10;1HChoose:";

// A remote call at 2400 baud, or with `baud` 0 a local one (DOOR.SYS on COM0:).
std::string BoardText(const std::string& extra, unsigned baud = 2400) {
    return std::string("[Board]\nSystemDir = system\nNodeDir = node1\n[DOOR.SYS]\nComPort = ") +
           (baud == 0 ? "COM0:" : "COM1:") +
           "\nNodeNumber = 1\n[EXITINFO.BBS]\nBaudRate = " + std::to_string(baud) +
           "\nSecurity = 100\nUserName = \"Test Caller\"\nTimeRemaining = 30\n"
           "Attributes1 = 0x08\n" +
           extra;
}

// A display file far longer than any line buffer: 80-column lines, numbered.
std::string LongDisplay(std::size_t bytes) {
    std::string text;
    text.reserve(bytes + 100);
    for (int n = 0; text.size() < bytes; ++n) {
        std::string line = "Line " + std::to_string(n) + " ";
        line.append(78 - line.size(), static_cast<char>('a' + n % 26));
        text += line + "\r\n";
    }
    return text;
}

std::string RandomBytes(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string out(n, '\0');
    for (char& c : out) c = static_cast<char>(gen() & 0xFF);
    return out;
}

// A board written into `root` (a fresh directory or a mount point), with the program's
// directory beside it: a link to the program, the menu script and its screens.
struct FaultBoard {
    explicit FaultBoard(const std::string& extra = "", std::string at = "", unsigned baud = 2400) {
        if (at.empty()) {
            char tmpl[] = "/tmp/lumora-faults-XXXXXX";
            if (!mkdtemp(tmpl)) return;
            root = std::string(tmpl) + "/";
            ownsRoot = true;
        } else {
            root = at;
        }
        vantor::BoardDescription d;
        vantor::BoardDirs dirs;
        plat::Status written = vantor::ParseBoardDescription(BoardText(extra, baud), d);
        if (written.Ok()) written = vantor::WriteBoard(d, root, dirs);
        if (!written.Ok()) {
            error = written.Text();
            return;
        }
        systemDir = dirs.systemDir;
        nodeDir = dirs.nodeDir;
        program = root + "program/";
        std::filesystem::create_directories(program);
        std::filesystem::create_symlink(VANTOR_BINARY_DIR "/lumora", program + "lumora");
        WriteFileText(program + "MAIN.LUM", kScript);
        WriteFileText(program + "MENU.ANS", kScreen);
        WriteFileText(program + "LONG.ANS", LongDisplay(64 * 1024));
        WriteFileText(nodeDir + "RA.LOG", "");
        exitInfoBefore = ReadFileText(nodeDir + "EXITINFO.BBS");
        ok = exitInfoBefore.size() == 2363;
    }
    ~FaultBoard() {
        std::error_code ec;
        if (ownsRoot) std::filesystem::remove_all(root, ec);
    }
    FaultBoard(const FaultBoard&) = delete;
    FaultBoard& operator=(const FaultBoard&) = delete;

    DoorOptions Options(const std::string& clock = "1996-12-21T15:07:00") const {
        DoorOptions o;
        o.program = program + "lumora";
        o.args = {"MAIN", nodeDir};
        o.env["RA"] = systemDir;
        o.env["VANTOR_CLOCK"] = clock;
        o.env["VANTOR_KEYBUF"] = root + "keys.out";
        o.env["TERM"] = "xterm";
        o.localConsole = true;
        return o;
    }

    std::string Log() const { return ReadFileText(nodeDir + "RA.LOG"); }
    std::string ExitInfoNow() const { return ReadFileText(nodeDir + "EXITINFO.BBS"); }

    bool ok = false;
    bool ownsRoot = false;
    std::string error;
    std::string root, systemDir, nodeDir, program;
    std::string exitInfoBefore;
};

// The sysop's terminal as the program found it: a fresh pseudo-terminal's modes, since
// the harness opens the console as one with the system's defaults.
termios FreshPtyModes() {
    int m = -1, s = -1;
    termios t{};
    if (openpty(&m, &s, nullptr, nullptr, nullptr) == 0) tcgetattr(s, &t);
    if (m >= 0) close(m);
    if (s >= 0) close(s);
    return t;
}

// The descriptors of this process that are masters of pseudo-terminals.
std::set<int> PtyMasters() {
    std::set<int> fds;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const std::string target = std::filesystem::read_symlink(e.path(), ec).string();
        if (target == "/dev/ptmx" || target == "/dev/pts/ptmx")
            fds.insert(std::atoi(e.path().filename().c_str()));
    }
    return fds;
}

// A second descriptor on the console that `door` was given: the slave of the master the
// harness opened for it, so its modes can still be read after the program has ended.
int OpenConsoleOf(const std::set<int>& mastersBefore) {
    for (int fd : PtyMasters()) {
        if (mastersBefore.count(fd)) continue;
        char name[128];
        if (ptsname_r(fd, name, sizeof name) == 0) return open(name, O_RDWR | O_NOCTTY);
    }
    return -1;
}

void ExpectSameModes(const termios& want, const termios& got) {
    EXPECT_EQ(want.c_iflag, got.c_iflag) << "input modes";
    EXPECT_EQ(want.c_oflag, got.c_oflag) << "output modes";
    EXPECT_EQ(want.c_lflag, got.c_lflag) << "local modes (echo, canonical input)";
    EXPECT_EQ(want.c_cflag, got.c_cflag) << "control modes";
    EXPECT_EQ(want.c_cc[VMIN], got.c_cc[VMIN]);
    EXPECT_EQ(want.c_cc[VTIME], got.c_cc[VTIME]);
}

// One run of the program with its console watched. `End` waits for the exit and checks
// the console's modes and that no sanitizer spoke.
struct WatchedRun {
    explicit WatchedRun(const DoorOptions& o) {
        // A key sent after the program has gone must not end the test with SIGPIPE.
        signal(SIGPIPE, SIG_IGN);
        const std::set<int> masters = PtyMasters();
        started = door.Start(o);
        if (started) console = OpenConsoleOf(masters);
    }
    ~WatchedRun() {
        if (console >= 0) close(console);
    }
    int End(int timeoutMs = 10000) {
        const int code = door.Wait(timeoutMs);
        EXPECT_NE(code, -1) << "the program had to be killed";
        termios now{};
        EXPECT_GE(console, 0) << "no descriptor on the program's console";
        if (console >= 0 && tcgetattr(console, &now) == 0) ExpectSameModes(FreshPtyModes(), now);
        const std::string& err = door.ErrorOutput();
        EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
        EXPECT_EQ(err.find(": runtime error:"), std::string::npos) << err;
        return code;
    }
    DoorProcess door;
    bool started = false;
    int console = -1;
};

// The menu screen is drawn and the bar is on its first item, which comes after the program
// has thrown away what the caller typed ahead.
bool WaitForMenu(DoorProcess& door) {
    return door.WaitFor(
        [&] {
            const std::string& got = door.CallerReceived();
            const std::size_t menu = got.find("Choose:");
            return menu != std::string::npos && got.find("Alpha", menu) != std::string::npos;
        },
        8000);
}

// The drop file is the old one or the new one: full length, and apart from the caller's
// time every byte as it was.
void ExpectWholeDropFile(const FaultBoard& b) {
    const std::string now = b.ExitInfoNow();
    ASSERT_EQ(now.size(), b.exitInfoBefore.size());
    for (std::size_t i = 0; i < now.size(); ++i) {
        if (i == kTimeRemainingAt || i == kTimeRemainingAt + 1) continue;
        ASSERT_EQ(now[i], b.exitInfoBefore[i]) << "EXITINFO.BBS byte " << i;
    }
}

unsigned TimeRemainingIn(const std::string& exitInfo) {
    if (exitInfo.size() < kTimeRemainingAt + 2) return 0xFFFFFFFF;
    return static_cast<unsigned>(static_cast<unsigned char>(exitInfo[kTimeRemainingAt]) |
                                 static_cast<unsigned char>(exitInfo[kTimeRemainingAt + 1]) << 8);
}

// CPU ticks (user + system) the process has used.
long CpuTicks(int pid) {
    const std::string stat = ReadFileText("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream in(stat.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && in >> field; ++i) {
        if (i == 14) utime = std::atol(field.c_str());
        if (i == 15) stime = std::atol(field.c_str());
    }
    return utime + stime;
}

// ---- the caller -----------------------------------------------------------------------

TEST(Faults, CallerHangsUpInTheMiddleOfALongDisplay) {
    FaultBoard b;
    ASSERT_TRUE(b.ok) << b.error;
    WriteFileText(b.program + "LONG.ANS", LongDisplay(4 * 1024 * 1024));
    WatchedRun run(b.Options());
    ASSERT_TRUE(run.started) << run.door.Error();
    ASSERT_TRUE(WaitForMenu(run.door)) << run.door.ErrorOutput();
    run.door.CallerSend("b");
    ASSERT_TRUE(run.door.WaitForCaller("Line 2000 "));
    run.door.CallerHangUp();
    EXPECT_EQ(run.End(), 0);
    EXPECT_NE(b.Log().find("Carrier Lost."), std::string::npos) << b.Log();
    EXPECT_NE(b.Log().find("Engine terminated."), std::string::npos);
    ExpectWholeDropFile(b);
}

// The caller is gone before the door has even opened the line: the watchdog finds no
// carrier and the session ends through its shut-down.
TEST(Faults, CallerGoneBeforeTheDoorStarts) {
    FaultBoard b;
    ASSERT_TRUE(b.ok) << b.error;
    WatchedRun run(b.Options());
    ASSERT_TRUE(run.started) << run.door.Error();
    run.door.CallerHangUp();
    EXPECT_EQ(run.End(), 0);
    EXPECT_NE(b.Log().find("Carrier Lost."), std::string::npos) << b.Log();
    EXPECT_NE(b.Log().find("Engine terminated."), std::string::npos);
    ExpectWholeDropFile(b);
}

// A caller who stops reading fills the line's buffers; the door waits on the full line
// without spinning. Hanging up then ends the call at once, and a line that takes nothing
// for a few seconds counts as lost even without a hang-up.
TEST(Faults, CallerStopsReading) {
    for (bool hangsUp : {true, false}) {
        SCOPED_TRACE(hangsUp ? "then hangs up" : "for good");
        FaultBoard b;
        ASSERT_TRUE(b.ok) << b.error;
        WriteFileText(b.program + "LONG.ANS", LongDisplay(8 * 1024 * 1024));
        WatchedRun run(b.Options());
        ASSERT_TRUE(run.started) << run.door.Error();
        ASSERT_TRUE(WaitForMenu(run.door)) << run.door.ErrorOutput();
        run.door.CallerSend("b");
        ASSERT_TRUE(run.door.WaitForCaller("Line 100 "));
        run.door.SetCallerReading(false);
        run.door.WaitFor([] { return false; }, 400);
        const long before = CpuTicks(run.door.Pid());
        run.door.WaitFor([] { return false; }, 1000);
        const long used = CpuTicks(run.door.Pid()) - before;
        EXPECT_LT(used, sysconf(_SC_CLK_TCK) / 4) << "CPU ticks in one second of a full line";
        if (hangsUp) run.door.CallerHangUp();
        EXPECT_EQ(run.End(15000), 0);
        EXPECT_NE(b.Log().find("Carrier Lost."), std::string::npos) << b.Log();
        ExpectWholeDropFile(b);
    }
}

// ---- signals --------------------------------------------------------------------------

struct SignalCase {
    int sig;
    bool lineBackedUp;  // the caller has stopped reading in the middle of a display
};

void PrintTo(const SignalCase& c, std::ostream* os) {
    *os << "signal " << c.sig << (c.lineBackedUp ? " on a full line" : " at the menu");
}

class SignalFaults : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalFaults, EndTheSessionThroughItsShutdown) {
    FaultBoard b;
    ASSERT_TRUE(b.ok) << b.error;
    WriteFileText(b.program + "LONG.ANS", LongDisplay(8 * 1024 * 1024));
    // A minute passes every second, so the written-back drop file differs from the old.
    WatchedRun run(b.Options("1996-12-21T15:07:58x60"));
    ASSERT_TRUE(run.started) << run.door.Error();
    ASSERT_TRUE(WaitForMenu(run.door)) << run.door.ErrorOutput();
    if (GetParam().lineBackedUp) {
        run.door.CallerSend("b");
        ASSERT_TRUE(run.door.WaitForCaller("Line 100 "));
        run.door.SetCallerReading(false);
    }
    // Soon enough that a full line is still being waited on, and long enough that a
    // minute turns on the fast clock after the menu's first watchdog pass, however slowly
    // a loaded machine brought the menu up.
    run.door.WaitFor([] { return false; }, 1100);
    run.door.Signal(GetParam().sig);
    EXPECT_EQ(run.End(5000), 0);
    EXPECT_NE(b.Log().find("Engine terminated."), std::string::npos) << b.Log();
    ExpectWholeDropFile(b);
    EXPECT_LT(TimeRemainingIn(b.ExitInfoNow()), 30u) << "the session's time was written back";
}

INSTANTIATE_TEST_SUITE_P(Faults, SignalFaults,
                         ::testing::Values(SignalCase{SIGTERM, false}, SignalCase{SIGHUP, false},
                                           SignalCase{SIGTERM, true}, SignalCase{SIGHUP, true}),
                         [](const auto& test) {
                             return std::string(test.param.sig == SIGTERM ? "Term" : "Hup") +
                                    (test.param.lineBackedUp ? "OnAFullLine" : "AtTheMenu");
                         });

// ---- the end of a call in every wait ---------------------------------------------------

using std::string_literals::operator""s;
using SteadyClock = std::chrono::steady_clock;

// A menu whose items reach the waits of a session: a display that waits for Enter, a child
// that never ends and one that also ignores the polite signals.
const char* kWaitsScript =
    "CONFIG\r\nANSI = MENU\r\nCOLOURS = 15,1,8,0\r\nHOTKEYS = ON\r\nEXEMPT = !\r\nEND\r\n"
    "ITEM 5,3\r\nTEXT = Alpha\r\nHOTKEY = a\r\nEND\r\n"
    "ITEM 5,4\r\nTEXT = Pause\r\nHOTKEY = p\r\nDISPLAY = PAUSE\r\nEND\r\n"
    "ITEM 5,5\r\nTEXT = Child\r\nHOTKEY = c\r\nSPAWN = sleep 1000\r\nEND\r\n"
    "ITEM 5,6\r\nTEXT = Stubborn\r\nHOTKEY = s\r\nSPAWN = trap '' HUP TERM; sleep 1000\r\nEND\r\n";

// The sysop's screen shows the text on one of its rows, or showed it in one piece before a
// child program took the terminal.
bool LocalScreenShows(DoorProcess& door, const std::string& text) {
    return door.WaitFor(
        [&] {
            if (door.LocalReceived().find(text) != std::string::npos) return true;
            vantor_test::VtermScreen vt;
            vt.Feed(door.LocalReceived());
            for (int row = 1; row <= 25; ++row)
                if (vt.RowText(row).find(text) != std::string::npos) return true;
            return false;
        },
        8000);
}

// Doors of a sweep run side by side, so a sweep costs about as long as its slowest door.
constexpr std::size_t kSideBySide = 6;
// How long a door may take to end after its call has gone.
constexpr int kEndBudgetMs = 8000;

// One door of a sweep: its board, the run, and how long it took to end after the event.
struct SweptDoor {
    SweptDoor(std::string name, unsigned baud)
        : label(std::move(name)), remote(baud != 0), board("", "", baud) {
        if (!board.ok) return;
        WriteFileText(board.program + "MAIN.LUM", kWaitsScript);
        WriteFileText(board.program + "PAUSE.ANS", "\x1b[12;1HPaused here\x01");
        WriteFileText(board.program + "STARTCHT.ASC", "Here comes the sysop.");
        // Far in the past, so that the shut-down's write-back shows in the file's time.
        std::filesystem::last_write_time(board.nodeDir + "EXITINFO.BBS", OldTime());
    }
    static std::filesystem::file_time_type OldTime() {
        return std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    }
    bool WrittenBack() const {
        return std::filesystem::last_write_time(board.nodeDir + "EXITINFO.BBS") >
               OldTime() + std::chrono::hours(24 * 300);
    }
    void Start(DoorOptions o) {
        event = SteadyClock::now();
        run = std::make_unique<WatchedRun>(o);
    }
    // The call ends now: the door's time to end is counted from here.
    void Mark() { event = SteadyClock::now(); }

    std::string label;
    bool remote;
    FaultBoard board;
    std::unique_ptr<WatchedRun> run;
    SteadyClock::time_point event;
    long endMs = -1;
};

// Reads what every door sends until all have ended or the budget is spent, and keeps each
// door's time from its event to its end.
void AwaitEnds(std::vector<std::unique_ptr<SweptDoor>>& doors) {
    const auto start = SteadyClock::now();
    for (;;) {
        bool waiting = false;
        for (auto& d : doors) {
            if (d->endMs >= 0 || !d->run || !d->run->started) continue;
            d->run->door.LocalReceived();
            if (d->run->door.Running()) {
                waiting = true;
                continue;
            }
            d->endMs =
                std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - d->event)
                    .count();
        }
        if (!waiting || SteadyClock::now() - start > std::chrono::milliseconds(kEndBudgetMs))
            return;
        usleep(2000);
    }
}

// Every door ended within the budget through the ordinary shut-down: exit code 0, the
// log's last line, EXITINFO.BBS written back whole, the sysop's terminal in its own mode.
// Prints the times to end, for the record.
void ExpectOrdinaryEnds(std::vector<std::unique_ptr<SweptDoor>>& doors, const char* what) {
    std::vector<long> times;
    for (auto& d : doors) {
        SCOPED_TRACE(d->label);
        ASSERT_TRUE(d->run && d->run->started) << (d->run ? d->run->door.Error() : d->board.error);
        EXPECT_GE(d->endMs, 0) << "still running " << kEndBudgetMs
                               << " ms after the end of the call";
        times.push_back(d->endMs);
        EXPECT_EQ(d->run->End(100), 0) << d->run->door.ErrorOutput();
        EXPECT_NE(d->board.Log().find("Engine terminated."), std::string::npos) << d->board.Log();
        EXPECT_TRUE(d->WrittenBack()) << "EXITINFO.BBS was not written back";
        ExpectWholeDropFile(d->board);
    }
    std::sort(times.begin(), times.end());
    if (!times.empty())
        std::printf("%s: %zu doors ended after %ld ms at the median, %ld ms at most\n", what,
                    times.size(), times[times.size() / 2], times.back());
}

// A caller's session, hung up after each of its bytes in turn.
struct CallerSession {
    const char* name;
    std::string bytes;
    const char* line;  // the caller line as VANTOR_COM1 names it
    bool typedAhead;   // sent as soon as the door starts, before the menu is up
};

void PrintTo(const CallerSession& c, std::ostream* os) {
    *os << c.name;
}

class HangupSweep : public ::testing::TestWithParam<CallerSession> {};

// The last byte before the hang-up comes a moment after the others, inside the wait for the
// rest of a key sequence; the door ends within a few seconds whatever the line still holds.
TEST_P(HangupSweep, EveryDoorEndsThroughItsShutdown) {
    const CallerSession& c = GetParam();
    for (std::size_t first = 1; first <= c.bytes.size(); first += kSideBySide) {
        std::vector<std::unique_ptr<SweptDoor>> doors;
        for (std::size_t n = first; n < first + kSideBySide && n <= c.bytes.size(); ++n) {
            auto d = std::make_unique<SweptDoor>("hang-up after byte " + std::to_string(n), 2400);
            ASSERT_TRUE(d->board.ok) << d->board.error;
            // Hotkeys that no byte of the sessions spells: on a loaded machine the wait for
            // the rest of a sequence may run out, and the "A" of a cut cursor key would then
            // choose an exit item before the hang-up is seen.
            std::string script = kScript;
            script.replace(script.find("HOTKEY = a"), 10, "HOTKEY = 1");
            script.replace(script.find("HOTKEY = b"), 10, "HOTKEY = 2");
            WriteFileText(d->board.program + "MAIN.LUM", script);
            DoorOptions o = d->board.Options();
            o.env["VANTOR_COM1"] = c.line;
            d->Start(o);
            ASSERT_TRUE(d->run->started) << d->run->door.Error();
            doors.push_back(std::move(d));
        }
        for (std::size_t i = 0; i < doors.size(); ++i) {
            DoorProcess& door = doors[i]->run->door;
            if (!c.typedAhead) {
                ASSERT_TRUE(WaitForMenu(door)) << door.ErrorOutput();
            }
            door.CallerSend(c.bytes.substr(0, first + i - 1));
        }
        usleep(10000);
        for (std::size_t i = 0; i < doors.size(); ++i) {
            doors[i]->run->door.CallerSend(c.bytes.substr(first + i - 1, 1));
            doors[i]->run->door.CallerHangUp();
            doors[i]->Mark();
        }
        AwaitEnds(doors);
        ExpectOrdinaryEnds(doors, c.name);
        for (auto& d : doors) {
            EXPECT_NE(d->board.Log().find("Carrier Lost."), std::string::npos)
                << d->label << "\n"
                << d->board.Log() << d->run->door.ErrorOutput();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, HangupSweep,
    ::testing::Values(
        CallerSession{"AnsiCursorKeys", "\x1b[B\x1b[A\x1b[D\x1b[C", "fd:3", false},
        CallerSession{"AvatarCursorKeys", "\x16\x04\x16\x03\x16\x05", "fd:3", false},
        CallerSession{"TypeAhead", "x\x1b[Bz\x16\x04", "fd:3", true},
        // A UTF-8 terminal: keys around a character of two bytes, cut at each.
        CallerSession{"Utf8CursorKeys", "\x1b[B\xc3\xa9\x1b[A\xe2\x96\x91", "fd:3,utf8", false},
        // Options, a terminal type, a key with a command inside it and a doubled 0xFF.
        CallerSession{"TelnetSequences",
                      "\xff\xfb\x18\xff\xfa\x18\x00xterm\xff\xf0\x1b[B\xff\xff\x1b\xff\xf1[A"s,
                      "fd:3,telnet", false}),
    [](const auto& test) { return std::string(test.param.name); });

// A wait of the session and how it is reached: keys, each followed by what the sysop's
// screen shows once they have been taken.
struct SessionWait {
    const char* name;
    std::vector<std::pair<std::string, std::string>> steps;
    bool itemKeys;  // the keys choose a menu item: the caller types them on a remote call
};

void PrintTo(const SessionWait& w, std::ostream* os) {
    *os << w.name;
}

std::vector<SessionWait> SessionWaits() {
    return {
        {"Menu", {}, false},
        {"SecurityDialog", {{"\x1bs", " Security "}}, false},
        {"Chat",
         {{"\x1b"
           "c",
           "Standard, line by line"},
          {"\r", "Choose chat log file"},
          {"\r", "Here comes the sysop."}},
         false},
        {"UserEditor",
         {{"\x1b"
           "e",
           " User Edit "}},
         false},
        {"DisplayPause", {{"p", "Paused here"}}, true},
        {"RunningChild", {{"c", "Shelling to DOS"}}, true},
        // It ignores SIGHUP and SIGTERM: the firm signal after the grace period ends it.
        {"ChildIgnoringSignals", {{"s", "Shelling to DOS"}}, true},
    };
}

class EndOfCallSweep : public ::testing::TestWithParam<SessionWait> {};

// What ends the call: a signal, on a local call or a remote one, or the caller hanging up.
struct CallEnd {
    const char* label;
    unsigned baud;
    int sig;  // 0: the caller hangs up
};

// SIGHUP and SIGTERM in each wait, on a local call and on a remote one, and the caller's
// hang-up end the session through its shut-down.
TEST_P(EndOfCallSweep, EndsTheSessionThroughItsShutdown) {
    const SessionWait& w = GetParam();
    const CallEnd ends[] = {{"local SIGHUP", 0, SIGHUP},
                            {"local SIGTERM", 0, SIGTERM},
                            {"remote SIGHUP", 2400, SIGHUP},
                            {"remote SIGTERM", 2400, SIGTERM},
                            {"remote hang-up", 2400, 0}};
    std::vector<std::unique_ptr<SweptDoor>> doors;
    for (const CallEnd& e : ends) {
        auto d = std::make_unique<SweptDoor>(e.label, e.baud);
        ASSERT_TRUE(d->board.ok) << d->board.error;
        DoorOptions o = d->board.Options();
        o.callerLine = e.baud != 0;
        d->Start(o);
        ASSERT_TRUE(d->run->started) << d->run->door.Error();
        doors.push_back(std::move(d));
    }
    for (auto& d : doors) {
        SCOPED_TRACE(d->label);
        DoorProcess& door = d->run->door;
        ASSERT_TRUE(LocalScreenShows(door, "Choose:")) << door.ErrorOutput();
        for (const auto& [keys, shows] : w.steps) {
            if (w.itemKeys && d->remote)
                door.CallerSend(keys);
            else
                door.LocalSend(keys);
            ASSERT_TRUE(LocalScreenShows(door, shows)) << door.LocalReceived();
        }
    }
    for (std::size_t i = 0; i < doors.size(); ++i) {
        if (ends[i].sig != 0) {
            doors[i]->run->door.Signal(ends[i].sig);
        } else {
            doors[i]->run->door.CallerHangUp();
        }
        doors[i]->Mark();
    }
    AwaitEnds(doors);
    ExpectOrdinaryEnds(doors, w.name);
    for (std::size_t i = 0; i < doors.size(); ++i) {
        if (ends[i].sig == 0) {
            EXPECT_NE(doors[i]->board.Log().find("Carrier Lost."), std::string::npos)
                << doors[i]->board.Log();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, EndOfCallSweep, ::testing::ValuesIn(SessionWaits()),
                         [](const auto& test) { return std::string(test.param.name); });

// A sysop's Ctrl-Break keys and job control do not stop the session.
TEST(Faults, CtrlBreakSignalsAreIgnoredDuringTheSession) {
    FaultBoard b;
    ASSERT_TRUE(b.ok) << b.error;
    WatchedRun run(b.Options());
    ASSERT_TRUE(run.started) << run.door.Error();
    ASSERT_TRUE(WaitForMenu(run.door)) << run.door.ErrorOutput();
    for (int sig : {SIGINT, SIGQUIT, SIGTSTP}) run.door.Signal(sig);
    run.door.WaitFor([] { return false; }, 300);
    EXPECT_TRUE(run.door.Running());
    run.door.CallerSend("!");
    EXPECT_EQ(run.End(), 0);
    EXPECT_NE(b.Log().find("Engine terminated."), std::string::npos);
}

// A fatal signal cannot run the shut-down, but the terminal still goes back to its mode.
TEST(Faults, FatalSignalStillGivesTheTerminalBack) {
    FaultBoard b;
    ASSERT_TRUE(b.ok) << b.error;
    WatchedRun run(b.Options());
    ASSERT_TRUE(run.started) << run.door.Error();
    ASSERT_TRUE(WaitForMenu(run.door)) << run.door.ErrorOutput();
    run.door.Signal(SIGABRT);
    EXPECT_EQ(run.End(), 128 + SIGABRT);
    EXPECT_EQ(b.ExitInfoNow(), b.exitInfoBefore) << "no shut-down ran";
}

// A caller on a terminal line (a serial port or a pty) gets the line back in its own mode
// however the program ends: a run-time error's fast exit, or a signal whose default is to
// end the process; the sysop's terminal likewise.
TEST(Faults, EveryWayOutGivesBothTerminalsBack) {
    struct Case {
        const char* name;
        int sig;   // 0: a run-time error: a display file that opens but cannot be read
        int code;  // the exit code expected
    } cases[] = {
        {"run-time error", 0, 100},
        {"SIGUSR1", SIGUSR1, 128 + SIGUSR1},
        {"SIGALRM", SIGALRM, 128 + SIGALRM},
        {"SIGABRT", SIGABRT, 128 + SIGABRT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FaultBoard b;
        ASSERT_TRUE(b.ok) << b.error;
        int master = -1, slave = -1;
        char name[128];
        ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
        termios before{};
        ASSERT_EQ(tcgetattr(slave, &before), 0);
        DoorOptions o = b.Options();
        o.callerLine = false;
        o.env["VANTOR_COM1"] = name;
        // The program's own memory opens as a file does, and its first page fails to read.
        std::filesystem::remove(b.program + "LONG.ANS");
        std::filesystem::create_symlink("/proc/self/mem", b.program + "LONG.ANS");
        WatchedRun run(o);
        ASSERT_TRUE(run.started) << run.door.Error();
        // The program has the line in raw mode once its menu is up.
        ASSERT_TRUE(run.door.WaitForLocal("Choose:")) << run.door.ErrorOutput();
        termios raw{};
        ASSERT_EQ(tcgetattr(slave, &raw), 0);
        EXPECT_NE(raw.c_lflag, before.c_lflag) << "the line was never raw";
        if (c.sig != 0) {
            run.door.Signal(c.sig);
        } else {
            ASSERT_EQ(write(master, "b", 1), 1);
        }
        const int code = run.End();
        EXPECT_EQ(code, c.code) << run.door.ErrorOutput();
        termios after{};
        ASSERT_EQ(tcgetattr(slave, &after), 0);
        ExpectSameModes(before, after);
        close(master);
        close(slave);
    }
}

// The door waiting for its caller on a loopback port, the sysop's console on a pty.
DoorOptions ListenOptions(const FaultBoard& b) {
    DoorOptions o = b.Options();
    o.callerLine = false;
    o.env["VANTOR_COM1"] = "listen:127.0.0.1:" + std::to_string(FreePort());
    return o;
}

// The wait for a caller on a listening socket ends on a termination or an interrupt, and
// the terminal comes back either way.
TEST(Faults, WaitForACallerEndsOnSignals) {
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(sig);
        FaultBoard b;
        ASSERT_TRUE(b.ok) << b.error;
        WatchedRun run(ListenOptions(b));
        ASSERT_TRUE(run.started) << run.door.Error();
        ASSERT_TRUE(run.door.WaitForLocal("Waiting for a caller")) << run.door.LocalReceived();
        run.door.Signal(sig);
        const int code = run.End(5000);
        if (sig == SIGINT) {
            EXPECT_EQ(code, 128 + SIGINT) << "Ctrl-Break still works before the session";
        } else {
            EXPECT_EQ(code, 0);
            EXPECT_TRUE(run.door.WaitForLocal("Engine down", 100)) << run.door.LocalReceived();
        }
        EXPECT_EQ(b.Log(), "") << "nothing is logged for a session that never began";
    }
}

// Signals that only wake the wait for a caller (a resize of the sysop's terminal, a child's
// end) leave it waiting without spinning.
TEST(Faults, WaitForACallerStaysIdleAfterOtherSignals) {
    FaultBoard b;
    ASSERT_TRUE(b.ok) << b.error;
    WatchedRun run(ListenOptions(b));
    ASSERT_TRUE(run.started) << run.door.Error();
    ASSERT_TRUE(run.door.WaitForLocal("Waiting for a caller")) << run.door.LocalReceived();
    run.door.Signal(SIGWINCH);
    run.door.Signal(SIGCHLD);
    run.door.WaitFor([] { return false; }, 200);
    const long before = CpuTicks(run.door.Pid());
    run.door.WaitFor([] { return false; }, 1000);
    EXPECT_LT(CpuTicks(run.door.Pid()) - before, sysconf(_SC_CLK_TCK) / 4);
    EXPECT_TRUE(run.door.Running());
    run.door.Signal(SIGTERM);
    EXPECT_EQ(run.End(5000), 0);
}

// The sysop can give up waiting for a caller from the console: Esc or Ctrl-C ends the
// start as a line that cannot be opened does, with nothing written; other keys do not.
TEST(Faults, WaitForACallerEndsOnTheSysopsKey) {
    for (const char* key : {"\x1b", "\x03"}) {
        SCOPED_TRACE(key[0] == 3 ? "Ctrl-C" : "Esc");
        FaultBoard b;
        ASSERT_TRUE(b.ok) << b.error;
        WatchedRun run(ListenOptions(b));
        ASSERT_TRUE(run.started) << run.door.Error();
        ASSERT_TRUE(run.door.WaitForLocal("Esc or Ctrl-C here ends the wait"))
            << run.door.LocalReceived();
        run.door.LocalSend("q x\r");
        run.door.WaitFor([] { return false; }, 300);
        EXPECT_TRUE(run.door.Running()) << "an ordinary key does not end the wait";
        run.door.LocalSend(key);
        EXPECT_EQ(run.End(5000), 0);
        EXPECT_TRUE(run.door.WaitForLocal("the sysop ended the wait", 100))
            << run.door.LocalReceived();
        EXPECT_TRUE(run.door.WaitForLocal("Engine down", 100)) << run.door.LocalReceived();
        EXPECT_EQ(b.Log(), "");
        EXPECT_EQ(b.ExitInfoNow(), b.exitInfoBefore);
    }
}

// Bytes of every value from the caller, plain and as telnet, never upset the decoders;
// afterwards the menu still answers. The keys that would choose an item are left out.
TEST(Faults, FloodOfRandomBytesFromTheCaller) {
    for (bool telnet : {false, true}) {
        SCOPED_TRACE(telnet ? "telnet" : "plain");
        FaultBoard b;
        ASSERT_TRUE(b.ok) << b.error;
        DoorOptions o = b.Options();
        o.telnet = telnet;
        WatchedRun run(o);
        ASSERT_TRUE(run.started) << run.door.Error();
        ASSERT_TRUE(WaitForMenu(run.door)) << run.door.ErrorOutput();
        std::string flood = RandomBytes(8 * 1024, telnet ? 11 : 10);
        std::erase_if(flood, [](char c) {
            return std::string_view("aAbB!\r\n").find(c) != std::string_view::npos;
        });
        run.door.CallerSend(flood);
        run.door.WaitFor([] { return false; }, 1000);
        EXPECT_TRUE(run.door.Running());
        // An unfinished telnet subnegotiation ends here, so the last key is seen.
        // Every ESC and AVATAR lead-in costs the wait for the rest of its sequence.
        run.door.CallerSend(telnet ? "\xff\xf0!" : "!");
        EXPECT_EQ(run.End(20000), 0);
        EXPECT_EQ(ReadFileText(b.root + "keys.out"), "!");
    }
}

// The sysop's terminal goes away in the middle of a call (its window closed): the caller
// carries on, the door does not spin on the dead terminal, and the session still ends
// through its shut-down.
TEST(Faults, SysopTerminalClosedDuringTheSession) {
    FaultBoard b;
    ASSERT_TRUE(b.ok) << b.error;
    int master = -1, slave = -1;
    char name[128];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    DoorOptions o = b.Options();
    o.localConsole = false;
    o.env["VANTOR_CONSOLE"] = name;
    DoorProcess door;
    ASSERT_TRUE(door.Start(o)) << door.Error();
    ASSERT_TRUE(WaitForMenu(door)) << door.ErrorOutput();
    close(master);
    close(slave);
    door.WaitFor([] { return false; }, 300);
    const long before = CpuTicks(door.Pid());
    door.WaitFor([] { return false; }, 1000);
    EXPECT_LT(CpuTicks(door.Pid()) - before, sysconf(_SC_CLK_TCK) / 4);
    EXPECT_TRUE(door.Running());
    door.CallerSend("!");
    EXPECT_EQ(door.Wait(), 0);
    EXPECT_EQ(ReadFileText(b.root + "keys.out"), "!");
    EXPECT_NE(b.Log().find("Engine terminated."), std::string::npos);
}

// ---- the drop file during the session -------------------------------------------------

TEST(Faults, DropFileRemovedDuringTheSessionIsNotRecreated) {
    FaultBoard b;
    ASSERT_TRUE(b.ok) << b.error;
    WatchedRun run(b.Options());
    ASSERT_TRUE(run.started) << run.door.Error();
    ASSERT_TRUE(WaitForMenu(run.door)) << run.door.ErrorOutput();
    std::filesystem::remove(b.nodeDir + "EXITINFO.BBS");
    run.door.CallerSend("!");
    EXPECT_EQ(run.End(), 0);
    EXPECT_FALSE(std::filesystem::exists(b.nodeDir + "EXITINFO.BBS"));
    EXPECT_NE(b.Log().find("Engine terminated."), std::string::npos);
}

// Root ignores file modes, so a file is made read-only by making it immutable. A drop
// file that cannot be opened for writing is skipped quietly and keeps its bytes; a log
// that cannot be opened for appending is not written, and the session goes on.
TEST(Faults, FilesMadeImmutableDuringTheSession) {
    for (const char* name : {"EXITINFO.BBS", "RA.LOG"}) {
        SCOPED_TRACE(name);
        FaultBoard b;
        ASSERT_TRUE(b.ok) << b.error;
        const std::string file = b.nodeDir + name;
        WatchedRun run(b.Options("1996-12-21T15:07:58x60"));
        ASSERT_TRUE(run.started) << run.door.Error();
        ASSERT_TRUE(WaitForMenu(run.door)) << run.door.ErrorOutput();
        const std::string logBefore = b.Log();
        if (std::system(("chattr +i '" + file + "' 2>/dev/null").c_str()) != 0) {
            run.door.CallerSend("!");
            run.End();
            GTEST_SKIP() << "chattr +i is not supported here";
        }
        run.door.WaitFor([] { return false; }, 1200);  // a minute or so of the caller's time
        run.door.CallerSend("!");
        const int code = run.End();
        [[maybe_unused]] const int unlocked = std::system(("chattr -i '" + file + "'").c_str());
        EXPECT_EQ(code, 0);
        if (std::string(name) == "EXITINFO.BBS") {
            EXPECT_EQ(b.ExitInfoNow(), b.exitInfoBefore);
        } else {
            EXPECT_EQ(b.Log(), logBefore);
            ExpectWholeDropFile(b);
            EXPECT_LT(TimeRemainingIn(b.ExitInfoNow()), 30u) << "the drop file is written back";
        }
    }
}

// A small disk of its own (a tmpfs), so that it can be filled up; unmounted with the
// object.
struct SmallDisk {
    SmallDisk() {
        char tmpl[] = "/tmp/lumora-full-XXXXXX";
        if (!mkdtemp(tmpl)) return;
        dir = tmpl;
        mounted = mount("tmpfs", tmpl, "tmpfs", 0, "size=1m") == 0;
    }
    ~SmallDisk() {
        if (mounted) umount2(dir.c_str(), MNT_DETACH);
        if (!dir.empty()) rmdir(dir.c_str());
    }
    // Fills the disk to its last byte.
    void Fill() const {
        std::ofstream big(dir + "/filler", std::ios::binary);
        const std::string block(4096, 'x');
        while (big.write(block.data(), static_cast<std::streamsize>(block.size()))) big.flush();
        std::ofstream small(dir + "/filler2", std::ios::binary);
        while (small.put('x')) small.flush();
    }
    std::string dir;
    bool mounted = false;
};

// The drop file written back to a full disk: its bytes are overwritten in place, so it
// needs no new room and comes back whole with the caller's new time.
TEST(Faults, DropFileWrittenBackToAFullDisk) {
    SmallDisk disk;
    if (!disk.mounted) GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
    FaultBoard b("", disk.dir + "/");
    ASSERT_TRUE(b.ok) << b.error;
    WatchedRun run(b.Options("1996-12-21T15:07:58x60"));
    ASSERT_TRUE(run.started) << run.door.Error();
    ASSERT_TRUE(WaitForMenu(run.door)) << run.door.ErrorOutput();
    disk.Fill();
    run.door.WaitFor([] { return false; }, 1200);
    run.door.CallerSend("!");
    EXPECT_EQ(run.End(), 0);
    ExpectWholeDropFile(b);
    EXPECT_LT(TimeRemainingIn(b.ExitInfoNow()), 30u);
    EXPECT_NE(b.Log().find("Engine terminated."), std::string::npos);
}

// A log line that finds no room on a full disk is dropped: the shut-down goes on and writes
// the drop file back (in place, so it needs no new block), and the log holds only whole
// lines.
TEST(Faults, LogLineOnAFullDiskDoesNotCostTheDropFile) {
    SmallDisk disk;
    if (!disk.mounted) GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
    FaultBoard b("", disk.dir + "/");
    ASSERT_TRUE(b.ok) << b.error;
    WatchedRun run(b.Options());
    ASSERT_TRUE(run.started) << run.door.Error();
    ASSERT_TRUE(WaitForMenu(run.door)) << run.door.ErrorOutput();
    // The log ends exactly at a block, so its next line needs a new one.
    const std::size_t size = b.Log().size();
    const std::size_t pad = 4096 - size % 4096;
    std::ofstream(b.nodeDir + "RA.LOG", std::ios::binary | std::ios::app)
        << std::string(pad - 2, '-') << "\r\n";
    disk.Fill();
    run.door.CallerSend("!");
    EXPECT_EQ(run.End(), 0);
    ExpectWholeDropFile(b);
    const std::string log = b.Log();
    EXPECT_EQ(log.size() % 4096, 0u);
    EXPECT_TRUE(log.ends_with("\r\n"));
}

// A drop file that is a device (a link of root's to /dev/full, which reads as zeros and
// refuses writes) is no file: the start refuses it by name and writes nothing to it.
TEST(Faults, DropFileThatIsADeviceIsNotOpened) {
    FaultBoard b;
    ASSERT_TRUE(b.ok) << b.error;
    std::filesystem::remove(b.nodeDir + "EXITINFO.BBS");
    std::filesystem::create_symlink("/dev/full", b.nodeDir + "EXITINFO.BBS");
    WatchedRun run(b.Options());
    ASSERT_TRUE(run.started) << run.door.Error();
    run.End();
    EXPECT_TRUE(
        run.door.WaitForLocal("EXITINFO.BBS (opened for reading and writing) is a device", 100))
        << run.door.LocalReceived();
    EXPECT_EQ(run.door.LocalReceived().find("Runtime error"), std::string::npos);
}

// ---- the log --------------------------------------------------------------------------

TEST(Faults, MissingLogIsNeitherCreatedNorAnObstacle) {
    FaultBoard b;
    ASSERT_TRUE(b.ok) << b.error;
    std::filesystem::remove(b.nodeDir + "RA.LOG");
    WatchedRun run(b.Options("1996-12-21T15:07:58x60"));
    ASSERT_TRUE(run.started) << run.door.Error();
    ASSERT_TRUE(WaitForMenu(run.door)) << run.door.ErrorOutput();
    run.door.WaitFor([] { return false; }, 1200);
    run.door.CallerSend("!");
    EXPECT_EQ(run.End(), 0);
    EXPECT_FALSE(std::filesystem::exists(b.nodeDir + "RA.LOG"));
    ExpectWholeDropFile(b);
    EXPECT_LT(TimeRemainingIn(b.ExitInfoNow()), 30u) << "the drop file is still written back";
}

// ---- files cut short or full of garbage -----------------------------------------------

enum class Where { Node, System, Program };

struct BrokenFile {
    const char* name;  // test name
    Where where;
    const char* file;
    std::string content;
    int exitCode;          // expected
    const char* console;   // expected on the local console, or nullptr
    bool menuShown;        // the session gets as far as the menu (then the caller leaves)
    bool idleOut = false;  // silent until the watchdog's prompts end the call
};

std::string GarbageExitInfo() {
    std::string g = RandomBytes(2363, 7);
    g[0] = 0;  // a local call...
    g[1] = 0;
    g[kTimeRemainingAt] = 30;  // ...with time left, so the session lasts until it is left
    g[kTimeRemainingAt + 1] = 0;
    g[1156] = 1;  // in a language that exists
    return g;
}

std::vector<BrokenFile> BrokenFiles() {
    return {
        {"DoorSysEmpty", Where::Node, "DOOR.SYS", "", 0, nullptr, true},
        {"DoorSysOneLine", Where::Node, "DOOR.SYS", "COM1:\r\n", 0, nullptr, true},
        {"DoorSysGarbage", Where::Node, "DOOR.SYS", RandomBytes(20000, 1), 0, nullptr, false},
        {"DoorSysNoLineEnds", Where::Node, "DOOR.SYS", "COM1:" + std::string(5000, 'Z'), 0, nullptr,
         false},
        {"ExitInfoEmpty", Where::Node, "EXITINFO.BBS", "", 100, "Runtime error 100", false},
        {"ExitInfoCutShort", Where::Node, "EXITINFO.BBS", RandomBytes(1000, 2), 100,
         "Runtime error 100", false},
        {"ExitInfoGarbage", Where::Node, "EXITINFO.BBS", GarbageExitInfo(), 0, nullptr, true},
        // A language beyond the end of LANGUAGE.RA is a read past the end of a file.
        {"ExitInfoLanguageMissing", Where::Node, "EXITINFO.BBS",
         GarbageExitInfo().replace(1156, 1, 1, '\x09'), 100, "Runtime error 100", false},
        {"ConfigCutShort", Where::System, "CONFIG.RA", RandomBytes(3000, 3), 100,
         "Runtime error 100", false},
        {"ConfigGarbage", Where::System, "CONFIG.RA", RandomBytes(6331, 4), 0, nullptr, true},
        // A position file of another caller, or one cut short, is dropped at the start.
        {"PositionFileGarbage", Where::Node, "MAIN.POS", RandomBytes(37, 8), 0, nullptr, true},
        {"PositionFileCutShort", Where::Node, "MAIN.POS", "a\x0bTest", 0, nullptr, true},
        {"PromptFileEmpty", Where::System, "ENGLISH.RAL", "", 0, nullptr, true, true},
        {"PromptFileCutShort", Where::System, "ENGLISH.RAL", "\xff\x01\x10\x00", 0, nullptr, true,
         true},
        {"PromptFileGarbage", Where::System, "ENGLISH.RAL", RandomBytes(3000, 5), 0, nullptr, true,
         true},
        // A menu screen of random bytes: sequences, control codes and all.
        {"DisplayFileGarbage", Where::Program, "MENU.ANS", RandomBytes(4096, 9), 0, nullptr, false},
        {"ScriptEmpty", Where::Program, "MAIN.LUM", "", 0, nullptr, false},
        {"ScriptGarbage", Where::Program, "MAIN.LUM", RandomBytes(5000, 6), 0, nullptr, false},
        {"ScriptCutInsideAnItem", Where::Program, "MAIN.LUM",
         "CONFIG\r\nANSI = MENU\r\nEXEMPT = !\r\nEND\r\nITEM 5,3\r\nTEXT = Al", 0, nullptr, true},
        {"ScriptItemsOffTheScreen", Where::Program, "MAIN.LUM",
         "CONFIG\r\nANSI = MENU\r\nEXEMPT = !\r\nEND\r\nITEM 200,99\r\nTEXT = " +
             std::string(400, 'W') + "\r\nEND\r\nITEM 0,0\r\nTEXT =\r\nEND\r\n",
         0, nullptr, true},
    };
}

void PrintTo(const BrokenFile& c, std::ostream* os) {
    *os << c.name;
}

class BrokenFileFaults : public ::testing::TestWithParam<BrokenFile> {};

TEST_P(BrokenFileFaults, EndCleanly) {
    const BrokenFile& c = GetParam();
    // Small limits and a fast clock make the watchdog's prompts and its hang-up come soon,
    // so a session that shows no menu still ends by itself.
    FaultBoard b(
        "[CONFIG.RA]\nInactivityLimit = 20\nAllowRunCode = 0\n"
        "[LANGUAGE.RA]\nPrompt 66 = \"Gone idle\"\nPrompt 67 = \"Still there?\"\n");
    ASSERT_TRUE(b.ok) << b.error;
    const std::string dir = c.where == Where::Node     ? b.nodeDir
                            : c.where == Where::System ? b.systemDir
                                                       : b.program;
    WriteFileText(dir + c.file, c.content);
    const std::string dropBefore = b.ExitInfoNow();
    WatchedRun run(b.Options("1996-12-21T15:07:00x10"));
    ASSERT_TRUE(run.started) << run.door.Error();
    if (c.menuShown) {
        EXPECT_TRUE(run.door.WaitForLocal("Alpha", 8000)) << run.door.ErrorOutput();
    } else {
        run.door.WaitFor([] { return false; }, 2000);
    }
    if (c.idleOut) {
        EXPECT_TRUE(run.door.WaitFor([&] { return !run.door.Running(); }, 10000));
    }
    // Whatever it shows, the program ends: by itself, or by the exit key from either side.
    run.door.LocalSend("!");
    run.door.CallerSend("!");
    EXPECT_EQ(run.End(), c.exitCode) << run.door.ErrorOutput();
    if (std::string(c.file).ends_with(".POS")) {
        EXPECT_FALSE(std::filesystem::exists(dir + c.file)) << "a position lasts one start";
    }
    if (c.console) {
        EXPECT_TRUE(run.door.WaitForLocal(c.console, 100));
    }
    const std::string dropAfter = b.ExitInfoNow();
    ASSERT_EQ(dropAfter.size(), dropBefore.size()) << "the drop file keeps its length";
    for (std::size_t i = 0; i < dropAfter.size(); ++i) {
        if (i == kTimeRemainingAt || i == kTimeRemainingAt + 1) continue;
        ASSERT_EQ(dropAfter[i], dropBefore[i]) << "EXITINFO.BBS byte " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, BrokenFileFaults, ::testing::ValuesIn(BrokenFiles()),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
