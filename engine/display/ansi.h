// Local ANSI emulation: carries out one ANSI escape sequence from the head of a text on
// the local screen and passes it on to a caller whose terminal speaks ANSI.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vantor {

// Consumes one ANSI sequence (ESC "[" ... final character) from the head of `text`
// (erasing it), applies it to the local screen, sends it on to an ANSI caller and returns
// true. Returns false and leaves `text` alone when the text does not begin with ESC "[".
bool LocalAnsiSequence(std::string& text);

// The same for a text the caller keeps: returns how many characters of the head it took
// (all of them for a sequence cut short by the end), or 0 when it does not begin with
// ESC "[". Lets the display pipeline step over sequences without erasing each one. With
// `more` (the text goes on in a later piece), a sequence cut short is left alone and
// kAnsiSequenceCut returned, as AnsiSequenceIncomplete would have judged it.
inline constexpr std::size_t kAnsiSequenceCut = static_cast<std::size_t>(-1);
std::size_t LocalAnsiSequenceAt(std::string_view text, bool more);

// The two halves of LocalAnsiSequenceAt, for a pipeline that sends the caller long spans of
// the display as they stand: the local effect of the sequence at the head of `text`, with
// what the caller is owed for it, and the sending of that.
struct AnsiStep {
    std::size_t length = 0;         // as LocalAnsiSequenceAt returns it
    bool passOn = false;            // an ANSI caller gets the sequence as it stands
    bool placeCursor = false;       // ... and then the local cursor's place
    void (*translate)() = nullptr;  // what a caller without ANSI gets instead; null for nothing
};
AnsiStep LocalAnsiEffectAt(std::string_view text, bool more);
void SendAnsiStep(std::string_view sequence, const AnsiStep& step, bool ansiCaller);

}  // namespace vantor
