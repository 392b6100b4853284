// Asking the caller's terminal what it is: the probe, the filter that takes the answers
// out of the caller's keys, and the reading of the answers.
#include "platform/termprobe.h"

#include <algorithm>

namespace plat::termprobe {
namespace {

constexpr char kEsc = 27;

// How far a held answer has got: ESC, "[", the row's digits, ";", the column's digits.
enum Stage { kNone, kAfterEsc, kRow, kCol };

// What held bytes make: whole answers one after another, then maybe the start of one more.
struct Scan {
    bool valid = true;  // false: not answers, nor their start
    int complete = 0;
    Answer found[kAnswers];
    Stage stage = kNone;  // how far the answer after the complete ones has got
};

Scan Read(std::string_view held) {
    Scan s;
    int row = 0, col = 0;
    for (char c : held) {
        switch (s.stage) {
            case kNone:
                if (c != kEsc) return s.valid = false, s;
                s.stage = kAfterEsc;
                break;
            case kAfterEsc:
                if (c != '[') return s.valid = false, s;
                s.stage = kRow;
                row = col = 0;
                break;
            case kRow:
                if (c == ';') {
                    s.stage = kCol;
                } else if (c >= '0' && c <= '9' && row < 10000) {
                    row = row * 10 + (c - '0');
                } else {
                    return s.valid = false, s;
                }
                break;
            case kCol:
                if (c == 'R') {
                    if (s.complete < kAnswers) s.found[s.complete] = {row, col};
                    ++s.complete;
                    s.stage = kNone;
                } else if (c >= '0' && c <= '9' && col < 10000) {
                    col = col * 10 + (c - '0');
                } else {
                    return s.valid = false, s;
                }
                break;
        }
    }
    return s;
}

// One byte of the caller's, arrived at `now`; a new hold counts from `since`.
void TakeByte(Filter& f, char c, std::string& keys, std::uint64_t now, std::uint64_t since) {
    Expire(f, keys, now);
    if (f.got >= f.owed || (f.held.empty() && c != kEsc)) {
        keys += c;
        return;
    }
    if (f.held.empty()) f.heldSince = since;
    f.held += c;
    // While the probe waits its answers come one by one; later only all that are owed.
    const int want = f.late ? f.owed - f.got : 1;
    const Scan s = Read(f.held);
    if (s.valid && s.complete == want && s.stage == kNone) {
        for (int k = 0; k < want; ++k) f.answers[(f.got + k) % kAnswers] = s.found[k];
        f.got += want;
        f.held.clear();
        return;
    }
    if (!s.valid || s.complete >= want || f.held.size() > 16 * static_cast<std::size_t>(want)) {
        // Not an answer after all: the caller's own bytes, in order. A later ESC may start
        // an answer of its own, held from when the first of the bytes was.
        const std::string again = f.held.substr(1);
        const std::uint64_t first = f.heldSince;
        keys += f.held[0];
        f.held.clear();
        for (char a : again) TakeByte(f, a, keys, now, first);
    }
}

}  // namespace

std::string_view Probe() {
    // "é" from column 1, the first request, the row cleared; then as far right as the
    // terminal goes, the second request, a blank there, the third, and the row cleared
    // again.
    return "\r\xc3\xa9\x1b[6n\r\x1b[K\x1b[255C\x1b[6n \x1b[6n\r\x1b[K";
}

void Take(Filter& filter, std::string& in, std::string& keys, std::uint64_t now) {
    for (char c : in) TakeByte(filter, c, keys, now, now);
    in.clear();
}

void StopWaiting(Filter& filter, std::uint64_t now, std::uint64_t lateMs) {
    filter.late = true;
    filter.lateUntil = now + lateMs;
    filter.heldSince = now;  // what the wait held counts from its end
}

bool Expire(Filter& filter, std::string& keys, std::uint64_t now) {
    if (!filter.late) return false;
    const bool over = filter.got < filter.owed && now >= filter.lateUntil;
    if (filter.held.empty() && !over) return false;
    if (over) {
        const bool moved = !filter.held.empty();
        GiveUp(filter, keys);
        return moved;
    }
    if (now - filter.heldSince < kHoldMs) return false;
    keys += filter.held;
    filter.held.clear();
    return true;
}

std::uint64_t HeldUntil(const Filter& filter) {
    if (!filter.late || filter.held.empty()) return 0;
    return std::min(filter.heldSince + kHoldMs, filter.lateUntil);
}

void GiveUp(Filter& filter, std::string& keys) {
    keys += filter.held;
    filter.held.clear();
    filter.owed = filter.got;
}

Verdict Decide(const Filter& filter) {
    Verdict v;
    const Answer& first = filter.answers[0];
    const Answer& edge = filter.answers[1];
    const Answer& after = filter.answers[2];
    if (filter.got < 1 || first.col == 0) return v;
    v.answered = true;
    v.utf8 = first.col == 2;
    if (filter.got >= 2) v.columns = edge.col;
    if (filter.got >= 3) v.deferredWrap = after.col > 1;
    return v;
}

}  // namespace plat::termprobe
