// Scanning text sixteen bytes at a time. Display art is streamed through the local screen
// and the display pipeline at memory speed: short runs of drawn characters between short
// escape sequences. Finding where each run or sequence ends with one vector test, instead
// of a loop that stops at a different byte every time, keeps the processor from guessing
// wrong at every run. The vectors are the compiler's generic ones, so this builds for any
// processor.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace plat {

using Bytes16 = std::uint8_t __attribute__((vector_size(16)));

constexpr std::size_t kScanWidth = 16;

// The sixteen bytes at `p`, which must all be readable.
inline Bytes16 Load16(const void* p) {
    Bytes16 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The index of the first lane of a comparison result (lanes all ones or all zeros) that
// is set, or 16 when none is.
inline unsigned FirstSetLane(Bytes16 lanes) {
    std::uint64_t half[2];
    std::memcpy(half, &lanes, sizeof half);
    if constexpr (std::endian::native == std::endian::little) {
        const unsigned low = static_cast<unsigned>(std::countr_zero(half[0])) / 8;
        const unsigned high = static_cast<unsigned>(std::countr_zero(half[1])) / 8;
        return low < 8 ? low : 8 + high;
    } else {
        const unsigned low = static_cast<unsigned>(std::countl_zero(half[0])) / 8;
        const unsigned high = static_cast<unsigned>(std::countl_zero(half[1])) / 8;
        return low < 8 ? low : 8 + high;
    }
}

// Lanes set where the byte is below `limit`.
inline Bytes16 BelowLanes(Bytes16 v, std::uint8_t limit) {
    return std::bit_cast<Bytes16>(v < limit);
}

}  // namespace plat
