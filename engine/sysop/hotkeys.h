// The sysop's console keys: every extended key read from the local keyboard is handed
// here before the reader sees it.
#pragma once

#include <cstdint>
#include <string>

namespace vantor {

// Performs the sysop action bound to a BIOS scan code; 0 and unbound codes do nothing.
// Some actions end the program and do not return.
void HandleSysopKey(std::uint8_t scan);

// The line noise of ALT-G for a seed of the random generator: one to four draws, each
// giving nothing, a control byte 1..31, or a byte of 159..255 or 0..30.
std::string LineNoise(std::uint32_t seed);

}  // namespace vantor
