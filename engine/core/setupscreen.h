// The setup screen that "/SETUP" opens on the local console, and the writing of the
// settings bytes into the program's own file. Nothing here talks to a caller: the setup
// screen runs before any drop file is read, and the process ends right after it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/status.h"

namespace vantor {

// I/O results of PatchOwnFile, numbered as the DOS run time numbered them.
constexpr std::uint16_t kIoOk = 0;
constexpr std::uint16_t kIoFileNotFound = 2;  // the program's own file could not be named
constexpr std::uint16_t kIoWriteError = 101;  // the program file could not be rewritten
constexpr std::uint16_t kIoRangeError = 201;  // the bytes do not lie inside the block

// Runs the editor of the three settings bytes on the local console until the sysop
// leaves it with Esc (nothing changes) or Ctrl-Enter or F10 (the bytes are written into the
// program file), then clears the screen and prints the closing lines on the console.
// Without a local console, or on a hang-up signal, it ends as Esc does. A program file
// that may not be patched (one a package owns) is refused before the screen opens.
// A failure, with the reason the console was given, when the file was refused or the
// patch failed.
plat::Status EngineSetupScreen();

// The full host path of the running program's file (links kept, so that a link is
// replaced by the board's own copy); empty when the system cannot name it.
std::string FindOwnPath();

// Writes `count` bytes into the program file at the place of the settings byte
// `constant` (kStartupFiles1Byte, kStartupFiles2Byte or kExtCharDelayByte) and onwards;
// the other bytes of the block keep what this process last knew the file to hold. The
// file is replaced as a whole or not at all. A failure has its I/O result as its code and
// a one-line reason.
plat::Status PatchOwnFile(int constant, const std::uint8_t* bytes, std::size_t count);

}  // namespace vantor
