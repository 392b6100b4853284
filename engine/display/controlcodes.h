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

}  // namespace vantor
