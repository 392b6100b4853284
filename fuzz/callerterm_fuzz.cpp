// The caller's terminal probe and the shaping of an xterm-like caller's output, on any
// bytes. The answers taken out of the caller's keys, and the keys left, must not depend on
// how the connection splits its bytes into reads (the first input byte gives the size of
// the pieces); with nothing owed every byte is a key; what is held back stays short. The
// shaper's output must not depend on how the door splits its output into blocks, its
// column stays on the screen, and no control byte reaches the terminal that the DOS
// screen would have drawn as a glyph.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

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
        plat::termprobe::Take(f, in, t.keys);
        Check(f.held.size() <= 16, "what is held back stays short");
    }
    plat::termprobe::GiveUp(f, t.keys);
    t.got = f.got;
    t.firstCol = f.answers[0].col;
    return t;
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
