// The caller-key decoder on any bytes from the caller. The first input byte chooses the
// reader: even, ReadRemoteKey, whose sequences put together must give back exactly what
// the caller sent; odd, PollKey, which must make progress on every poll and turn cursor
// sequences into the four cursor keys only. The rest is what the caller sends.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/state/session.h"
#include "engine/term/input.h"
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using vantor_fuzz::Check;
    if (size == 0) return 0;
    const bool poll = (data[0] & 1) != 0;
    const std::string_view sent(reinterpret_cast<const char*>(data + 1), size - 1);

    vantor_fuzz::Run run;
    run.fake().CallerSends(sent);
    const int code = vantor_fuzz::Trapped([&] {
        if (!poll) {
            std::string got;
            while (run.fake().CallerBytesLeft()) {
                const std::string seq = vantor::ReadRemoteKey();
                Check(!seq.empty(), "a waiting byte is read");
                Check(seq.size() <= 3, "a sequence is a byte, or a lead-in and at most two");
                got += seq;
            }
            Check(got == sent, "the caller's bytes come through unchanged and in order");
            return;
        }
        std::size_t polls = 0;
        while (run.fake().CallerBytesLeft()) {
            Check(++polls <= sent.size(), "every poll takes at least one byte");
            std::uint8_t extended = 0xEE;
            const std::uint8_t ch = vantor::PollKey(extended);
            Check(extended == 0 || extended == 72 || extended == 80 || extended == 75 ||
                      extended == 77,
                  "the caller has only the four cursor keys");
            Check(extended == 0 || ch == 0, "an extended key has no character");
        }
        std::uint8_t extended = 0xEE;
        Check(vantor::PollKey(extended) == 0 && extended == 0, "nothing waits, nothing comes");
    });
    Check(code == -1, "reading keys on line never ends the program");
    return 0;
}
