// The FOSSIL link to the caller's modem: opening and releasing the line, the carrier
// test, the look-ahead and read of one received byte, and DTR. The port number and the
// flag that says whether the link is in use live in the session state (FossilPort,
// RemoteActive).
#pragma once

#include <string>

#include "platform/status.h"

namespace vantor {

// Attaches the caller line and sets RemoteActive from the carrier. When the engine
// initialises the driver itself (InitCloseFossil), a failure means the driver did not
// answer.
plat::Status FossilOpen();
// Asks the caller's terminal what it is, once the start has succeeded: only a caller who
// takes ANSI (`ansi`) is probed; an ASCII or AVATAR caller gets nothing of it.
void AskCallerTerminal(bool ansi);
// Releases the line when the engine initialised it and the link is in use; harmless when
// repeated. RemoteActive is left as it is.
void FossilClose();
bool CarrierPresent();
// True when the link is in use and a byte from the caller is waiting; a waiting byte also
// resets the inactivity counter, whether or not it is read.
bool RemoteKeyWaiting();
// One byte from the caller, or "" when the link is idle, carrier is gone or nothing waits.
std::string ReadRemoteChar();
// Raises or drops DTR; dropping it hangs up the call.
void SetDtr(bool raise);

// The caller's terminal is xterm-like (set when the line is attached): every ANSI sequence
// goes to it in the one form that such a terminal carries out as the local screen does,
// and the line shapes the rest of the output after the DOS console's rules.
extern bool CallerXtermLike;
// What the line found out about the caller's terminal, as one line of text; empty for a
// local call.
std::string CallerTerminalText();

}  // namespace vantor
