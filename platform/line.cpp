// The caller line: what the FOSSIL driver was on DOS. VANTOR_COM<n> names the endpoint of
// FOSSIL port n-1 (a terminal device, standard input and output, an inherited descriptor,
// a TCP port to wait on or a board's port to connect to), optionally speaking telnet;
// this module opens it, asks the caller's terminal what it is (or takes the setting's
// word for it), keeps an output buffer and an input buffer for it, watches the carrier
// and hangs up. Nothing here ever blocks for long: a caller who stops reading costs a few
// seconds and then counts as gone.
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "platform/core.h"
#include "platform/fd.h"
#include "platform/internal.h"
#include "platform/keycodes.h"
#include "platform/numbers.h"
#include "platform/platform.h"
#include "platform/screenshape.h"
#include "platform/telnet.h"
#include "platform/termprobe.h"
#include "platform/utf8line.h"

namespace plat::line {
namespace {

constexpr std::size_t kFlushThreshold = 4096;  // output is sent once this much waits
constexpr std::size_t kInputCap = 65536;       // received bytes held before new ones drop
constexpr std::int64_t kStallMs = 3000;        // a line that takes nothing this long is lost
constexpr std::int64_t kFlushLimitMs = 60000;  // and no single flush, however slow, takes longer
constexpr int kRetryMs = 50;                   // how often a full line is offered more bytes
// The probe of the caller's terminal: how long the start of a call waits for its answers,
// how long after the answers the telnet terminal type is still waited for, and how long
// answers that come later are still taken out of the caller's keys.
constexpr std::uint64_t kProbeMs = 300;
constexpr std::uint64_t kTypeGraceMs = 30;
constexpr std::uint64_t kLateAnswerMs = 5000;
// How long a line that connects to the board waits for the board to answer.
constexpr std::uint64_t kConnectMs = 5000;

enum class Kind { Device, Stdio, Fd, Listen, Connect };

// One opened caller line. `in` and `out` are the same descriptor except for stdio.
struct Line {
    std::uint16_t port = 0;
    Kind kind = Kind::Device;
    // The descriptor the line opened itself (a device, a listen: or connect: socket). The
    // descriptors of stdio and fd:N lines are the board's, which gets them back at the end of
    // the door, so nothing owns them here and they are closed only at a hang-up.
    Fd own;
    int in = -1;
    int out = -1;
    bool inSocket = false;
    bool outSocket = false;
    bool tty = false;     // `in` is a terminal, put in raw mode while the line is held
    bool serial = false;  // the terminal reports modem lines: carrier is DCD
    bool raw = false;
    termios saved{};
    // What the line's descriptors reached when it was opened, kept after they are closed so
    // that the caller's channel stays known as the caller's.
    std::vector<endpoint::Id> ids;
    bool lost = false;  // latched "no carrier"
    std::string output;
    std::string input;
    std::size_t inputPos = 0;
    bool utf8 = false;    // the caller's terminal speaks UTF-8, not code page 437
    bool forced = false;  // the setting says what the terminal is: no probe
    bool asked = false;   // AskTerminal has run: the terminal is what it found
    CallerTerminal terminal;
    utf8line::Encoder encoder;   // where the outgoing stream stands in AVATAR codes
    screenshape::Shaper shaper;  // an xterm-like terminal's column
    std::string arrived;         // the caller's bytes, telnet taken off
    std::string keys;            // those bytes without the probe's answers, not yet decoded
    termprobe::Filter answers;
    bool probing = false;     // keys wait until the probe has said which character set they are in
    bool sentEscape = false;  // a terminal line has carried an escape sequence (colours)
    // Declared last, so it goes before the buffers it writes into.
    telnet::SessionPtr telnet;
};

std::vector<std::unique_ptr<Line>> g_lines;
Line* g_active = nullptr;  // the line opened last: the one idle waits watch
volatile sig_atomic_t g_hangup = 0;
bool g_restoreRegistered = false;
bool g_relayRaw = false;  // the relay of a program put the line in raw mode

// The real monotonic clock, signed for the arithmetic of deadlines.
std::int64_t RealMs() {
    return static_cast<std::int64_t>(clock::RealMonotonicMs());
}

Line* Find(std::uint16_t port) {
    for (auto& l : g_lines)
        if (l->port == port) return l.get();
    return nullptr;
}

bool IsSocket(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

bool FdOpen(int fd) {
    return fd >= 0 && fcntl(fd, F_GETFD) >= 0;
}

// The line batches its own output, so a socket must not wait to coalesce small writes.
void NoDelay(int fd) {
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // fails harmlessly off TCP
}

// Switches a descriptor to non-blocking for one operation. The flag belongs to the open
// file, which the board that started us and our child programs share, so it is put back
// as soon as the operation is done.
class NonBlocking {
  public:
    explicit NonBlocking(int fd) : fd_(fd) {
        int fl = fcntl(fd, F_GETFL);
        if (fl >= 0 && !(fl & O_NONBLOCK) && fcntl(fd, F_SETFL, fl | O_NONBLOCK) == 0) {
            restore_ = fl;
        }
    }
    ~NonBlocking() {
        if (restore_ >= 0) fcntl(fd_, F_SETFL, restore_);
    }
    NonBlocking(const NonBlocking&) = delete;
    NonBlocking& operator=(const NonBlocking&) = delete;

  private:
    int fd_;
    int restore_ = -1;
};

// A line that has lost its carrier keeps nothing: what the caller sent before the end is
// never read, so every wait that asks whether a byte is waiting hears "no" and ends.
void MarkCallLost(Line& l) {
    l.lost = true;
    l.output.clear();
    l.input.clear();
    l.inputPos = 0;
    l.arrived.clear();
    l.keys.clear();
}

void RestoreModes(Line& l) {
    if (l.raw && l.in >= 0) tcsetattr(l.in, TCSANOW, &l.saved);
    l.raw = false;
}

// A caller line that is a terminal, such as the sysop's own with VANTOR_COM1=stdio, is left
// in the terminal's own colours rather than in the last the door set.
constexpr char kDefaultColours[] = "\x1b[0m";

void ResetColours(Line& l) {
    if (!l.sentEscape || l.lost || l.out < 0) return;
    l.sentEscape = false;
    WriteAll(l.out, kDefaultColours, sizeof kDefaultColours - 1);
}

void RestoreAllAtExit() {
    for (auto& l : g_lines) ResetColours(*l);
    RestoreAll();
}

// Raw mode: every byte passes unchanged in both directions and nothing is echoed. The
// modem-control flags stay as they were, so a serial line still hangs up as configured.
void MakeRaw(Line& l) {
    if (!l.tty || l.raw || l.in < 0) return;
    if (tcgetattr(l.in, &l.saved) != 0) return;
    termios t = l.saved;
    cfmakeraw(&t);
    t.c_cflag |= CREAD;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (tcsetattr(l.in, TCSANOW, &t) != 0) return;
    l.raw = true;
    if (!g_restoreRegistered) {
        g_restoreRegistered = true;
        std::atexit(RestoreAllAtExit);
    }
}

// Turns what has arrived into keys: the probe's answers come out, then the keys are
// decoded from the terminal's character set (once the probe has said which it is).
void DecodeArrivedKeys(Line& l) {
    termprobe::Take(l.answers, l.arrived, l.keys, clock::MonotonicMs());
    if (l.keys.size() > kInputCap) l.keys.resize(kInputCap);
    if (l.probing) return;
    if (l.utf8) {
        utf8line::Decode(l.keys, l.input);
    } else {
        l.input += l.keys;
        l.keys.clear();
    }
    if (l.input.size() - l.inputPos > kInputCap) l.input.resize(l.inputPos + kInputCap);
}

// Takes what the caller sent: through the telnet decoder when the line speaks telnet.
// Bytes past the input cap are dropped, as a full receive buffer did.
void TakeReceived(Line& l, const std::uint8_t* bytes, std::size_t n) {
    if (l.telnet) {
        telnet::Receive(l.telnet.get(), bytes, n);
    } else {
        l.arrived.append(reinterpret_cast<const char*>(bytes), n);
    }
    DecodeArrivedKeys(l);
}

// The start of an answer that has been held for the sequence wait with nothing after it
// is the caller's: a lone ESC is the Escape key.
void ReleaseExpiredHold(Line& l) {
    if (termprobe::Expire(l.answers, l.keys, clock::MonotonicMs())) DecodeArrivedKeys(l);
}

// Reads whatever the line has without waiting, and notices a line that has ended: a read
// of 0, an error, or a hang-up reported by poll.
void ReadWithoutWaiting(Line& l) {
    if (l.lost || l.in < 0) return;
    pollfd fds[2] = {{l.in, POLLIN, 0}, {l.out, 0, 0}};
    nfds_t n = (l.out >= 0 && l.out != l.in) ? 2 : 1;
    int r;
    do {
        r = poll(fds, n, 0);
    } while (r < 0 && errno == EINTR);
    if (r <= 0) return;
    if (n == 2 && (fds[1].revents & (POLLERR | POLLHUP | POLLNVAL))) {
        MarkCallLost(l);
        return;
    }
    if (fds[0].revents & POLLIN) {
        std::uint8_t buf[4096];
        ssize_t got;
        if (l.inSocket) {
            got = recv(l.in, buf, sizeof buf, MSG_DONTWAIT);
        } else {
            NonBlocking nb(l.in);
            got = read(l.in, buf, sizeof buf);
        }
        if (got > 0) {
            TakeReceived(l, buf, static_cast<std::size_t>(got));
        } else if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            MarkCallLost(l);
        }
    } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
        MarkCallLost(l);
    }
}

// The signal and modem half of a carrier test: the hang-up signal and the modem's DCD. A
// line found gone is latched as lost; true while it is not.
bool SignalAndModemUp(Line& l) {
    if (g_hangup) MarkCallLost(l);
    if (l.lost) return false;
    if (l.serial) {
        int bits = 0;
        if (ioctl(l.in, TIOCMGET, &bits) == 0 && !(bits & TIOCM_CAR)) {
            MarkCallLost(l);
            return false;
        }
    }
    return true;
}

// Carrier test of one line: the hang-up signal, the modem's DCD, and the connection.
void CheckCarrier(Line& l) {
    if (SignalAndModemUp(l)) ReadWithoutWaiting(l);
}

// Puts bytes the door sends, already in the caller's character set, into the output
// buffer: through telnet's escaping on a telnet line, as they are otherwise.
void QueueOutput(Line& l, const char* bytes, std::size_t n) {
    if (l.telnet) {
        telnet::Send(l.telnet.get(), reinterpret_cast<const std::uint8_t*>(bytes), n);
    } else {
        l.output.append(bytes, n);
    }
}

// Sends `n` bytes to the line. Writes never block: when the line is full the send waits
// in poll, and a line that accepts nothing for kStallMs counts as a lost carrier, like a
// failed write. A slow modem keeps making progress and is served; kFlushLimitMs only
// stops a caller who takes a byte now and then to hold the door.
void SendToLine(Line& l, const char* data, std::size_t n) {
    const std::int64_t start = RealMs();
    std::int64_t progress = start;
    std::size_t off = 0;
    std::optional<NonBlocking> nb;
    if (!l.outSocket) nb.emplace(l.out);
    // A hang-up that lands outside the poll below ends the send too, not only one in it.
    while (off < n && !g_hangup) {
        const char* p = data + off;
        const std::size_t len = n - off;
        ssize_t w =
            l.outSocket ? send(l.out, p, len, MSG_DONTWAIT | MSG_NOSIGNAL) : write(l.out, p, len);
        if (w > 0) {
            off += static_cast<std::size_t>(w);
            progress = RealMs();
            continue;
        }
        if (w < 0 && errno == EINTR) {
            if (g_hangup) break;
            continue;
        }
        if (w == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) break;  // EPIPE, reset, EIO
        const std::int64_t now = RealMs();
        const std::int64_t left = std::min(progress + kStallMs, start + kFlushLimitMs) - now;
        if (left <= 0) break;
        // Short slices: a slow reader frees a little room long before poll would report
        // the line writable, and every byte taken counts as progress.
        pollfd p1{l.out, POLLOUT, 0};
        int r = poll(&p1, 1, static_cast<int>(std::min<std::int64_t>(left, kRetryMs)));
        if (r < 0 && errno == EINTR) {
            if (g_hangup) break;
            continue;
        }
        if (r > 0 && !(p1.revents & POLLOUT)) break;  // hung up or in error
    }
    if (off < n) MarkCallLost(l);
}

// Sends the output buffer. `whole` when nothing more of the same output follows at once,
// so that a byte held back to see what it begins is sent as what it is.
void FlushLine(Line& l, bool whole = true) {
    if (g_hangup) MarkCallLost(l);
    if (l.lost || l.out < 0) {
        l.output.clear();
        return;
    }
    if (whole && l.terminal.xtermLike) {
        std::string rest;
        screenshape::Finish(l.shaper, rest);
        if (!rest.empty()) QueueOutput(l, rest.data(), rest.size());
    }
    if (l.output.empty()) return;
    SendToLine(l, l.output.data(), l.output.size());
    l.output.clear();
}

std::string ComName(std::uint16_t port) {
    return "VANTOR_COM" + std::to_string(port + 1);
}

// The value as shown in a problem line: cut, so a runaway setting stays one line.
std::string Shown(const std::string& value) {
    return value.size() > 60 ? value.substr(0, 60) + "..." : value;
}

bool ParseNumber(const std::string& text, long max, long& out) {
    long v = 0;
    if (!ReadDigits(text, v) || v > max) return false;
    out = v;
    return true;
}

// A descriptor given to us: a terminal goes to raw mode, a socket gets TCP_NODELAY.
void SetUpGivenDescriptors(Line& l) {
    l.inSocket = IsSocket(l.in);
    l.outSocket = IsSocket(l.out);
    if (l.inSocket) NoDelay(l.in);
    if (l.outSocket && l.out != l.in) NoDelay(l.out);
    if (isatty(l.in)) {
        l.tty = true;
        MakeRaw(l);
    }
}

bool OpenDevice(Line& l, const std::string& name, const std::string& path,
                std::vector<std::string>* problems) {
    // Non-blocking open, so a serial port without carrier does not hold up the start.
    Fd device(open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!device) {
        problems->push_back(name + ": cannot open " + Shown(path) + ": " + std::strerror(errno));
        return false;
    }
    const int fd = device.Get();
    if (!isatty(fd)) {
        problems->push_back(name + ": " + Shown(path) + " is not a terminal device");
        return false;
    }
    int fl = fcntl(fd, F_GETFL);
    if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    l.own = std::move(device);
    l.in = l.out = fd;
    l.tty = true;
    int bits = 0;
    l.serial = ioctl(fd, TIOCMGET, &bits) == 0;  // a pty has no modem lines
    MakeRaw(l);
    return true;
}

// "HOST:PORT" with the host in brackets for an IPv6 address; false when either is missing.
bool SplitHostPort(const std::string& where, std::string& host, std::string& service) {
    const std::size_t colon = where.rfind(':');
    host = colon == std::string::npos ? "" : where.substr(0, colon);
    service = colon == std::string::npos ? "" : where.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    long portNo = 0;
    return !host.empty() && ParseNumber(service, 65535, portNo) && portNo != 0;
}

struct AddrInfoFree {
    void operator()(addrinfo* a) const { freeaddrinfo(a); }
};
using AddrInfoList = std::unique_ptr<addrinfo, AddrInfoFree>;

// The stream addresses of a host and numeric port; null with the reason in `why`.
AddrInfoList Resolve(const std::string& host, const std::string& service, int flags,
                     std::string& why) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int gai = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    AddrInfoList res(found);
    if (gai == 0 && res) return res;
    why = gai_strerror(gai);
    return nullptr;
}

// One connection attempt, bounded by `deadline` on the monotonic clock; 0 or the reason.
int ConnectBefore(int fd, const addrinfo& a, std::uint64_t deadline) {
    if (connect(fd, a.ai_addr, a.ai_addrlen) == 0) return 0;
    if (errno != EINPROGRESS) return errno;
    while (!g_hangup) {
        const std::uint64_t now = clock::MonotonicMs();
        if (now >= deadline) return ETIMEDOUT;
        // The signal pipe wakes the wait for a hang-up or termination at any moment.
        pollfd p[2] = {{fd, POLLOUT, 0}, {process::SignalFd(), POLLIN, 0}};
        const int r =
            poll(p, 2, static_cast<int>(clock::RealMs(static_cast<unsigned>(deadline - now))));
        if (r < 0 && errno != EINTR) return errno;
        if (p[1].revents & POLLIN) process::DrainSignalFd();
        if (r > 0 && (p[0].revents & (POLLOUT | POLLERR | POLLHUP))) {
            int err = 0;
            socklen_t len = sizeof err;
            if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
            return err;
        }
    }
    return EINTR;
}

// Connects to a board that listens for its door, as some boards hand a native door its
// caller; the wait for the board's answer is bounded and ends with a hang-up signal.
bool OpenConnect(Line& l, const std::string& name, const std::string& where,
                 std::vector<std::string>* problems) {
    std::string host, service;
    if (!SplitHostPort(where, host, service)) {
        problems->push_back(name + "=connect:" + Shown(where) +
                            ": give the board's address and port, as connect:127.0.0.1:2000");
        return false;
    }
    std::string why;
    const AddrInfoList res = Resolve(host, service, 0, why);
    if (!res) {
        problems->push_back(name + ": cannot connect to " + Shown(where) + ": " + why);
        return false;
    }
    const std::uint64_t deadline = clock::MonotonicMs() + kConnectMs;
    Fd connected;
    int err = 0;
    for (const addrinfo* a = res.get(); a && !connected && !g_hangup; a = a->ai_next) {
        Fd s(socket(a->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!s) {
            err = errno;
            continue;
        }
        err = ConnectBefore(s.Get(), *a, deadline);
        if (err == 0) connected = std::move(s);
    }
    if (!connected) {
        why = g_hangup ? "the call ended first"
              : err == ETIMEDOUT
                  ? "no answer within " + std::to_string(kConnectMs / 1000) + " seconds"
                  : std::string(std::strerror(err));
        problems->push_back(name + ": nothing answers on " + Shown(where) + ": " + why);
        return false;
    }
    const int fd = connected.Get();
    const int fl = fcntl(fd, F_GETFL);
    if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);  // children get it as a plain socket
    l.own = std::move(connected);
    l.in = l.out = fd;
    l.inSocket = l.outSocket = true;
    NoDelay(fd);
    return true;
}

// Waits for the first TCP connection on the address; the sysop is told on the console.
bool OpenListen(Line& l, const std::string& name, const std::string& where,
                std::vector<std::string>* problems) {
    std::string host, service;
    if (!SplitHostPort(where, host, service)) {
        problems->push_back(name + "=listen:" + Shown(where) +
                            ": give the address and port to wait on, as listen:127.0.0.1:2323");
        return false;
    }
    std::string why;
    const AddrInfoList res = Resolve(host, service, AI_PASSIVE, why);
    if (!res) {
        problems->push_back(name + ": cannot listen on " + Shown(where) + ": " + why);
        return false;
    }
    const Fd listener(socket(res->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const int ls = listener.Get();
    int one = 1;
    if (ls >= 0) setsockopt(ls, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (ls < 0 || bind(ls, res->ai_addr, res->ai_addrlen) != 0 || listen(ls, 1) != 0) {
        const int err = errno;
        problems->push_back(name + ": cannot listen on " + Shown(where) + ": " +
                            std::strerror(err));
        return false;
    }
    const int keys = console::InputFd();
    console::Line("Waiting for a caller on " + where + " (" + name + ")" +
                  (keys >= 0 ? "; Esc or Ctrl-C here ends the wait" : ""));
    Fd caller;
    bool sysopEnded = false;
    while (!caller && !sysopEnded && !g_hangup) {
        // The signal pipe wakes the wait for a hang-up or termination that comes at any
        // moment, also just before poll starts; poll leaves out a descriptor below 0. A
        // sysop may attach to the console socket while the door waits, and type there.
        pollfd p[3 + consolesocket::kMaxPollFds] = {
            {ls, POLLIN, 0}, {keys, POLLIN, 0}, {process::SignalFd(), POLLIN, 0}};
        const int extra = consolesocket::AddPollFds(p + 3, consolesocket::kMaxPollFds);
        if (poll(p, 3 + static_cast<nfds_t>(extra), -1) < 0 && errno != EINTR) break;
        if (p[2].revents & POLLIN) process::DrainSignalFd();  // a resize or a child, say
        if (g_hangup) break;
        consolesocket::Service(p + 3, extra);
        if (p[0].revents & POLLIN) caller.Reset(accept4(ls, nullptr, nullptr, SOCK_CLOEXEC));
        // The sysop at the console may give up waiting: Esc, or Ctrl-C, which raw mode
        // delivers as a key. Other keys are read and dropped, so they cannot pile up.
        if ((keys >= 0 && (p[1].revents & (POLLIN | POLLHUP))) || consolesocket::KeyQueued()) {
            while (!sysopEnded && console::KeyWaiting()) {
                const std::uint8_t key = console::ReadKey();
                if (key == 0) console::ReadKey();  // an extended key's scan code
                sysopEnded = key == plat::key::kEscape || key == 3;
            }
            if (keys >= 0 && (p[1].revents & POLLHUP)) break;
        }
    }
    if (g_hangup) caller.Reset();
    if (!caller) {
        problems->push_back(name + ": no caller connected on " + Shown(where) +
                            (sysopEnded ? ": the sysop ended the wait" : ""));
        return false;
    }
    l.in = l.out = caller.Get();
    l.own = std::move(caller);
    l.inSocket = l.outSocket = true;
    NoDelay(l.in);
    return true;
}

// What the options after a VANTOR_COM<n> value say.
struct Options {
    bool telnet = false;
    bool utf8 = false;   // ",utf8": an xterm-like UTF-8 terminal
    bool cp437 = false;  // ",cp437": a DOS-style code page 437 terminal
};

// Takes the options ",telnet", ",utf8" and ",cp437" off the end of a VANTOR_COM<n> value,
// in any order.
Options SplitOptions(std::string& value) {
    struct Named {
        std::string_view text;
        bool Options::*flag;
    };
    static constexpr Named kNamed[] = {
        {",telnet", &Options::telnet}, {",utf8", &Options::utf8}, {",cp437", &Options::cp437}};
    Options o;
    for (bool found = true; found;) {
        found = false;
        for (const Named& n : kNamed) {
            if (value.size() > n.text.size() && value.ends_with(n.text)) {
                o.*n.flag = true;
                value.resize(value.size() - n.text.size());
                found = true;
            }
        }
    }
    return o;
}

// Opens a new line for the port as VANTOR_COM<n> says.
bool OpenNew(Line& l, std::vector<std::string>* problems) {
    const std::string name = ComName(l.port);
    std::string value = GetEnv(name);
    if (value.empty()) value = "/dev/ttyS" + std::to_string(l.port);
    const Options options = SplitOptions(value);
    bool wantTelnet = options.telnet;
    if (options.utf8 && options.cp437) {
        problems->push_back(name + "=" + Shown(GetEnv(name)) +
                            ": ,utf8 and ,cp437 cannot both be given");
        return false;
    }
    if (options.utf8 || options.cp437) {
        l.forced = true;
        l.utf8 = options.utf8;
        l.terminal.how = CallerTerminal::How::Forced;
        l.terminal.utf8 = l.terminal.xtermLike = options.utf8;
    }
    bool ok = false;
    if (value == "stdio") {
        l.kind = Kind::Stdio;
        if (!FdOpen(0) || !FdOpen(1)) {
            problems->push_back(name + "=stdio: standard input or output is not open");
            return false;
        }
        l.in = 0;
        l.out = 1;
        SetUpGivenDescriptors(l);
        ok = true;
    } else if (value.starts_with("fd:")) {
        l.kind = Kind::Fd;
        long fd = 0;
        if (!ParseNumber(value.substr(3), 1 << 20, fd)) {
            problems->push_back(name + "=" + Shown(value) + ": fd: takes a descriptor number");
            return false;
        }
        if (!FdOpen(static_cast<int>(fd))) {
            problems->push_back(name + ": descriptor " + std::to_string(fd) + " is not open");
            return false;
        }
        l.in = l.out = static_cast<int>(fd);
        SetUpGivenDescriptors(l);
        ok = true;
    } else if (value.starts_with("listen:")) {
        l.kind = Kind::Listen;
        wantTelnet = true;  // a bare TCP caller is always a telnet client
        ok = OpenListen(l, name, value.substr(7), problems);
    } else if (value.starts_with("connect:")) {
        l.kind = Kind::Connect;
        ok = OpenConnect(l, name, value.substr(8), problems);
    } else {
        l.kind = Kind::Device;
        if (wantTelnet) {
            problems->push_back(name + "=" + Shown(value) +
                                ",telnet: telnet is for stdio, fd:N and connect: lines only");
            return false;
        }
        ok = OpenDevice(l, name, value, problems);
    }
    if (ok && wantTelnet) {
        l.telnet = telnet::Start(&l.output, &l.arrived);
        FlushLine(l);  // the caller's terminal learns the options at once
    }
    return ok;
}

// Closes a descriptor of the line at a hang-up; standard input and output get /dev/null
// instead, so later output to them (or a file opened next) never lands on the caller's old
// channel.
void CloseOrPointAtNull(Fd fd) {
    if (!fd || fd.Get() > 2) return;  // closed as `fd` goes
    // Descriptors 0 to 2 stay open: on /dev/null when it can be opened.
    const int standard = fd.Release();
    const Fd null(open("/dev/null", O_RDWR | O_CLOEXEC));
    if (null) dup2(null.Get(), standard);
}

// Lets go of the line's descriptors at a hang-up: its own, and the door's copies of the
// board's, which keeps its own.
void CloseDescriptors(Line& l) {
    Fd in = l.own ? std::move(l.own) : Fd(l.in);
    if (l.out != in.Get()) CloseOrPointAtNull(Fd(l.out));
    CloseOrPointAtNull(std::move(in));
    l.in = l.out = -1;
}

// Asks the caller's terminal what it is: the telnet terminal type where the line speaks
// telnet, and the probe's two cursor-position answers. The wait ends when everything has
// been answered, the carrier goes, a hang-up signal comes or kProbeMs pass; whatever the
// caller types meanwhile is kept, and answers that come later are still taken out of the
// keys for a while. A terminal that answers nothing stays DOS-style, as the door always
// took it.
void Probe(Line& l) {
    l.probing = true;
    l.answers.owed = termprobe::kAnswers;
    if (l.telnet) telnet::AskTerminalType(l.telnet.get());
    const std::string_view probe = termprobe::Probe();
    QueueOutput(l, probe.data(), probe.size());
    FlushLine(l);
    const std::uint64_t start = clock::MonotonicMs();
    std::uint64_t deadline = start + kProbeMs;
    while (!l.lost && !g_hangup) {
        const std::uint64_t now = clock::MonotonicMs();
        if (l.answers.got >= termprobe::kAnswers) {
            const auto type =
                l.telnet ? telnet::TerminalTypeAnswer(l.telnet.get()) : telnet::TypeAnswer::Named;
            if (type == telnet::TypeAnswer::Named || type == telnet::TypeAnswer::Refused) break;
            deadline = std::min(deadline, now + kTypeGraceMs);
        }
        if (now >= deadline) break;
        pollfd p{l.in, POLLIN, 0};
        // Never restarted after a signal, so a hang-up ends the wait at once.
        poll(&p, 1, static_cast<int>(clock::RealMs(static_cast<unsigned>(deadline - now))));
        CheckCarrier(l);
        FlushLine(l);  // the telnet answers the caller's negotiation asks for
    }
    const termprobe::Verdict v = termprobe::Decide(l.answers);
    l.terminal.how = v.answered ? CallerTerminal::How::Detected : CallerTerminal::How::NoAnswer;
    l.terminal.utf8 = l.utf8 = v.utf8;
    l.terminal.xtermLike = v.deferredWrap;
    l.terminal.columns = v.columns;
    if (l.telnet && telnet::TerminalTypeAnswer(l.telnet.get()) == telnet::TypeAnswer::Named) {
        l.terminal.type = telnet::TerminalType(l.telnet.get());
    }
    termprobe::StopWaiting(l.answers, clock::MonotonicMs(), kLateAnswerMs);
    l.probing = false;
    DecodeArrivedKeys(l);
}

// The caller's terminal goes to someone else (the board, a child program, the shell after
// the call): the scrolling region the door set for its window is taken off again, the
// cursor staying where it is.
void ClearScrollRegion(Line& l) {
    if (!l.terminal.xtermLike || !l.shaper.region || l.lost) return;
    constexpr std::string_view kWholeScreen =
        "\x1b"
        "7\x1b[r\x1b"
        "8";
    QueueOutput(l, kWholeScreen.data(), kWholeScreen.size());
    l.shaper.region = false;
}

}  // namespace

bool Open(std::uint16_t port, std::vector<std::string>* problems) {
    if (port == kLocalPort) return true;
    std::vector<std::string> ignored;
    if (!problems) problems = &ignored;
    if (Line* l = Find(port)) {
        MakeRaw(*l);
        g_active = l;
        return true;
    }
    auto l = std::make_unique<Line>();
    l->port = port;
    if (!OpenNew(*l, problems)) return false;
    l->ids.push_back(endpoint::OfFd(l->in));
    if (l->out != l->in) l->ids.push_back(endpoint::OfFd(l->out));
    l->shaper.utf8 = l->utf8;
    if (!l->forced) l->terminal.how = CallerTerminal::How::NotAsked;
    g_active = l.get();
    g_lines.push_back(std::move(l));
    return true;
}

void AskTerminal(std::uint16_t port, bool ansi) {
    Line* l = port == kLocalPort ? nullptr : Find(port);
    if (!l || l->asked) return;
    l->asked = true;
    // A terminal without ANSI would show the probe's sequences as text.
    if (ansi && !l->forced && !l->lost) Probe(*l);
    l->shaper.utf8 = l->utf8;
    console::Line("Caller's terminal: " + DescribeTerminal(l->terminal));
}

void Release(std::uint16_t port) {
    if (Line* l = Find(port)) {
        ClearScrollRegion(*l);
        FlushLine(*l);
        ResetColours(*l);
        RestoreModes(*l);
    }
}

bool Carrier(std::uint16_t port) {
    Line* l = port == kLocalPort ? nullptr : Find(port);
    if (!l) return false;
    // Output tests the carrier before what it sends. While output waits in the buffer its
    // flush finds a dead line anyway, so the system is asked only when nothing is pending:
    // streaming costs one question per flush instead of one per byte.
    if (g_hangup) MarkCallLost(*l);
    if (l->output.empty()) CheckCarrier(*l);
    return !l->lost;
}

void Transmit(std::uint16_t port, std::uint8_t byte) {
    TransmitBlock(port, &byte, 1);
}

void TransmitBlock(std::uint16_t port, const std::uint8_t* data, std::size_t n) {
    Line* l = port == kLocalPort ? nullptr : Find(port);
    if (!l) return;
    if (g_hangup) MarkCallLost(*l);
    if (l->lost) return;
    if (l->tty && !l->sentEscape && std::memchr(data, 0x1B, n)) l->sentEscape = true;
    // The block is encoded and buffered whole; one that fills the buffer goes out in one
    // write, however long, as a display's output comes in large blocks.
    if (l->terminal.xtermLike) {
        std::string shaped;
        shaped.reserve(n + n / 2);
        screenshape::Shape(l->shaper, data, n, shaped);
        QueueOutput(*l, shaped.data(), shaped.size());
    } else if (l->utf8) {
        std::string encoded;
        encoded.reserve(n + n / 2);
        for (std::size_t i = 0; i < n; ++i) utf8line::Encode(l->encoder, data[i], encoded);
        QueueOutput(*l, encoded.data(), encoded.size());
    } else if (!l->telnet && l->output.empty() && n >= kFlushThreshold && l->out >= 0) {
        // Nothing waits before it: a block that would be sent at once anyway goes to the
        // line straight from where it stands.
        SendToLine(*l, reinterpret_cast<const char*>(data), n);
        return;
    } else {
        QueueOutput(*l, reinterpret_cast<const char*>(data), n);
    }
    if (l->output.size() >= kFlushThreshold) FlushLine(*l, false);
}

std::uint16_t Peek(std::uint16_t port) {
    Line* l = port == kLocalPort ? nullptr : Find(port);
    if (!l) return 0xFFFF;
    FlushLine(*l);
    if (l->inputPos >= l->input.size()) {
        CheckCarrier(*l);
        ReleaseExpiredHold(*l);
    }
    if (g_hangup) MarkCallLost(*l);
    if (l->lost || l->inputPos >= l->input.size()) return 0xFFFF;
    return static_cast<std::uint8_t>(l->input[l->inputPos]);
}

bool Buffered(std::uint16_t port) {
    const Line* l = port == kLocalPort ? nullptr : Find(port);
    return l && l->inputPos < l->input.size();
}

std::uint8_t Receive(std::uint16_t port) {
    // Never waits: the engine only asks when Peek has reported a byte.
    if (Peek(port) == 0xFFFF) return 0;
    Line& l = *Find(port);
    const auto c = static_cast<std::uint8_t>(l.input[l.inputPos++]);
    if (l.inputPos == l.input.size()) {
        l.input.clear();
        l.inputPos = 0;
    } else if (l.inputPos >= 4096) {
        l.input.erase(0, l.inputPos);
        l.inputPos = 0;
    }
    return c;
}

void SetDtr(std::uint16_t port, bool raise) {
    Line* l = port == kLocalPort ? nullptr : Find(port);
    if (!l || l->in < 0) return;
    if (raise) {
        int dtr = TIOCM_DTR;
        if (l->serial && !l->lost) ioctl(l->in, TIOCMBIS, &dtr);
        return;
    }
    ClearScrollRegion(*l);
    FlushLine(*l);  // the last words reach the caller before the line drops
    ResetColours(*l);
    RestoreModes(*l);
    if (l->serial) {
        int dtr = TIOCM_DTR;
        ioctl(l->in, TIOCMBIC, &dtr);
    } else if (l->kind != Kind::Listen && l->kind != Kind::Connect && l->inSocket) {
        // The board still holds this socket; shutting it down ends the call for everyone.
        shutdown(l->in, SHUT_RDWR);
        if (l->outSocket && l->out != l->in) shutdown(l->out, SHUT_RDWR);
    } else {
        if (l->inSocket) shutdown(l->in, SHUT_RDWR);  // also when a child kept a copy
        CloseDescriptors(*l);
    }
    MarkCallLost(*l);
}

void HandOver() {
    for (auto& l : g_lines) {
        ClearScrollRegion(*l);
        FlushLine(*l);
    }
}

std::uint64_t HeldUntil(std::uint16_t port) {
    const Line* l = port == kLocalPort ? nullptr : Find(port);
    return l && !l->lost ? termprobe::HeldUntil(l->answers) : 0;
}

CallerTerminal Terminal(std::uint16_t port) {
    Line* l = port == kLocalPort ? nullptr : Find(port);
    return l ? l->terminal : CallerTerminal{};
}

void Flush() {
    for (auto& l : g_lines)
        if (!l->output.empty()) FlushLine(*l);
}

int PollFd() {
    if (!g_active || g_active->lost || g_hangup) return -1;
    return g_active->in;
}

std::vector<endpoint::Id> CallerEndpoints() {
    std::vector<endpoint::Id> ids;
    for (auto& l : g_lines) ids.insert(ids.end(), l->ids.begin(), l->ids.end());
    // Lines not opened yet (the console and the start-up's lines come first): what their
    // settings name.
    for (int n = 1; n <= 9; ++n) {
        if (Find(static_cast<std::uint16_t>(n - 1))) continue;
        std::string value = GetEnv("VANTOR_COM" + std::to_string(n));
        SplitOptions(value);
        if (value.empty() || value.starts_with("listen:") || value.starts_with("connect:"))
            continue;
        if (value == "stdio") {
            ids.push_back(endpoint::OfFd(0));
            ids.push_back(endpoint::OfFd(1));
        } else if (value.starts_with("fd:")) {
            long v = 0;
            if (ParseNumber(value.substr(3), 1 << 20, v))
                ids.push_back(endpoint::OfFd(static_cast<int>(v)));
        } else {
            ids.push_back(endpoint::OfPath(value));
        }
    }
    return ids;
}

std::vector<int> InheritedFds() {
    std::vector<int> fds;
    for (auto& l : g_lines) {
        if (l->in >= 0) fds.push_back(l->in);
        if (l->out >= 0 && l->out != l->in) fds.push_back(l->out);
    }
    return fds;
}

ChildPath ForCaller(int* in, int* out) {
    Line* l = g_active;
    if (!l) return ChildPath::None;
    if (l->lost || g_hangup || l->in < 0) return ChildPath::Gone;
    // The caller's own terminal, as a board that runs the door on the caller's pty hands it
    // over; a serial line and a telnet line go through the door, which speaks their protocol
    // and watches their carrier.
    if (l->tty && !l->telnet && (l->kind == Kind::Stdio || l->kind == Kind::Fd) && isatty(l->out)) {
        *in = l->in;
        *out = l->out;
        return ChildPath::Direct;
    }
    return ChildPath::Relay;
}

void BeginRelay() {
    if (!g_active) return;
    g_relayRaw = g_active->tty && !g_active->raw;
    if (g_relayRaw) MakeRaw(*g_active);
}

void EndRelay() {
    if (!g_active) return;
    FlushLine(*g_active);
    if (g_relayRaw) RestoreModes(*g_active);
    g_relayRaw = false;
}

int TakeInput(std::string& out) {
    Line* l = g_active;
    if (!l) return -1;
    CheckCarrier(*l);
    ReleaseExpiredHold(*l);
    FlushLine(*l);  // what the caller's telnet negotiation asked for
    if (!l->lost && l->inputPos < l->input.size()) {
        out.append(l->input, l->inputPos, std::string::npos);
        l->input.clear();
        l->inputPos = 0;
    }
    const std::uint64_t held = l->lost ? 0 : termprobe::HeldUntil(l->answers);
    if (held == 0) return -1;
    const std::uint64_t now = clock::MonotonicMs();
    return held <= now ? 0 : static_cast<int>(clock::RealMs(static_cast<unsigned>(held - now)));
}

void ReturnUnreadKeys(const std::string& bytes) {
    Line* l = g_active;
    if (!l || l->lost || bytes.empty()) return;
    l->input.insert(l->inputPos, bytes);
}

void SendFromChild(const char* data, std::size_t n) {
    if (!g_active || g_active->lost) return;
    TransmitBlock(g_active->port, reinterpret_cast<const std::uint8_t*>(data), n);
    FlushLine(*g_active);
}

int Columns() {
    const int cols = g_active ? g_active->terminal.columns : 0;
    return cols > 0 ? cols : kScreenCols;
}

void MarkHangup() {
    g_hangup = 1;
}

bool StillConnected() {
    Line* l = g_active;
    if (!l) return true;
    if (!SignalAndModemUp(*l) || l->in < 0) return false;
    pollfd fds[2] = {{l->in, POLLRDHUP, 0}, {l->out, 0, 0}};
    const nfds_t n = (l->out >= 0 && l->out != l->in) ? 2 : 1;
    if (poll(fds, n, 0) > 0) {
        for (nfds_t i = 0; i < n; ++i) {
            if (fds[i].revents & (POLLHUP | POLLERR | POLLNVAL | POLLRDHUP)) {
                MarkCallLost(*l);
                return false;
            }
        }
    }
    return true;
}

void RestoreAll() {
    for (auto& l : g_lines) RestoreModes(*l);
}

void ForgetAll() {
    for (auto& l : g_lines) Release(l->port);
    g_lines.clear();
    g_active = nullptr;
    g_hangup = 0;
    g_relayRaw = false;
}

}  // namespace plat::line
