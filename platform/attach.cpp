// The sysop's end of a console offered on a Unix socket (VANTOR_CONSOLE=socket:PATH), for
// lumora-attach: shows the node's whole screen, status bar and all, through the same
// renderer as a local console, and sends the sysop's keys as the local keyboard would give
// them; Ctrl-] detaches and leaves the node running. Also tells what each socket in a
// directory is serving.

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/attach.h"
#include "platform/attach_protocol.h"
#include "platform/core.h"
#include "platform/cp437.h"
#include "platform/internal.h"
#include "platform/keys.h"
#include "platform/render.h"

namespace plat::attach {

namespace {

constexpr std::uint8_t kDetachKey = 0x1D;    // Ctrl-]
constexpr int kEscWaitMs = kSequenceWaitMs;  // as on the local console
constexpr int kListWaitMs = 1000;

volatile sig_atomic_t g_stop = 0;
volatile sig_atomic_t g_resized = 0;
termios g_original;
volatile sig_atomic_t g_raw = 0;

void Restore() {
    if (!g_raw) return;
    g_raw = 0;
    const ssize_t ignored = write(1, plat::kLeaveAltScreen, sizeof plat::kLeaveAltScreen - 1);
    (void)ignored;
    tcsetattr(0, TCSANOW, &g_original);
}

void OnStop(int) {
    g_stop = 1;
}
void OnResize(int) {
    g_resized = 1;
}
void OnFatal(int sig) {
    Restore();
    signal(sig, SIG_DFL);
    raise(sig);
}

void Catch(int sig, void (*fn)(int)) {
    struct sigaction sa {};
    sa.sa_handler = fn;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

// Sends a whole message; a stop signal ends a send that waits on a door that reads nothing.
bool SendMessage(int fd, std::uint8_t type, std::string_view payload) {
    std::string m;
    attach::AppendMessage(m, type, payload);
    std::size_t off = 0;
    while (off < m.size()) {
        const ssize_t w = send(fd, m.data() + off, m.size() - off, MSG_NOSIGNAL);
        if (w > 0) {
            off += static_cast<std::size_t>(w);
        } else if (w < 0 && errno == EINTR && !g_stop) {
            continue;
        } else {
            return false;
        }
    }
    return true;
}

// A connection at once or not at all: another account's socket in the path's place is
// refused without a connect, and a socket whose door does not take the connection at once
// (another program's, its queue filled) is given up at once.
constexpr int kConnectMs = 1000;

Fd Connect(const std::string& path, std::string* error) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        *error = std::strerror(errno);
        return Fd();
    }
    if (!S_ISSOCK(st.st_mode)) {
        *error = "not a socket";
        return Fd();
    }
    if (st.st_uid != geteuid() && st.st_uid != 0) {
        *error = "the socket belongs to another user (uid " + std::to_string(st.st_uid) +
                 "); not connected";
        return Fd();
    }
    Fd fd = consolesocket::ConnectWithin(path, kConnectMs);
    if (!fd) {
        *error = errno == ECONNREFUSED ? "no door answers (a socket left behind)"
                 : errno == EAGAIN     ? "it takes no connection (its queue is full)"
                                       : std::strerror(errno);
        return Fd();
    }
    // The keys typed here may be a password: they go only to a door of this user's (or
    // root's), never to whatever another user put in the socket's place.
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(fd.Get(), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 ||
        (cred.uid != geteuid() && cred.uid != 0)) {
        *error = "the socket is served by another user's program";
        return Fd();
    }
    return fd;
}

std::string Hello(std::uint8_t purpose) {
    winsize ws{};
    int rows = 25, cols = 80;
    if (ioctl(0, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
        rows = std::min<int>(ws.ws_row, 255);
        cols = std::min<int>(ws.ws_col, 255);
    }
    std::string p;
    p += static_cast<char>(attach::kVersion);
    p += static_cast<char>(purpose);
    p += static_cast<char>(rows);
    p += static_cast<char>(cols);
    return p;
}

// A field of the door's info as UTF-8 glyphs. Can what a caller typed reach this? Yes, his
// name: every byte of it shows as a glyph, so it never reaches the terminal as a control
// byte.
std::string Shown(std::string_view cp437Text) {
    return plat::cp437::ToUtf8(cp437Text);
}

std::vector<std::string> InfoFields(std::string_view p) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t i = 0; i < p.size() && fields.size() < 3; ++i) {
        if (p[i] != '\0') continue;
        fields.emplace_back(p.substr(start, i - start));
        start = i + 1;
    }
    fields.resize(3);
    return fields;
}

// What --list says of a door: its node, caller and menu, as far as it knows them yet; a
// door that has no caller yet (it waits for a connection) says so.
std::string InfoLine(const std::vector<std::string>& f) {
    std::string line = f[0].empty() ? "" : "node " + Shown(f[0]) + ", ";
    line += f[1].empty() ? "waiting for a caller" : "caller " + Shown(f[1]);
    if (!f[2].empty()) line += ", menu " + Shown(f[2]);
    return line;
}

struct Session {
    Fd fd;
    bool utf8 = true;
    bool commandRunning = false;
    bool drawn = false;            // the alternate screen shows a node screen
    int rows = plat::kScreenRows;  // the terminal's, for the renderer's layout
    plat::Screen shown;
    std::string keys;   // terminal bytes not yet decoded
    std::string in;     // bytes from the door not yet taken apart
    std::string ended;  // why the session ended, for the line after it
    int code = 0;
};

void Out(const std::string& bytes) {
    plat::WriteAll(1, bytes.data(), bytes.size());
}

// Draws `now` over what the terminal shows; all of it when nothing is drawn yet.
void Draw(Session& s, const plat::Screen& now) {
    plat::RenderOptions options;
    options.utf8 = s.utf8;
    options.full = !s.drawn;
    options.rows = s.rows;
    std::string bytes = s.drawn ? std::string() : std::string(plat::kEnterAltScreen);
    bytes += plat::RenderDiff(s.shown, now, options);
    Out(bytes);
    s.shown = now;
    s.drawn = true;
}

void ShowScreen(Session& s, std::string_view p) {
    if (p.size() != attach::kScreenPayload) return;
    plat::Screen now;
    std::memcpy(now.cells, p.data(), plat::kVideoBytes);
    now.cursorCol =
        std::clamp<int>(static_cast<std::uint8_t>(p[plat::kVideoBytes]), 1, plat::kScreenCols);
    now.cursorRow =
        std::clamp<int>(static_cast<std::uint8_t>(p[plat::kVideoBytes + 1]), 1, plat::kScreenRows);
    const auto flags = static_cast<std::uint8_t>(p[plat::kVideoBytes + 2]);
    now.cursorVisible = (flags & 1) != 0;
    now.blockCursor = (flags & 2) != 0;
    Draw(s, now);
}

// Takes apart what the door sent; false when the session is over.
bool FromDoor(Session& s) {
    char buf[16384];
    const ssize_t n = read(s.fd.Get(), buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    if (n <= 0) {
        s.ended = "The node's session has ended.";
        return false;
    }
    s.in.append(buf, static_cast<std::size_t>(n));
    std::size_t at = 0;
    for (;;) {
        std::uint8_t type = 0;
        std::string_view p;
        std::size_t used = 0;
        const attach::Parse r =
            attach::NextMessage(std::string_view(s.in).substr(at), false, &type, &p, &used);
        if (r == attach::Parse::Incomplete) break;
        if (r == attach::Parse::Bad) {
            s.ended = "The door sent something this lumora-attach does not understand.";
            s.code = 1;
            return false;
        }
        at += used;
        switch (type) {
            case msg::kScreen:
                if (!s.commandRunning) ShowScreen(s, p);
                break;
            case msg::kCommandBegins:
                // The command gets the terminal's main screen, as on a local console.
                s.commandRunning = true;
                if (s.drawn) Out(plat::kLeaveAltScreen);
                s.drawn = false;
                break;
            case msg::kOutput:
                if (s.commandRunning) Out(std::string(p));
                break;
            case msg::kCommandEnds:
                s.commandRunning = false;
                break;
            case msg::kBell:
                Out("\a");
                break;
            case msg::kRefused:
                s.ended = "Refused: " + Shown(p);
                s.code = 1;
                return false;
            default:
                break;  // the info is for --list
        }
    }
    s.in.erase(0, at);
    return true;
}

// Sends the keys decoded from the terminal's bytes; false on Ctrl-] or a lost door.
bool FromTerminal(Session& s) {
    char buf[1024];
    const ssize_t n = read(0, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    if (n <= 0) {
        s.ended = "The terminal has gone.";
        return false;
    }
    std::string_view typed(buf, static_cast<std::size_t>(n));
    if (s.commandRunning) {
        const std::size_t detach = typed.find(static_cast<char>(kDetachKey));
        for (std::size_t at = 0; at < std::min(detach, typed.size()); at += attach::kMaxTyped)
            if (!SendMessage(s.fd.Get(), msg::kTyped,
                             typed.substr(at, std::min(std::min(detach, typed.size()) - at,
                                                       attach::kMaxTyped))))
                return false;
        return detach == std::string_view::npos;
    }
    s.keys.append(typed);
    std::string pairs;
    bool detached = false;
    for (;;) {
        plat::DecodedKey key = plat::DecodeKey(s.keys, s.utf8, false);
        if (key.consumed == 0 && !s.keys.empty()) {
            pollfd p{0, POLLIN, 0};
            if (poll(&p, 1, kEscWaitMs) > 0) {
                const ssize_t more = read(0, buf, sizeof buf);
                if (more > 0) {
                    s.keys.append(buf, static_cast<std::size_t>(more));
                    continue;
                }
            }
            key = plat::DecodeKey(s.keys, s.utf8, true);
            if (key.consumed == 0) key = plat::DecodedKey{1, false, 0, 0};
        }
        if (key.consumed == 0) break;
        s.keys.erase(0, key.consumed);
        if (!key.isKey) continue;
        if (key.ch == kDetachKey) {
            detached = true;
            break;
        }
        pairs += static_cast<char>(key.ch);
        pairs += static_cast<char>(key.scan);
        if (pairs.size() == 2 * attach::kMaxKeyPairs) {
            if (!SendMessage(s.fd.Get(), msg::kKeys, pairs)) return false;
            pairs.clear();
        }
    }
    if (!pairs.empty() && !SendMessage(s.fd.Get(), msg::kKeys, pairs)) return false;
    if (detached) s.ended = "Detached; the node goes on.";
    return !detached;
}

}  // namespace

int List(const std::string& dir) {
    DIR* d = opendir(dir.c_str());
    if (!d) {
        std::fprintf(stderr, "lumora-attach: cannot read %s: %s\n", dir.c_str(),
                     std::strerror(errno));
        return 1;
    }
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
        const std::string path = dir + "/" + e->d_name;
        struct stat st;
        if (lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) names.emplace_back(e->d_name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    if (names.empty()) std::fprintf(stderr, "lumora-attach: no sockets in %s\n", dir.c_str());
    for (const std::string& name : names) {
        std::string error;
        const Fd door = Connect(dir + "/" + name, &error);
        const int fd = door.Get();
        std::string line = name + ": ";
        if (fd < 0) {
            std::printf("%s%s\n", line.c_str(), error.c_str());
            continue;
        }
        SendMessage(fd, msg::kHello, Hello(attach::kPurposeStatus));
        std::string in;
        std::string answer = "no answer";
        for (;;) {
            std::uint8_t type = 0;
            std::string_view payload;
            std::size_t used = 0;
            const attach::Parse r = attach::NextMessage(in, false, &type, &payload, &used);
            if (r == attach::Parse::Bad) {
                answer = "not a Lumora console";
                break;
            }
            if (r == attach::Parse::Message) {
                if (type == msg::kInfo) {
                    answer = InfoLine(InfoFields(payload));
                    break;
                }
                if (type == msg::kRefused) {
                    answer = "refused: " + Shown(payload);
                    break;
                }
                in.erase(0, used);
                continue;
            }
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, kListWaitMs) <= 0) break;
            char buf[4096];
            const ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0) break;
            in.append(buf, static_cast<std::size_t>(n));
        }
        std::printf("%s%s\n", line.c_str(), answer.c_str());
    }
    return 0;
}

int Watch(const std::string& path) {
    if (!isatty(0) || !isatty(1)) {
        std::fprintf(stderr, "lumora-attach: needs a terminal\n");
        return 2;
    }
    std::string error;
    Session s;
    s.fd = Connect(path, &error);
    s.utf8 = plat::console::LocaleIsUtf8();
    if (!s.fd) {
        std::fprintf(stderr, "lumora-attach: %s: %s\n", path.c_str(), error.c_str());
        return 1;
    }
    s.shown = plat::BlankScreen();
    s.rows = static_cast<std::uint8_t>(Hello(attach::kPurposeWatch)[2]);
    if (tcgetattr(0, &g_original) != 0) {
        std::fprintf(stderr, "lumora-attach: cannot read the terminal's modes: %s\n",
                     std::strerror(errno));
        return 1;
    }
    signal(SIGPIPE, SIG_IGN);
    // Not restarted: a stop ends whatever call it finds the program in.
    for (int sig : {SIGHUP, SIGTERM, SIGINT, SIGQUIT}) Catch(sig, OnStop);
    for (int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) signal(sig, OnFatal);
    Catch(SIGWINCH, OnResize);

    termios raw = g_original;
    cfmakeraw(&raw);
    g_raw = 1;
    tcsetattr(0, TCSANOW, &raw);
    std::atexit(Restore);

    bool going = SendMessage(s.fd.Get(), msg::kHello, Hello(attach::kPurposeWatch));
    while (going && !g_stop) {
        if (g_resized) {
            g_resized = 0;
            const std::string h = Hello(attach::kPurposeWatch);
            going = SendMessage(s.fd.Get(), msg::kResize, h.substr(2));
            // The screen laid out anew for the terminal's rows, as the local console does.
            s.rows = static_cast<std::uint8_t>(h[2]);
            if (s.drawn) {
                s.drawn = false;
                Draw(s, s.shown);
            }
            continue;
        }
        pollfd fds[2] = {{0, POLLIN, 0}, {s.fd.Get(), POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents) going = FromDoor(s);
        if (going && fds[0].revents) going = FromTerminal(s);
    }
    if (g_stop && s.ended.empty()) s.ended = "Stopped; the node goes on.";
    s.fd.Reset();
    Restore();
    if (!s.ended.empty()) std::fprintf(stderr, "lumora-attach: %s\n", s.ended.c_str());
    return s.code;
}

}  // namespace plat::attach
