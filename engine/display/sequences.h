// What the display pipeline needs to know about its three handlers besides running them:
// which bytes can begin a sequence (everything else is plain text, passed on in runs), and
// whether the head of a text is a sequence that the next piece of the same stream would
// complete.
#pragma once

#include <cstdint>
#include <string_view>

namespace vantor {

bool AvatarLeadByte(std::uint8_t c);
bool AnsiLeadByte(std::uint8_t c);
bool ControlCodeLeadByte(std::uint8_t c);

bool AvatarSequenceIncomplete(std::string_view text);
bool AnsiSequenceIncomplete(std::string_view text);
bool ControlCodeIncomplete(std::string_view text);

}  // namespace vantor
