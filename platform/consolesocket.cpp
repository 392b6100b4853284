// The sysop's console offered on a Unix socket (VANTOR_CONSOLE=socket:PATH), so that a
// sysop reaches a headless node with lumora-attach: the socket file (its owner's alone),
// the watchers that attach to it, the latest screen sent to each, the keys they type, and
// the relay of a command the sysop starts to their terminals. Nothing here ever blocks:
// a watcher that reads slowly or not at all, or floods keys, costs the caller nothing.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <string>
#include <utility>

#include "platform/attach_protocol.h"
#include "platform/core.h"
#include "platform/internal.h"
#include "platform/render.h"

namespace plat::consolesocket {

namespace {

constexpr int kMaxWatchers = kMaxPollFds - 1;  // the listening socket takes one
// What one pass takes from a watcher, so that a flood of keys cannot hold up the session.
constexpr std::size_t kReadChunk = 1024;
// The keyboard queue of the socket, as the BIOS had one: keys beyond it are dropped.
constexpr std::size_t kMaxKeys = 64;
// A command's output waits for a watcher up to this much; then the command's output pauses,
// and a watcher that takes nothing for kStallMs is let go.
constexpr std::size_t kHighWater = 64 * 1024;
constexpr std::uint64_t kStallMs = 10000;
// How long the look at a socket already at the path may take.
constexpr int kProbeMs = 200;

struct Watcher {
    Fd fd;
    bool greeted = false;
    bool watching = false;  // else a status query, closed once its answer is out
    int rows = 25;
    int cols = 80;
    std::string in;
    std::string out;
    std::uint64_t screenSent = 0;  // generation of the screen last queued
    std::uint64_t infoSent = 0;
    std::uint64_t stalledSince = 0;  // when its queue last stopped shrinking; 0 while it moves
};

Fd g_listener;
// Touched from signal handlers through Remove, hence the plain types.
char g_path[sizeof(sockaddr_un::sun_path)] = {};
volatile sig_atomic_t g_created = 0;
dev_t g_dev = 0;
ino_t g_ino = 0;
uid_t g_owner = 0;

Watcher g_watchers[kMaxWatchers];
std::deque<std::pair<std::uint8_t, std::uint8_t>> g_keys;

Screen g_screen;
std::uint64_t g_screenGen = 0;
std::string g_info[3];
std::uint64_t g_infoGen = 1;
int g_commandPty = -1;  // the pseudo-terminal of a running command, closed by its runner

std::uint64_t NowMs() {
    return clock::MonotonicMs() + 1;  // never 0, which marks a watcher that keeps up
}

void Drop(Watcher& w) {
    w = Watcher{};  // the connection closes with the watcher it belonged to
}

// Sends what fits now; a watcher that has gone is dropped.
void Send(Watcher& w) {
    while (!w.out.empty()) {
        const ssize_t n = send(w.fd.Get(), w.out.data(), w.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            w.out.erase(0, static_cast<std::size_t>(n));
            w.stalledSince = 0;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (w.stalledSince == 0) w.stalledSince = NowMs();
            return;
        }
        Drop(w);
        return;
    }
}

std::string InfoPayload() {
    std::string p;
    for (const std::string& field : g_info) {
        p += field;
        p += '\0';
    }
    return p;
}

// Queues what the watcher has not seen yet and sends it. The info and the screen are
// queued only when nothing else waits, so a watcher that stops reading holds at most the
// latest of each, however often they change.
void Update(Watcher& w) {
    if (!w.fd || !w.greeted) return;
    if (w.infoSent != g_infoGen && w.out.empty()) {
        attach::AppendMessage(w.out, attach::msg::kInfo, InfoPayload());
        w.infoSent = g_infoGen;
    }
    Send(w);
    if (w.fd.Valid() && w.watching && g_commandPty < 0 && w.out.empty() &&
        w.screenSent != g_screenGen) {
        attach::AppendMessage(
            w.out, attach::msg::kScreen,
            attach::ScreenPayload(g_screen.cells, g_screen.cursorCol, g_screen.cursorRow,
                                  g_screen.cursorVisible, g_screen.blockCursor));
        w.screenSent = g_screenGen;
        Send(w);
    }
    if (w.fd.Valid() && !w.watching && w.out.empty()) Drop(w);
}

// Tells a connection why it is not served, and closes it.
void Refuse(Fd fd, std::string_view reason) {
    std::string m;
    attach::AppendMessage(m, attach::msg::kRefused, reason);
    const ssize_t ignored = send(fd.Get(), m.data(), m.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    (void)ignored;
}

void Accept() {
    for (;;) {
        Fd fd(accept4(g_listener.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!fd) {
            if (errno == EINTR) continue;
            return;
        }
        // The file's mode keeps others out; the peer's credentials are checked as well, in
        // case the mode was changed or the socket reached some other way.
        ucred cred{};
        socklen_t len = sizeof cred;
        if (getsockopt(fd.Get(), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 ||
            (cred.uid != g_owner && cred.uid != 0)) {
            Refuse(std::move(fd), "this node's console belongs to another user");
            continue;
        }
        Watcher* slot = nullptr;
        for (Watcher& w : g_watchers)
            if (!w.fd) {
                slot = &w;
                break;
            }
        if (!slot) {
            Refuse(std::move(fd), "too many watchers on this node");
            continue;
        }
        *slot = Watcher{};
        slot->fd = std::move(fd);
    }
}

void SetPtySize(int rows, int cols) {
    if (g_commandPty < 0) return;
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    ioctl(g_commandPty, TIOCSWINSZ, &ws);
}

int Clamp(std::uint8_t v, int fallback) {
    return v < 2 ? fallback : v;
}

// Acts on one message from a watcher; false when it broke the rules.
bool Handle(Watcher& w, std::uint8_t type, std::string_view p) {
    if (!w.greeted) {
        if (type != attach::msg::kHello || p.size() != 4) return false;
        if (static_cast<std::uint8_t>(p[0]) != attach::kVersion) {
            Refuse(std::move(w.fd), "lumora-attach and the door speak different versions");
            Drop(w);
            return true;
        }
        w.greeted = true;
        w.watching = static_cast<std::uint8_t>(p[1]) == attach::kPurposeWatch;
        w.rows = Clamp(static_cast<std::uint8_t>(p[2]), 25);
        w.cols = Clamp(static_cast<std::uint8_t>(p[3]), 80);
        w.screenSent = 0;
        if (w.watching && g_commandPty >= 0)
            attach::AppendMessage(w.out, attach::msg::kCommandBegins, {});
        return true;
    }
    switch (type) {
        case attach::msg::kKeys:
            if (!w.watching || p.size() % 2 != 0) return false;
            if (g_commandPty >= 0) return true;  // the command takes typed bytes instead
            for (std::size_t i = 0; i + 1 < p.size(); i += 2) {
                const auto ch = static_cast<std::uint8_t>(p[i]);
                const auto scan = static_cast<std::uint8_t>(p[i + 1]);
                if (ch == 0 && scan == 0) continue;
                if (g_keys.size() < kMaxKeys) g_keys.emplace_back(ch, scan);
            }
            return true;
        case attach::msg::kTyped:
            if (w.watching && g_commandPty >= 0) {
                // What the pseudo-terminal does not take at once is dropped, as a flood
                // of typing is by a full keyboard buffer.
                const ssize_t ignored = write(g_commandPty, p.data(), p.size());
                (void)ignored;
            }
            return true;
        case attach::msg::kResize:
            if (p.size() != 2) return false;
            w.rows = Clamp(static_cast<std::uint8_t>(p[0]), 25);
            w.cols = Clamp(static_cast<std::uint8_t>(p[1]), 80);
            SetPtySize(w.rows, w.cols);
            return true;
        default:
            return false;  // a second hello
    }
}

void Read(Watcher& w) {
    char buf[kReadChunk];
    ssize_t n;
    do {
        n = recv(w.fd.Get(), buf, sizeof buf, MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
        Drop(w);
        return;
    }
    if (n < 0) return;
    w.in.append(buf, static_cast<std::size_t>(n));
    std::size_t used = 0;
    for (;;) {
        std::uint8_t type = 0;
        std::string_view payload;
        std::size_t consumed = 0;
        const attach::Parse r = attach::NextMessage(std::string_view(w.in).substr(used), true,
                                                    &type, &payload, &consumed);
        if (r == attach::Parse::Incomplete) break;
        if (r == attach::Parse::Bad || !Handle(w, type, payload)) {
            Drop(w);
            return;
        }
        if (!w.fd) return;
        used += consumed;
    }
    w.in.erase(0, used);
}

// Services the watcher whose descriptor is `fd`, or the listening socket.
void ServiceFd(int fd, short revents) {
    if (fd == g_listener.Get()) {
        if (revents & POLLIN) Accept();
        return;
    }
    for (Watcher& w : g_watchers) {
        if (w.fd.Get() != fd) continue;
        if (revents & (POLLIN | POLLHUP | POLLERR)) Read(w);
        Update(w);
        return;
    }
}

}  // namespace

Fd ConnectWithin(const std::string& path, int boundMs) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr.sun_path) {
        errno = ENAMETOOLONG;
        return Fd();
    }
    std::memcpy(addr.sun_path, path.data(), path.size());
    Fd socketFd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    const int fd = socketFd.Get();
    if (fd < 0) return Fd();
    int r = connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    if (r != 0 && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        int err = 0;
        socklen_t len = sizeof err;
        if (poll(&p, 1, boundMs) <= 0) {
            err = ETIMEDOUT;
        } else if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) {
            err = errno;
        }
        r = err == 0 ? 0 : -1;
        errno = err;
    }
    if (r != 0) {
        const int err = errno;
        socketFd.Reset();
        errno = err;
        return Fd();
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return socketFd;
}

bool Open(const std::string& given, std::vector<std::string>& problems) {
    Close();
    const std::string label = "VANTOR_CONSOLE: socket " + given + ": ";
    // Made absolute, so that the socket removed at the end is the one made here wherever
    // the program has gone since.
    const std::string path = given.empty() || given[0] == '/' ? given : CurrentDir() + "/" + given;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr.sun_path) {
        problems.push_back(label + "the path is empty or too long for a socket");
        return false;
    }
    std::memcpy(addr.sun_path, path.data(), path.size());

    struct stat st;
    if (lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            problems.push_back(label + "something that is not a socket is in the way");
            return false;
        }
        // Another account's socket is neither connected to nor replaced: whatever serves it
        // is not ours to talk to, and it may be made never to answer.
        if (st.st_uid != geteuid()) {
            problems.push_back(label + "the socket there belongs to another user (uid " +
                               std::to_string(st.st_uid) + "); no console socket");
            return false;
        }
        // A socket left by a door that crashed is replaced; one that answers is in use, and
        // so is one whose door does not take the connection at once.
        const bool answered = ConnectWithin(path, kProbeMs).Valid();  // and closed again
        const int err = errno;
        if (answered || err == EAGAIN) {
            problems.push_back(label + "another door is using it");
            return false;
        }
        // Only a socket that refuses the connection is known to be stale.
        if (err != ECONNREFUSED) {
            problems.push_back(label + "cannot tell whether it is in use: " + std::strerror(err));
            return false;
        }
        if (unlink(path.c_str()) != 0) {
            problems.push_back(label + "cannot replace the stale socket: " + std::strerror(errno));
            return false;
        }
    }

    Fd listener(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    const int fd = listener.Get();
    if (fd < 0) {
        problems.push_back(label + std::strerror(errno));
        return false;
    }
    // The socket is created with the owner's permissions only, so there is no moment at
    // which another user could connect.
    const mode_t oldMask = umask(0177);
    const int bound = bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    const int bindErr = errno;
    umask(oldMask);
    if (bound != 0 || listen(fd, kMaxWatchers) != 0 || lstat(path.c_str(), &st) != 0) {
        problems.push_back(label + std::strerror(bound != 0 ? bindErr : errno));
        if (bound == 0) unlink(path.c_str());
        return false;
    }
    g_listener = std::move(listener);
    std::memcpy(g_path, path.c_str(), path.size() + 1);
    g_dev = st.st_dev;
    g_ino = st.st_ino;
    g_owner = geteuid();
    g_created = 1;
    g_screen = BlankScreen();
    g_screenGen = 1;
    return true;
}

void Close() {
    for (Watcher& w : g_watchers) Drop(w);
    g_keys.clear();
    g_listener.Reset();
    Remove();
    for (std::string& field : g_info) field.clear();
    ++g_infoGen;
}

void Remove() {
    if (!g_created) return;
    g_created = 0;
    // Only our own socket goes: a file that has since taken its place stays.
    struct stat st;
    if (lstat(g_path, &st) == 0 && st.st_dev == g_dev && st.st_ino == g_ino) unlink(g_path);
}

bool Active() {
    return g_listener.Valid();
}

bool Watched() {
    for (const Watcher& w : g_watchers)
        if (w.fd.Valid() && w.watching) return true;
    return false;
}

void Publish(const Screen& screen, bool full) {
    if (!g_listener) return;
    if (full || !SameScreen(screen, g_screen)) {
        g_screen = screen;
        ++g_screenGen;
    }
    for (Watcher& w : g_watchers) Update(w);
}

void SetInfo(int field, std::string_view text) {
    if (field < 0 || field > 2) return;
    std::string value(text.substr(0, 255));
    // The fields are ended by zero bytes.
    for (char& c : value)
        if (c == '\0') c = ' ';
    if (value == g_info[field]) return;
    g_info[field] = value;
    ++g_infoGen;
    for (Watcher& w : g_watchers) Update(w);
}

int AddPollFds(pollfd* fds, int room) {
    if (!g_listener || room <= 0) return 0;
    int n = 0;
    fds[n++] = pollfd{g_listener.Get(), POLLIN, 0};
    for (const Watcher& w : g_watchers) {
        if (!w.fd || n >= room) continue;
        fds[n++] =
            pollfd{w.fd.Get(), static_cast<short>(POLLIN | (w.out.empty() ? 0 : POLLOUT)), 0};
    }
    return n;
}

void Service(const pollfd* fds, int n) {
    for (int i = 0; i < n; ++i)
        if (fds[i].revents) ServiceFd(fds[i].fd, fds[i].revents);
}

void ServiceReady() {
    if (!g_listener) return;
    pollfd fds[1 + kMaxWatchers];
    const int n = AddPollFds(fds, 1 + kMaxWatchers);
    if (poll(fds, static_cast<nfds_t>(n), 0) > 0) Service(fds, n);
}

bool KeyQueued() {
    return !g_keys.empty();
}

bool NextKey(std::uint8_t* ch, std::uint8_t* scan) {
    if (g_keys.empty()) return false;
    *ch = g_keys.front().first;
    *scan = g_keys.front().second;
    g_keys.pop_front();
    return true;
}

void TerminalSize(int* rows, int* cols) {
    *rows = 25;
    *cols = 80;
    // The size of the watcher that came last: the one most likely at the keyboard.
    for (const Watcher& w : g_watchers) {
        if (!w.fd || !w.watching) continue;
        *rows = w.rows;
        *cols = w.cols;
    }
}

void CommandBegins(int ptyMaster) {
    g_commandPty = ptyMaster;
    g_keys.clear();
    for (Watcher& w : g_watchers) {
        if (!w.fd || !w.watching) continue;
        attach::AppendMessage(w.out, attach::msg::kCommandBegins, {});
        Send(w);
    }
}

bool CommandOutputFits() {
    bool fits = true;
    const std::uint64_t now = NowMs();
    for (Watcher& w : g_watchers) {
        if (!w.fd || w.out.size() < kHighWater) continue;
        if (w.stalledSince != 0 && now - w.stalledSince >= kStallMs) {
            Drop(w);  // it has taken nothing for long: the command goes on without it
            continue;
        }
        fits = false;
    }
    return fits;
}

void CommandOutput(const char* data, std::size_t n) {
    for (Watcher& w : g_watchers) {
        if (!w.fd || !w.watching) continue;
        for (std::size_t at = 0; at < n; at += attach::kMaxOutput)
            attach::AppendMessage(
                w.out, attach::msg::kOutput,
                std::string_view(data + at, std::min(n - at, attach::kMaxOutput)));
        Send(w);
    }
}

void Bell() {
    for (Watcher& w : g_watchers) {
        if (!w.fd || !w.watching || g_commandPty >= 0) continue;
        attach::AppendMessage(w.out, attach::msg::kBell, {});
        Send(w);
    }
}

void CommandEnds() {
    g_commandPty = -1;
    g_keys.clear();
    ++g_screenGen;
    for (Watcher& w : g_watchers) {
        if (!w.fd || !w.watching) continue;
        attach::AppendMessage(w.out, attach::msg::kCommandEnds, {});
        Send(w);
    }
}

}  // namespace plat::consolesocket
