// The caller's terminal probe and the shaping of an xterm-like caller's output, on any
// bytes. The first input byte chooses. Even: the probe still waits, every byte arrives at
// once, and the answers taken out of the caller's keys, and the keys left, must not depend
// on how the connection splits its bytes into reads (the byte also gives the size of the
// pieces); with nothing owed every byte is a key; what is held back stays short. Odd: the
// rest is arrivals (a gap of 4 ms steps, a length, the bytes) and the second byte says
// what is owed and at which arrival the probe stops waiting; however the bytes arrive, the
// keys out are the bytes in minus whole answers only, and once the probe has stopped
// waiting no byte is held longer than the sequence wait. In both, the shaper's output
// must not depend on how the door splits its output into blocks, its column stays on the
// screen, and no control byte reaches the terminal that the DOS screen would have drawn
// as a glyph.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/harness.h"
#include "platform/screenshape.h"
#include "platform/termprobe.h"

namespace {

using vantor_fuzz::Check;

struct Taken {
    std::string keys;
    int got = 0;
    int firstCol = 0;
};

Taken TakeAll(const std::uint8_t* bytes, std::size_t n, std::size_t piece, int owed) {
    plat::termprobe::Filter f;
    f.owed = owed;
    Taken t;
    for (std::size_t at = 0; at < n; at += piece) {
        std::string in(reinterpret_cast<const char*>(bytes + at), std::min(piece, n - at));
        plat::termprobe::Take(f, in, t.keys, 0);
        Check(f.held.size() <= 16, "what is held back stays short");
    }
    plat::termprobe::GiveUp(f, t.keys);
    t.got = f.got;
    t.firstCol = f.answers[0].col;
    return t;
}

// Whether `keys` is `in` with whole cursor-position answers taken out, and nothing else.
bool MinusWholeAnswers(std::string_view in, std::string_view keys) {
    const std::size_t n = in.size(), m = keys.size();
    std::vector<char> can((n + 1) * (m + 1), 0);  // can[i][j]: in[i..] gives keys[j..]
    auto at = [&](std::size_t i, std::size_t j) -> char& { return can[i * (m + 1) + j]; };
    at(n, m) = 1;
    for (std::size_t i = n + 1; i-- > 0;) {
        // The length of an answer that starts at i, or 0.
        std::size_t answer = 0;
        if (i + 1 < n && in[i] == 27 && in[i + 1] == '[') {
            std::size_t k = i + 2;
            while (k < n && in[k] >= '0' && in[k] <= '9') ++k;
            if (k < n && in[k] == ';') {
                ++k;
                while (k < n && in[k] >= '0' && in[k] <= '9') ++k;
                if (k < n && in[k] == 'R') answer = k + 1 - i;
            }
        }
        for (std::size_t j = m + 1; j-- > 0;) {
            if (i == n && j == m) continue;
            char ok = 0;
            if (i < n && j < m && in[i] == keys[j]) ok = at(i + 1, j + 1);
            if (!ok && answer) ok = at(i + answer, j);
            at(i, j) = ok;
        }
    }
    return at(0, 0) != 0;
}

// The arrivals of the odd inputs.
void Timed(const std::uint8_t* data, std::size_t size) {
    namespace tp = plat::termprobe;
    if (size < 1) return;
    tp::Filter f;
    f.owed = data[0] % (tp::kAnswers + 1);
    const std::size_t stopAt = data[0] >> 2;
    std::string in, keys;
    std::vector<std::uint64_t> arrival;  // of each byte of `in`
    std::uint64_t now = 1000;
    bool stopped = false;
    auto stop = [&] {
        tp::StopWaiting(f, now, 5000);
        stopped = true;
    };
    // Every byte held since before `t - wait` would be overdue.
    auto checkHold = [&](std::uint64_t t) {
        if (!stopped || f.held.empty()) return;
        const std::uint64_t oldest = arrival[in.size() - f.held.size()];
        Check(t - std::max(oldest, f.lateUntil - 5000) < tp::kHoldMs,
              "no byte is held longer than the sequence wait");
    };
    std::size_t pos = 1;
    for (std::size_t chunk = 0; pos + 2 <= size && in.size() < 600; ++chunk) {
        const std::uint64_t next = now + 4u * data[pos];
        const std::size_t len = std::min<std::size_t>(1 + data[pos + 1] % 16, size - pos - 2);
        pos += 2;
        // A wait for input ends when held bytes are due; the line then looks.
        if (const std::uint64_t due = tp::HeldUntil(f); due != 0 && due < next) {
            tp::Expire(f, keys, due);
            checkHold(due);
        }
        now = next;
        if (chunk == stopAt) stop();
        std::string bytes(reinterpret_cast<const char*>(data + pos), len);
        pos += len;
        in += bytes;
        arrival.insert(arrival.end(), len, now);
        tp::Take(f, bytes, keys, now);
        checkHold(now);
    }
    if (!stopped) stop();
    tp::Expire(f, keys, now + 60000);
    Check(f.held.empty(), "nothing is held for ever");
    Check(f.got <= tp::kAnswers, "no more answers than were asked for");
    Check(MinusWholeAnswers(in, keys), "the keys are the bytes minus whole answers only");
    Check((keys.size() < in.size()) == (f.got > 0), "bytes go only with the answers taken");
}

std::string ShapeAll(const std::uint8_t* bytes, std::size_t n, std::size_t piece) {
    plat::screenshape::Shaper s;
    std::string out;
    for (std::size_t at = 0; at < n; at += piece) {
        plat::screenshape::Shape(s, bytes + at, std::min(piece, n - at), out);
        Check(s.col >= 1 && s.col <= plat::screenshape::kColumns, "the column stays on screen");
    }
    plat::screenshape::Finish(s, out);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t piece = 1 + data[0] % 16;
    const std::uint8_t* bytes = data + 1;
    const std::size_t n = size - 1;
    if (data[0] & 1) Timed(bytes, n);

    const Taken whole = TakeAll(bytes, n, n + 1, plat::termprobe::kAnswers);
    const Taken pieces = TakeAll(bytes, n, piece, plat::termprobe::kAnswers);
    Check(whole.keys == pieces.keys, "the keys do not depend on how reads split the bytes");
    Check(whole.got == pieces.got && whole.firstCol == pieces.firstCol,
          "the answers do not depend on how reads split the bytes");
    Check(whole.keys.size() <= n, "taking answers out never adds keys");
    const Taken none = TakeAll(bytes, n, piece, 0);
    Check(none.keys == std::string(reinterpret_cast<const char*>(bytes), n),
          "with nothing owed every byte is a key");

    const std::string shaped = ShapeAll(bytes, n, n + 1);
    Check(shaped == ShapeAll(bytes, n, piece), "the shaping does not depend on the blocks");
    bool avatar = false;
    for (std::size_t i = 0; i < n; ++i) avatar |= bytes[i] == 22;
    if (!avatar) {
        // Without AVATAR codes, whose parameters pass as they are, only the controls the
        // local screen acts on, the form feed and ESC reach the terminal.
        for (char c : shaped) {
            const auto b = static_cast<std::uint8_t>(c);
            const bool allowed =
                b >= 0x20 || b == 7 || b == 8 || b == 10 || b == 12 || b == 13 || b == 27;
            Check(allowed && b != 0x7F, "no control byte that the local screen draws");
        }
    }
    return 0;
}
