// The session watchdog: the engine's heartbeat, called on every pass of every loop that
// waits for the caller. It keeps the caller's time, warns and ends the call, shows node
// messages, refreshes the status bar and hangs up an idle caller.
#pragma once

namespace vantor {

// Returns, possibly with Online cleared after an inactivity time-out, or ends the session
// through EngineShutdown on carrier loss and when the caller's time is used up.
void SessionWatchdog();

}  // namespace vantor
