// The engine's start-up and shut-down: reading the command line and the RemoteAccess
// environment, loading the session from the node's drop files and the system files that
// EngineSettings selects, opening the FOSSIL link, and at the end the closing banner, the
// log lines and writing the session back.
#pragma once

#include <string>
#include <string_view>

namespace vantor {

// The engine's own identity, given to EngineAuthor, EngineMaker and EngineYear.
extern const char* const kEngineAuthor;
extern const char* const kEngineMaker;
extern const char* const kEngineYear;

// Called once, after the program has set ProgramTitle, ProgramBanner, UsageText and
// CursorKeysReserved. Returns only when the session is ready; a usage error ends the
// process with 255, the setup switch and a fatal start-up problem with 0.
void EngineStartup();

// Ends the session and the process with exit code 0: closing banner, the time-limit
// notice when the time ran out, log lines, FOSSIL closed, EXITINFO.BBS and PAGESTAT.RA
// written back.
[[noreturn]] void EngineShutdown();

// The path with "\" appended unless it already ends in a separator; "" gives "\".
std::string AddBackslash(std::string_view path);

// SystemDir from the environment variable "RA". True (failure) when it is unset or empty;
// SystemDir is then empty.
bool ReadSystemDirVariable();

// Clears both screens and writes "[title] by [author/maker] year." in grey and white.
void ShowClosingBanner();

// The engine's short name: the first 11 characters of EngineMaker.
std::string EngineShortName();

}  // namespace vantor
