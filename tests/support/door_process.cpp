// The program under test as a child process, and temporary boards for it.
#include "tests/support/door_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/attach_protocol.h"
#include "tests/support/vterm_screen.h"
#include "tools/boardwriter.h"

namespace vantor_test {

namespace {

// Sets O_NONBLOCK on top of the descriptor's existing flags. Pump depends on it: it reads each
// descriptor until read() gives nothing more, and on a blocking one that last read would hang the
// test.
void SetNonBlocking(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Milliseconds on the steady clock, so the deadlines in WaitFor and Wait do not move when the wall
// clock is set.
std::uint64_t NowMs() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

DoorProcess::~DoorProcess() {
    // An exitCode_ of -2 means the child has not been reaped. Only then does pid_ still belong to
    // it; after a reap the system may give the number to another process. The waitpid after the
    // kill keeps a zombie from staying behind.
    if (pid_ > 0 && exitCode_ == -2) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

bool DoorProcess::Start(const DoorOptions& options) {
    std::string program =
        options.program.empty() ? std::string(VANTOR_BINARY_DIR "/lumora") : options.program;
    const CallerOn on = options.callerOn;
    // Socket and StdioSocket share a socket pair and differ only in the descriptors the child puts
    // its end on. Listen needs neither a pair nor a pty, so both ends stay -1.
    const bool socketPair =
        options.callerLine && (on == CallerOn::Socket || on == CallerOn::StdioSocket);
    const bool callerPty =
        options.callerLine && (on == CallerOn::StdioPty || on == CallerOn::DevicePty);
    // line[0] is the caller's end, line[1] the program's.
    int line[2] = {-1, -1};
    if (socketPair && socketpair(AF_UNIX, SOCK_STREAM, 0, line) != 0) {
        error_ = std::string("socketpair: ") + std::strerror(errno);
        return false;
    }
    // The ends get owners at once, so that a failure further down does not leave them open.
    plat::Fd callerEnd(line[0]);
    plat::Fd programEnd(line[1]);
    if (callerPty) {
        // A new pty as a board makes one: in the kernel's line mode until the door sets it.
        char name[128];
        struct winsize ws = {};
        ws.ws_row = 24;
        ws.ws_col = 80;
        if (openpty(&line[0], &line[1], name, nullptr, &ws) != 0) {
            error_ = "openpty";
            return false;
        }
        callerEnd.Reset(line[0]);
        programEnd.Reset(line[1]);
        callerPtyName_ = name;
        // Line mode as Synchronet leaves it: CR becomes LF, input stripped to 7 bits, echo.
        termios t{};
        // The modes belong to the terminal, not to a descriptor, so setting them here through the
        // parent's copy is what the program finds when it starts.
        tcgetattr(line[1], &t);
        t.c_iflag |= ICRNL | ISTRIP;
        t.c_lflag |= ICANON | ECHO | ISIG;
        tcsetattr(line[1], TCSANOW, &t);
    }
    plat::Pipe err;
    if (!plat::MakePipe(err, 0)) {
        error_ = "pipe";
        return false;
    }
    plat::Fd master, slave;
    std::string slaveName;
    if (options.localConsole) {
        char name[128];
        struct winsize ws = {};
        ws.ws_row = 25;
        ws.ws_col = 80;
        int ends[2];
        if (openpty(&ends[0], &ends[1], name, nullptr, &ws) != 0) {
            error_ = "openpty";
            return false;
        }
        master.Reset(ends[0]);
        slave.Reset(ends[1]);
        // The name goes into VANTOR_CONSOLE below, so the program can open its console by path
        // even when descriptors 0 and 1 carry the caller.
        slaveName = name;
    }

    std::vector<std::string> envs;
    // Works on a copy of the test's environment and fills in only what is absent. Nothing is
    // inherited from the test program itself, since execve gets just this list.
    std::map<std::string, std::string> env = options.env;
    if (!env.count("PATH")) env["PATH"] = "/usr/bin:/bin";
    if (!env.count("HOME")) env["HOME"] = "/tmp";
    if (!env.count("LANG")) env["LANG"] = "C.UTF-8";
    // A VANTOR_COM1 given by the test wins whole: telnet and lineOptions are then not applied.
    // Otherwise the value is built up in parts, so a Socket caller with telnet and lineOptions
    // ",cp437" gives "fd:3,telnet,cp437".
    if (options.callerLine && !env.count("VANTOR_COM1")) {
        std::string value = "fd:3";
        if (on == CallerOn::StdioPty || on == CallerOn::StdioSocket) value = "stdio";
        if (on == CallerOn::DevicePty) value = callerPtyName_;
        if (on == CallerOn::Listen)
            value = "listen:127.0.0.1:" + std::to_string(options.listenPort);
        if (options.telnet && on != CallerOn::Listen) value += ",telnet";
        env["VANTOR_COM1"] = value + options.lineOptions;
    }
    if (!env.count("VANTOR_CONSOLE"))
        env["VANTOR_CONSOLE"] = options.localConsole ? slaveName : "none";
    if (!env.count("VANTOR_KEYBUF")) env["VANTOR_KEYBUF"] = "none";
    // An empty VANTOR_CONSOLE counts as present, so the default above is not put in its place, and
    // it is then dropped here. That is how a test starts the program with the variable unset.
    for (const auto& [k, v] : env)
        if (k != "VANTOR_CONSOLE" || !v.empty()) envs.push_back(k + "=" + v);

    pid_ = fork();
    if (pid_ < 0) {
        error_ = "fork";
        return false;
    }
    if (pid_ == 0) {
        // The child's descriptors are set up by hand: it execs or exits, so no owner here
        // ever closes anything.
        const int programSide = programEnd.Get();
        // A new session has no controlling terminal, and only a session leader can take one, so
        // this must come before the TIOCSCTTY calls below.
        setsid();
        if (options.callerLine && on == CallerOn::StdioPty) {
            // The board's way: the caller's pty is the door's controlling terminal.
            ioctl(programSide, TIOCSCTTY, 0);
            dup2(programSide, 0);
            dup2(programSide, 1);
        } else if (options.callerLine && on == CallerOn::StdioSocket) {
            dup2(programSide, 0);
            dup2(programSide, 1);
        } else if (options.localConsole) {
            ioctl(slave.Get(), TIOCSCTTY, 0);
            dup2(slave.Get(), 0);
            dup2(slave.Get(), 1);
        } else {
            // With a Socket, DevicePty or Listen caller and no local console, the program gets
            // /dev/null as standard input and output and cannot touch the terminal the tests run
            // in.
            int devnull = open("/dev/null", O_RDWR);
            dup2(devnull, 0);
            dup2(devnull, 1);
        }
        // programSide is -1 without a caller line or with Listen, and standard error then goes to
        // the pipe even if callerStderr is set. This comes before descriptor 3 is filled, because
        // that dup2 closes whatever was at 3, which could be the pipe.
        dup2(options.callerStderr && programSide >= 0 ? programSide : err.write.Get(), 2);
        const bool onThree = options.callerLine && on == CallerOn::Socket;
        if (onThree) dup2(programSide, 3);
        // Without a line of its own, descriptor 3 may be another program's caller line,
        // which must not stay open here.
        for (int fd = onThree ? 4 : 3; fd < 1024; ++fd) close(fd);
        // A failed chdir ends the child with 126 and a failed execve with 127. Start has returned
        // true by then, so a test sees these as exit codes from Wait, not through Error().
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
        std::vector<char*> argv;
        // execve takes pointers to non-const characters but does not change the strings. They live
        // in program, options and envs, which outlast the call.
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : options.args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& e : envs) envp.push_back(e.data());
        envp.push_back(nullptr);
        // An ignored SIGPIPE would survive execve, so the default is put back for the program
        // whatever the test program has set.
        signal(SIGPIPE, SIG_DFL);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    errFd_ = std::move(err.read);
    SetNonBlocking(errFd_.Get());
    // A pty's program end moves into the object. A socket pair's stays local to Start, so the
    // parent does not hold the line open after the program has closed it.
    if (callerPty) callerPtySlave_ = std::move(programEnd);
    if (socketPair || callerPty) {
        callerFd_ = std::move(callerEnd);
        SetNonBlocking(callerFd_.Get());
    }
    // Nothing is connected yet. A port above 0 tells Pump to dial, and Pump sets it back to 0 once
    // the connection stands.
    if (options.callerLine && on == CallerOn::Listen) listenPort_ = options.listenPort;
    if (options.localConsole) {
        localFd_ = std::move(master);
        SetNonBlocking(localFd_.Get());
    }
    return true;
}

// One round of input: dials if a listening program has no caller yet, waits up to timeoutMs for
// data on the open channels, then empties every channel that is ready into its string. The other
// methods come here to move data, so output arrives only while a test is calling one of them.
void DoorProcess::Pump(int timeoutMs) {
    if (listenPort_ > 0 && !callerFd_) {
        // The program listens once it has started: the caller dials until it answers.
        plat::Fd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(listenPort_));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd.Get(), reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) {
            callerFd_ = std::move(fd);
            listenPort_ = 0;
            SetNonBlocking(callerFd_.Get());
        }
    }
    // fds and sinks are filled in step, so that sinks[i] is where the bytes of fds[i] go. Channels
    // that are closed or not being read are left out of both.
    struct pollfd fds[3];
    std::string* sinks[3];
    nfds_t n = 0;
    if (callerFd_.Valid() && callerReading_) {
        fds[n] = {callerFd_.Get(), POLLIN, 0};
        sinks[n++] = &callerOut_;
    }
    if (localFd_.Valid()) {
        fds[n] = {localFd_.Get(), POLLIN, 0};
        sinks[n++] = &localOut_;
    }
    if (errFd_.Valid()) {
        fds[n] = {errFd_.Get(), POLLIN, 0};
        sinks[n++] = &errOut_;
    }
    if (n == 0) return;
    if (poll(fds, n, timeoutMs) <= 0) return;
    char buf[65536];
    for (nfds_t i = 0; i < n; ++i) {
        // A hang-up or an error is read like data, since output may still be buffered after the
        // program has closed its end.
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        for (;;) {
            ssize_t got = read(fds[i].fd, buf, sizeof buf);
            if (got <= 0) break;
            sinks[i]->append(buf, static_cast<std::size_t>(got));
        }
    }
}

// Sends all bytes, or drops the rest without a report when the line fails. On a full line it pumps
// while it waits, so that a program blocked on its own output can get on and read again.
void DoorProcess::CallerSend(std::string_view bytes) {
    if (!callerFd_) return;
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A caller writing to a program that has ended must not end the test with SIGPIPE.
        ssize_t n =
            callerPtySlave_.Valid()
                ? write(callerFd_.Get(), bytes.data() + done, bytes.size() - done)
                : send(callerFd_.Get(), bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            Pump(10);
        } else {
            return;
        }
    }
}

void DoorProcess::CallerHangUp() {
    // For a connected Listen caller listenPort_ is already 0, so Pump does not dial again after
    // the hang-up.
    callerFd_.Reset();
}

void DoorProcess::LocalSend(std::string_view bytes) {
    if (!localFd_) return;
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(localFd_.Get(), bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n < 0 && errno == EAGAIN)
            Pump(10);
        else
            return;
    }
}

// The condition is tested before the clock, so output that is already there counts even with a
// timeout of 0.
bool DoorProcess::WaitFor(const std::function<bool()>& done, int timeoutMs) {
    const std::uint64_t end = NowMs() + static_cast<std::uint64_t>(timeoutMs);
    for (;;) {
        Pump(0);
        if (done()) return true;
        const std::uint64_t now = NowMs();
        if (now >= end) return false;
        // Once the program has ended nothing new can come, so the wait stops early. The extra Pump
        // fetches what it wrote between the last read and its end, and the condition gets one last
        // test.
        if (!Running()) {
            Pump(0);
            return done();
        }
        // Waits in slices of at most 20 ms, so an exit is noticed soon; with 7 ms left it waits 7.
        // The test of now against end above keeps this unsigned subtraction from wrapping.
        Pump(static_cast<int>(std::min<std::uint64_t>(end - now, 20)));
    }
}

bool DoorProcess::WaitForCaller(std::string_view text, int timeoutMs) {
    // Searches everything received since the start, so text that arrived before the call matches
    // at once. A test waiting for a second copy of the same text needs WaitFor with its own
    // condition.
    return WaitFor([&] { return callerOut_.find(text) != std::string::npos; }, timeoutMs);
}

bool DoorProcess::WaitForLocal(std::string_view text, int timeoutMs) {
    return WaitFor([&] { return localOut_.find(text) != std::string::npos; }, timeoutMs);
}

// Not a plain query: the call that finds the program ended also reaps it and stores the exit code.
// Later calls then return false without asking the system again.
bool DoorProcess::Running() {
    if (pid_ <= 0 || exitCode_ != -2) return false;
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == 0) return true;
    if (r == pid_) {
        // An exit with 3 gives 3, and an end by SIGKILL, which is 9, gives 128 + 9 = 137.
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    } else {
        exitCode_ = -1;
    }
    return false;
}

// Pumps while it waits, because a program whose pipe or line is full would block and not reach its
// end. A repeated call returns the stored code; if Start never made a child the result is -2.
int DoorProcess::Wait(int timeoutMs) {
    const std::uint64_t end = NowMs() + static_cast<std::uint64_t>(timeoutMs);
    while (Running()) {
        if (NowMs() >= end) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            // Set by hand, so that a timeout reads as -1 and not as the 137 of a program killed
            // from elsewhere.
            exitCode_ = -1;
            break;
        }
        Pump(10);
    }
    Pump(0);
    return exitCode_;
}

void DoorProcess::LocalResize(int cols, int rows) {
    if (!localFd_) return;
    struct winsize ws = {};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    ioctl(localFd_.Get(), TIOCSWINSZ, &ws);
    // The kernel tells the terminal's foreground group; the program may not be in it.
    Signal(SIGWINCH);
}

void DoorProcess::Signal(int sig) {
    if (pid_ > 0 && exitCode_ == -2) kill(pid_, sig);
}

TempBoard::TempBoard(const std::string& description) {
    char tmpl[] = "/tmp/lumora-board-XXXXXX";
    if (!mkdtemp(tmpl)) {
        error = "mkdtemp";
        return;
    }
    // Set before the board is written, so the destructor also removes a half-written board. When
    // mkdtemp fails, root stays empty and the destructor deletes nothing.
    root = std::string(tmpl) + "/";
    vantor::BoardDescription d;
    vantor::BoardDirs dirs;
    plat::Status written = vantor::ParseBoardDescription(description, d);
    if (written.Ok()) written = vantor::WriteBoard(d, root, dirs);
    if (!written.Ok()) {
        error = written.Text();
        return;
    }
    systemDir = dirs.systemDir;
    nodeDir = dirs.nodeDir;
    ok = true;
}

TempBoard::~TempBoard() {
    if (!root.empty()) {
        std::error_code ec;
        // The error_code form is used because an exception out of a destructor would end the test
        // program.
        std::filesystem::remove_all(root, ec);
    }
}

DoorBoard::DoorBoard(const std::string& description,
                     const std::vector<std::pair<std::string, std::string>>& programFiles)
    : board(description) {
    program = board.root + "program/";
    keyFile = board.root + "keys.out";
    // Without a board the paths have no directory to stand in, so nothing is created. A test
    // checks board.ok before it starts the door.
    if (!board.ok) return;
    std::filesystem::create_directories(program);
    std::filesystem::create_symlink(VANTOR_BINARY_DIR "/lumora", program + "lumora");
    for (const auto& [name, text] : programFiles) WriteFileText(program + name, text);
    WriteFileText(board.nodeDir + "RA.LOG", "");
}

DoorOptions DoorBoard::Options(bool sysopConsole, const std::string& clock) const {
    DoorOptions o;
    o.program = program + "lumora";
    // These are the parameters after the program path: the menu to open and the node directory,
    // where Log and ExitInfo later look.
    o.args = {"MAIN", board.nodeDir};
    o.env["RA"] = board.systemDir;
    o.env["VANTOR_CLOCK"] = clock;
    o.env["VANTOR_KEYBUF"] = keyFile;
    if (sysopConsole) {
        // Set here, so Start does not put the pty's path in its place. With the default Socket
        // caller that pty is the child's standard input, output and controlling terminal.
        o.env["VANTOR_CONSOLE"] = "tty";
        o.env["TERM"] = "xterm";
        o.localConsole = true;
    }
    return o;
}

std::string DoorBoard::Log() const {
    return ReadFileText(board.nodeDir + "RA.LOG");
}

std::string DoorBoard::ExitInfo() const {
    return ReadFileText(board.nodeDir + "EXITINFO.BBS");
}

std::string WatcherHello() {
    std::string hello;
    plat::attach::AppendMessage(
        hello, plat::attach::msg::kHello,
        std::string{char(plat::attach::kVersion), char(plat::attach::kPurposeWatch), 25, 80});
    return hello;
}

const char* const kAlphaMenuScript =
    "CONFIG\r\nANSI = MENU\r\nCOLOURS = 15,1,8,0\r\nEXEMPT = !\r\nEND\r\n"
    "ITEM 5,3\r\nTEXT = Alpha\r\nHOTKEY = a\r\nEND\r\n";
// The cursor sequence gives row before column, so 3;5 here is the place that ITEM 5,3 names in the
// script.
const char* const kAlphaMenuScreen = "\x1b[2J\x1b[3;5HAlpha\x1b[10;1HChoose:";

bool WaitForAlphaMenu(DoorProcess& door) {
    // The prompt is awaited first, then the bar. Each test of the bar replays all output into a
    // new emulator, so a sequence cut off in one round is complete in a later one. 0x1F is
    // background 1 and foreground 15, as in COLOURS = 15,1. Each step has its own 5 second limit.
    return door.WaitForCaller("Choose:") && door.WaitFor([&] {
        VtermScreen vt;
        vt.Feed(door.CallerReceived());
        return vt.Attr(5, 3) == 0x1F;
    });
}

// Binding with port 0 lets the kernel choose a free port, which getsockname reads back. The socket
// does not listen and is closed on return, so the door can bind the port. A failure gives 0.
int FreePort() {
    const plat::Fd s(socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (bind(s.Get(), reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(s.Get(), reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    return port;
}

}  // namespace vantor_test
