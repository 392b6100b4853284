// The key codes the engine acts on, the keyboard's one list taken into the engine's
// namespace: vantor::key for the characters, vantor::scan for the extended keys.
#pragma once

#include "platform/keycodes.h"

namespace vantor {

namespace key = plat::key;
namespace scan = plat::scan;

}  // namespace vantor
