// Asking the caller's terminal what it is. At the start of a call the line sends a short
// probe: a two-byte UTF-8 character from column 1 followed by a cursor-position request
// (a UTF-8 terminal is then at column 2, a code page 437 one at column 3); a request with
// the cursor as far right as it goes (the terminal's width); and a blank written there
// followed by a last request (a terminal that wraps at once, as the DOS console does, is
// then at column 1; one that defers the wrap, as xterm and its kind do, is not). The answers arrive
// among the caller's keys; the filter here takes them out, whenever they come, so that they never
// count as keys, and the decision turns them into what the line shapes its output for.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/keys.h"

namespace plat::termprobe {

// The bytes of the probe, ending with the row it wrote on cleared and the cursor at its
// column 1.
std::string_view Probe();
// How many cursor-position answers the probe asks for.
constexpr int kAnswers = 3;

struct Answer {
    int row = 0;
    int col = 0;  // 0: not answered
};

// Takes cursor-position answers (ESC [ row ; column R) out of the caller's bytes while
// some are still owed, in the order they were asked for. While the probe waits, each
// answer is taken as it comes and everything else waits anyway. Once it has stopped
// waiting (`late`), what is still owed is taken only whole, every owed answer back to
// back, and the start of one is held no longer than the ordinary sequence wait: a lone
// ESC, or a key that looks like one answer (Shift-F3 is ESC [ 1 ; 2 R), is the caller's.
struct Filter {
    int owed = 0;
    int got = 0;
    Answer answers[kAnswers];
    std::string held;  // the start of what may be an answer, not yet complete
    bool late = false;
    std::uint64_t heldSince = 0;  // when the first byte held arrived
    std::uint64_t lateUntil = 0;  // once late, answers are owed up to this moment only
};

// How long the start of an answer is held once the probe has stopped waiting: the wait
// that the rest of a key's sequence gets after its ESC.
constexpr std::uint64_t kHoldMs = kSequenceWaitMs;

// Moves the bytes of `in`, arrived at `now` (clock milliseconds), into `keys`, except the
// answers, which are recorded; the start of an answer that has not fully arrived is held
// back. `in` is emptied.
void Take(Filter& filter, std::string& in, std::string& keys, std::uint64_t now);
// The probe has stopped waiting at `now`: answers still owed are taken only whole, for
// `lateMs` more.
void StopWaiting(Filter& filter, std::uint64_t now, std::uint64_t lateMs);
// Gives what has been held long enough to `keys`, and gives up on late answers when their
// time is over. True when it moved bytes.
bool Expire(Filter& filter, std::string& keys, std::uint64_t now);
// When Expire will next release held bytes, or 0 when nothing waits for a moment.
std::uint64_t HeldUntil(const Filter& filter);
// Gives up on the answers still owed: what was held back goes to `keys` as typed.
void GiveUp(Filter& filter, std::string& keys);

// What the answers say.
struct Verdict {
    bool answered = false;      // the terminal answered the probe at all
    bool utf8 = false;          // the test character took one column
    bool deferredWrap = false;  // the cursor stayed at the last column after the blank
    int columns = 0;            // the terminal's width, where the wrap test showed it
};
Verdict Decide(const Filter& filter);

}  // namespace plat::termprobe
