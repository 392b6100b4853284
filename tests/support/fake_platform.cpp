// The fake backend: everything in memory, time moved only by the test and by the
// program's own waits.
#include "tests/support/fake_platform.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vantor_test {

// Remembers the current backend before taking its place, so fakes can be nested if they are
// destroyed in reverse order. The screen is then filled with blanks in attribute 0x07, so that no
// text of an earlier test is left.
FakePlatform::FakePlatform() : previous_(&plat::CurrentBackend()) {
    SetNow(FakeTime{});
    plat::SetBackend(this);
    std::uint8_t* v = plat::VideoMemory();
    for (int i = 0; i < plat::kVideoBytes; i += 2) {
        v[i] = ' ';
        v[i + 1] = 0x07;
    }
    plat::SetWindow(1, 1, plat::kScreenCols, plat::kScreenRows);
    plat::SetTextAttr(0x07);
    plat::SetShiftFlags(0);
    // Runs last, when this backend is already current and the screen is reset, so the hooks it
    // registers meet a finished platform.
    onInstall();
}

FakePlatform::~FakePlatform() {
    plat::SetBackend(previous_);
}

// Moves the wall clock alone. The monotonic count stays as it is, so a test can change the date
// without making time seem to pass.
void FakePlatform::SetNow(const FakeTime& t) {
    using namespace std::chrono;
    const sys_days day = year{t.year} / t.month / t.day;
    const auto at = day + hours{t.hour} + minutes{t.minute} + seconds{t.second} +
                    milliseconds{t.hundredths * 10};
    epochMs_ = at.time_since_epoch().count();
}

void FakePlatform::Advance(std::uint64_t ms) {
    // Both clocks move together here, unlike in SetNow.
    epochMs_ += static_cast<std::int64_t>(ms);
    monotonicMs_ += ms;
}

// Splits the millisecond count into a date and the time since midnight. Hundredths are cut, not
// rounded: 259 ms gives 25.
plat::DateTime FakePlatform::Now() {
    using namespace std::chrono;
    const sys_time<milliseconds> at{milliseconds{epochMs_}};
    const sys_days day = floor<days>(at);
    const year_month_day date{day};
    const hh_mm_ss<milliseconds> time{at - day};
    plat::DateTime dt{};
    dt.weekday = static_cast<int>(weekday{day}.c_encoding());  // 0 for Sunday
    dt.year = static_cast<int>(date.year());
    dt.month = static_cast<int>(static_cast<unsigned>(date.month()));
    dt.day = static_cast<int>(static_cast<unsigned>(date.day()));
    dt.hour = static_cast<int>(time.hours().count());
    dt.minute = static_cast<int>(time.minutes().count());
    dt.second = static_cast<int>(time.seconds().count());
    dt.hundredths = static_cast<int>(time.subseconds().count() / 10);
    return dt;
}

void FakePlatform::Delay(unsigned ms) {
    ++flushes_;
    delays_.push_back(ms);
    // Called before the time moves, so a test's callback sees the clock as it was when the delay
    // began. Waiting input does not shorten a delay, and a delay does not count towards the idle
    // limit.
    if (onIdle) onIdle();
    Advance(ms);
}

// The callback runs first, so that input it supplies ends this same wait. With input there, the
// call returns without moving the clock or recording a slice. Caller bytes are passed over when
// localOnly is set.
void FakePlatform::IdleWait(unsigned maxMs, bool localOnly) {
    ++flushes_;
    if (onIdle) onIdle();
    // A file written into a watched folder ends the wait, as it does on the real one.
    if (!localKeys_.empty() || (!localOnly && !callerIn_.empty()) || plat::FolderChanged()) {
        idleSinceInputMs_ = 0;
        return;
    }
    // An endless wait becomes a finite step, so the call returns, time moves on and the idle limit
    // can be reached.
    if (maxMs == plat::kWaitForever) maxMs = foreverStepMs;
    idleSlices_.push_back(maxMs);
    Advance(maxMs);
    idleSinceInputMs_ += maxMs;
    // Catches a test that forgot some input: the waits add up until input is available or read. A
    // total equal to the limit still passes.
    if (idleSinceInputMs_ > idleLimitMs) {
        std::fprintf(stderr,
                     "fake platform: the program waited %llu ms for input that the test never "
                     "gives\n",
                     static_cast<unsigned long long>(idleSinceInputMs_));
        std::fflush(nullptr);
        // _Exit runs no destructors and no exit handlers, so the streams are flushed first or the
        // message could be lost.
        std::_Exit(97);
    }
}

int FakePlatform::AddFolderWatch(int fd, const std::string& hostDir, std::uint32_t mask) {
    // A value other than 0 makes the call fail with that errno; with 0 the base class does the
    // work on the host directory.
    if (folderWatchError != 0) {
        errno = folderWatchError;
        return -1;
    }
    return Backend::AddFolderWatch(fd, hostDir, mask);
}

long FakePlatform::FolderFileSystem(const std::string& hostDir) {
    // 0 means that nothing is faked, so a test cannot use this field to report a file system type
    // of 0.
    return folderFileSystem != 0 ? folderFileSystem : Backend::FolderFileSystem(hostDir);
}

void FakePlatform::Tone(unsigned frequencyHz, unsigned ms) {
    tones_.emplace_back(frequencyHz, ms);
    Advance(ms);
}

void FakePlatform::TypeLocal(std::string_view keys) {
    for (char c : keys) localKeys_.push_back(static_cast<std::uint8_t>(c));
}

void FakePlatform::TypeLocalExtended(std::uint8_t scan) {
    // An extended key is two entries in the queue, a 0 and then the scan code, so the program
    // needs two reads to take it.
    localKeys_.push_back(0);
    localKeys_.push_back(scan);
}

std::uint8_t FakePlatform::LocalReadKey() {
    // An empty queue also gives 0, the same value that starts an extended key.
    if (localKeys_.empty()) return 0;
    std::uint8_t c = localKeys_.front();
    localKeys_.pop_front();
    idleSinceInputMs_ = 0;
    return c;
}

std::string FakePlatform::ConsoleText() const {
    std::string out;
    for (std::size_t i = 0; i < consoleLines_.size(); ++i) {
        if (i) out += '\n';
        out += consoleLines_[i];
    }
    return out;
}

void FakePlatform::ConsoleLine(std::string_view cp437Text) {
    consoleLines_.emplace_back(cp437Text);
}

std::string FakePlatform::ScreenRow(int row) {
    std::string s;
    // Rows count from 1, and each cell is two bytes, character then attribute. Row 3 therefore
    // starts at cell 2 * kScreenCols, and the loop takes the even bytes.
    const std::uint8_t* v = plat::VideoMemory() + (row - 1) * plat::kScreenCols * 2;
    for (int c = 0; c < plat::kScreenCols; ++c) s += static_cast<char>(v[c * 2]);
    return s;
}

std::uint8_t FakePlatform::CharAt(int col, int row) {
    return plat::VideoMemory()[((row - 1) * plat::kScreenCols + (col - 1)) * 2];
}

std::uint8_t FakePlatform::AttrAt(int col, int row) {
    // The same cell as in CharAt, one byte further on: column 5 of row 3 is cell 2 * kScreenCols +
    // 4.
    return plat::VideoMemory()[((row - 1) * plat::kScreenCols + (col - 1)) * 2 + 1];
}

plat::Status FakePlatform::StuffKey(std::uint8_t ch, std::uint8_t /*scan*/) {
    // A refused key is neither recorded nor typed. The message goes to the console lines as well
    // as into the returned status, so a test can look for it in either.
    if (stuffRefused_) {
        ConsoleLine("The terminal refused a key for the keyboard buffer");
        return plat::Status::Failure("The terminal refused a key for the keyboard buffer");
    }
    stuffed_ += static_cast<char>(ch);
    if (stuffReachesKeyboard_) localKeys_.push_back(ch);
    return {};
}

void FakePlatform::CallerSends(std::string_view bytes) {
    for (char c : bytes) callerIn_.push_back(static_cast<std::uint8_t>(c));
}

std::uint16_t FakePlatform::FossilInit(std::uint16_t port) {
    ++initCalls_;
    lastPort_ = port;
    // The local port opens whatever the test has set; initOpens_ decides for the others. A result
    // of 0 stands for a port that did not open.
    if (port == plat::kLocalPort) return plat::kFossilSignature;
    return initOpens_ ? plat::kFossilSignature : 0;
}

void FakePlatform::FossilDeinit(std::uint16_t /*port*/) {
    ++deinitCalls_;
}

std::uint8_t FakePlatform::FossilStatus(std::uint16_t port) {
    return (port != plat::kLocalPort && carrier_) ? 0x80 : 0x00;
}

void FakePlatform::FossilTransmit(std::uint16_t port, std::uint8_t byte) {
    // Without a carrier the byte is lost, but sending it still takes its time.
    if (port != plat::kLocalPort && carrier_) callerOut_ += static_cast<char>(byte);
    Advance(msPerByteSent);
}

std::uint8_t FakePlatform::FossilReceive(std::uint16_t port) {
    if (port == plat::kLocalPort || !carrier_ || callerIn_.empty()) return 0;
    std::uint8_t c = callerIn_.front();
    callerIn_.pop_front();
    idleSinceInputMs_ = 0;
    return c;
}

std::uint16_t FakePlatform::FossilPeek(std::uint16_t port) {
    // 0xFFFF means that nothing is waiting, which a byte cannot equal. FossilReceive returns 0 for
    // that as well as for a real zero byte, so the two can be told apart only here.
    if (port == plat::kLocalPort || !carrier_ || callerIn_.empty()) return 0xFFFF;
    return callerIn_.front();
}

void FakePlatform::FossilSetDtr(std::uint16_t /*port*/, bool raise) {
    dtr_.push_back(raise);
    // Lowering DTR hangs up the caller. Raising it again does not bring the carrier back.
    if (!raise) carrier_ = false;
}

int FakePlatform::RunCommand(std::string_view commandLine, plat::CommandFor who) {
    ++flushes_;
    // The command and its addressee are recorded at the same index of two lists, and before the
    // callback runs, so the callback already finds its own command there.
    commands_.emplace_back(commandLine);
    commandsFor_.push_back(who);
    if (onCommand) return onCommand(commandLine);
    return commandResult_;
}

int FakePlatform::RunShell() {
    ++flushes_;
    ++shellRuns_;
    return commandResult_;
}

void FakePlatform::ReleaseHost() {
    ++releases_;
    std::fflush(nullptr);
}

}  // namespace vantor_test
