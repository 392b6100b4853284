// The RemoteAccess control-code interpreter: the single control characters that pause,
// wait or switch behaviour, and the Ctrl-K / Ctrl-F codes that stand for a value from the
// caller's record, the board's files or the clock, or that perform an action.
#pragma once

#include <cstdint>
#include <string>

namespace vantor {

// Consumes one control code from the head of `text` (erasing it), carries it out, shows
// its value on both screens and returns true. `stop` is the stop flag of the display in
// progress: Ctrl-B sets it to 1, Ctrl-C to 0. Returns false and leaves `text` alone when
// the text does not begin with a control code.
bool ControlCodeSequence(std::string& text, std::uint8_t& stop);

// Raised while a text that others composed is shown (a node message, written for a caller
// on another node): its colours and values show, but the codes that act on the system do
// not: no command runs, no file is shown and no hang-up happens; what they name shows as
// text. Set and cleared by the one who shows such a text.
extern bool ActingCodesOff;

// Raised while a display is shown as a trial (TryDisplayFile): the codes draw what they
// draw, but nothing waits (Ctrl-A and Ctrl-W), no command runs and no hang-up happens.
// The waits for Enter that the display would have made are counted in TrialKeyWaits.
extern bool TrialCodes;
extern int TrialKeyWaits;

}  // namespace vantor
