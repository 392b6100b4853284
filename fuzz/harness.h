// What every fuzz target shares: a scratch board on disk, a fresh fake platform for each
// input with the engine's session put back to a known state, and a trap for the
// program's documented ends (the end of the session, run through the shut-down as the
// program's main runs it, and the run-time errors), so that an
// input that ends the program the way it is meant to does not stop the fuzzer. Anything a
// sanitizer reports, and any check a target makes that fails, still aborts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tests/support/fake_platform.h"

namespace vantor_fuzz {

// The scratch board, made once per process: NodeDir, SystemDir and ProgramDir point at
// its node/, sys/ and prog/ folders. Paths end in "/".
const std::string& BoardDir();
std::string NodePath(std::string_view name);
std::string SysPath(std::string_view name);
std::string ProgPath(std::string_view name);

// Writes `bytes` as a whole file at a host path, replacing what was there.
void WriteHostFile(const std::string& path, const std::uint8_t* bytes, std::size_t n);
void WriteHostFile(const std::string& path, std::string_view bytes);
// Removes every file from the board's folders (the folders stay).
void ClearBoard();

// One input's run: a fresh fake platform, the engine's records zeroed and its session
// state reset (on line with a remote caller on port 0, the timer frozen, directories on
// the scratch board). The fake's idle hook counts idle passes and aborts when an input
// makes the program wait without end.
class Run {
  public:
    Run();
    ~Run();
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;
    vantor_test::FakePlatform& fake() { return *fake_; }
    // Whenever the program waits and nothing more is waiting, the caller sends a carriage
    // return (the sysop presses Enter on a local call), so that waits for Enter end.
    void AnswerWaitsWithEnter() { answerEnter_ = true; }

  private:
    vantor_test::FakePlatform* fake_;
    bool answerEnter_ = false;
    unsigned long idles_ = 0;
};

// For comparing two builds input by input: from now on every run folds into a digest
// what it sent the caller, each look for a key together with the local screen at that
// moment, and the state it ends in; a second digest also holds where each write to the
// caller was cut. With `keyAt` non-zero, a local key is typed at that look for a key of
// each input, so that where a stoppable display stops shows in the digest too. TakeTrace
// returns the digests so far and starts the next ones.
struct Trace {
    std::uint64_t run;     // the caller's bytes, the looks for a key, the end state
    std::uint64_t writes;  // the same and the cut of every write
};
void StartTracing(unsigned long keyAt);
Trace TakeTrace();

// Runs `body(arg)`. Returns -1 when it came back normally, or the exit code when the
// session ended (after its shut-down, as the program's main runs it) or a run-time error
// ended the program. Files the end left open are closed.
int RunTrapped(void (*body)(void*), void* arg);

template <class F>
int Trapped(F&& f) {
    return RunTrapped([](void* p) { (*static_cast<F*>(p))(); }, &f);
}

// Reports a failed check of a target and aborts, so the fuzzer keeps the input.
[[noreturn]] void Fail(const char* what);
inline void Check(bool ok, const char* what) {
    if (!ok) Fail(what);
}

}  // namespace vantor_fuzz
