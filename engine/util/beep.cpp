// The local speaker beep.
#include "engine/util/beep.h"

#include "platform/platform.h"

namespace vantor {

void Beep() {
    plat::Tone(3000, 10);
}

}  // namespace vantor
