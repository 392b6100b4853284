// Output to both screens: raw bytes to the caller and the batch they gather in, colour,
// cursor, clearing, and the choice of the local text window; text with control codes in it
// goes through the display pipeline above, which sends here. Every remote operation
// speaks the caller's graphics mode, looked up afresh on each call, and sends through
// SendRemote, so a local call sends nothing and output after the call has ended goes into
// the engine's shut-down.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace vantor {

using plat::kPcToAnsiColour;

// Sends the bytes unchanged to the caller only. Ends the session when Online is false;
// stops silently when the carrier drops.
void SendRemote(std::string_view text);

// While a batch is open, SendRemote keeps the bytes it would send (after its Online and
// RemoteActive tests) and hands them to the line in one block at the next flush, sparing a
// driver call per piece of a display. The bytes and their order are the same; only when
// they leave changes, so a batch is flushed before anything that waits or reads. A second
// Begin inside an open batch returns false and its End does nothing.
bool BeginRemoteBatch();
void FlushRemoteBatch();
void EndRemoteBatch(bool begun);
// A batch for the life of a scope, ended on every way out of it: the end of the session
// unwinds through displays, and what they gathered still goes out first.
class RemoteBatch {
  public:
    RemoteBatch() : begun_(BeginRemoteBatch()) {}
    ~RemoteBatch() { End(); }
    RemoteBatch(const RemoteBatch&) = delete;
    RemoteBatch& operator=(const RemoteBatch&) = delete;
    void End() {
        EndRemoteBatch(begun_);
        begun_ = false;
    }

  private:
    bool begun_;
};
// How many bytes the open batch holds; a caller flushes it once it has grown large.
std::size_t RemoteBatchSize();
// Whether the caller is sent the ANSI sequences of a text as they stand: an ANSI caller
// on a DOS-style terminal. Any other caller gets the local effect of each in its own form.
bool CallerTakesAnsiAsSent();

void RemoteClearToEol();
// Clears the caller's screen and leaves the caller in the current colour.
void RemoteClearScreen();
// The colour the caller's terminal is left in by RemoteClearScreen: the clear codes reset
// it (ANSI to 7 on 0, AVATAR to 3 on 0), whatever the local colour is.
std::uint8_t CallerColourAfterClear();
// Sends the current colour; fg -1 means no foreground was given, which leaves blinking out
// of the ANSI form. bg is not used.
void RemoteSetColour(int fg, int bg);
// Moves the caller's cursor; -1 stands for the local cursor's column or row.
void RemoteMoveCursor(int x, int y);

// Changes the current colour (-1 keeps a part; a text colour above 15 blinks) and sends
// it to the caller.
void SetColour(int fg, int bg);
// Clears the local window and the caller's screen; the current colour stays.
void ClearScreen();
// Moves the local cursor to a window position (outside the window it stays) and the
// caller's cursor to the same position.
void MoveCursor(int x, int y);
// Sets the local text window from ScreenLayout; an unknown layout leaves it unchanged.
void SelectLocalWindow();

// The ANSI colour sequence for an attribute, blinking included only when fgGiven.
std::string AnsiColourSequence(std::uint8_t attr, bool fgGiven);

}  // namespace vantor
