// Sysop chat with the caller: an external chat program, the IEMSI split screen or the
// line-by-line chat, with an optional capture log of the conversation.
#pragma once

#include <string>
#include <string_view>

namespace vantor {

// The sysop's chat, started with ALT-C; returns when the chat is over (the watchdog may
// end the program during it).
void SysopChat();

// Shows a waiting notice until the caller's IEMSI acknowledgement arrives or the sysop
// presses Escape.
void WaitForIemsiAck();

// Appends the text to the open capture log with its backspaces applied; does nothing
// while no log name is set or the log could not be opened.
void LogChatText(std::string_view text);

// Shows the text on both screens through the interpreting output; a leading backspace
// also erases the character, a leading CR is followed by LF.
void SendChatText(std::string_view text);

// 1-based position of the last blank of the text, 0 when it has none.
int LastBlank(std::string_view text);

// The text with each backspace removing itself and the character before it.
std::string ApplyBackspaces(std::string_view text);

}  // namespace vantor
