// Starting the measured program, reading its caller line, and its figures from /proc.
#include "tests/bench/door_child.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace bench {

namespace {

// The flags are read first and O_NONBLOCK is added to them, because F_SETFL replaces the whole
// set.
void SetNonBlocking(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// A file that cannot be opened gives an empty string, which the readers of figures below turn into
// -1. /proc/<pid> is gone once the child is reaped, so figures have to be taken before WaitChild
// or KillChild.
std::string ReadProcFile(int pid, const char* name) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

std::int64_t NowNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

bool StartChild(const ChildOptions& options, Child& child, std::string& error) {
    int line[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, line) != 0) {
        error = std::string("socketpair: ") + std::strerror(errno);
        return false;
    }
    plat::Fd callerEnd(line[0]);
    const plat::Fd programEnd(line[1]);
    plat::Fd master;
    plat::Fd slave;
    std::string slaveName;
    if (options.localConsole) {
        char name[128];
        winsize ws = {};
        ws.ws_row = 25;
        ws.ws_col = 80;
        int ends[2];
        if (openpty(&ends[0], &ends[1], name, nullptr, &ws) != 0) {
            error = "openpty failed";
            return false;
        }
        master.Reset(ends[0]);
        slave.Reset(ends[1]);
        slaveName = name;
    }

    std::map<std::string, std::string> env = options.env;
    // emplace leaves a key that is already there alone, so whatever options.env sets wins over
    // these defaults, the VANTOR_ ones included.
    env.emplace("PATH", "/usr/bin:/bin");
    env.emplace("HOME", "/tmp");
    env.emplace("LANG", "C.UTF-8");
    // The caller's terminal is said on the line, so the door does not ask it: the figures
    // measure the door, not the wait for a terminal's answers. The start-up figures
    // measure the asking apart.
    env.emplace("VANTOR_COM1", "fd:3,cp437");
    env.emplace("VANTOR_CONSOLE", options.localConsole ? slaveName : "none");
    env.emplace("VANTOR_KEYBUF", "none");
    std::vector<std::string> envs;
    for (const auto& [k, v] : env) envs.push_back(k + "=" + v);
    std::vector<char*> envp;
    // The pointers go into the strings of envs, so they are taken only once envs is complete:
    // growing it later could move the strings. The same holds for args and argv.
    for (std::string& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = options.args;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(options.program.c_str()));
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    const int pid = fork();
    if (pid < 0) {
        error = "fork failed";
        return false;
    }
    if (pid == 0) {
        // A new session has no controlling terminal, and TIOCSCTTY below works only for a session
        // leader without one.
        setsid();
        // The child execs or exits: no owner here closes anything in it.
        if (options.localConsole) {
            ioctl(slave.Get(), TIOCSCTTY, 0);
            dup2(slave.Get(), 0);
            dup2(slave.Get(), 1);
            dup2(slave.Get(), 2);
        } else {
            const int devnull = open("/dev/null", O_RDWR);
            dup2(devnull, 0);
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        dup2(programEnd.Get(), 3);  // dup2 clears close-on-exec on the copy
        // The pty ends were opened without close-on-exec, so without this loop the program would
        // inherit its own console's master.
        for (int fd = 4; fd < 1024; ++fd) close(fd);
        // An ignored signal stays ignored across execve, so the program gets the default back
        // whatever the parent had set.
        signal(SIGPIPE, SIG_DFL);
        execve(options.program.c_str(), argv.data(), envp.data());
        // StartChild has already returned true in the parent by then, so a program that cannot be
        // executed shows only as exit code 127 from WaitChild. _exit leaves alone the stdio
        // buffers copied from the parent.
        _exit(127);
    }
    child.pid = pid;
    // Only the caller's end and the pty master move into child. programEnd and slave are closed on
    // return, so the parent does not keep the program's side of the line open.
    child.callerFd = std::move(callerEnd);
    SetNonBlocking(child.callerFd.Get());
    if (options.localConsole) {
        child.consoleFd = std::move(master);
        SetNonBlocking(child.consoleFd.Get());
    }
    return true;
}

std::int64_t Pump(Child& child, int timeoutMs) {
    pollfd fds[2];
    nfds_t n = 0;
    if (child.callerFd) fds[n++] = {child.callerFd.Get(), POLLIN, 0};
    if (child.consoleFd) fds[n++] = {child.consoleFd.Get(), POLLIN, 0};
    if (n == 0 || poll(fds, n, timeoutMs) <= 0) return 0;
    static char buf[1 << 16];
    std::int64_t when = 0;
    for (nfds_t i = 0; i < n; ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        // Reads until the descriptor is empty or at its end, which relies on both being
        // non-blocking: a blocking one would hang here after the last byte. Console bytes are
        // dropped and leave the returned time at 0.
        for (;;) {
            const ssize_t got = read(fds[i].fd, buf, sizeof buf);
            if (got <= 0) break;
            if (fds[i].fd == child.callerFd.Get()) {
                when = NowNs();
                child.received.append(buf, static_cast<std::size_t>(got));
            }
        }
    }
    return when;
}

std::int64_t WaitForText(Child& child, std::string_view text, std::size_t from, int timeoutMs,
                         std::size_t* end) {
    const std::int64_t deadline = NowNs() + static_cast<std::int64_t>(timeoutMs) * 1000000;
    for (;;) {
        // Only the tail that could still hold a new match is searched again.
        const std::size_t at = child.received.find(text, from);
        if (at != std::string::npos) {
            if (end) *end = at + text.size();
            // Text that was there before the call has no read time any more, so the current time
            // stands in for it.
            return NowNs();
        }
        // A match that is still incomplete must begin within the last text.size() - 1 bytes. With
        // 100 bytes received and a text of 4, from becomes 96, and a match finished by the next
        // read starts at 97 or later.
        if (child.received.size() > from + text.size()) from = child.received.size() - text.size();
        const std::int64_t now = NowNs();
        if (now >= deadline) return 0;
        const int left = static_cast<int>((deadline - now) / 1000000);
        // The division cut left down to whole milliseconds, so one is added: with 0.4 ms to go,
        // left is 0 and poll waits 1 ms instead of spinning.
        const std::int64_t when = Pump(child, left < 50 ? left + 1 : 50);
        if (when != 0) {
            const std::size_t hit = child.received.find(text, from);
            if (hit != std::string::npos) {
                if (end) *end = hit + text.size();
                return when;
            }
        }
    }
}

void CallerSend(Child& child, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(child.callerFd.Get(), bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            // The program may itself be stuck writing to a full line. Reading its output here lets
            // it go on and take input again, where just retrying could leave both sides waiting.
            Pump(child, 10);
        } else {
            return;
        }
    }
}

int WaitChild(Child& child, int timeoutMs) {
    const std::int64_t deadline = NowNs() + static_cast<std::int64_t>(timeoutMs) * 1000000;
    int result = -1;
    for (;;) {
        int status = 0;
        const int r = waitpid(child.pid, &status, WNOHANG);
        if (r == child.pid) {
            // An end by a signal gives -1, the same as a time-out.
            result = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        if (r < 0) break;
        if (NowNs() >= deadline) {
            kill(child.pid, SIGKILL);
            // This wait may block, since SIGKILL cannot be caught; it reaps the child so that no
            // zombie is left.
            waitpid(child.pid, nullptr, 0);
            break;
        }
        // Output is still drained during the wait, or a child blocked on a full line or console
        // could not reach its exit.
        Pump(child, 5);
    }
    child.pid = -1;
    // Both descriptors go, but child.received stays for the caller to look at.
    child.callerFd.Reset();
    child.consoleFd.Reset();
    return result;
}

void KillChild(Child& child) {
    if (child.pid > 0) kill(child.pid, SIGKILL);
    WaitChild(child, 1000);
}

long long CpuTicks(int pid) {
    const std::string stat = ReadProcFile(pid, "stat");
    // The command name may hold blanks; the fields after it are counted from its ")".
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    // Skips the bracket and the blank after it, so the first word read is field 3. For "42 (a) b)
    // S 1 ..." the last bracket counts and the first word is "S".
    std::istringstream in(stat.substr(close + 2));
    std::string field;
    long long utime = -1, stime = -1;
    // Fields 3 onwards: utime is field 14, stime field 15.
    for (int i = 3; i <= 15 && (in >> field); ++i) {
        if (i == 14) utime = std::atoll(field.c_str());
        if (i == 15) stime = std::atoll(field.c_str());
    }
    // A line that ends too early leaves a -1 in place and spoils the sum on purpose; 12 and 5
    // ticks give 17.
    return utime < 0 || stime < 0 ? -1 : utime + stime;
}

long long SchedRunNs(int pid) {
    const std::string s = ReadProcFile(pid, "schedstat");
    if (s.empty()) return -1;
    // The time on the CPU is the first number of the line, and atoll stops at the blank after it.
    return std::atoll(s.c_str());
}

long long StatusFigure(int pid, std::string_view field) {
    std::istringstream in(ReadProcFile(pid, "status"));
    std::string line;
    while (std::getline(in, line)) {
        // The colon must follow directly, so a field that is only the beginning of a longer name
        // does not match. From "VmHWM:  5120 kB" atoll skips the blanks and returns 5120.
        if (line.compare(0, field.size(), field) == 0 && line.size() > field.size() &&
            line[field.size()] == ':')
            return std::atoll(line.c_str() + field.size() + 1);
    }
    return -1;
}

long long PrivateKiB(int pid) {
    std::istringstream in(ReadProcFile(pid, "smaps_rollup"));
    std::string line;
    long long kib = -1;
    while (std::getline(in, line)) {
        if (line.starts_with("Private_Clean:") || line.starts_with("Private_Dirty:"))
            kib = (kib < 0 ? 0 : kib) + std::atoll(line.c_str() + line.find(':') + 1);
    }
    return kib;
}

}  // namespace bench
