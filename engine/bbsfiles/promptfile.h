// The language prompt file: a word holding L, the number of the last prompt, then one
// word per prompt 1 to L with its stored start, then for each prompt its colour byte and
// its text. A stored start s stands for the file position s - (s div 256). These two
// conversions are shared by the prompt reader and the board writer.
#pragma once

#include <cstdint>

namespace vantor {

constexpr std::uint32_t kMaxPromptPosition = 65535 - 255;

// The file position that a stored start stands for.
inline std::uint32_t PromptPositionOf(std::uint16_t stored) {
    return stored - stored / 256u;
}

// A stored start that stands for `position` (at most kMaxPromptPosition).
inline std::uint16_t PromptStoredStartFor(std::uint32_t position) {
    std::uint32_t high = 0;
    while ((position + high) / 256u != high) high = (position + high) / 256u;
    return static_cast<std::uint16_t>(position + high);
}

}  // namespace vantor
