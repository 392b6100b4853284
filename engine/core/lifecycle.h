// The engine's start-up and shut-down: reading the command line and the RemoteAccess
// environment, loading the session from the node's drop files and the system files that
// EngineSettings selects, opening the FOSSIL link, and at the end the closing banner, the
// log lines and writing the session back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/state/hooks.h"
#include "platform/status.h"

namespace vantor {

// The engine's own identity, given to EngineAuthor, EngineMaker and EngineYear.
extern const char* const kEngineAuthor;
extern const char* const kEngineMaker;
extern const char* const kEngineYear;

// Called once, after the program has set ProgramTitle, ProgramBanner, UsageText and
// CursorKeysReserved. Returns only when the session is ready; otherwise it ends the
// session without the shut-down (SessionEnd with shutDown false): a usage error with 255,
// a fatal start-up problem with 0, and the setup switch with 0, or 1 when the program file
// was refused or could not be patched.
void EngineStartup();

// Hands the lower layers the actions they start and this layer carries out (the sysop's
// hot-keys, commands, the watchdog, hang-up and shut-down). Each start-up below runs it
// first.
void RegisterEngineHooks();

// The caller a local view shows the menu to.
struct LocalViewCaller {
    std::string UserName = "Local View";
    std::uint16_t Security = 0;
    std::uint8_t FlagSets[4] = {0, 0, 0, 0};
    std::uint8_t Attributes1 = 0x08;  // ANSI
    std::uint8_t Attributes2 = 0;
    std::uint16_t TimeRemaining = 60;
};

// The start-up of a local view, in place of EngineStartup: ExitInfo built in memory from
// `caller` (a local call, BaudRate 0), CONFIG.RA defaults in memory (the board's CONFIG.RA
// and LIMITS.RA when the variable RA names a system directory that holds them), no FOSSIL
// line, NodeDir the current directory, LocalView set; then the status bar and the clock
// as in an ordinary start.
void EngineStartupLocalView(const LocalViewCaller& caller);

// The set-up of the sysop's tools that run without a session (the menu check): the
// engine's identity, ProgramDir from parameter 0, SystemDir from RA and, when RA is set,
// CONFIG.RA for the display-file search. Nothing is written and no failure is fatal.
void EngineToolStartup();

// Replaces what a display's run code does with its command line: a preview shows the command
// in place of running it. nullptr puts back running it.
void SetRunCodeAction(void (*action)(std::string_view line));

// The ordinary shut-down of a session: closing banner, the time-limit notice when the
// time ran out, log lines, FOSSIL closed, EXITINFO.BBS and PAGESTAT.RA written back.
// Returns the process's exit code, 0. Run once, by EndProcess.
int EngineShutdown();

// The last step of a program's main, which catches the SessionEnd that ended its session:
// runs the shut-down when the end asks for it, hands the caller line over and releases the
// console. Returns the exit code for main to return.
int EndProcess(const SessionEnd& end);

// SystemDir from the environment variable "RA". A failure when it is unset or empty;
// SystemDir is then empty.
plat::Status ReadSystemDirVariable();

// Clears both screens and writes "[title] by [author/maker] year." in grey and white.
void ShowClosingBanner();

// The engine's short name: the first 11 characters of EngineMaker.
std::string EngineShortName();

}  // namespace vantor
