// The program measured as a child process: the caller on one end of a socket pair
// (VANTOR_COM1=fd:3), the sysop's console headless or on a pseudo-terminal that is read and
// thrown away, and the child's own figures (CPU time, peak memory) read from /proc.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fd.h"

namespace bench {

// Monotonic time in nanoseconds.
std::int64_t NowNs();

struct ChildOptions {
    std::string program;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;  // added to a small clean environment
    bool localConsole = false;               // a pty as the sysop's console
};

struct Child {
    int pid = -1;
    plat::Fd callerFd;     // the caller's end of the line, non-blocking
    plat::Fd consoleFd;    // the pty master when there is a local console
    std::string received;  // everything the caller has received so far
};

// Starts the child; false with a reason when it could not be started.
bool StartChild(const ChildOptions& options, Child& child, std::string& error);

// Reads what has arrived on the caller's side (and drains the console) for at most
// timeoutMs; returns the time of the last read that brought caller bytes, or 0.
std::int64_t Pump(Child& child, int timeoutMs);

// Reads until `text` appears in child.received at or after `from`, or the time runs out.
// Returns the time of the read that completed it, or 0 on time-out. `end` (optional)
// receives the offset just past the match.
std::int64_t WaitForText(Child& child, std::string_view text, std::size_t from, int timeoutMs,
                         std::size_t* end = nullptr);

void CallerSend(Child& child, std::string_view bytes);

// Waits for the child to end (killing it after the time-out); its exit code or -1.
int WaitChild(Child& child, int timeoutMs);
void KillChild(Child& child);

// The child's user + system CPU time in clock ticks from /proc/<pid>/stat, or -1.
long long CpuTicks(int pid);
// The child's time on a CPU in nanoseconds from /proc/<pid>/schedstat, or -1.
long long SchedRunNs(int pid);
// A figure of /proc/<pid>/status ("VmHWM" in KiB, "voluntary_ctxt_switches" as a count),
// or -1.
long long StatusFigure(int pid, std::string_view field);
// The child's private memory in KiB (clean and dirty pages of its own, from
// /proc/<pid>/smaps_rollup), or -1.
long long PrivateKiB(int pid);

}  // namespace bench
