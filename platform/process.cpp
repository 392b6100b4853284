// Process-level services: signal handling (Ctrl-Break, hang-up, fatal signals), child
// programs through the command interpreter, and the keyboard buffer.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/attach_protocol.h"
#include "platform/core.h"
#include "platform/fd.h"
#include "platform/internal.h"
#include "platform/numbers.h"

namespace plat::process {
namespace {

// Made once and kept for the life of the process, as plain descriptors: the signal handlers
// write to it, and it must stay open until the very end of the process.
int g_sigPipe[2] = {-1, -1};
volatile sig_atomic_t g_hangup = 0;
bool g_ctrlBreakOff = false;
bool g_installed = false;

KeyBufMode g_keyBuf = KeyBufMode::None;
std::string g_keyBufPath;

// How long a child program has after the polite signals of a hang-up before the firm one.
constexpr std::int64_t kChildGraceMs = 3000;

// Wakes the idle wait, and the wait for a child program, from a signal handler, so what the
// signal asks for happens at once.
void WakeIdleWait() {
    if (g_sigPipe[1] >= 0) {
        char b = 1;
        ssize_t ignored = write(g_sigPipe[1], &b, 1);
        (void)ignored;
    }
}

void OnHangup(int) {
    int saved = errno;
    g_hangup = 1;
    line::MarkHangup();
    WakeIdleWait();
    errno = saved;
}

// The sysop's terminal changed its size: the console lays the screen out again.
void OnResize(int) {
    int saved = errno;
    console::NoteResize();
    WakeIdleWait();
    errno = saved;
}

// A child program ended or stopped: the wait for it looks at once.
void OnChild(int) {
    int saved = errno;
    WakeIdleWait();
    errno = saved;
}

// A signal that ends the process: the sysop's terminal and a terminal caller line first go
// back to their own modes, then the signal takes the course it had before we came (core
// dump, exit status, or the handler of a sanitizer, which then still reports the fault).
// Only async-signal-safe calls happen here.
struct sigaction g_previous[NSIG];

void OnFatal(int sig, siginfo_t* info, void*) {
    console::Release();
    line::RestoreAll();
    sigaction(sig, &g_previous[sig], nullptr);
    // A fault raised by the processor repeats when the handler returns; any other signal,
    // sent by someone or by a timer, is raised again.
    const bool synchronous = sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL;
    const bool fault = synchronous && info && info->si_code > 0;
    if (!fault) raise(sig);
}

// The signals whose default action ends the process and that nothing else here handles.
constexpr int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS,    SIGFPE,   SIGILL,  SIGUSR1,
                                 SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,  SIGXCPU, SIGXFSZ,
                                 SIGSYS,  SIGIO,   SIGPWR,    SIGSTKFLT};

void HandleFatal(int sig) {
    struct sigaction sa {};
    sa.sa_sigaction = OnFatal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_SIGINFO | SA_NODEFER;
    struct sigaction old {};
    sigaction(sig, &sa, &old);
    if (old.sa_sigaction != OnFatal || !(old.sa_flags & SA_SIGINFO)) g_previous[sig] = old;
}

// `restart`: a system call the signal interrupts goes on where it was. The hang-up signals
// are installed without, so a call that waits (a read, an open, a connect) ends with EINTR
// and the program goes on to its shut-down instead of waiting on in the kernel.
void Handle(int sig, void (*fn)(int), bool restart) {
    struct sigaction sa {};
    sa.sa_handler = fn;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = restart ? SA_RESTART : 0;
    sigaction(sig, &sa, nullptr);
}

void RestoreAtExit() {
    console::Release();
}

// Descriptors open in this process, read before a fork so the child needs no allocation.
std::vector<int> OpenFds() {
    std::vector<int> fds;
    DIR* d = opendir("/proc/self/fd");
    if (!d) return fds;
    int own = dirfd(d);
    while (dirent* e = readdir(d)) {
        int fd = 0;
        if (!ReadDigits(e->d_name, fd)) continue;
        if (fd != own) fds.push_back(fd);
    }
    closedir(d);
    return fds;
}

bool Contains(const std::vector<int>& v, int x) {
    for (int e : v)
        if (e == x) return true;
    return false;
}

// The real monotonic clock, signed for the arithmetic of deadlines.
std::int64_t RealMs() {
    return static_cast<std::int64_t>(clock::RealMonotonicMs());
}

// Sends a signal to the child's process group and to the child itself, in case it has left
// the group.
void SignalChild(pid_t pid, int sig) {
    kill(-pid, sig);
    kill(pid, sig);
}

// Once the call has ended the child is asked to end (SIGHUP, SIGTERM) and, kChildGraceMs
// later, made to (SIGKILL), so the session can go on to its own shut-down. `killAt` is -1
// until it has been asked; returns how long the next wait may last.
int EndChildIfCallGone(pid_t pid, std::int64_t& killAt) {
    if (killAt < 0 && (g_hangup || !line::StillConnected())) {
        for (int sig : {SIGHUP, SIGTERM, SIGCONT}) SignalChild(pid, sig);
        killAt = RealMs() + kChildGraceMs;
    }
    if (killAt < 0) return 1000;  // the pace of the carrier test of a serial line
    const std::int64_t left = killAt - RealMs();
    if (left <= 0) SignalChild(pid, SIGKILL);
    return static_cast<int>(std::clamp<std::int64_t>(left, 10, 1000));
}

// Waits for the child to end, as waitpid does, while watching the call: a hang-up signal,
// a termination or the caller's line gone ends the child's process group, politely
// (SIGHUP and SIGTERM) and after kChildGraceMs firmly (SIGKILL), so the session can go on
// to its own shut-down. A child stopped from the terminal (Ctrl-Z) would leave the door
// waiting for ever with nobody to resume it: it is resumed at once.
pid_t WaitForChild(pid_t pid, int& ws) {
    std::int64_t killAt = -1;  // set once the child has been asked to end
    for (;;) {
        const pid_t r = waitpid(pid, &ws, WNOHANG | WUNTRACED);
        if (r == pid && WIFSTOPPED(ws)) {
            SignalChild(pid, SIGCONT);
            continue;
        }
        if (r == pid || (r < 0 && errno != EINTR)) return r;
        const int timeoutMs = EndChildIfCallGone(pid, killAt);
        // Woken by the child's end or a signal through the signal pipe, and by the end of the
        // caller's connection; input from the caller is the child's and wakes nothing.
        pollfd fds[2];
        nfds_t n = 0;
        if (g_sigPipe[0] >= 0) fds[n++] = {g_sigPipe[0], POLLIN, 0};
        if (killAt < 0 && line::PollFd() >= 0) fds[n++] = {line::PollFd(), POLLRDHUP, 0};
        if (poll(fds, n, timeoutMs) > 0) DrainSignalFd();
    }
}

// The child's side after the fork: default signals, only the descriptors in `keep`, then
// the program; a failed exec writes its errno to `reportFd`. The owners of the descriptors
// closed here are the parent's: in the child they never run, since it execs or exits at once.
[[noreturn]] void ExecChild(char** argv, const std::vector<int>& open, const std::vector<int>& keep,
                            int reportFd) {
    for (int sig = 1; sig < NSIG; ++sig)
        if (sig != SIGKILL && sig != SIGSTOP) signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int fd : open)
        if (!Contains(keep, fd) && fd != reportFd) close(fd);
    for (int fd : keep) {
        int fl = fcntl(fd, F_GETFD);
        if (fl >= 0) fcntl(fd, F_SETFD, fl & ~FD_CLOEXEC);
    }
    execvp(argv[0], argv);
    int err = errno;
    ssize_t ignored = write(reportFd, &err, sizeof err);
    (void)ignored;
    _exit(127);
}

// A pseudo-terminal for a child program, rows x cols, both ends close-on-exec; false when
// none can be had.
bool OpenPty(int rows, int cols, Fd& master, Fd& slave) {
    Fd m(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!m) return false;
    char slaveName[128];
    if (grantpt(m.Get()) != 0 || unlockpt(m.Get()) != 0 ||
        ptsname_r(m.Get(), slaveName, sizeof slaveName) != 0)
        return false;
    Fd s(open(slaveName, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!s) return false;
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    ioctl(m.Get(), TIOCSWINSZ, &ws);
    master = std::move(m);
    slave = std::move(s);
    return true;
}

// The child's side of a program on a pseudo-terminal: a session of its own with the
// pseudo-terminal as its controlling terminal, so that job control and Ctrl-C work inside
// it as on any terminal; standard input and output on it, and standard error too when
// `stderrToo`. `term`, when given, names the terminal at the other end in TERM.
[[noreturn]] void ExecOnPty(char** argv, int slave, bool stderrToo, const char* term,
                            const std::vector<int>& open, const std::vector<int>& keep,
                            int reportFd) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    dup2(slave, 1);
    if (stderrToo) dup2(slave, 2);
    if (term) setenv("TERM", term, 1);  // one thread only: safe after the fork
    ExecChild(argv, open, keep, reportFd);
}

// Waits for the report of the child's exec, whose read end it closes: true when the exec
// failed. The parent's write end must be closed first, or the wait never ends.
bool ExecFailed(Fd report) {
    int err = 0;
    ssize_t n;
    do {
        n = read(report.Get(), &err, sizeof err);
    } while (n < 0 && errno == EINTR);
    return n > 0;
}

// A child program started on a new pseudo-terminal of rows x cols (see ExecOnPty), with
// the caller line inherited as for any command: its pid, the terminal's master end (not
// blocking), and whether its exec failed. False when nothing could be started.
struct PtyChild {
    pid_t pid = -1;
    Fd master;
    Fd slave;  // the parent's own copy, when asked for
    bool execFailed = false;
};

bool StartOnPty(char** argv, int rows, int cols, bool stderrToo, const char* term, bool keepSlave,
                PtyChild& child) {
    Fd slave;
    Pipe report;  // the child writes errno here when exec fails
    if (!OpenPty(rows, cols, child.master, slave) || !MakePipe(report, O_CLOEXEC)) {
        child.master.Reset();
        return false;
    }
    std::vector<int> keep = {0, 1, 2};
    for (int fd : line::InheritedFds()) keep.push_back(fd);
    std::vector<int> open = OpenFds();
    child.pid = fork();
    if (child.pid == 0)
        ExecOnPty(argv, slave.Get(), stderrToo, term, open, keep, report.write.Get());
    if (keepSlave && child.pid > 0)
        child.slave = std::move(slave);
    else
        slave.Reset();
    report.write.Reset();
    if (child.pid < 0) {
        child.master.Reset();
        return false;
    }
    child.execFailed = ExecFailed(std::move(report.read));
    const int master = child.master.Get();
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    return true;
}

int ExitStatus(pid_t pid, pid_t r, int ws) {
    if (r != pid) return -1;
    if (WIFEXITED(ws)) return WEXITSTATUS(ws);
    if (WIFSIGNALED(ws)) return 128 + WTERMSIG(ws);
    return -1;
}

// A command the sysop started from the console socket: it runs on a pseudo-terminal of
// its own, whose output goes to the watchers and which takes what they type, while the
// door goes on serving the socket. The caller line is inherited as for any command.
int RunOnWatcherPty(char** argv) {
    int rows = 25, cols = 80;
    consolesocket::TerminalSize(&rows, &cols);
    PtyChild child;
    if (!StartOnPty(argv, rows, cols, true, nullptr, false, child)) return -1;
    const pid_t pid = child.pid;
    const int master = child.master.Get();
    consolesocket::CommandBegins(master);
    bool masterOpen = true;
    std::int64_t killAt = -1;  // set once the command has been asked to end
    int ws2 = 0;
    pid_t r = 0;
    char buf[attach::kMaxOutput];
    for (;;) {
        r = waitpid(pid, &ws2, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR)) break;
        // The call has ended: the command is asked to end, then made to, as any child is; the
        // same pace serves a slow watcher.
        const int timeoutMs = EndChildIfCallGone(pid, killAt);
        // Woken by the command's output, its end or a signal through the signal pipe, the
        // end of the caller's connection and the watchers.
        pollfd fds[3 + consolesocket::kMaxPollFds];
        nfds_t n = 0;
        const bool reading = masterOpen && consolesocket::CommandOutputFits();
        // A terminal whose holders have gone reports a hang-up whatever is asked for, so it
        // is left out of the wait unless its output is wanted: no spin until the child ends.
        fds[n++] = pollfd{reading ? master : -1, POLLIN, 0};
        if (g_sigPipe[0] >= 0) fds[n++] = pollfd{g_sigPipe[0], POLLIN, 0};
        if (killAt < 0 && line::PollFd() >= 0) fds[n++] = pollfd{line::PollFd(), POLLRDHUP, 0};
        const nfds_t own = n;
        n += static_cast<nfds_t>(consolesocket::AddPollFds(fds + own, consolesocket::kMaxPollFds));
        if (poll(fds, n, timeoutMs) <= 0) continue;
        DrainSignalFd();
        consolesocket::Service(fds + own, static_cast<int>(n - own));
        if (reading && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            const ssize_t got = read(master, buf, sizeof buf);
            if (got > 0) {
                consolesocket::CommandOutput(buf, static_cast<std::size_t>(got));
            } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
                masterOpen = false;  // every holder of the terminal has gone
            }
        }
    }
    // What the command wrote just before it ended still reaches the watchers.
    for (ssize_t got; masterOpen && (got = read(master, buf, sizeof buf)) > 0;)
        consolesocket::CommandOutput(buf, static_cast<std::size_t>(got));
    child.master.Reset();
    consolesocket::CommandEnds();
    return child.execFailed ? -1 : ExitStatus(pid, r, ws2);
}

// What waits unread in a pseudo-terminal's input queue, a line not yet ended included, as
// typed: the line discipline made a typed CR a line feed, which goes back to CR.
std::string UnreadInput(int slave) {
    std::string unread;
    termios t{};
    if (slave < 0 || tcgetattr(slave, &t) != 0) return unread;
    t.c_lflag &= ~static_cast<tcflag_t>(ICANON);  // an unfinished line becomes readable
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    tcsetattr(slave, TCSANOW, &t);
    fcntl(slave, F_SETFL, fcntl(slave, F_GETFL) | O_NONBLOCK);
    char buf[4096];
    for (ssize_t got; (got = read(slave, buf, sizeof buf)) > 0;)
        unread.append(buf, static_cast<std::size_t>(got));
    for (char& c : unread)
        if (c == '\n') c = '\r';
    return unread;
}

void MirrorOnConsole(std::string_view bytes) noexcept {
    ConsoleWrite(bytes);
}

void (*g_relayMirror)(std::string_view) noexcept = MirrorOnConsole;

// A program for a caller who is not on a terminal of the door's (a socket, a telnet or a
// serial line): it runs on a pseudo-terminal that the door relays to the line, with the
// line's telnet and the caller's character set, while the local screen mirrors what it
// shows and the sysop's keys reach it too. The carrier is watched as for any child.
int RunOnCallerPty(char** argv) {
    // Standard error stays the door's, which a board may log, unless that is the caller's
    // channel: no byte reaches the caller except through the relay.
    const bool stderrToo = endpoint::AnyOf(endpoint::OfFd(2), line::CallerEndpoints());
    line::BeginRelay();
    PtyChild child;
    // The caller's terminal as the door drives it: ANSI on a PC screen, code page 437.
    // The door keeps a copy of the terminal's own end, to take back what the program left
    // unread.
    if (!StartOnPty(argv, kScreenRows - 1, line::Columns(), stderrToo, "ansi", true, child)) {
        line::EndRelay();
        return -1;
    }
    const pid_t pid = child.pid;
    const int master = child.master.Get();
    bool masterOpen = true;
    std::string toChild;  // keys not yet taken by the pseudo-terminal
    std::int64_t killAt = -1;
    int ws = 0;
    pid_t r = 0;
    char buf[4096];
    const auto relayOutput = [&](ssize_t got) {
        line::SendFromChild(buf, static_cast<std::size_t>(got));
        g_relayMirror(std::string_view(buf, static_cast<std::size_t>(got)));
        console::Render(false);
    };
    int heldMs = -1;  // when the caller's held bytes become keys
    for (;;) {
        r = waitpid(pid, &ws, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR)) break;
        int timeoutMs = EndChildIfCallGone(pid, killAt);
        if (heldMs >= 0) timeoutMs = std::min(timeoutMs, heldMs);
        // Woken by the program's output, its end or a signal through the signal pipe, the
        // caller's bytes or the end of the connection, the sysop's keys and the watchers.
        pollfd fds[4 + consolesocket::kMaxPollFds];
        nfds_t n = 0;
        short masterEvents = masterOpen ? POLLIN : 0;
        if (masterOpen && !toChild.empty()) masterEvents |= POLLOUT;
        // A terminal whose holders have gone reports a hang-up whatever is asked for, so it
        // is left out once it has: no spin until the child ends.
        fds[n++] = pollfd{masterOpen ? master : -1, masterEvents, 0};
        fds[n++] = pollfd{g_sigPipe[0], POLLIN, 0};
        fds[n++] = pollfd{killAt < 0 ? line::PollFd() : -1, POLLIN | POLLRDHUP, 0};
        fds[n++] = pollfd{console::InputFd(), POLLIN, 0};
        const nfds_t own = n;
        n += static_cast<nfds_t>(consolesocket::AddPollFds(fds + own, consolesocket::kMaxPollFds));
        if (poll(fds, n, timeoutMs) > 0) {
            DrainSignalFd();
            consolesocket::Service(fds + own, static_cast<int>(n - own));
            if (masterOpen && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
                const ssize_t got = read(master, buf, sizeof buf);
                if (got > 0) {
                    relayOutput(got);
                } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
                    masterOpen = false;  // every holder of the terminal has gone
                }
            }
        }
        // Also after a quiet wait: held bytes become keys at their moment.
        heldMs = killAt < 0 ? line::TakeInput(toChild) : -1;
        while (console::KeyWaiting()) {
            // The sysop types along, as at the menu; keys with no character are the
            // console's own and go nowhere.
            const std::uint8_t ch = console::ReadKey();
            if (ch == 0)
                console::ReadKey();
            else
                toChild += static_cast<char>(ch);
        }
        if (masterOpen && !toChild.empty()) {
            const ssize_t put = write(master, toChild.data(), toChild.size());
            if (put > 0) toChild.erase(0, static_cast<std::size_t>(put));
        }
        if (toChild.size() > 4096) toChild.resize(4096);  // a program that takes no keys
    }
    // What the program wrote just before it ended still reaches the caller.
    for (ssize_t got; masterOpen && (got = read(master, buf, sizeof buf)) > 0;) relayOutput(got);
    // Keys the program did not read are the door's again, as type-ahead on a terminal goes
    // to whoever reads it next.
    line::ReturnUnreadKeys(UnreadInput(child.slave.Get()) + toChild);
    child.slave.Reset();
    child.master.Reset();
    line::EndRelay();
    return child.execFailed ? -1 : ExitStatus(pid, r, ws);
}

}  // namespace

void InstallSignals() {
    if (!g_installed) {
        if (pipe2(g_sigPipe, O_CLOEXEC | O_NONBLOCK) != 0) g_sigPipe[0] = g_sigPipe[1] = -1;
        std::atexit(RestoreAtExit);
        g_installed = true;
    }
    signal(SIGPIPE, SIG_IGN);
    Handle(SIGHUP, OnHangup, false);
    Handle(SIGTERM, OnHangup, false);
    Handle(SIGWINCH, OnResize, true);
    Handle(SIGCHLD, OnChild, true);
    for (int sig : kFatalSignals) HandleFatal(sig);
    if (g_ctrlBreakOff) {
        IgnoreCtrlBreak();
    } else {
        HandleFatal(SIGINT);
        HandleFatal(SIGQUIT);
    }
}

int SignalFd() {
    return g_sigPipe[0];
}

void DrainSignalFd() {
    char buf[64];
    while (g_sigPipe[0] >= 0 && read(g_sigPipe[0], buf, sizeof buf) > 0) {
    }
}

bool Hangup() {
    return g_hangup != 0;
}

void IgnoreCtrlBreak() {
    g_ctrlBreakOff = true;
    signal(SIGINT, SIG_IGN);
    signal(SIGQUIT, SIG_IGN);
    signal(SIGTSTP, SIG_IGN);
}

std::string Interpreter(bool interactive) {
    std::string s = GetEnv("COMSPEC");
    if (s.find_first_of("\\:") != std::string::npos) s = ResolvePath(s);
    // The login shell is the sysop's own, for the shell key alone: a line, which may hold the
    // caller's text, never goes to a shell the sysop chose for typing in.
    if (s.empty() && interactive) s = GetEnv("SHELL");
    if (s.empty()) s = "/bin/sh";
    return s;
}

// Can what a caller typed reach this? The line is run as the interpreter's program text,
// so whoever built it must have quoted all that is not the sysop's own text.
int Run(std::string_view commandLine, bool interactive, bool forSysop) {
    std::string shell = Interpreter(interactive);
    std::string text(commandLine);
    std::vector<char*> argv;
    argv.push_back(shell.data());
    static char dashC[] = "-c";
    if (!interactive) {
        argv.push_back(dashC);
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);

    line::HandOver();
    console::Render(false);

    if (forSysop && console::LastKeyFromSocket() && consolesocket::Watched()) {
        const int status = RunOnWatcherPty(argv.data());
        console::ResumeAfterChild();
        return status;
    }

    // Where the program talks: a program for the caller to the caller, on the caller's
    // terminal or through the relay; the sysop's own on the sysop's terminal, never on the
    // caller's.
    int callerIn = -1, callerOut = -1;
    const bool forCaller = !interactive && !forSysop;
    const line::ChildPath path =
        forCaller ? line::ForCaller(&callerIn, &callerOut) : line::ChildPath::None;
    if (path == line::ChildPath::Relay) {
        const int status = RunOnCallerPty(argv.data());
        console::ResumeAfterChild();
        return status;
    }
    const bool direct = path == line::ChildPath::Direct;

    std::vector<int> keep = {0, 1, 2};
    for (int fd : line::InheritedFds()) keep.push_back(fd);
    if (console::InputFd() >= 0) keep.push_back(console::InputFd());
    if (console::OutputFd() >= 0) keep.push_back(console::OutputFd());
    const int tty = console::InputFd();
    // The interactive interpreter is the sysop's: it runs on the local terminal, never on
    // the caller line (which may be standard input and output), and not at all headless.
    if (interactive && tty < 0) {
        ConsoleLine("No local console for an interactive shell");
        return -1;
    }
    // The program is the foreground job of the terminal it talks on, when that is the
    // door's controlling terminal: the caller's (a board's pty), else the sysop's, so that
    // it may read and set its terminal and the sysop's Ctrl-C reaches it and not the door.
    int foreground = -1;
    for (int fd : {direct ? callerIn : -1, tty}) {
        if (fd >= 0 && isatty(fd) && tcgetpgrp(fd) == getpgrp()) {
            foreground = fd;
            break;
        }
    }
    // The sysop's programs are shown on the sysop's terminal; headless, on nothing. A program
    // for a caller who has gone talks to nothing either.
    const bool onConsole = !forCaller && tty >= 0;
    const bool toNothing = (!forCaller && tty < 0) || path == line::ChildPath::Gone;
    Fd nullFd(toNothing ? open("/dev/null", O_RDWR | O_CLOEXEC) : -1);
    const int devNull = nullFd.Get();
    const bool stderrIsCaller = endpoint::AnyOf(endpoint::OfFd(2), line::CallerEndpoints());

    Pipe report;  // the child writes errno here when exec fails
    if (!MakePipe(report, O_CLOEXEC)) return -1;
    std::vector<int> open = OpenFds();

    console::RestoreMode();
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        if (foreground >= 0) {
            signal(SIGTTOU, SIG_IGN);
            tcsetpgrp(foreground, getpid());
        }
        if (onConsole) {
            dup2(tty, 0);
            dup2(tty, 1);
            dup2(tty, 2);
        } else if (devNull >= 0) {
            dup2(devNull, 0);
            dup2(devNull, 1);
            if (stderrIsCaller) dup2(devNull, 2);
        } else if (direct) {
            dup2(callerIn, 0);
            dup2(callerOut, 1);
        }
        ExecChild(argv.data(), open, keep, report.write.Get());
    }
    nullFd.Reset();
    report.write.Reset();
    int status = -1;
    if (pid > 0) {
        setpgid(pid, pid);  // also here, so the terminal can be handed over at once
        if (foreground >= 0) tcsetpgrp(foreground, pid);
        const bool failed = ExecFailed(std::move(report.read));
        int ws = 0;
        const pid_t r = WaitForChild(pid, ws);
        status = failed ? -1 : ExitStatus(pid, r, ws);
        if (foreground >= 0) {
            // Taking the terminal back from the background is only allowed with SIGTTOU
            // blocked.
            sigset_t ttou, old;
            sigemptyset(&ttou);
            sigaddset(&ttou, SIGTTOU);
            sigprocmask(SIG_BLOCK, &ttou, &old);
            tcsetpgrp(foreground, getpgrp());
            sigprocmask(SIG_SETMASK, &old, nullptr);
        }
    }
    console::ResumeAfterChild();
    return status;
}

void ConfigureKeyBuf(std::string_view value, bool hasConsole, std::vector<std::string>& problems) {
    g_keyBufPath.clear();
    if (value.empty()) {
        g_keyBuf = hasConsole ? KeyBufMode::Tty : KeyBufMode::None;
    } else if (value == "none") {
        g_keyBuf = KeyBufMode::None;
    } else if (value == "tty") {
        g_keyBuf = hasConsole ? KeyBufMode::Tty : KeyBufMode::None;
        if (!hasConsole)
            problems.push_back("VANTOR_KEYBUF=tty needs a local console; keys are not stored");
    } else {
        g_keyBuf = KeyBufMode::File;
        g_keyBufPath = std::string(value);
        std::string host = ResolvePath(value);
        std::string dir = HostDirectoryOf(host);
        if (dir.empty()) dir = ".";
        if (access(dir.c_str(), W_OK) != 0)
            problems.push_back("VANTOR_KEYBUF: cannot write in " + dir + ": " +
                               std::strerror(errno));
    }
}

KeyBufMode KeyBuf() {
    return g_keyBuf;
}

Status StuffKey(std::uint8_t ch) {
    switch (g_keyBuf) {
        case KeyBufMode::None:
            return {};
        case KeyBufMode::Tty: {
            if (console::PushKey(ch)) return {};
            Status refused =
                Status::Failure("The terminal refused a key for the keyboard buffer (TIOCSTI)",
                                "set VANTOR_KEYBUF to a file for the board to read");
            ConsoleLine(refused.What() + "; " + refused.Reason());
            return refused;
        }
        case KeyBufMode::File: {
            // Appended in place for the board to read; a link planted in its place is
            // refused rather than followed.
            Status stored;
            if (Result<File> file = FileOpen(g_keyBufPath, OpenMode::AppendCreate); !file.Ok()) {
                stored = file.Problem();
            } else if (stored = file->TryWrite(&ch, 1); stored.Ok()) {
                stored = file->Close();
            }
            if (stored.Ok()) return {};
            struct stat st;
            const bool link =
                lstat(ResolvePath(g_keyBufPath).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
            const std::string why = link ? "it is a symbolic link of " + OwnerText(st.st_uid)
                                    : stored.Code() != 0 ? std::string(std::strerror(stored.Code()))
                                                         : stored.Reason();
            Status failed =
                Status::Failure("Could not store a key for the keyboard buffer in " + g_keyBufPath,
                                why, stored.Code(), stored.Path());
            ConsoleLine(failed.Text());
            return failed;
        }
    }
    return Status::Failure("no keyboard buffer");
}

}  // namespace plat::process

namespace plat {
void SetRelayMirror(void (*mirror)(std::string_view bytes) noexcept) {
    process::g_relayMirror = mirror ? mirror : process::MirrorOnConsole;
}

namespace {

std::string BaseName(std::string_view path) {
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Where execvp finds `name`: itself when it holds a slash, else the first executable of
// that name on PATH; empty when there is none.
std::string Locate(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    std::string pathVar = GetEnv("PATH");
    if (pathVar.empty()) pathVar = "/bin:/usr/bin";  // execvp's own default
    std::string_view path = pathVar;
    for (;;) {
        const auto colon = path.find(':');
        std::string dir(path.substr(0, colon));
        if (dir.empty()) dir = ".";
        std::string candidate = dir + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        if (colon == std::string_view::npos) break;
        path.remove_prefix(colon + 1);
    }
    return {};
}

}  // namespace

CommandInterpreter LineInterpreter() {
    // The shells whose single quotes, double quotes and backslashes work as ShellQuote and
    // the expansion of the caller's values take them to.
    static constexpr std::string_view kPosix[] = {"sh",    "ash",  "dash",        "bash", "ksh",
                                                  "ksh93", "mksh", "mksh-static", "lksh", "pdksh",
                                                  "zsh",   "yash", "posh"};
    CommandInterpreter c;
    c.path = process::Interpreter(false);
    std::string real = Locate(c.path);
    if (char* resolved = real.empty() ? nullptr : realpath(real.c_str(), nullptr)) {
        real = resolved;
        free(resolved);
    } else {
        real = c.path;  // not there: it cannot run, and its name is all there is to go by
    }
    std::string base = BaseName(real);
    // busybox is the applet its name names, which is the name it was started by.
    if (base == "busybox") base = BaseName(c.path) == "busybox" ? "" : BaseName(c.path);
    for (std::string_view known : kPosix)
        if (base == known) c.posixQuoting = true;
    return c;
}

std::size_t MaxCommandLine() {
    // The kernel takes one argument of at most 32 pages, and all of them with the
    // environment within ARG_MAX, of which POSIX asks 2048 bytes be left spare.
    const long page = sysconf(_SC_PAGESIZE);
    const long argMax = sysconf(_SC_ARG_MAX);
    std::size_t limit = static_cast<std::size_t>(page > 0 ? page : 4096) * 32 - 1;
    if (argMax > 0) {
        std::size_t used = 2048 + process::Interpreter(false).size() + 4 + 4 * sizeof(char*);
        for (char** e = environ; e && *e; ++e) used += std::strlen(*e) + 1 + sizeof(char*);
        const auto total = static_cast<std::size_t>(argMax);
        limit = std::min(limit, total > used ? total - used : 0);
    }
    return limit;
}

std::string ShellQuote(std::string_view value) {
    std::string out = "'";
    for (char c : value) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    out += "'";
    return out;
}
}  // namespace plat
