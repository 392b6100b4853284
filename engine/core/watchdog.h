// The session watchdog: the engine's heartbeat, called on every pass of every loop that
// waits for the caller. It keeps the caller's time, warns and ends the call, shows node
// messages, refreshes the status bar and hangs up an idle caller. Each call also tells
// the platform when the watchdog next has work, so the waits between calls sleep until then.
#pragma once

namespace vantor {

// Returns, possibly with Online cleared after an inactivity time-out, or ends the session
// (EndSession, with the shut-down) when the call is lost (CallLost) and when the caller's
// time is used up.
void SessionWatchdog();

// True when the call has gone under the door: SIGHUP or SIGTERM has arrived, whatever the
// call (a local one too), or a remote call's carrier has dropped. The one test of an ended
// call, for the watchdog and for every wait that does not run it.
bool CallLost();

// For a wait that does not run the watchdog (the sysop's dialogs, the user editor, the
// wait for an IEMSI answer): while the session is online and the call is lost, ends it
// as the watchdog does ("Carrier Lost." logged, the drop files written back).
void EndIfCallLost();
}  // namespace vantor
