// The local key decoder on any terminal bytes, in both character modes: every call takes
// no more than it was given, a final call always takes something, and decoding the bytes
// as they arrive one at a time gives the same keys as decoding them all at once.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/harness.h"
#include "platform/keys.h"

namespace {

using vantor_fuzz::Check;

struct Key {
    bool isKey;
    std::uint8_t ch, scan;
    bool operator==(const Key&) const = default;
};

// Decodes the whole input, giving the decoder `step` new bytes at a time and calling it
// final only once nothing more is to come (as the console does when its wait runs out).
std::vector<Key> DecodeAll(std::string_view in, bool utf8, std::size_t step) {
    std::vector<Key> keys;
    std::string pending;
    std::size_t fed = 0;
    while (fed < in.size() || !pending.empty()) {
        if (fed < in.size()) {
            const std::size_t n = std::min(step, in.size() - fed);
            pending.append(in.substr(fed, n));
            fed += n;
        }
        const bool final = fed == in.size();
        while (!pending.empty()) {
            const plat::DecodedKey k = plat::DecodeKey(pending, utf8, final);
            Check(k.consumed <= pending.size(), "a key takes no more than it was given");
            if (k.consumed == 0) {
                Check(!final, "a final decode always takes something");
                break;
            }
            if (k.isKey) {
                Check(k.ch == 0 || k.scan == 0, "a key is a character or an extended key");
            }
            keys.push_back({k.isKey, k.ch, k.scan});
            pending.erase(0, k.consumed);
        }
    }
    return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    for (bool utf8 : {false, true}) {
        const std::vector<Key> whole = DecodeAll(in, utf8, in.size() + 1);
        const std::vector<Key> bytewise = DecodeAll(in, utf8, 1);
        Check(whole == bytewise, "keys do not depend on how the bytes arrive");
    }
    return 0;
}
