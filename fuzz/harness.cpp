// The shared fuzzing harness: scratch board, per-input fake platform and exit trap.
#include "fuzz/harness.h"

#include <unistd.h>

#include <charconv>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>

#include "engine/bbsfiles/areafiles.h"
#include "engine/bbsfiles/exitinfo.h"
#include "engine/bbsfiles/records.h"
#include "engine/bbsfiles/sysfiles.h"
#include "engine/core/lifecycle.h"
#include "engine/display/ansi.h"
#include "engine/state/session.h"
#include "engine/term/output.h"
#include "engine/term/screensave.h"
#include "platform/backend.h"
#include "platform/platform.h"

namespace vantor_fuzz {

namespace {

namespace fs = std::filesystem;

// An input that keeps the program waiting this many passes without end is a hang.
constexpr unsigned long kMaxIdlePasses = 200000;

std::jmp_buf* trapTarget = nullptr;
int trappedCode = 0;

[[noreturn]] void Spring(int code) {
    trappedCode = code;
    std::longjmp(*trapTarget, 1);
}

// The trace of a run for comparing two builds: every byte sent to the caller, where the
// program looked for a key (with the local screen as it stood then), and the final state;
// and besides, in a second digest, where the writes to the caller were cut. FNV-1a, as it
// only has to tell two runs apart.
bool tracing = false;
unsigned long keyAtPoll = 0;  // a local key is typed at this poll of the keyboard; 0 for none
unsigned long polls = 0;
constexpr std::uint64_t kFnvStart = 0xCBF29CE484222325ULL;
Trace trace{kFnvStart, kFnvStart};

void FoldInto(std::uint64_t& h, const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001B3ULL;
}
void Fold(const void* data, std::size_t n) {
    FoldInto(trace.run, data, n);
    FoldInto(trace.writes, data, n);
}
void FoldMark(char mark) {
    Fold(&mark, 1);
}
void FoldScreen() {
    Fold(plat::VideoMemory(), plat::kVideoBytes);
    const int where[2] = {plat::WhereX(), plat::WhereY()};
    Fold(where, sizeof where);
    const std::uint8_t attr = plat::TextAttr();
    Fold(&attr, 1);
}

// Passes everything to the fake platform but turns the end of the process into a jump
// back to the trap. A run-time error announces itself on the console before it ends the
// process directly, so its console line springs the trap too.
class TrapBackend final : public plat::Backend {
  public:
    void Use(vantor_test::FakePlatform& fake) { fake_ = &fake; }
    plat::DateTime Now() override { return fake_->Now(); }
    std::uint64_t MonotonicMs() override { return fake_->MonotonicMs(); }
    void Delay(unsigned ms) override { fake_->Delay(ms); }
    void IdleWait(unsigned maxMs, bool localOnly) override { fake_->IdleWait(maxMs, localOnly); }
    void Tone(unsigned hz, unsigned ms) override { fake_->Tone(hz, ms); }
    bool HasLocalConsole() override { return fake_->HasLocalConsole(); }
    bool LocalKeyWaiting() override {
        if (tracing) {
            FoldMark('k');
            FoldScreen();
            if (++polls == keyAtPoll) fake_->TypeLocal("x");
        }
        return fake_->LocalKeyWaiting();
    }
    std::uint8_t LocalReadKey() override { return fake_->LocalReadKey(); }
    plat::Status StuffKey(std::uint8_t ch, std::uint8_t scan) override {
        return fake_->StuffKey(ch, scan);
    }
    void RefreshScreen() override { fake_->RefreshScreen(); }
    void SetCursorShape(int a, int b) override { fake_->SetCursorShape(a, b); }
    void ConsoleLine(std::string_view text) override {
        constexpr std::string_view kRuntime = "Runtime error ";
        if (trapTarget && text.starts_with(kRuntime)) {
            // Nothing on the heap may be held here: the jump skips every destructor.
            int code = 0;
            const std::string_view digits = text.substr(kRuntime.size());
            std::from_chars(digits.data(), digits.data() + digits.size(), code);
            Spring(code);
        }
        fake_->ConsoleLine(text);
    }
    std::uint16_t FossilInit(std::uint16_t p) override { return fake_->FossilInit(p); }
    void FossilDeinit(std::uint16_t p) override { fake_->FossilDeinit(p); }
    std::uint8_t FossilStatus(std::uint16_t p) override { return fake_->FossilStatus(p); }
    void FossilTransmit(std::uint16_t p, std::uint8_t b) override {
        if (tracing) {
            FoldMark('t');
            Fold(&b, 1);
        }
        fake_->FossilTransmit(p, b);
    }
    std::size_t FossilTransmitBlock(std::uint16_t p, const std::uint8_t* data,
                                    std::size_t n) override {
        if (tracing) {
            const char mark = 'b';
            FoldInto(trace.writes, &mark, 1);
            FoldInto(trace.writes, &n, sizeof n);
            Fold(data, n);
        }
        return fake_->FossilTransmitBlock(p, data, n);
    }
    std::uint8_t FossilReceive(std::uint16_t p) override { return fake_->FossilReceive(p); }
    std::uint16_t FossilPeek(std::uint16_t p) override {
        if (tracing) FoldMark('p');
        return fake_->FossilPeek(p);
    }
    void FossilSetDtr(std::uint16_t p, bool raise) override { fake_->FossilSetDtr(p, raise); }
    void FlushOutput() override { fake_->FlushOutput(); }
    int RunCommand(std::string_view line, plat::CommandFor who) override {
        return fake_->RunCommand(line, who);
    }
    int RunShell() override { return fake_->RunShell(); }
    void ReleaseHost() override { fake_->ReleaseHost(); }

  private:
    vantor_test::FakePlatform* fake_ = nullptr;
};

TrapBackend trap;

std::set<int> OpenDescriptors() {
    std::set<int> fds;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator("/proc/self/fd", ec)) {
        fds.insert(std::atoi(e.path().filename().c_str()));
    }
    return fds;
}

void ResetSession() {
    vantor::ResetEngine();
    using namespace vantor;
    Engine().Session.NodeDir = BoardDir() + "node/";
    Engine().Session.SystemDir = BoardDir() + "sys/";
    Engine().Session.ProgramDir = BoardDir() + "prog/";
    Engine().Session.NodeNumber = "1";
    Engine().Session.Online = true;
    Engine().Session.TimerFrozen = true;
    Engine().Session.ScreenLayout = 0;
    Engine().Session.LastMinute = 7;  // the fake clock starts at 15:07:00
    Engine().Session.RemoteActive = true;
    // A snapshot left behind by an input that ended inside a dialog.
    for (std::uint8_t slot = kFirstSaveSlot; slot <= kLastSaveSlot; ++slot) {
        if (ScreenSaved(slot)) RestoreScreen(slot, false);
    }
    plat::SetWindow(1, 1, plat::kScreenCols, plat::kScreenRows);
    plat::SetTextAttr(0x07);
}

}  // namespace

const std::string& BoardDir() {
    // Never destroyed, so the clean-up at exit can still name it.
    static const std::string* dir = [] {
        auto* d = new std::string("/tmp/vantor-fuzz-" + std::to_string(getpid()) + "/");
        for (const char* sub : {"node", "sys", "prog"}) fs::create_directories(*d + sub);
        // The board goes when the process ends normally (a replay, or a fuzzer's -runs).
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(BoardDir(), ec);
        });
        return d;
    }();
    return *dir;
}

std::string NodePath(std::string_view name) {
    return BoardDir() + "node/" + std::string(name);
}
std::string SysPath(std::string_view name) {
    return BoardDir() + "sys/" + std::string(name);
}
std::string ProgPath(std::string_view name) {
    return BoardDir() + "prog/" + std::string(name);
}

void WriteHostFile(const std::string& path, const std::uint8_t* bytes, std::size_t n) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(n));
}
void WriteHostFile(const std::string& path, std::string_view bytes) {
    WriteHostFile(path, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

void ClearBoard() {
    for (const char* sub : {"node", "sys", "prog"}) {
        std::error_code ec;
        for (const fs::directory_entry& e : fs::directory_iterator(BoardDir() + sub, ec)) {
            fs::remove_all(e.path(), ec);
        }
    }
}

Run::Run() : fake_(new vantor_test::FakePlatform()) {
    trap.Use(*fake_);
    plat::SetBackend(&trap);
    fake_->idleLimitMs = ~0ull;
    fake_->onCommand = [](std::string_view) { return 0; };
    fake_->onIdle = [this] {
        if (++idles_ > kMaxIdlePasses) Fail("the program waits without end");
        if (!answerEnter_) return;
        // The caller answers on a remote call, the sysop on a local one.
        if (vantor::Engine().Session.RemoteActive && !fake_->CallerBytesLeft())
            fake_->CallerSends("\r");
        if (!vantor::Engine().Session.RemoteActive && !fake_->LocalKeysLeft())
            fake_->TypeLocal("\r");
    };
    ResetSession();
    // Output gathered for the caller when a trapped end cut the last run short was that
    // run's; the fresh caller line starts empty.
    vantor::EndRemoteBatch(true);
    fake_->ClearCallerReceived();
}

Run::~Run() {
    if (tracing) {
        FoldMark('e');
        const std::string caller = fake_->CallerReceived();
        Fold(caller.data(), caller.size());
        FoldScreen();
        const plat::Rect w = plat::Window();
        const int window[4] = {w.left, w.top, w.right, w.bottom};
        Fold(window, sizeof window);
        const std::uint8_t saved[2] = {vantor::Engine().Display.SavedColumn,
                                       vantor::Engine().Display.SavedRow};
        Fold(saved, sizeof saved);
    }
    plat::SetBackend(fake_);
    delete fake_;  // puts the backend from before the run back
}

void StartTracing(unsigned long keyAt) {
    tracing = true;
    keyAtPoll = keyAt;
}

Trace TakeTrace() {
    const Trace t = trace;
    trace = {kFnvStart, kFnvStart};
    polls = 0;
    return t;
}

int RunTrapped(void (*body)(void*), void* arg) {
    const std::set<int> before = OpenDescriptors();
    std::jmp_buf target;
    int result = -1;
    if (setjmp(target) == 0) {
        trapTarget = &target;
        try {
            body(arg);
        } catch (const vantor::SessionEnd& end) {
            // The program's own end: the shut-down runs as the program's main runs it.
            result = vantor::EndProcess(end);
        }
    } else {
        result = trappedCode;
    }
    // An end of the program leaves the files it had open to the process's end.
    for (int fd : OpenDescriptors()) {
        if (!before.count(fd)) close(fd);
    }
    trapTarget = nullptr;
    return result;
}

void Fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::fflush(nullptr);
    std::abort();
}

}  // namespace vantor_fuzz
