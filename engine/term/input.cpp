// Polled key input from the local keyboard and the caller line.
#include "engine/term/input.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/state/hooks.h"
#include "engine/state/session.h"
#include "engine/state/settings.h"
#include "engine/term/fossil.h"
#include "engine/term/keycodes.h"
#include "platform/platform.h"

namespace vantor {

namespace {

constexpr char kCtrlV = '\x16';
constexpr char kEsc = '\x1b';

// A caller's sequence that begins with one of these is a cursor key or nothing: it never
// reaches the reader as characters.
constexpr std::string_view kSwallowedLeadIns[] = {"\x16", "\x1b["};

// The caller's cursor keys, AVATAR and ANSI.
struct CursorSequence {
    std::string_view bytes;
    std::uint8_t scan;
};
constexpr CursorSequence kCursorSequences[] = {
    {"\x16\x03", scan::kUp},    {"\x16\x04", scan::kDown}, {"\x16\x05", scan::kLeft},
    {"\x16\x06", scan::kRight}, {"\x1b[A", scan::kUp},     {"\x1b[B", scan::kDown},
    {"\x1b[D", scan::kLeft},    {"\x1b[C", scan::kRight},
};

// Appends up to `more` bytes of a sequence: those that arrive within ExtCharDelay
// milliseconds of its lead-in. The bytes taken are the ones a full wait followed by a read
// of what is waiting would take, but a sequence that is complete early is not kept
// waiting, so a cursor key is answered at once instead of after the whole delay.
// The wait ends early when the carrier goes, whatever the line still holds.
void ReadRest(std::string& seq, std::size_t more) {
    const std::size_t want = seq.size() + more;
    const std::uint64_t deadline = plat::MonotonicMs() + ExtCharDelay();
    for (;;) {
        while (seq.size() < want) {
            const std::string c = ReadRemoteChar();  // "" also when the carrier has gone
            if (c.empty()) break;
            seq += c;
        }
        if (seq.size() >= want || !Engine().Session.Online || !CarrierPresent()) return;
        const std::uint64_t now = plat::MonotonicMs();
        if (now >= deadline) return;
        plat::IdleWait(static_cast<unsigned>(deadline - now));
    }
}

// One byte from the caller; after a lead-in, the bytes that arrive within the wait (one
// after Ctrl-V, up to two after ESC).
std::string ReadRemoteSequence() {
    std::string seq = ReadRemoteChar();
    if (seq.size() == 1 && seq[0] == kCtrlV) ReadRest(seq, 1);
    if (seq.size() == 1 && seq[0] == kEsc) ReadRest(seq, 2);
    return seq;
}

}  // namespace

std::string ReadRemoteKey() {
    if (!Engine().Session.Online) EndSession();
    return ReadRemoteSequence();
}

std::uint8_t PollKey(std::uint8_t& extended) {
    extended = 0;
    std::uint8_t result = 0;
    if (plat::LocalKeyWaiting()) {
        const std::uint8_t key = plat::LocalReadKey();
        if (key == 0) {
            extended = plat::LocalReadKey();
            Hooks().sysopKey(extended);
        } else {
            result = key;
        }
    }
    if (!RemoteKeyWaiting()) return result;
    const std::string seq = ReadRemoteSequence();
    if (seq.empty()) return result;

    for (std::string_view leadIn : kSwallowedLeadIns) {
        if (!seq.starts_with(leadIn)) continue;
        for (const CursorSequence& key : kCursorSequences) {
            if (seq.starts_with(key.bytes)) extended = key.scan;
        }
        return 0;
    }
    // Anything else is the caller's character; bytes that followed a lone ESC are dropped.
    return static_cast<std::uint8_t>(seq[0]);
}

void WaitForInput() {
    plat::IdleWait(plat::kWaitForever);
}

}  // namespace vantor
