// The sysop's local console on Linux: a terminal in raw mode that mirrors video memory
// through the renderer, and whose keys are decoded into BIOS keys. Headless when
// VANTOR_CONSOLE is none or no terminal can be had.

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/cp437.h"
#include "platform/fd.h"
#include "platform/internal.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "platform/render.h"

namespace plat::console {

namespace {

constexpr int kEscWaitMs = kSequenceWaitMs;

// Touched from signal handlers through RestoreMode, hence the plain types: the terminal's
// descriptor too, which Open takes over from its owner and Detach closes.
volatile std::sig_atomic_t g_fd = -1;
volatile std::sig_atomic_t g_rawActive = 0;
volatile std::sig_atomic_t g_altActive = 0;
termios g_original;
volatile std::sig_atomic_t g_resized = 1;  // the terminal's size is to be read again
int g_rows = kScreenRows;                  // the terminal's rows, as last read
bool g_rowsNoted = false;                  // the rows a short terminal cannot show were named

// Reads the terminal's rows after a resize; true when they changed.
bool ReadSize() {
    if (!g_resized) return false;
    g_resized = 0;
    winsize ws{};
    const int rows = (g_fd >= 0 && ioctl(g_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0)
                         ? static_cast<int>(ws.ws_row)
                         : kScreenRows;
    if (rows == g_rows) return false;
    g_rows = rows;
    return true;
}

bool g_utf8 = true;
Screen g_shown;       // what the terminal shows now (valid while the alternate screen is up)
Screen g_template;    // cursor shape and visibility as last set; cells unused
std::string g_input;  // bytes read from the terminal and not yet decoded
bool g_scanPending = false;
std::uint8_t g_pendingScan = 0;
bool g_lastFromSocket = false;

}  // namespace

bool LocaleIsUtf8() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (!value || !*value) continue;
        std::string upper(value);
        for (char& c : upper) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        return upper.find("UTF-8") != std::string::npos || upper.find("UTF8") != std::string::npos;
    }
    return false;
}

namespace {

// The terminal went away (hang-up of the sysop's session): carry on headless.
void Detach() {
    if (g_fd < 0) return;
    const Fd gone(g_fd);  // closed once no signal handler can reach it any more
    g_fd = -1;
    g_rawActive = 0;
    g_altActive = 0;
    g_input.clear();
    g_scanPending = false;
}

// A terminal that takes nothing for this long is given up, so a sysop's window that stopped
// reading cannot hold the program in a write for ever.
constexpr std::int64_t kConsoleStallMs = 5000;

std::int64_t SignalSafeMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Async-signal-safe: plain system calls only. The terminal is written non-blocking for the
// length of the call (the flag is shared with the shell that owns the terminal, so it is
// put back), waiting in short polls while it is full.
bool WriteRaw(int fd, const char* data, std::size_t n) {
    const int fl = fcntl(fd, F_GETFL);
    const bool switched = fl >= 0 && !(fl & O_NONBLOCK) && fcntl(fd, F_SETFL, fl | O_NONBLOCK) == 0;
    std::int64_t progress = SignalSafeMs();
    bool ok = true;
    while (n > 0) {
        const ssize_t w = write(fd, data, n);
        if (w > 0) {
            data += w;
            n -= static_cast<std::size_t>(w);
            progress = SignalSafeMs();
        } else if (w < 0 && (errno == EINTR || errno == EAGAIN)) {
            if (SignalSafeMs() - progress >= kConsoleStallMs) {
                ok = false;
                break;
            }
            pollfd p{fd, POLLOUT, 0};
            poll(&p, 1, 100);
        } else {
            ok = false;
            break;
        }
    }
    if (switched) fcntl(fd, F_SETFL, fl);
    return ok;
}

void Write(const std::string& bytes) {
    if (g_fd < 0 || bytes.empty()) return;
    if (!WriteRaw(g_fd, bytes.data(), bytes.size())) Detach();
}

void EnterRawMode() {
    termios raw = g_original;
    raw.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(g_fd, TCSANOW, &raw) == 0) g_rawActive = 1;
}

Screen CurrentScreen() {
    Screen s = g_template;
    std::memcpy(s.cells, VideoMemory(), kVideoBytes);
    const Rect w = Window();
    s.cursorCol = std::clamp(w.left + WhereX() - 1, 1, kScreenCols);
    s.cursorRow = std::clamp(w.top + WhereY() - 1, 1, kScreenRows);
    return s;
}

// Reads one byte into g_input when one comes within timeoutMs.
bool ReadByte(int timeoutMs) {
    if (g_fd < 0) return false;
    pollfd p{g_fd, POLLIN, 0};
    int r;
    do {
        r = poll(&p, 1, timeoutMs);
    } while (r < 0 && errno == EINTR);
    if (r <= 0) return false;
    if (!(p.revents & POLLIN)) {
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) Detach();
        return false;
    }
    char b;
    ssize_t n;
    do {
        n = read(g_fd, &b, 1);
    } while (n < 0 && errno == EINTR);
    if (n == 1) {
        g_input += b;
        return true;
    }
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) Detach();
    return false;
}

bool ReadTerminalKey(std::uint8_t* out);

// A code page 437 line as the terminal's character set shows it, controls as glyphs.
std::string LineBytes(std::string_view cp437Text, bool utf8) {
    if (utf8) return cp437::ToUtf8(cp437Text);
    std::string out;
    for (char c : cp437Text)
        out += static_cast<char>(cp437::RawStandIn(static_cast<std::uint8_t>(c)));
    return out;
}

}  // namespace

void Open(std::vector<std::string>& problems) {
    if (g_fd >= 0) {
        RestoreMode();
        Detach();
    }
    g_utf8 = LocaleIsUtf8();
    g_template = BlankScreen();
    g_shown = BlankScreen();
    g_input.clear();
    g_scanPending = false;
    g_lastFromSocket = false;
    consolesocket::Close();

    const char* env = std::getenv("VANTOR_CONSOLE");
    std::string value = env ? env : "";
    if (value == "none") return;
    // A socket keeps the console the door would have had anyway (a terminal, or none on a
    // headless node) and offers the same screen and keyboard on the socket as well; a
    // socket that cannot be had is a problem line and leaves that console alone.
    constexpr std::string_view kSocket = "socket:";
    if (value.starts_with(kSocket)) {
        consolesocket::Open(value.substr(kSocket.size()), problems);
        value.clear();
    }
    const bool chosen = !value.empty();
    const std::string path = (value.empty() || value == "tty") ? "/dev/tty" : value;

    // Non-blocking, so a FIFO in the terminal's place cannot hold up the start; only a
    // terminal is kept, and it is read and written blocking as a terminal is.
    Fd terminal(open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
    const int fd = terminal.Get();
    if (fd >= 0 && isatty(fd)) {
        const int fl = fcntl(fd, F_GETFL);
        if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    }
    if (fd < 0) {
        if (chosen) {
            problems.push_back("VANTOR_CONSOLE: cannot open " + path + ": " + std::strerror(errno) +
                               "; no local console");
        }
        return;
    }
    if (!isatty(fd)) {
        if (chosen)
            problems.push_back("VANTOR_CONSOLE: " + path + " is not a terminal; no local console");
        return;
    }
    // The terminal compared is the real one behind the name: a board that runs the door on
    // the caller's own terminal makes that its controlling terminal, which /dev/tty then is.
    if (endpoint::AnyOf(endpoint::OfFd(fd), line::CallerEndpoints())) {
        if (chosen) {
            problems.push_back("VANTOR_CONSOLE: " + path + " is the caller line; no local console");
        }
        return;
    }
    if (tcgetattr(fd, &g_original) != 0) {
        problems.push_back("VANTOR_CONSOLE: cannot read the modes of " + path + ": " +
                           std::strerror(errno) + "; no local console");
        return;
    }
    // The sysop's terminal stays open for the rest of the process, or until it hangs up.
    g_fd = terminal.Release();
    g_resized = 1;
    g_rows = kScreenRows;
    g_rowsNoted = false;
    ReadSize();
    EnterRawMode();
}

bool Present() {
    return g_fd >= 0 || consolesocket::Active();
}
int InputFd() {
    return g_fd;
}
int OutputFd() {
    return g_fd;
}

void RestoreMode() {
    const int fd = g_fd;
    if (fd < 0) return;
    if (g_altActive) {
        g_altActive = 0;
        WriteRaw(fd, kLeaveAltScreen, sizeof kLeaveAltScreen - 1);
    }
    if (g_rawActive) {
        g_rawActive = 0;
        // TCSANOW, not TCSAFLUSH: a key pushed into the input queue must stay there.
        tcsetattr(fd, TCSANOW, &g_original);
    }
}

void ResumeAfterChild() {
    if (g_fd >= 0) EnterRawMode();
    Render(true);
}

void NoteResize() {
    g_resized = 1;
}

namespace {

// A terminal of fewer than 25 rows shows the top of the screen and the status bar, and
// leaves out the rows between: said once, on the main screen, where it stays to be read.
void NoteMissingRows() {
    g_rowsNoted = true;
    int first = 0;
    for (int r = kScreenRows; r >= 1; --r)
        if (TerminalRow(r, g_rows) == 0) first = r;
    int last = first;
    while (last < kScreenRows && TerminalRow(last + 1, g_rows) == 0) ++last;
    const std::string rows = first == last
                                 ? "row " + std::to_string(first)
                                 : "rows " + std::to_string(first) + " to " + std::to_string(last);
    Line("\xf9 This terminal has " + std::to_string(g_rows) + " rows: screen " + rows +
         " of the door's 80 x 25 screen " + (first == last ? "is" : "are") + " not shown");
}

}  // namespace

void Render(bool full) {
    if (g_fd < 0 && !consolesocket::Active()) return;
    const Screen now = CurrentScreen();
    consolesocket::Publish(now, full);
    if (g_fd < 0) return;
    // A terminal that changed its size shows the whole screen again, laid out anew.
    if (ReadSize()) full = true;
    if (g_rows < kScreenRows && !g_rowsNoted) NoteMissingRows();
    RenderOptions options;
    options.utf8 = g_utf8;
    options.full = full;
    options.rows = g_rows;
    std::string bytes;
    if (!g_altActive) {
        // Nothing is drawn until there is something to show, so a run that only prints
        // console lines never flashes the alternate screen.
        if (!full && SameScreen(now, g_shown)) return;
        options.full = true;
        bytes = kEnterAltScreen;
        g_altActive = 1;
    }
    bytes += RenderDiff(g_shown, now, options);
    Write(bytes);
    g_shown = now;
}

void SetCursorShape(int startLine, int endLine) {
    ApplyCursorShape(g_template, startLine, endLine);
}

void Line(std::string_view cp437Text) {
    if (g_fd < 0) {
        // Standard error only when it is not the caller's: a board may hand the door the
        // caller on every standard descriptor.
        if (endpoint::AnyOf(endpoint::OfFd(2), line::CallerEndpoints())) return;
        std::string out = LineBytes(cp437Text, LocaleIsUtf8()) + "\n";
        WriteRaw(2, out.data(), out.size());
        return;
    }
    std::string out;
    if (g_altActive) {
        // Lines outside the session go to the terminal's main screen, where they are
        // still to be read after the program has ended.
        out = kLeaveAltScreen;
        g_altActive = 0;
    }
    out += LineBytes(cp437Text, g_utf8) + "\r\n";
    Write(out);
}

bool KeyWaiting() {
    if (g_scanPending || !g_input.empty()) return true;
    if (consolesocket::Active()) {
        consolesocket::ServiceReady();
        if (consolesocket::KeyQueued()) return true;
    }
    if (g_fd < 0) return false;
    // Looks at the queue without reading it: bytes there may belong to someone else.
    pollfd p{g_fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return false;
    if (p.revents & POLLIN) return true;
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) Detach();
    return false;
}

std::uint8_t ReadKey() {
    if (g_scanPending) {
        g_scanPending = false;
        return g_pendingScan;
    }
    std::uint8_t ch = 0;
    if (ReadTerminalKey(&ch)) {
        g_lastFromSocket = false;
        return ch;
    }
    std::uint8_t scan = 0;
    if (!consolesocket::NextKey(&ch, &scan)) return 0;
    g_lastFromSocket = true;
    const DecodedKey key{0, true, ch, scan};
    NoteKeyRead(key);
    if (ch == 0) {
        g_scanPending = true;
        g_pendingScan = scan;
    }
    return ch;
}

bool LastKeyFromSocket() {
    return g_lastFromSocket;
}

void Release() {
    RestoreMode();
    consolesocket::Remove();
}

namespace {

// The next key the terminal has sent, decoded; false when it has sent none.
bool ReadTerminalKey(std::uint8_t* out) {
    if (g_fd < 0) return false;
    for (;;) {
        if (g_input.empty() && !ReadByte(0)) return false;
        DecodedKey key = DecodeKey(g_input, g_utf8, false);
        if (key.consumed == 0) {
            if (ReadByte(kEscWaitMs)) continue;
            key = DecodeKey(g_input, g_utf8, true);
            if (key.consumed == 0) key = DecodedKey{1, false, 0, 0};
        }
        g_input.erase(0, key.consumed);
        if (!key.isKey) continue;
        NoteKeyRead(key);
        if (key.ch == 0) {
            g_scanPending = true;
            g_pendingScan = key.scan;
        }
        *out = key.ch;
        return true;
    }
}

}  // namespace

bool PushKey(std::uint8_t ch) {
    if (g_fd < 0) return false;
    const char c = static_cast<char>(ch);
    return ioctl(g_fd, TIOCSTI, &c) == 0;
}

void Bell() {
    Write("\a");
    consolesocket::Bell();
}

}  // namespace plat::console
