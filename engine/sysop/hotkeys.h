// The sysop's console keys: every extended key read from the local keyboard is handed
// here before the reader sees it.
#pragma once

#include <cstdint>

namespace vantor {

// Performs the sysop action bound to a BIOS scan code; 0 and unbound codes do nothing.
// Some actions end the program and do not return.
void HandleSysopKey(std::uint8_t scan);

}  // namespace vantor
