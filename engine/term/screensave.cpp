// The screen save slots and the remote redraw.
#include "engine/term/screensave.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "engine/bbsfiles/exitinfo.h"
#include "engine/bbsfiles/sysfiles.h"
#include "engine/state/session.h"
#include "engine/term/fossil.h"
#include "engine/term/output.h"
#include "engine/util/colour.h"
#include "platform/platform.h"

namespace vantor {

namespace {

constexpr int kRedrawRows = 23;     // rows 24 and 25 are the status bar
constexpr int kRedrawColumns = 79;  // the 80th column would wrap the caller's cursor
constexpr int kRedrawCells = kRedrawRows * plat::kScreenCols;
constexpr int kProgressRow = 24;
constexpr int kProgressColumn = 26;
constexpr std::string_view kRedrawTitle = "Redrawing Remote Screen: ";

struct SaveSlot {
    std::unique_ptr<std::uint8_t[]> screen;  // kVideoBytes, only while saved
    int column = 1;
    int row = 1;
    std::uint8_t colour = 0x07;
};

SaveSlot slots[kLastSaveSlot + 1];  // slot 0 is not used

bool ValidSlot(std::uint8_t slot) {
    return slot >= kFirstSaveSlot && slot <= kLastSaveSlot;
}

// The progress as a number of at least two characters followed by "%".
std::string ProgressText(int percent) {
    std::string digits = std::to_string(percent);
    if (digits.size() < 2) digits.insert(digits.begin(), ' ');
    return digits + "%";
}

}  // namespace

void SaveScreen(std::uint8_t slot) {
    if (!ValidSlot(slot)) return;
    SaveSlot& s = slots[slot];
    if (!s.screen) {
        s.screen.reset(new (std::nothrow) std::uint8_t[plat::kVideoBytes]);
        if (!s.screen) plat::RuntimeError(plat::kErrorHeap, "Heap overflow error");
    }
    std::memcpy(s.screen.get(), plat::VideoMemory(), plat::kVideoBytes);
    s.column = plat::WhereX();
    s.row = plat::WhereY();
    s.colour = plat::TextAttr();
}

bool ScreenSaved(std::uint8_t slot) {
    return ValidSlot(slot) && slots[slot].screen != nullptr;
}

void RestoreScreen(std::uint8_t slot, bool redraw) {
    if (!ScreenSaved(slot)) return;
    SaveSlot& s = slots[slot];
    std::memcpy(plat::VideoMemory(), s.screen.get(), plat::kVideoBytes);
    s.screen.reset();
    plat::SetTextAttr(s.colour);
    plat::GotoXY(s.column, s.row);
    if (redraw) {
        RedrawRemote();
        MoveCursor(s.column, s.row);
        SetColour(-1, -1);
    }
}

void RedrawRemote() {
    const int column = plat::WhereX();
    const int row = plat::WhereY();
    const std::uint8_t colour = plat::TextAttr();
    std::uint8_t snapshot[plat::kVideoBytes];
    std::memcpy(snapshot, plat::VideoMemory(), plat::kVideoBytes);

    // The clear resets the caller's colour, so the colour the caller really has is the
    // last one sent; otherwise the first cells would show in the wrong colour there.
    RemoteClearScreen();
    std::uint8_t lastSent = CallerColourAfterClear();

    const std::uint8_t statusColour = ColourPair(ConfigNumber(configra::StatusBarTextColour),
                                                 ConfigNumber(configra::StatusBarBackColour));
    plat::SetWindow(1, 1, plat::kScreenCols, plat::kScreenRows);
    plat::SetTextAttr(statusColour);
    for (int r = kProgressRow; r <= plat::kScreenRows; ++r) {
        plat::GotoXY(1, r);
        plat::ClrEol();
    }
    plat::GotoXY(1, kProgressRow);
    plat::ConsoleWrite(kRedrawTitle);

    const auto sendCell = [&](int r, int c) {
        const int cell = ((r - 1) * plat::kScreenCols + (c - 1)) * 2;
        const std::uint8_t attr = snapshot[cell + 1];
        if (attr != lastSent) {
            plat::SetTextAttr(attr);
            RemoteSetColour(-1, -1);
            lastSent = attr;
        }
        SendRemote(std::string_view(reinterpret_cast<const char*>(&snapshot[cell]), 1));
    };
    // An xterm-like caller gets the 80th column too, without the wrap that writing it
    // would cause: the last cell's character goes to column 79 and is pushed into column
    // 80 by an inserted blank, which the 79th cell's character then fills. Each row then
    // starts with a cursor move instead of CR LF.
    const bool wholeRows =
        Engine().Session.CallerXtermLike && CallerGraphicsMode() == GraphicsMode::Ansi;
    for (int r = 1; r <= kRedrawRows; ++r) {
        if (wholeRows) RemoteMoveCursor(1, r);
        for (int c = 1; c <= kRedrawColumns; ++c) {
            if (wholeRows && c == kRedrawColumns) {
                sendCell(r, plat::kScreenCols);
                RemoteMoveCursor(kRedrawColumns, r);
                SendRemote("\x1b[@");
            }
            sendCell(r, c);

            const int done = ((r - 1) * plat::kScreenCols + c - 1) * 100 / kRedrawCells;
            plat::SetTextAttr(statusColour);
            plat::GotoXY(kProgressColumn, kProgressRow);
            plat::ConsoleWrite(ProgressText(done));
        }
        if (!wholeRows) SendRemote("\r\n");
    }

    SelectLocalWindow();
    plat::GotoXY(column, row);
    plat::SetTextAttr(colour);
    if (wholeRows) {
        // The caller's cursor and colour follow the local ones again.
        RemoteMoveCursor(column, row);
        if (lastSent != colour) RemoteSetColour(-1, -1);
    }
}

}  // namespace vantor
