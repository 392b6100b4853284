// Asking the caller's terminal what it is: the probe, the filter that takes the answers
// out of the caller's keys, and the reading of the answers.
#include "platform/termprobe.h"

namespace plat::termprobe {
namespace {

constexpr char kEsc = 27;

// How far a held answer has got: ESC, "[", the row's digits, ";", the column's digits.
enum Stage { kNone, kAfterEsc, kRow, kCol };

struct Parse {
    Stage stage = kNone;
    int row = 0;
    int col = 0;
};

// Follows `held` from its start; false when it cannot be the start of an answer.
bool Read(std::string_view held, Parse& p) {
    p = Parse{};
    for (char c : held) {
        switch (p.stage) {
            case kNone:
                if (c != kEsc) return false;
                p.stage = kAfterEsc;
                break;
            case kAfterEsc:
                if (c != '[') return false;
                p.stage = kRow;
                break;
            case kRow:
                if (c == ';') {
                    p.stage = kCol;
                } else if (c >= '0' && c <= '9' && p.row < 10000) {
                    p.row = p.row * 10 + (c - '0');
                } else {
                    return false;
                }
                break;
            case kCol:
                if (c >= '0' && c <= '9' && p.col < 10000) {
                    p.col = p.col * 10 + (c - '0');
                } else {
                    return false;
                }
                break;
        }
    }
    return true;
}

}  // namespace

std::string_view Probe() {
    // "é" from column 1, the first request, the row cleared; then as far right as the
    // terminal goes, the second request, a blank there, the third, and the row cleared
    // again.
    return "\r\xc3\xa9\x1b[6n\r\x1b[K\x1b[255C\x1b[6n \x1b[6n\r\x1b[K";
}

void Take(Filter& filter, std::string& in, std::string& keys) {
    for (char c : in) {
        if (filter.got >= filter.owed) {
            keys += c;
            continue;
        }
        if (filter.held.empty() && c != kEsc) {
            keys += c;
            continue;
        }
        Parse p;
        if (c == 'R' && Read(filter.held, p) && p.stage == kCol) {
            filter.answers[filter.got % kAnswers] = {p.row, p.col};
            ++filter.got;
            filter.held.clear();
            continue;
        }
        filter.held += c;
        if (!Read(filter.held, p) || filter.held.size() > 16) {
            // Not an answer after all: the caller's own bytes, in order. A new ESC may
            // start an answer of its own.
            std::string again = filter.held.substr(1);
            keys += filter.held[0];
            filter.held.clear();
            Take(filter, again, keys);
        }
    }
    in.clear();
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
