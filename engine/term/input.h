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
// key, else 0. Local extended keys are handed to HandleSysopKey as they are read.
std::uint8_t PollKey(std::uint8_t& extended);

// How long a polling loop whose pass found nothing waits before it looks again. A key or
// a byte from the caller ends the wait at once; the watchdog needs no finer pace, and a
// waiting door then wakes only a few times a second.
constexpr unsigned kIdleSliceMs = 50;
// One such wait.
void WaitForInput();

}  // namespace vantor
