// The engine's short beep on the local speaker.
#pragma once

namespace vantor {

// A 3000 Hz tone for 10 milliseconds.
void Beep();

}  // namespace vantor
