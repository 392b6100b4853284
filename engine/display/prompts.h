// Language prompts: the engine's own messages, read one record at a time from the
// RemoteAccess prompt file of the caller's language.
#pragma once

#include <cstdint>
#include <string>

namespace vantor {

// Prompt n of the caller's prompt file, as Ctrl-K "[" background and text-colour hex
// digits followed by the prompt's text. A prompt that cannot be read (no prompt file, a
// number outside the file, a damaged index) gives the colour code alone.
std::string LanguagePrompt(std::uint16_t n);

}  // namespace vantor
