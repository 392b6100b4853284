// The key codes the engine acts on: the characters of Backspace, Enter and Escape as
// either keyboard sends them, and the BIOS scan codes of the extended keys it reads.
#pragma once

#include <cstdint>

namespace vantor {

namespace key {
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kEscape = 27;
}  // namespace key

namespace scan {
constexpr std::uint8_t kAltR = 0x13;
constexpr std::uint8_t kAltC = 0x2E;
constexpr std::uint8_t kF10 = 0x44;
constexpr std::uint8_t kHome = 0x47;
constexpr std::uint8_t kUp = 0x48;
constexpr std::uint8_t kLeft = 0x4B;
constexpr std::uint8_t kRight = 0x4D;
constexpr std::uint8_t kEnd = 0x4F;
constexpr std::uint8_t kDown = 0x50;
constexpr std::uint8_t kDel = 0x53;
}  // namespace scan

}  // namespace vantor
