// The colour-pair rule of text attributes: foreground in bits 0-3, background in bits 4-6,
// blink in bit 7. A text colour above 15 stands for its low four bits with blinking.
#pragma once

#include <cstdint>

namespace vantor {

constexpr std::uint8_t kBlinkBit = 0x80;  // bit 7 of a text attribute

constexpr std::uint8_t ColourPair(unsigned text, unsigned back) {
    return static_cast<std::uint8_t>((back % 8) * 16 + (text % 16) + (text > 15 ? 128 : 0));
}

}  // namespace vantor
