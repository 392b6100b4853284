// The sysop's two ways of ending a call at once from the console: hanging up, and locking
// the caller out with security level 0. Both end the program through the engine's
// shut-down, which writes the session back.
#pragma once

namespace vantor {

// Shows the "Terminating Call" notice, drops DTR and shuts the engine down.
[[noreturn]] void HangUp();

// Tells the caller why (the LOCKOUT display file and two prompts), sets the caller's
// security level to 0, shows the notice and the new level, drops DTR and shuts down.
[[noreturn]] void LockOut();

}  // namespace vantor
