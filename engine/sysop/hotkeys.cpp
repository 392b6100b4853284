// The sysop's console keys. No key is bound yet.
#include "engine/sysop/hotkeys.h"

namespace vantor {

void HandleSysopKey(std::uint8_t /*scan*/) {}

}  // namespace vantor
