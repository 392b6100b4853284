// The keyboard and cursor helpers of the dialogs: the text cursor's shape and the
// keyboard's Insert, Num Lock, Caps Lock and Scroll Lock states, and the wait for a key.
#pragma once

#include <cstdint>

#include "engine/term/keycodes.h"

namespace vantor {

// The four lock states of the keyboard flag byte.
struct ShiftStates {
    bool insert;
    bool numLock;
    bool capsLock;
    bool scrollLock;
};

// True gives a full block cursor (scan lines 0 to 8), false a thin one (4 to 5).
void SetCursorShape(bool block);

ShiftStates ReadShiftStates();

// One value each for Insert, Num Lock, Caps Lock and Scroll Lock: 0 clears the state, 1
// sets it, any other value leaves it alone.
void SetShiftStates(std::uint8_t insert, std::uint8_t numLock, std::uint8_t capsLock,
                    std::uint8_t scrollLock);

// A key from the local keyboard as the dialogs read it: `ch` the character, or 0 with the
// scan code of an extended key in `scan`.
struct DialogKey {
    std::uint8_t ch;
    std::uint8_t scan;
};

// The next local key, waiting for it without using the processor. Only the local keyboard
// is read: no caller input, no watchdog, no sysop hotkey while a dialog waits. A call that
// is lost meanwhile (EndIfCallLost) ends the session from inside the wait; a hang-up or
// termination signal with no session to end gives Esc.
DialogKey WaitLocalKey();

// One pass of the dialogs' wait: ends a lost call, and when no local key is waiting,
// sleeps until one comes (or the line hangs up, a hang-up signal arrives or a wake-up
// moment of the engine comes). True when a hang-up or termination signal has come and no
// session ended on it: no sysop will answer, and the dialog is to end as Esc ends it.
bool IdleUntilLocalKey();

}  // namespace vantor
