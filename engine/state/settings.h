// EngineSettings: the three installation bytes kept inside the program file (which
// optional files start-up loads, the wait for the rest of a caller's key sequence, the
// alias in the status bar, whether the engine opens and closes the FOSSIL). They are
// fixed for a run; only the setup screen changes them, in the program file.
#pragma once

#include <cstdint>

namespace vantor {

// Positions of the three bytes inside the block, in the order they lie in the file.
constexpr int kStartupFiles1Byte = 0;
constexpr int kStartupFiles2Byte = 1;
constexpr int kExtCharDelayByte = 2;

// StartupFiles1 bits: the optional files read at start-up.
constexpr std::uint8_t kLoadMsgInfo = 1 << 0;
constexpr std::uint8_t kLoadUsersXi = 1 << 1;
constexpr std::uint8_t kLoadUserOn = 1 << 2;
constexpr std::uint8_t kLoadMessages = 1 << 3;
constexpr std::uint8_t kLoadFiles = 1 << 4;
constexpr std::uint8_t kLoadMsgGroups = 1 << 5;
constexpr std::uint8_t kLoadFileGroups = 1 << 6;

// StartupFiles2 bits: more optional files, and two switches.
constexpr std::uint8_t kLoadTagList = 1 << 0;
constexpr std::uint8_t kLoadProtocol = 1 << 1;
constexpr std::uint8_t kLoadPageStat = 1 << 2;
constexpr std::uint8_t kLoadLanguage = 1 << 3;
constexpr std::uint8_t kAliasInStatusBarBit = 1 << 5;
constexpr std::uint8_t kInitCloseFossilBit = 1 << 6;

// The block as this program was built or last set up.
std::uint8_t StartupFiles1();
std::uint8_t StartupFiles2();
// Milliseconds to wait for the next byte of an ANSI or AVATAR sequence from the caller.
std::uint8_t ExtCharDelay();
// The first status line shows the caller's alias beside the name.
bool AliasInStatusBar();
// The engine initialises the FOSSIL at start-up and releases it at shut-down.
bool InitCloseFossil();

}  // namespace vantor
