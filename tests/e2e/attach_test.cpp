// A headless node whose console is offered on a Unix socket, watched and used with the
// real lumora-attach on a pseudo-terminal: the screen and its changes, the sysop's keys,
// detaching and attaching again, a watcher that dies, a shell relayed to the watcher, a
// connection from another user, and the socket's end on every way out.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/attach_protocol.h"
#include "tests/support/door_process.h"
#include "tests/support/vterm_screen.h"

namespace {

using vantor_test::DoorOptions;
using vantor_test::DoorProcess;
using vantor_test::VtermScreen;

const char* const kTwoItemScript =
    "CONFIG\r\nANSI = MENU\r\nCOLOURS = 15,1,8,0\r\nEXEMPT = !\r\nEND\r\n"
    "ITEM 5,3\r\nTEXT = Alpha\r\nHOTKEY = a\r\nEND\r\n"
    "ITEM 5,4\r\nTEXT = Beta\r\nHOTKEY = b\r\nEND\r\n";
const char* const kTwoItemScreen = "\x1b[2J\x1b[3;5HAlpha\x1b[4;5HBeta\x1b[10;1HChoose:";
constexpr std::uint8_t kBar = 0x1F;

const char* kCursorDown = "\x1b[B";
const char* kCursorUp = "\x1b[A";
const char* kF1 = "\x1bOP";
const char* kF9 = "\x1b[20~";
const char* kAltH = "\x1bh";
const char* kAltJ = "\x1bj";
const char* kDetach = "\x1d";

struct AttachBoard : vantor_test::DoorBoard {
    AttachBoard()
        : DoorBoard(
              "[Board]\nSystemDir = system\nNodeDir = node1\n[DOOR.SYS]\nComPort = COM1:\n"
              "NodeNumber = 1\n[EXITINFO.BBS]\nBaudRate = 2400\nSecurity = 100\n"
              "UserName = \"Test Caller\"\n"
              "TimeRemaining = 30\n",
              {{"MAIN.LUM", kTwoItemScript}, {"MENU.ANS", kTwoItemScreen}}) {
        socketDir = board.root + "run";
        std::filesystem::create_directory(socketDir);
        socket = socketDir + "/node1.sock";
    }

    // The door headless, its console on the socket; `clock` as the clock seam takes it.
    DoorOptions Door(const std::string& clock = "1996-12-21T15:07:00") const {
        DoorOptions o = Options(false, clock);
        o.env["VANTOR_CONSOLE"] = "socket:" + socket;
        o.env["SHELL"] = "/bin/sh";
        return o;
    }

    // lumora-attach on a terminal of its own, with these arguments.
    static DoorOptions Attach(std::vector<std::string> args) {
        DoorOptions o;
        o.program = VANTOR_BINARY_DIR "/lumora-attach";
        o.args = std::move(args);
        o.callerLine = false;
        o.localConsole = true;
        o.env["TERM"] = "xterm";
        return o;
    }

    bool SocketExists() const {
        struct stat st;
        return lstat(socket.c_str(), &st) == 0;
    }

    std::string socketDir;
    std::string socket;
};

// A watcher of its own: connected and greeted, and then never reading; none on failure.
plat::Fd ConnectAndGreet(const std::string& path) {
    plat::Fd fd = vantor_test::ConnectUnix(path);
    const std::string hello = vantor_test::WatcherHello();
    if (fd && send(fd.Get(), hello.data(), hello.size(), MSG_NOSIGNAL) < 0) fd.Reset();
    return fd;
}

std::unique_ptr<DoorProcess> StartWatcher(const AttachBoard& b) {
    auto w = std::make_unique<DoorProcess>();
    if (!w->Start(AttachBoard::Attach({b.socket}))) ADD_FAILURE() << w->Error();
    return w;
}

// What the watcher's terminal shows, through a real terminal emulator.
bool Shows(DoorProcess& watcher, const std::function<bool(const VtermScreen&)>& test) {
    return watcher.WaitFor([&] {
        VtermScreen vt;
        vt.Feed(watcher.LocalReceived());
        return test(vt);
    });
}

bool ShowsText(DoorProcess& watcher, const std::string& text) {
    return Shows(watcher, [&](const VtermScreen& vt) {
        for (int row = 1; row <= 25; ++row)
            if (vt.RowText(row).find(text) != std::string::npos) return true;
        return false;
    });
}

bool BarOn(DoorProcess& watcher, int row) {
    return Shows(watcher, [&](const VtermScreen& vt) { return vt.Attr(5, row) == kBar; });
}

bool CallerBarOn(DoorProcess& door, int row) {
    return door.WaitFor([&] {
        VtermScreen vt;
        vt.Feed(door.CallerReceived());
        return vt.Attr(5, row) == kBar;
    });
}

// Starts the door and waits for its menu, bar on Alpha, on the caller's screen.
bool StartAtMenu(DoorProcess& door, const DoorOptions& options) {
    if (!door.Start(options)) {
        ADD_FAILURE() << door.Error();
        return false;
    }
    if (CallerBarOn(door, 3)) return true;
    ADD_FAILURE() << door.ErrorOutput();
    return false;
}

TEST(AttachEndToEnd, WatchTypeDetachAndComeBack) {
    AttachBoard b;
    ASSERT_TRUE(b.board.ok) << b.board.error;
    DoorProcess door;
    ASSERT_TRUE(StartAtMenu(door, b.Door()));

    auto first = StartWatcher(b);
    // The whole screen at once: the menu with its bar, and the status bar below it.
    EXPECT_TRUE(Shows(*first, [](const VtermScreen& vt) {
        return vt.RowText(10).find("Choose:") == 0 && vt.Attr(5, 3) == kBar &&
               vt.RowText(24).find("Test Caller") != std::string::npos &&
               vt.RowText(25).find("(F9)=Help") != std::string::npos && vt.AltScreen();
    })) << first->LocalReceived();

    door.CallerSend(kCursorDown);
    EXPECT_TRUE(BarOn(*first, 4)) << "the caller's move is seen as it happens";

    first->LocalSend(kF9);
    EXPECT_TRUE(ShowsText(*first, "ALT: (C)hat")) << "the sysop's keys work from the watcher";

    // A second watcher sees the same screen, and types too.
    auto second = StartWatcher(b);
    EXPECT_TRUE(ShowsText(*second, "ALT: (C)hat"));
    second->LocalSend(kF1);
    EXPECT_TRUE(ShowsText(*first, "(F9)=Help"));
    EXPECT_TRUE(ShowsText(*second, "(F9)=Help"));

    // Ctrl-] detaches: the watcher's terminal is given back, the node goes on.
    first->LocalSend(kDetach);
    EXPECT_EQ(first->Wait(), 0);
    VtermScreen after;
    after.Feed(first->LocalReceived());
    EXPECT_FALSE(after.AltScreen());
    EXPECT_TRUE(after.CursorVisible());
    EXPECT_TRUE(door.Running());

    // A watcher that is killed leaves the node running.
    second->Signal(SIGKILL);
    second->Wait();
    door.CallerSend(kCursorUp);
    EXPECT_TRUE(CallerBarOn(door, 3));

    DoorProcess list;
    ASSERT_TRUE(list.Start(AttachBoard::Attach({"--list", b.socketDir})));
    EXPECT_EQ(list.Wait(), 0);
    EXPECT_NE(list.LocalReceived().find("node1.sock: node 1, caller Test Caller, menu MAIN"),
              std::string::npos)
        << list.LocalReceived();

    // Attached again, the watcher is brought up to date at once; ALT-H from it hangs up.
    auto third = StartWatcher(b);
    EXPECT_TRUE(BarOn(*third, 3));
    third->LocalSend(kAltH);
    EXPECT_EQ(door.Wait(), 0);
    EXPECT_NE(b.Log().find("Engine terminated."), std::string::npos);
    EXPECT_EQ(third->Wait(), 0);
    EXPECT_NE(third->ErrorOutput().find("session has ended"), std::string::npos);
    EXPECT_FALSE(b.SocketExists());
}

// A door that waits for its caller's connection is listed as waiting, not with empty
// fields.
TEST(AttachEndToEnd, ListSaysADoorWithoutACallerIsWaiting) {
    AttachBoard b;
    ASSERT_TRUE(b.board.ok) << b.board.error;
    DoorOptions o = b.Door();
    o.callerLine = false;
    o.env["VANTOR_COM1"] = "listen:127.0.0.1:" + std::to_string(vantor_test::FreePort());
    DoorProcess door;
    ASSERT_TRUE(door.Start(o));
    ASSERT_TRUE(door.WaitFor([&] {
        return door.ErrorOutput().find("Waiting for a caller") != std::string::npos;
    })) << door.ErrorOutput();
    DoorProcess list;
    ASSERT_TRUE(list.Start(AttachBoard::Attach({"--list", b.socketDir})));
    EXPECT_EQ(list.Wait(), 0);
    EXPECT_NE(list.LocalReceived().find("node1.sock: waiting for a caller\r\n"), std::string::npos)
        << list.LocalReceived();
    door.Signal(SIGTERM);
    door.Wait();
}

TEST(AttachEndToEnd, TheSysopsShellRunsInTheWatchersTerminal) {
    AttachBoard b;
    ASSERT_TRUE(b.board.ok) << b.board.error;
    DoorProcess door;
    ASSERT_TRUE(StartAtMenu(door, b.Door()));
    auto w = StartWatcher(b);
    ASSERT_TRUE(BarOn(*w, 3));

    w->LocalSend(kAltJ);
    // The shell has the terminal's main screen, as a command has on a local console.
    ASSERT_TRUE(Shows(*w, [](const VtermScreen& vt) { return !vt.AltScreen(); }));
    w->LocalSend("tty; echo $((6*7))x\r");
    EXPECT_TRUE(w->WaitForLocal("42x")) << w->LocalReceived();
    EXPECT_TRUE(w->WaitForLocal("/dev/pts/")) << "the shell has a terminal of its own";
    w->LocalSend("exit\r");
    // The shell's end waits for Enter, from either side, then the menu is back.
    w->WaitFor([&] { return false; }, 300);
    w->LocalSend("\r");
    EXPECT_TRUE(Shows(*w, [](const VtermScreen& vt) {
        return vt.AltScreen() && vt.RowText(10).find("Choose:") == 0 && vt.Attr(5, 3) == kBar;
    })) << w->LocalReceived();
    EXPECT_TRUE(door.Running());
    EXPECT_NE(b.Log().find("SysOp Jumped to DOS."), std::string::npos);
}

// A door with a terminal of its own keeps it and offers the same console on the socket:
// what either keyboard does, both screens show.
TEST(AttachEndToEnd, ALocalTerminalAndTheSocketTogether) {
    AttachBoard b;
    ASSERT_TRUE(b.board.ok) << b.board.error;
    DoorOptions o = b.Options(true);
    o.env["VANTOR_CONSOLE"] = "socket:" + b.socket;
    DoorProcess door;
    ASSERT_TRUE(StartAtMenu(door, o));
    auto w = StartWatcher(b);
    ASSERT_TRUE(BarOn(*w, 3));
    door.LocalSend(kF9);
    EXPECT_TRUE(ShowsText(*w, "ALT: (C)hat")) << "a key on the terminal, seen on the socket";
    w->LocalSend(kF1);
    EXPECT_TRUE(door.WaitFor([&] {
        VtermScreen vt;
        vt.Feed(door.LocalReceived());
        return vt.RowText(25).find("(F9)=Help") != std::string::npos;
    })) << "a key on the socket, seen on the terminal";
    door.LocalSend(kAltH);
    EXPECT_EQ(door.Wait(), 0);
    EXPECT_FALSE(b.SocketExists());
}

// While the shell runs, a watcher may come and go, and the end of the call ends the shell
// and then the session, through its ordinary shut-down.
TEST(AttachEndToEnd, TheShellOutlivesAWatcherAndEndsWithTheCall) {
    AttachBoard b;
    ASSERT_TRUE(b.board.ok) << b.board.error;
    DoorProcess door;
    // Time runs fast, so that the session finds the end of the call soon after the shell.
    ASSERT_TRUE(StartAtMenu(door, b.Door("1996-12-21T15:07:00x20")));
    auto first = StartWatcher(b);
    ASSERT_TRUE(BarOn(*first, 3));
    first->LocalSend(kAltJ);
    ASSERT_TRUE(Shows(*first, [](const VtermScreen& vt) { return !vt.AltScreen(); }));
    first->LocalSend(kDetach);
    EXPECT_EQ(first->Wait(), 0);

    auto second = StartWatcher(b);
    second->WaitFor([&] { return false; }, 200);
    second->LocalSend("echo back$((1+1))\r");
    EXPECT_TRUE(second->WaitForLocal("back2")) << "the shell is still there for the next";

    door.Signal(SIGTERM);
    EXPECT_EQ(door.Wait(), 0);
    EXPECT_NE(b.Log().find("Engine terminated."), std::string::npos);
    EXPECT_FALSE(b.SocketExists());
    EXPECT_EQ(second->Wait(), 0);
}

// A watcher that takes nothing holds up a command's output only for a while: then it is
// let go, and the command and the other watcher go on.
TEST(AttachEndToEnd, AWatcherThatNeverReadsCannotHoldUpACommand) {
    AttachBoard b;
    ASSERT_TRUE(b.board.ok) << b.board.error;
    DoorProcess door;
    // Time runs fast, so that the stalled watcher's time is up soon.
    ASSERT_TRUE(StartAtMenu(door, b.Door("1996-12-21T15:07:00x20")));
    plat::Fd watcher = ConnectAndGreet(b.socket);
    ASSERT_TRUE(watcher.Valid());
    const int stalled = watcher.Get();
    auto w = StartWatcher(b);
    ASSERT_TRUE(BarOn(*w, 3));
    w->LocalSend(kAltJ);
    ASSERT_TRUE(Shows(*w, [](const VtermScreen& vt) { return !vt.AltScreen(); }));
    w->LocalSend("head -c 1000000 /dev/zero | tr '\\0' x; echo; echo done-$((2+3))\r");
    EXPECT_TRUE(w->WaitForLocal("done-5", 8000)) << "the command's output went on";
    // The stalled watcher was let go: what it holds ends, short of the whole output.
    std::size_t got = 0;
    char buf[65536];
    for (;;) {
        pollfd p{stalled, POLLIN, 0};
        if (poll(&p, 1, 2000) <= 0) break;
        const ssize_t n = read(stalled, buf, sizeof buf);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    EXPECT_LT(got, 1000000u);
    watcher.Reset();
    w->LocalSend("exit\r");
}

TEST(AttachEndToEnd, AnotherUserIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
    AttachBoard b;
    ASSERT_TRUE(b.board.ok) << b.board.error;
    DoorProcess door;
    ASSERT_TRUE(StartAtMenu(door, b.Door()));
    for (const std::string& dir : {b.board.root, b.socketDir}) chmod(dir.c_str(), 0711);

    // The connecting side runs as nobody and tells through its exit code what it met:
    // 1 the connection refused by the file's mode, 2 refused by the door, 3 let in.
    auto asNobody = [&] {
        const pid_t pid = fork();
        if (pid == 0) {
            if (setgid(65534) != 0 || setuid(65534) != 0) _exit(9);
            const plat::Fd connection = vantor_test::ConnectUnix(b.socket);
            const int fd = connection.Get();
            if (fd < 0) _exit(errno == EACCES ? 1 : 8);
            const std::string hello = vantor_test::WatcherHello();
            if (send(fd, hello.data(), hello.size(), MSG_NOSIGNAL) < 0) _exit(2);
            char first = 0;
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 5000) <= 0) _exit(7);
            if (read(fd, &first, 1) != 1) _exit(6);
            _exit(first == plat::attach::msg::kRefused ? 2 : 3);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(asNobody(), 1) << "mode 0600 keeps others out";
    ASSERT_EQ(chmod(b.socket.c_str(), 0666), 0);
    EXPECT_EQ(asNobody(), 2) << "the door checks the peer's credentials as well";
    auto owner = StartWatcher(b);
    EXPECT_TRUE(BarOn(*owner, 3)) << "the owner still gets in";
}

// A socket in a shared directory may be replaced by another user's program; the sysop's
// keys never go to it.
TEST(AttachEndToEnd, LumoraAttachTalksOnlyToItsOwnUsersDoors) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
    AttachBoard b;
    ASSERT_TRUE(b.board.ok) << b.board.error;
    for (const std::string& dir : {b.board.root, b.socketDir}) chmod(dir.c_str(), 0777);
    plat::Pipe ready;
    ASSERT_TRUE(plat::MakePipe(ready, 0));
    const pid_t impostor = fork();
    if (impostor == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(9);
        const plat::Fd listening = vantor_test::ListenUnix(b.socket);  // held until killed
        if (!listening || chmod(b.socket.c_str(), 0777) != 0) _exit(8);
        if (write(ready.write.Get(), "r", 1) != 1) _exit(7);
        pause();
        _exit(0);
    }
    char r = 0;
    ASSERT_EQ(read(ready.read.Get(), &r, 1), 1);
    DoorProcess attach;
    ASSERT_TRUE(attach.Start(AttachBoard::Attach({b.socket})));
    EXPECT_EQ(attach.Wait(), 1);
    EXPECT_NE(attach.ErrorOutput().find("belongs to another user (uid 65534); not connected"),
              std::string::npos)
        << attach.ErrorOutput();
    DoorProcess list;
    ASSERT_TRUE(list.Start(AttachBoard::Attach({"--list", b.socketDir})));
    EXPECT_EQ(list.Wait(), 0);
    EXPECT_NE(list.LocalReceived().find("node1.sock: the socket belongs to another user"),
              std::string::npos)
        << list.LocalReceived();
    // A socket file of root's served by the stranger's program: the peer is asked as well.
    ASSERT_EQ(lchown(b.socket.c_str(), 0, 0), 0);
    DoorProcess again;
    ASSERT_TRUE(again.Start(AttachBoard::Attach({b.socket})));
    EXPECT_EQ(again.Wait(), 1);
    EXPECT_NE(again.ErrorOutput().find("another user's program"), std::string::npos)
        << again.ErrorOutput();
    kill(impostor, SIGKILL);
    waitpid(impostor, nullptr, 0);
}

// Connects to the socket at `path` until its queue takes no more, as a program of another
// account's that listens and never accepts can make it; the connections are returned.
std::vector<plat::Fd> FillQueue(int listening, const std::string& path) {
    std::vector<plat::Fd> held;
    listen(listening, 0);
    for (int i = 0; i < 64; ++i) {
        plat::Fd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0));
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, path.data(), path.size());
        if (connect(fd.Get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) break;
        held.push_back(std::move(fd));
    }
    return held;
}

// A socket that never takes a connection, at the door's path and beside it: the door starts
// without its console socket and says why, and --list tells each entry and goes on.
TEST(AttachEndToEnd, ASocketThatNeverAcceptsHoldsUpNeitherTheDoorNorTheList) {
    AttachBoard b;
    ASSERT_TRUE(b.board.ok) << b.board.error;
    const bool root = geteuid() == 0;
    const plat::Fd jammed = vantor_test::ListenUnix(b.socket);
    ASSERT_TRUE(jammed.Valid());
    const std::vector<plat::Fd> held = FillQueue(jammed.Get(), b.socket);
    const std::string stranger = b.socketDir + "/node2.sock";
    const plat::Fd strangers = vantor_test::ListenUnix(stranger);
    ASSERT_TRUE(strangers.Valid());
    if (root) {
        ASSERT_EQ(lchown(stranger.c_str(), 65534, 65534), 0);
    }
    // Another account's socket at the path, or one of ours that some program jams.
    std::vector<std::pair<std::string, std::string>> cases = {
        {b.socket, "another door is using it"}};
    if (root) cases.push_back({stranger, "belongs to another user (uid 65534)"});
    for (const auto& [path, says] : cases) {
        SCOPED_TRACE(path);
        DoorOptions o = b.Door();
        o.env["VANTOR_CONSOLE"] = "socket:" + path;
        DoorProcess door;
        ASSERT_TRUE(StartAtMenu(door, o));
        EXPECT_NE(door.ErrorOutput().find(says), std::string::npos) << door.ErrorOutput();
        door.Signal(SIGTERM);
        EXPECT_NE(door.Wait(), -1);
    }
    DoorProcess list;
    ASSERT_TRUE(list.Start(AttachBoard::Attach({"--list", b.socketDir})));
    EXPECT_EQ(list.Wait(), 0);
    const std::string listed = list.LocalReceived();
    EXPECT_NE(listed.find("node1.sock: it takes no connection (its queue is full)"),
              std::string::npos)
        << listed;
    if (root) {
        EXPECT_NE(listed.find("node2.sock: the socket belongs to another user"), std::string::npos)
            << listed;
        pollfd p{strangers.Get(), POLLIN, 0};
        EXPECT_EQ(poll(&p, 1, 0), 0) << "the stranger's socket was connected to";
    }
}

TEST(AttachEndToEnd, TheSocketGoesOnEveryWayOutAndAStaleOneIsReplaced) {
    struct Case {
        const char* how;
        int signal;  // 0: the caller hangs up
    };
    const Case cases[] = {
        {"terminated", SIGTERM}, {"hung up", SIGHUP}, {"caller gone", 0}, {"crashed", SIGSEGV}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        AttachBoard b;
        ASSERT_TRUE(b.board.ok) << b.board.error;
        DoorProcess door;
        // Time runs fast, so the watchdog finds the lost call at once.
        ASSERT_TRUE(StartAtMenu(door, b.Door("1996-12-21T15:07:00x20")));
        auto w = StartWatcher(b);
        ASSERT_TRUE(BarOn(*w, 3));
        if (c.signal)
            door.Signal(c.signal);
        else
            door.CallerHangUp();
        door.Wait();
        EXPECT_FALSE(b.SocketExists());
        EXPECT_EQ(w->Wait(), 0) << "the watcher ends with the node";
    }

    // A run-time error (here an empty EXITINFO.BBS) takes the socket with it too.
    {
        AttachBoard broken;
        ASSERT_TRUE(broken.board.ok) << broken.board.error;
        vantor_test::WriteFileText(broken.board.nodeDir + "EXITINFO.BBS", "");
        DoorProcess door;
        ASSERT_TRUE(door.Start(broken.Door()));
        EXPECT_EQ(door.Wait(), 100) << door.ErrorOutput();
        EXPECT_FALSE(broken.SocketExists());
    }

    // A door killed outright leaves its socket; the next door on the path takes it over.
    AttachBoard b;
    ASSERT_TRUE(b.board.ok) << b.board.error;
    {
        DoorProcess killed;
        ASSERT_TRUE(StartAtMenu(killed, b.Door()));
        killed.Signal(SIGKILL);
        killed.Wait();
    }
    ASSERT_TRUE(b.SocketExists());
    DoorProcess next;
    ASSERT_TRUE(StartAtMenu(next, b.Door()));
    EXPECT_EQ(next.ErrorOutput().find("VANTOR_CONSOLE"), std::string::npos) << next.ErrorOutput();
    auto w = StartWatcher(b);
    EXPECT_TRUE(BarOn(*w, 3));

    // Something that is not a socket is never replaced: a start-up problem line, and the
    // door goes on without the socket.
    std::filesystem::remove(b.socket);
    vantor_test::WriteFileText(b.socket, "keep me");
    DoorProcess refused;
    ASSERT_TRUE(refused.Start(b.Door()));
    EXPECT_TRUE(CallerBarOn(refused, 3)) << refused.ErrorOutput();
    EXPECT_NE(refused.ErrorOutput().find("VANTOR_CONSOLE: socket " + b.socket), std::string::npos)
        << refused.ErrorOutput();
    EXPECT_EQ(vantor_test::ReadFileText(b.socket), "keep me");
}

}  // namespace
