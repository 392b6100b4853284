// Local ANSI emulation: carries out one ANSI escape sequence from the head of a text on
// the local screen and passes it on to a caller whose terminal speaks ANSI.
#pragma once

#include <cstdint>
#include <string>

namespace vantor {

// The cursor position remembered by ESC "[s", shared by every display of the session;
// both start at 0 (no position saved).
extern std::uint8_t SavedColumn;
extern std::uint8_t SavedRow;

// Consumes one ANSI sequence (ESC "[" ... final character) from the head of `text`
// (erasing it), applies it to the local screen, sends it on to an ANSI caller and returns
// true. Returns false and leaves `text` alone when the text does not begin with ESC "[".
bool LocalAnsiSequence(std::string& text);

}  // namespace vantor
