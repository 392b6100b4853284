// The display pipeline: one parser fed the bytes of a display however they arrive (a
// block of a file, a text, a piece of a text), which tells plain runs, ANSI sequences,
// AVATAR codes and control codes apart. What it recognises is carried out on the local
// screen and translated into the caller's graphics mode. A code that the end of an input
// may cut short is held by the parser, with what follows it, until the input ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vantor {

struct DisplayParser {
    // The display's stop flag, which Ctrl-B raises and Ctrl-C lowers.
    std::uint8_t* stop = nullptr;
    // The bytes from the first one that needs the whole pipeline (an AVATAR or control
    // code, or a sequence cut short) to the end of what was fed: a code there may look
    // ahead as far as the input reaches.
    std::string held;
};

// Shows what of `bytes` can be shown at once: plain runs and ANSI sequences, as long as
// nothing is held. From the first byte that needs the whole pipeline on, the bytes are
// held for EndInput.
void FeedDisplay(DisplayParser& parser, std::string_view bytes);

// The end of an input: what is held goes through every handler. With `more` the display
// goes on in a later input, and a code at the head that is not yet whole stays held.
void EndInput(DisplayParser& parser, bool more);

// Shows plain runs and ANSI sequences from the head of `bytes` and returns how far it got:
// to the end, to the first byte that needs the whole pipeline, or to a sequence that the
// end cuts short.
std::size_t ShowPlainAndAnsi(std::string_view bytes);

// True for a byte with which the pipeline begins an AVATAR or ANSI sequence or a control
// code; text that must show as it stands carries none of them.
bool DisplayLeadByte(std::uint8_t c);

}  // namespace vantor
