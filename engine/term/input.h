// Input from both keyboards: the sysop's local keys and the caller's keys through the
// FOSSIL, merged into one polled stream. The caller's ANSI and AVATAR cursor sequences
// come out as the extended codes of the local cursor keys.
#pragma once

#include <cstdint>
#include <string>

namespace vantor {

// The next key sequence from the caller, undecoded: "" when nothing waits, one byte, or
// a lead-in (Ctrl-V or ESC) with the bytes that arrived within ExtCharDelay after it.
// Ends the session when Online is false.
std::string ReadRemoteKey();

// One poll of both keyboards, never waiting. Returns the key's character, or 0 when
// there is none or it is an extended key; `extended` gets the scan code of an extended
// key, else 0. Local extended keys are handed to the sysop's hot-keys as they are read.
std::uint8_t PollKey(std::uint8_t& extended);

// The wait of a polling loop whose pass found nothing: it sleeps until a key or a byte
// from the caller comes, or until the next moment the watchdog has work, so a waiting
// door wakes about once in two seconds and still answers a key at once.
void WaitForInput();

}  // namespace vantor
