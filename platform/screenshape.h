// The output of a caller line whose terminal is xterm-like, shaped so that the caller's
// screen follows the rules of the DOS console that the local screen keeps: a character
// written in the last column wraps at once (an xterm-like terminal waits for the next
// character, so a line feed, a cursor move or the end of the output would land
// elsewhere), and the control bytes the local screen draws as glyphs are sent as those
// glyphs instead of being acted on or dropped by the terminal. The shaper follows the
// caller's column through the text and the control sequences the door sends; the AVATAR
// codes of an AVATAR caller pass as they stand. Bytes in,
// bytes out: the line module owns the descriptor and the buffers.
#pragma once

#include <cstdint>
#include <string>

namespace plat::screenshape {

constexpr int kColumns = 80;  // the width of the DOS screen the caller's screen follows

struct Shaper {
    bool utf8 = true;  // the terminal takes UTF-8; otherwise text goes as it stands
    int col = 1;
    int savedCol = 1;
    bool region = false;  // a scrolling region is set: the terminal is handed on without it
    int state = 0;
    int rawLeft = 0;     // parameter bytes of an AVATAR code still to pass as they are
    std::string params;  // the parameters of the control sequence being sent
};

// Appends what the terminal receives for the door's bytes.
void Shape(Shaper& shaper, const std::uint8_t* data, std::size_t n, std::string& out);
// The end of the output for now: an ESC still waiting to show whether a sequence begins
// is a lone ESC, which the local screen draws as its glyph.
void Finish(Shaper& shaper, std::string& out);

}  // namespace plat::screenshape
