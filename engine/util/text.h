// Text helpers shared by every subsystem. Engine strings are byte strings in code page
// 437, capped at 255 characters like the length-prefixed strings they stand for.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantor {

constexpr std::size_t kMaxText = 255;

// The text cut at the 255-character cap.
inline std::string Capped(std::string_view text) {
    return std::string(text.substr(0, kMaxText));
}

}  // namespace vantor
