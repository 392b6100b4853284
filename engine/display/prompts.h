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

// The numbers of the prompts the engine shows, in the prompt file's order.
constexpr std::uint16_t kPromptTimeAfter = 40;
constexpr std::uint16_t kPromptTimeBefore = 65;
constexpr std::uint16_t kPromptIdleHangup = 66;
constexpr std::uint16_t kPromptIdleWarning = 67;
constexpr std::uint16_t kPromptChatStart = 69;
constexpr std::uint16_t kPromptChatEnd = 71;
constexpr std::uint16_t kPromptShellOut = 72;
constexpr std::uint16_t kPromptShellBack = 73;
constexpr std::uint16_t kPromptLockedOut = 74;
constexpr std::uint16_t kPromptLockedOutReason = 75;
constexpr std::uint16_t kPromptYes = 117;
constexpr std::uint16_t kPromptNo = 118;
constexpr std::uint16_t kPromptPressEnter = 258;
constexpr std::uint16_t kPromptDateFormats = 476;  // the first of the date formats' names
constexpr std::uint16_t kPromptSexes = 651;        // the first of the sexes' names

}  // namespace vantor
