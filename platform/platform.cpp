// The public face of the platform: start-up of the layer, the command line and
// environment, the ends of the process, and the services that go to the current backend
// (the Linux one, or a fake installed by a test).
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/backend.h"
#include "platform/core.h"
#include "platform/internal.h"

namespace plat {

Backend& LinuxBackendInstance();  // linux_backend.cpp

namespace {

Backend* g_backend = nullptr;
std::vector<std::string> g_params;  // parameter 0 is the program's full path
constexpr unsigned kWakeSpreadMs = 40;
unsigned g_wakeSpreadMs = 0;  // how long after a wake-up moment this process wakes

bool IsExecutableFile(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(p.c_str(), X_OK) == 0;
}

std::string SelfExe() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    return std::string(buf, static_cast<std::size_t>(n));
}

void OnHeapExhausted() {
    RuntimeError(kErrorHeap, "heap exhausted");
}

}  // namespace

std::string ProgramPath(const char* argv0) {
    std::string a = argv0 ? argv0 : "";
    if (!a.empty() && a.find('/') != std::string::npos) {
        if (a[0] == '/') return a;
        std::string cwd = CurrentDir();
        if (a.starts_with("./")) a.erase(0, 2);
        std::string full = (cwd == "/" ? "" : cwd) + "/" + a;
        if (!cwd.empty() && IsExecutableFile(full)) return full;
    } else if (!a.empty()) {
        std::string path = GetEnv("PATH");
        std::size_t pos = 0;
        while (pos <= path.size()) {
            std::size_t end = path.find(':', pos);
            if (end == std::string::npos) end = path.size();
            std::string dir = path.substr(pos, end - pos);
            pos = end + 1;
            if (dir.empty()) dir = ".";
            std::string cand = dir + "/" + a;
            if (IsExecutableFile(cand)) {
                if (cand[0] == '/') return cand;
                std::string cwd = CurrentDir();
                if (cand.starts_with("./")) cand.erase(0, 2);
                return (cwd == "/" ? "" : cwd) + "/" + cand;
            }
        }
    }
    return SelfExe();
}

void InstallHeapHandler() {
    std::set_new_handler(OnHeapExhausted);
}

std::vector<std::string> Init(int argc, char** argv) {
    std::vector<std::string> problems;
    // Every program on the layer carries the settings block, so that its setup can patch it.
    (void)SettingsBlock();
    g_params.clear();
    g_params.push_back(ProgramPath(argc > 0 ? argv[0] : nullptr));
    for (int i = 1; i < argc; ++i) g_params.emplace_back(argv[i]);
    InstallHeapHandler();
    clock::Configure(GetEnv("VANTOR_CLOCK"), problems);
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        std::string name = std::string("VANTOR_DRIVE_") + letter;
        std::string dir = GetEnv(name);
        struct stat st;
        if (!dir.empty() && (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)))
            problems.push_back(name + ": " + dir + " is not a directory");
    }
    process::InstallSignals();
    console::Open(problems);
    // Keys can be pushed only into a terminal's input queue, not into a socket.
    process::ConfigureKeyBuf(GetEnv("VANTOR_KEYBUF"), console::InputFd() >= 0, problems);
    // The watchdog's moments fall on the turns of the wall clock's seconds, the same for
    // every node of a board; each process wakes a little after them by a share of its own,
    // so that hundreds of nodes do not all stir in the same millisecond.
    g_wakeSpreadMs = static_cast<unsigned>(getpid()) % kWakeSpreadMs;
    return problems;
}

void SetBackend(Backend* backend) {
    g_backend = backend;
    // Another backend is another world: the directories may all have changed, and its
    // clock is not the one the start-up spread this process's wake-ups over.
    ForgetListings();
    folderwatch::Reset();
    g_wakeSpreadMs = 0;
}

Backend& CurrentBackend() {
    return g_backend ? *g_backend : LinuxBackendInstance();
}

void SetParams(const std::vector<std::string>& params) {
    g_params = params;
}

std::string Param(int n) {
    if (n < 0 || static_cast<std::size_t>(n) >= g_params.size()) return {};
    return g_params[static_cast<std::size_t>(n)];
}

int ParamCount() {
    return g_params.empty() ? 0 : static_cast<int>(g_params.size()) - 1;
}

std::string GetEnv(std::string_view name) {
    const char* v = getenv(std::string(name).c_str());
    return v ? std::string(v) : std::string();
}

std::string CurrentDir() {
    char buf[PATH_MAX];
    if (!getcwd(buf, sizeof buf)) return {};
    std::string d(buf);
    while (d.size() > 1 && d.back() == '/') d.pop_back();
    return d;
}

void ReleaseHost() {
    TellFileRefusals();
    CurrentBackend().ReleaseHost();
}

void RuntimeError(int code, std::string_view what) {
    // The line is made without the heap: the heap may be what ran out, and its handler is
    // what called this.
    char msg[256];
    const int n = what.empty() ? std::snprintf(msg, sizeof msg, "Runtime error %d", code)
                               : std::snprintf(msg, sizeof msg, "Runtime error %d: %.*s", code,
                                               static_cast<int>(what.size()), what.data());
    const std::string_view line(msg,
                                std::min(static_cast<std::size_t>(n < 0 ? 0 : n), sizeof msg - 1));
    CurrentBackend().ConsoleLine(line);
    // A fake backend only records console lines; the message must still reach stderr.
    if (&CurrentBackend() != &LinuxBackendInstance()) std::fprintf(stderr, "%s\n", msg);
    // The fast exit runs no atexit handler: both terminals are put back here, and the
    // console socket goes.
    console::Release();
    line::RestoreAll();
    DiscardPendingFiles();
    std::fflush(nullptr);
    std::_Exit(code);
}

void DisableCtrlBreak() {
    process::IgnoreCtrlBreak();
}
bool HangupSignalled() {
    return process::Hangup();
}

// ---- services of the backend ----------------------------------------------------------

DateTime Now() {
    return CurrentBackend().Now();
}
std::uint64_t MonotonicMs() {
    return CurrentBackend().MonotonicMs();
}
namespace {
IdleRecord g_idle;

// A delay or a child program: time in which the program did not wait for input.
void NoteBusy() {
    ++g_idle.serial;
    g_idle.lastWasWait = false;
}
}  // namespace

IdleRecord LastIdle() {
    return g_idle;
}

void Delay(unsigned ms) {
    TellFileRefusals();
    CurrentBackend().Delay(ms);
    NoteBusy();
    DoubtListings();
}
void Tone(unsigned frequencyHz, unsigned ms) {
    CurrentBackend().Tone(frequencyHz, ms);
}
namespace {

constexpr std::size_t kWakeSlots = static_cast<std::size_t>(WakeFor::Count);
std::uint64_t g_wakeAt[kWakeSlots] = {};
bool g_wakeSet[kWakeSlots] = {};

// How long a wait asked for at most maxMs may sleep: to the earliest registered moment
// when that comes first. Every moment is kept on the clock the engine reads, so a seam
// that runs faster shortens the real sleep with it.
unsigned WaitLimit(unsigned maxMs, std::uint64_t now) {
    std::uint64_t limit = maxMs == kWaitForever ? UINT64_MAX : now + maxMs;
    for (std::size_t i = 0; i < kWakeSlots; ++i)
        if (g_wakeSet[i]) limit = std::min(limit, std::max(g_wakeAt[i] + g_wakeSpreadMs, now));
    if (limit == UINT64_MAX) return kWaitForever;
    return static_cast<unsigned>(std::min<std::uint64_t>(limit - now, kWaitForever - 1));
}

// Moments that have come are forgotten once a wait has ended on or after them.
void ForgetPassedWakes(std::uint64_t now) {
    for (std::size_t i = 0; i < kWakeSlots; ++i)
        if (g_wakeSet[i] && g_wakeAt[i] + g_wakeSpreadMs <= now) g_wakeSet[i] = false;
}

void Wait(unsigned maxMs, bool localOnly) {
    Backend& b = CurrentBackend();
    TellFileRefusals();
    const std::uint64_t from = b.MonotonicMs();
    const unsigned limit = WaitLimit(maxMs, from);
    b.IdleWait(limit, localOnly);
    const std::uint64_t to = b.MonotonicMs();
    ++g_idle.serial;
    g_idle.lastWasWait = true;
    g_idle.from = from;
    g_idle.to = to;
    g_idle.slept = limit != kWaitForever && to - from >= limit;
    DoubtListings();
    ForgetPassedWakes(to);
}

}  // namespace

void IdleWait(unsigned maxMs) {
    Wait(maxMs, false);
}
void IdleWaitLocal(unsigned maxMs) {
    Wait(maxMs, true);
}
void WakeAt(WakeFor who, std::uint64_t monotonicMs) {
    g_wakeAt[static_cast<std::size_t>(who)] = monotonicMs;
    g_wakeSet[static_cast<std::size_t>(who)] = true;
}
void ClearWake(WakeFor who) {
    g_wakeSet[static_cast<std::size_t>(who)] = false;
}

void SetCursorShape(int startLine, int endLine) {
    CurrentBackend().SetCursorShape(startLine, endLine);
}
void RefreshScreen() {
    CurrentBackend().RefreshScreen();
}
void ConsoleLine(std::string_view cp437Text) {
    CurrentBackend().ConsoleLine(cp437Text);
}
bool HasLocalConsole() {
    return CurrentBackend().HasLocalConsole();
}
void SetConsoleInfo(ConsoleInfo field, std::string_view cp437Text) {
    consolesocket::SetInfo(static_cast<int>(field), cp437Text);
}

bool LocalKeyWaiting() {
    return CurrentBackend().LocalKeyWaiting();
}
std::uint8_t LocalReadKey() {
    return CurrentBackend().LocalReadKey();
}
Status StuffKey(std::uint8_t ch, std::uint8_t scan) {
    return CurrentBackend().StuffKey(ch, scan);
}

std::uint16_t FossilInit(std::uint16_t port) {
    return CurrentBackend().FossilInit(port);
}
void FossilDeinit(std::uint16_t port) {
    CurrentBackend().FossilDeinit(port);
}
std::uint8_t FossilStatus(std::uint16_t port) {
    return CurrentBackend().FossilStatus(port);
}
void FossilTransmit(std::uint16_t port, std::uint8_t byte) {
    CurrentBackend().FossilTransmit(port, byte);
}
std::size_t FossilTransmitBlock(std::uint16_t port, const std::uint8_t* data, std::size_t n) {
    return CurrentBackend().FossilTransmitBlock(port, data, n);
}
std::uint8_t FossilReceive(std::uint16_t port) {
    return CurrentBackend().FossilReceive(port);
}
std::uint16_t FossilPeek(std::uint16_t port) {
    return CurrentBackend().FossilPeek(port);
}
void FossilSetDtr(std::uint16_t port, bool raise) {
    CurrentBackend().FossilSetDtr(port, raise);
}
CallerTerminal FossilTerminal(std::uint16_t port) {
    return CurrentBackend().FossilTerminal(port);
}
void FossilAskTerminal(std::uint16_t port, bool ansi) {
    CurrentBackend().FossilAskTerminal(port, ansi);
}
std::string DescribeTerminal(const CallerTerminal& t) {
    std::string s = t.xtermLike ? "xterm-like" : "DOS-style";
    s += t.utf8 ? ", UTF-8" : ", code page 437";
    if (t.columns > 0) s += ", " + std::to_string(t.columns) + " columns";
    if (!t.type.empty()) s += ", type " + t.type;
    switch (t.how) {
        case CallerTerminal::How::Forced:
            s += " (set on the line)";
            break;
        case CallerTerminal::How::Detected:
            s += " (detected)";
            break;
        case CallerTerminal::How::NoAnswer:
            s += " (no answer to the probe)";
            break;
        case CallerTerminal::How::NotAsked:
            s += " (not asked: the caller does not take ANSI)";
            break;
    }
    return s;
}
void FlushOutput() {
    CurrentBackend().FlushOutput();
}

int RunCommand(std::string_view commandLine, CommandFor who) {
    TellFileRefusals();
    const int status = CurrentBackend().RunCommand(commandLine, who);
    NoteBusy();
    DoubtListings();
    return status;
}
int RunShell() {
    TellFileRefusals();
    const int status = CurrentBackend().RunShell();
    NoteBusy();
    DoubtListings();
    return status;
}

}  // namespace plat
