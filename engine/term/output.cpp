// Output to the caller and the local screen, in the caller's graphics mode.
#include "engine/term/output.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "engine/bbsfiles/exitinfo.h"
#include "engine/state/hooks.h"
#include "engine/state/session.h"
#include "engine/term/fossil.h"
#include "engine/util/colour.h"
#include "platform/platform.h"

namespace vantor {

namespace {

constexpr char kEsc = '\x1b';

// The colour each kind of terminal is left in by its clear-screen code: the ANSI form
// resets to light grey on black, an AVATAR form feed to cyan on black.

const std::string kAvatarClearToEol = "\x16\x07";
const std::string kAnsiClearToEol = "\x1b[K";
const std::string kAvatarClearScreen = "\x0c";
// The cursor is homed as well: a DOS console does so on a clear, but most terminals
// leave it where it was, and every repaint after a clear assumes the top left.
const std::string kAnsiClearScreen = "\x1b[0;37;40m\x1b[2J\x1b[H";

// The clear of an xterm-like terminal: its scrolling region set to the local window where
// the window starts at the top (a 24- or 25-row terminal would otherwise scroll at its own
// bottom row), the local colour, which the local clear fills with and keeps, and home.
std::string XtermClearScreen() {
    const plat::Rect w = plat::Window();
    std::string s = "\x1b[";
    if (w.top == 1 && w.bottom < plat::kScreenRows) s += "1;" + std::to_string(w.bottom);
    s += 'r';
    s += plat::SgrOfAttribute(plat::TextAttr());
    s += "\x1b[2J\x1b[H";
    return s;
}

std::string AvatarColourSequence(std::uint8_t attr) {
    std::string s = "\x16\x01";
    s.push_back(static_cast<char>(attr));
    return s;
}

// The text windows of the screen layouts, in absolute screen cells.
struct LayoutWindow {
    std::uint8_t layout;
    plat::Rect window;
};
constexpr LayoutWindow kLayoutWindows[] = {
    {kLayoutWholeScreen, {1, 1, 80, 25}},
    {kLayoutAboveStatusBar, {1, 1, 80, 23}},
    {kLayoutChatUpper, {1, 2, 80, 12}},
    {kLayoutChatLower, {1, 14, 80, 23}},
};

}  // namespace

namespace {

bool g_batching = false;
// The open batch: a fixed buffer, as appending to it is done for every piece of a display.
constexpr std::size_t kBatchCapacity = 32768;
char g_batch[kBatchCapacity];
constexpr std::size_t kBatchDirect = 4096;
std::size_t g_batchSize = 0;

// The bytes go out in order while carrier is present; a dropped carrier ends the sending
// and the watchdog notices the loss.
void Transmit(std::string_view text) {
    plat::FossilTransmitBlock(Engine().Session.FossilPort,
                              reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

}  // namespace

void SendRemote(std::string_view text) {
    if (!Engine().Session.Online) {
        // What was gathered before the call ended was sent while it was alive; the shut-down
        // itself sends unbatched.
        FlushRemoteBatch();
        g_batching = false;
        EndSession();
    }
    if (!Engine().Session.RemoteActive) return;
    // A batch gathers short pieces; a long one with nothing gathered before it goes out
    // as it stands instead of being copied first.
    if (g_batching && !(g_batchSize == 0 && text.size() >= kBatchDirect)) {
        if (text.size() > kBatchCapacity - g_batchSize) FlushRemoteBatch();
        if (text.size() <= kBatchCapacity) {
            if (!text.empty()) std::memcpy(g_batch + g_batchSize, text.data(), text.size());
            g_batchSize += text.size();
            return;
        }
    }
    Transmit(text);
}

bool BeginRemoteBatch() {
    if (g_batching) return false;
    g_batching = true;
    return true;
}

void FlushRemoteBatch() {
    if (g_batchSize == 0) return;
    const std::size_t n = g_batchSize;
    g_batchSize = 0;
    Transmit(std::string_view(g_batch, n));
}

void EndRemoteBatch(bool begun) {
    if (!begun) return;
    FlushRemoteBatch();
    g_batching = false;
}

std::size_t RemoteBatchSize() {
    return g_batchSize;
}

bool CallerTakesAnsiAsSent() {
    return CallerGraphicsMode() == GraphicsMode::Ansi && !Engine().Session.CallerXtermLike;
}

std::string AnsiColourSequence(std::uint8_t attr, bool fgGiven) {
    int fg = attr & 0x0F;
    const int bg = (attr >> 4) & 0x07;
    // A bright colour sends no reset, so attributes such as blink set earlier stay on at
    // the caller until a dark foreground is sent; callers' terminals rely on these bytes.
    std::string s = "\x1b[";
    if (fg >= 8) {
        s += "1;";
        fg -= 8;
    } else {
        s += "0;";
    }
    if ((attr & kBlinkBit) != 0 && fgGiven) s += "5;";
    s += std::to_string(30 + kPcToAnsiColour[fg]);
    s += ';';
    s += std::to_string(40 + kPcToAnsiColour[bg]);
    s += 'm';
    return s;
}

void RemoteClearToEol() {
    switch (CallerGraphicsMode()) {
        case GraphicsMode::Avatar:
            SendRemote(kAvatarClearToEol);
            break;
        case GraphicsMode::Ansi:
            SendRemote(kAnsiClearToEol);
            break;
        case GraphicsMode::Ascii:
            SendRemote({});
            break;
    }
}

std::uint8_t CallerColourAfterClear() {
    switch (CallerGraphicsMode()) {
        case GraphicsMode::Avatar:
            return 0x03;
        case GraphicsMode::Ansi:
            return Engine().Session.CallerXtermLike ? plat::TextAttr() : 0x07;
        case GraphicsMode::Ascii:
            break;
    }
    return plat::TextAttr();
}

void RemoteClearScreen() {
    switch (CallerGraphicsMode()) {
        case GraphicsMode::Avatar:
            SendRemote(kAvatarClearScreen);
            break;
        case GraphicsMode::Ansi:
            SendRemote(Engine().Session.CallerXtermLike ? XtermClearScreen() : kAnsiClearScreen);
            break;
        case GraphicsMode::Ascii:
            SendRemote({});
            break;
    }
}

void RemoteSetColour(int fg, int /*bg*/) {
    const std::uint8_t attr = plat::TextAttr();
    switch (CallerGraphicsMode()) {
        case GraphicsMode::Avatar:
            SendRemote(AvatarColourSequence(attr));
            break;
        case GraphicsMode::Ansi:
            // An xterm-like caller gets the colour in full, as the local screen is drawn:
            // nothing the terminal kept from before survives, and a bright foreground is
            // a colour of its own, which no terminal takes for bold only.
            SendRemote(Engine().Session.CallerXtermLike ? plat::SgrOfAttribute(attr)
                                                        : AnsiColourSequence(attr, fg >= 0));
            break;
        case GraphicsMode::Ascii:
            SendRemote({});
            break;
    }
}

void RemoteMoveCursor(int x, int y) {
    switch (CallerGraphicsMode()) {
        case GraphicsMode::Avatar: {
            // AVATAR positions the caller where the local cursor stands.
            std::string s = "\x16\x08";
            s.push_back(static_cast<char>(plat::WhereY()));
            s.push_back(static_cast<char>(plat::WhereX()));
            SendRemote(s);
            break;
        }
        case GraphicsMode::Ansi: {
            const int row = y < 0 ? plat::WhereY() : y;
            const int column = x < 0 ? plat::WhereX() : x;
            std::string s(1, kEsc);
            s += '[' + std::to_string(row) + ';' + std::to_string(column) + 'H';
            SendRemote(s);
            break;
        }
        case GraphicsMode::Ascii:
            SendRemote({});
            break;
    }
}

void SetColour(int fg, int bg) {
    std::uint8_t attr = plat::TextAttr();
    if (fg >= 0) {
        attr = static_cast<std::uint8_t>((attr & 0x70) | (fg & 0x0F));
        if (fg > 15) attr |= kBlinkBit;
    }
    if (bg >= 0) attr = static_cast<std::uint8_t>((attr & 0x8F) | ((bg & 0x07) << 4));
    plat::SetTextAttr(attr);
    RemoteSetColour(fg, bg);
}

void ClearScreen() {
    plat::ClrScr();
    RemoteClearScreen();
}

void MoveCursor(int x, int y) {
    plat::GotoXY(x, y);
    RemoteMoveCursor(x, y);
}

void SelectLocalWindow() {
    for (const LayoutWindow& w : kLayoutWindows) {
        if (w.layout == Engine().Session.ScreenLayout) {
            plat::SetWindow(w.window.left, w.window.top, w.window.right, w.window.bottom);
            return;
        }
    }
}

}  // namespace vantor
