// The fake platform for unit tests: a backend with a settable clock, scripted keys from
// the local keyboard, a scripted caller line, and records of what the program stored in
// the keyboard buffer, printed on the console and ran as commands. Creating a
// FakePlatform installs it (and clears the local screen); destroying it puts the previous
// backend back.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/backend.h"
#include "platform/platform.h"

namespace vantor_test {

// A date and time for SetNow; the weekday is worked out from the date.
struct FakeTime {
    int year = 1996;
    int month = 12;
    int day = 21;
    int hour = 15;
    int minute = 7;
    int second = 0;
    int hundredths = 0;
};

class FakePlatform final : public plat::Backend {
  public:
    FakePlatform();
    ~FakePlatform() override;
    FakePlatform(const FakePlatform&) = delete;
    FakePlatform& operator=(const FakePlatform&) = delete;
    // Run by every FakePlatform once it is installed. A test of the engine stands in for the
    // program but most never run a start-up, so the engine's test support sets this to give
    // the lower layers the actions a start-up would; the platform's own tests leave it be.
    static inline void (*onInstall)() = [] {};

    // ---- clock: starts at Saturday 21 December 1996, 15:07:00 ----
    void SetNow(const FakeTime& t);
    void Advance(std::uint64_t ms);  // moves both the wall clock and the monotonic clock
    std::uint64_t ElapsedMs() const { return monotonicMs_; }
    // Called once for every IdleWait and Delay, before the clock moves: the place for a
    // test to make things happen "later" (a key after a minute, carrier loss, ...).
    std::function<void()> onIdle;
    // An IdleWait with nothing waiting moves the clock by its full slice; a wait without a
    // limit of its own (kWaitForever, cut to no wake-up moment) by foreverStepMs, the
    // test's stand-in for "until something happens". When the idle time
    // since the last input passes this limit the process ends with a message and exit code
    // 97, so a test whose program waits for input that never comes fails instead of hanging.
    std::uint64_t idleLimitMs = 6ull * 3600 * 1000;
    unsigned foreverStepMs = 50;
    // The time each byte sent to the caller takes, as on a slow line: the clocks move by it
    // while output is written.
    std::uint64_t msPerByteSent = 0;
    // The slices of the idle waits that slept, in order, as the platform cut them.
    const std::vector<unsigned>& IdleSlices() const { return idleSlices_; }
    // Delays, in order, as asked for.
    const std::vector<unsigned>& Delays() const { return delays_; }
    // Tones as (frequency, milliseconds), in order.
    const std::vector<std::pair<unsigned, unsigned>>& Tones() const { return tones_; }

    // ---- local keyboard and console ----
    void TypeLocal(std::string_view keys);      // characters as themselves
    void TypeLocalExtended(std::uint8_t scan);  // an extended key: 0, then the scan code
    bool LocalKeysLeft() const { return !localKeys_.empty(); }
    void SetLocalConsole(bool present) { localConsole_ = present; }
    // Console lines printed outside the session (start-up problems, usage, refusals).
    const std::vector<std::string>& ConsoleLines() const { return consoleLines_; }
    std::string ConsoleText() const;  // the console lines joined with "\n"
    void ClearConsoleLines() { consoleLines_.clear(); }
    int RefreshCount() const { return refreshes_; }
    std::pair<int, int> CursorShape() const { return cursorShape_; }

    // Text of a screen row (1-based), 80 characters, and the attribute of one cell.
    static std::string ScreenRow(int row);
    static std::uint8_t AttrAt(int col, int row);
    static std::uint8_t CharAt(int col, int row);

    // ---- keyboard buffer ----
    // Characters given to StuffKey, in order. A stored key also becomes a waiting local
    // key, as in the BIOS buffer, unless SetStuffReachesKeyboard(false).
    const std::string& Stuffed() const { return stuffed_; }
    void SetStuffRefused(bool refused) { stuffRefused_ = refused; }
    void SetStuffReachesKeyboard(bool reaches) { stuffReachesKeyboard_ = reaches; }

    // ---- caller line ----
    void CallerSends(std::string_view bytes);
    std::string CallerReceived() const { return callerOut_; }
    void ClearCallerReceived() { callerOut_.clear(); }
    bool CallerBytesLeft() const { return !callerIn_.empty(); }
    // Without carrier the bytes the caller sent stay unread: peek and receive find nothing,
    // as on the real line.
    void SetCarrier(bool on) { carrier_ = on; }
    bool Carrier() const { return carrier_; }
    void SetInitResult(bool opens) { initOpens_ = opens; }
    int InitCalls() const { return initCalls_; }
    int DeinitCalls() const { return deinitCalls_; }
    int FlushCount() const { return flushes_; }
    // How often the program's main released the host at its end.
    int ReleaseCount() const { return releases_; }
    std::uint16_t LastPort() const { return lastPort_; }
    // Every FossilSetDtr call in order (true raise, false drop). Dropping DTR ends carrier.
    const std::vector<bool>& DtrChanges() const { return dtr_; }

    // ---- child programs ----
    const std::vector<std::string>& Commands() const { return commands_; }
    // Whom each of those commands was for.
    const std::vector<plat::CommandFor>& CommandsFor() const { return commandsFor_; }
    int ShellRuns() const { return shellRuns_; }
    void SetCommandResult(int status) { commandResult_ = status; }
    // Runs in place of a child program, e.g. to change the drop files as a door would.
    std::function<int(std::string_view)> onCommand;

    // ---- folder watches ----
    // What the kernel answers when a folder watch is set: with an errno here the watch
    // fails with it (ENOSPC: every watch in use), and a file system type other than 0
    // stands for the folder's own (0x6969: NFS). Left as they are, the real calls answer.
    int folderWatchError = 0;
    long folderFileSystem = 0;

    // ---- command line ----
    static void SetArgs(const std::vector<std::string>& params) { plat::SetParams(params); }

    // ---- the backend ----
    plat::DateTime Now() override;
    std::uint64_t MonotonicMs() override { return monotonicMs_; }
    void Delay(unsigned ms) override;
    void IdleWait(unsigned maxMs, bool localOnly) override;
    void Tone(unsigned frequencyHz, unsigned ms) override;
    bool HasLocalConsole() override { return localConsole_; }
    bool LocalKeyWaiting() override { return !localKeys_.empty(); }
    std::uint8_t LocalReadKey() override;
    plat::Status StuffKey(std::uint8_t ch, std::uint8_t scan) override;
    void RefreshScreen() override { ++refreshes_; }
    void SetCursorShape(int startLine, int endLine) override {
        cursorShape_ = {startLine, endLine};
    }
    void ConsoleLine(std::string_view cp437Text) override;
    std::uint16_t FossilInit(std::uint16_t port) override;
    void FossilDeinit(std::uint16_t port) override;
    std::uint8_t FossilStatus(std::uint16_t port) override;
    void FossilTransmit(std::uint16_t port, std::uint8_t byte) override;
    std::uint8_t FossilReceive(std::uint16_t port) override;
    std::uint16_t FossilPeek(std::uint16_t port) override;
    void FossilSetDtr(std::uint16_t port, bool raise) override;
    void FlushOutput() override { ++flushes_; }
    int AddFolderWatch(int fd, const std::string& hostDir, std::uint32_t mask) override;
    long FolderFileSystem(const std::string& hostDir) override;
    int RunCommand(std::string_view commandLine, plat::CommandFor who) override;
    int RunShell() override;
    void ReleaseHost() override;

  private:
    plat::Backend* previous_;
    std::int64_t epochMs_ = 0;  // wall clock, milliseconds since 1970 in local civil time
    std::uint64_t monotonicMs_ = 0;
    std::uint64_t idleSinceInputMs_ = 0;
    std::vector<unsigned> delays_;
    std::vector<unsigned> idleSlices_;
    std::vector<std::pair<unsigned, unsigned>> tones_;

    std::deque<std::uint8_t> localKeys_;
    bool localConsole_ = true;
    std::vector<std::string> consoleLines_;
    int refreshes_ = 0;
    std::pair<int, int> cursorShape_{6, 7};

    std::string stuffed_;
    bool stuffRefused_ = false;
    bool stuffReachesKeyboard_ = true;

    std::deque<std::uint8_t> callerIn_;
    std::string callerOut_;
    bool carrier_ = true;
    bool initOpens_ = true;
    int initCalls_ = 0;
    int deinitCalls_ = 0;
    int flushes_ = 0;
    int releases_ = 0;
    std::uint16_t lastPort_ = 0;
    std::vector<bool> dtr_;

    std::vector<std::string> commands_;
    std::vector<plat::CommandFor> commandsFor_;
    int shellRuns_ = 0;
    int commandResult_ = 0;
};

}  // namespace vantor_test
