// The PC keyboard's key codes, one list for every layer: the characters the keys that
// have one send (Backspace, Enter, Escape), and the BIOS scan codes of the extended keys,
// which a key read reports as character 0 followed by the code.
#pragma once

#include <cstdint>

namespace plat {

namespace key {
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kCtrlEnter = 10;  // Ctrl-Enter sends a line feed
constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kEscape = 27;
}  // namespace key

namespace scan {
// The letter keys typed with ALT.
constexpr std::uint8_t kAltQ = 16;
constexpr std::uint8_t kAltW = 17;
constexpr std::uint8_t kAltE = 18;
constexpr std::uint8_t kAltR = 19;
constexpr std::uint8_t kAltT = 20;
constexpr std::uint8_t kAltY = 21;
constexpr std::uint8_t kAltU = 22;
constexpr std::uint8_t kAltI = 23;
constexpr std::uint8_t kAltO = 24;
constexpr std::uint8_t kAltP = 25;
constexpr std::uint8_t kAltA = 30;
constexpr std::uint8_t kAltS = 31;
constexpr std::uint8_t kAltD = 32;
constexpr std::uint8_t kAltF = 33;
constexpr std::uint8_t kAltG = 34;
constexpr std::uint8_t kAltH = 35;
constexpr std::uint8_t kAltJ = 36;
constexpr std::uint8_t kAltK = 37;
constexpr std::uint8_t kAltL = 38;
constexpr std::uint8_t kAltZ = 44;
constexpr std::uint8_t kAltX = 45;
constexpr std::uint8_t kAltC = 46;
constexpr std::uint8_t kAltV = 47;
constexpr std::uint8_t kAltB = 48;
constexpr std::uint8_t kAltN = 49;
constexpr std::uint8_t kAltM = 50;

constexpr std::uint8_t kF1 = 59;  // F1..F10 are 59..68
constexpr std::uint8_t kF10 = 68;
constexpr std::uint8_t kHome = 71;
constexpr std::uint8_t kUp = 72;
constexpr std::uint8_t kPgUp = 73;
constexpr std::uint8_t kLeft = 75;
constexpr std::uint8_t kRight = 77;
constexpr std::uint8_t kEnd = 79;
constexpr std::uint8_t kDown = 80;
constexpr std::uint8_t kPgDn = 81;
constexpr std::uint8_t kIns = 82;
constexpr std::uint8_t kDel = 83;
constexpr std::uint8_t kShiftF1 = 84;  // Shift-F1..F10 are 84..93
constexpr std::uint8_t kCtrlF1 = 94;   // Ctrl-F1..F10 are 94..103
constexpr std::uint8_t kAltF1 = 104;   // ALT-F1..F10 are 104..113
constexpr std::uint8_t kAltF10 = 113;
constexpr std::uint8_t kAlt1 = 120;  // ALT-1..ALT-9 are 120..128
constexpr std::uint8_t kAlt0 = 129;
constexpr std::uint8_t kAltMinus = 130;
constexpr std::uint8_t kAltEquals = 131;
constexpr std::uint8_t kF11 = 133;
constexpr std::uint8_t kF12 = 134;
}  // namespace scan

}  // namespace plat
