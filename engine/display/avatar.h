// Local AVATAR emulation: carries out one AVATAR code from the head of a text on the local
// screen and passes it on to a caller whose terminal speaks AVATAR.
#pragma once

#include <string>

namespace vantor {

// Consumes one complete AVATAR code from the head of `text` (erasing it), applies it to
// the local screen, sends it on to an AVATAR caller and returns true. The repeat code is
// expanded in place at the head of the text. Returns false and leaves `text` alone when
// the head is no AVATAR code this emulation handles.
bool LocalAvatarSequence(std::string& text);

}  // namespace vantor
