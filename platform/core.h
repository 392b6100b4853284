// Internal interfaces of the platform's process-level pieces: the clock, signals, child
// programs, the keyboard buffer and the self-patching settings block. platform.cpp and the
// Linux backend are assembled from these; only platform/ and its own tests include it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace plat {

// Writes all n bytes to a descriptor, retrying after signals; false on a failure.
bool WriteAll(int fd, const void* data, std::size_t n);
// Ends the writing of a fresh file `tmp`, open as `fd`, that is to replace `target`: when
// `written`, it is flushed to the disk, closed and renamed over `target`; otherwise, or on
// any failure, it is closed and removed. 0 on success, else the system's reason (errno).
int CommitReplacement(int fd, bool written, const std::string& tmp, const std::string& target);
// Removes the fresh files of OpenMode::Create handles still open, on a way out that will
// never close them, so no half-written file is left beside the one it was to replace.
void DiscardPendingFiles();

// ---- files (files.cpp) -----------------------------------------------------------------
// After a wait, a delay or a child program, in which other processes may have changed any
// directory: the path resolver's listings are checked against their directories before
// they are used again.
void DoubtListings();
// Drops every listing (another backend: another world).
void ForgetListings();
// Prints on the console, one line each, the refusals of planted names (a stranger's link, a
// FIFO) that no ProblemLine has told yet, and forgets which folders were found free of
// planted links. Called where the program waits, runs a child and ends.
void TellFileRefusals();
// Who the user `uid` is, as the refusal of a link names its owner: "nobody (uid 65534)".
std::string OwnerText(unsigned uid);
// Tests that run as root stand in for a door run by `uid`: links of `uid` and root are
// followed. Also forgets which refusals were told.
void TrustLinksOfUserForTests(unsigned uid);

// ---- clock (clock.cpp) -----------------------------------------------------------------
namespace clock {
// Reads a VANTOR_CLOCK value: empty is the real clock. A value that cannot be used leaves
// the real clock in place and appends a one-line problem.
void Configure(std::string_view value, std::vector<std::string>& problems);
DateTime Now();
std::uint64_t MonotonicMs();
// The real monotonic clock in milliseconds, whatever VANTOR_CLOCK says.
std::uint64_t RealMonotonicMs();
// Real milliseconds that `seamMs` of clock time take at the configured speed.
unsigned RealMs(unsigned seamMs);
// Sleeps for `ms` of clock time.
void Sleep(unsigned ms);
// Breaks a local time (seconds since the epoch plus milliseconds) into a DateTime.
DateTime FromEpoch(std::int64_t seconds, int millis);
}  // namespace clock

// ---- signals, child programs, keyboard buffer (process.cpp) ---------------------------
namespace process {
// SIGPIPE ignored, SIGHUP/SIGTERM latch the hang-up, fatal signals restore the terminal
// and end the process as they would have; the terminal is also restored at exit.
void InstallSignals();
// Read end of the pipe that the hang-up signals write to, so a wait wakes at once.
int SignalFd();
// Empties the signal pipe after a wait woke on it.
void DrainSignalFd();
bool Hangup();
void IgnoreCtrlBreak();
// Runs the interpreter with "-c" and the line, or interactive when `interactive`.
// `forSysop`: a command the sysop started, which runs on a pseudo-terminal relayed to the
// console socket when the sysop's key came from there.
int Run(std::string_view commandLine, bool interactive, bool forSysop);
// The interpreter: COMSPEC, else /bin/sh for a line with "-c"; COMSPEC, else SHELL, else
// /bin/sh when `interactive`.
std::string Interpreter(bool interactive = false);

enum class KeyBufMode { Tty, File, None };
// Reads VANTOR_KEYBUF; `hasConsole` picks the default.
void ConfigureKeyBuf(std::string_view value, bool hasConsole, std::vector<std::string>& problems);
KeyBufMode KeyBuf();
// Stores a key as configured. False when the system refused it; a console line has then
// been printed through `ConsoleLine`.
Status StuffKey(std::uint8_t ch);
}  // namespace process

// ---- parameters (platform.cpp) --------------------------------------------------------
// argv[0] made absolute against the current directory or found on PATH, symlinks kept;
// the path of the running executable when neither works.
std::string ProgramPath(const char* argv0);

// Installs the new_handler that turns heap exhaustion into run-time error 203.
void InstallHeapHandler();

}  // namespace plat
