// Shared set-up of the terminal tests: the fake platform, a clean on-line session with a
// remote caller on COM1, the normal text window in light grey on black, a way to pick the
// caller's graphics mode and to change the settings block, and a backend that watches
// every byte sent to the caller.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "engine/bbsfiles/exitinfo.h"
#include "engine/bbsfiles/sysfiles.h"
#include "engine/core/session.h"
#include "engine/core/settings.h"
#include "platform/backend.h"
#include "platform/platform.h"
#include "tests/support/fake_platform.h"

namespace termtest {

using vantor::GraphicsMode;
using vantor_test::FakePlatform;

// Changes one byte of this program's settings block for the life of the object.
class SettingsByte {
  public:
    SettingsByte(int index, std::uint8_t value)
        : at_(const_cast<volatile std::uint8_t*>(plat::SettingsBlock()) + index), old_(*at_) {
        *at_ = value;
    }
    ~SettingsByte() { *at_ = old_; }
    SettingsByte(const SettingsByte&) = delete;
    SettingsByte& operator=(const SettingsByte&) = delete;

  private:
    volatile std::uint8_t* at_;
    std::uint8_t old_;
};

// Passes every call on to the fake, and shows each byte to `onTransmit` once the fake has
// taken it, so a test can act in the middle of a send (drop the carrier, look at the
// local screen).
class WatchingBackend final : public plat::Backend {
  public:
    explicit WatchingBackend(FakePlatform& fake) : f_(fake) { plat::SetBackend(this); }
    ~WatchingBackend() override { plat::SetBackend(&f_); }
    WatchingBackend(const WatchingBackend&) = delete;
    WatchingBackend& operator=(const WatchingBackend&) = delete;

    std::function<void(std::uint8_t)> onTransmit;
    int transmits = 0;

    plat::DateTime Now() override { return f_.Now(); }
    std::uint64_t MonotonicMs() override { return f_.MonotonicMs(); }
    void Delay(unsigned ms) override { f_.Delay(ms); }
    void IdleWait(unsigned ms) override { f_.IdleWait(ms); }
    void Tone(unsigned hz, unsigned ms) override { f_.Tone(hz, ms); }
    bool HasLocalConsole() override { return f_.HasLocalConsole(); }
    bool LocalKeyWaiting() override { return f_.LocalKeyWaiting(); }
    std::uint8_t LocalReadKey() override { return f_.LocalReadKey(); }
    bool StuffKey(std::uint8_t ch, std::uint8_t scan) override { return f_.StuffKey(ch, scan); }
    void RefreshScreen() override { f_.RefreshScreen(); }
    void SetCursorShape(int s, int e) override { f_.SetCursorShape(s, e); }
    void ConsoleLine(std::string_view t) override { f_.ConsoleLine(t); }
    std::uint16_t FossilInit(std::uint16_t p) override { return f_.FossilInit(p); }
    void FossilDeinit(std::uint16_t p) override { f_.FossilDeinit(p); }
    std::uint8_t FossilStatus(std::uint16_t p) override { return f_.FossilStatus(p); }
    void FossilTransmit(std::uint16_t p, std::uint8_t b) override {
        ++transmits;
        f_.FossilTransmit(p, b);
        if (onTransmit) onTransmit(b);
    }
    std::uint8_t FossilReceive(std::uint16_t p) override { return f_.FossilReceive(p); }
    std::uint16_t FossilPeek(std::uint16_t p) override { return f_.FossilPeek(p); }
    void FossilSetDtr(std::uint16_t p, bool raise) override { f_.FossilSetDtr(p, raise); }
    void FlushOutput() override { f_.FlushOutput(); }
    int RunCommand(std::string_view c) override { return f_.RunCommand(c); }
    int RunShell() override { return f_.RunShell(); }
    [[noreturn]] void Exit(int code) override { f_.Exit(code); }

  private:
    FakePlatform& f_;
};

class TermTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::memset(vantor::ExitInfo.bytes, 0, sizeof vantor::ExitInfo.bytes);
        std::memset(vantor::ConfigRa.bytes, 0, sizeof vantor::ConfigRa.bytes);
        vantor::Online = true;
        vantor::RemoteActive = true;
        vantor::FossilPort = 0;
        vantor::IdleSeconds = 0;
        vantor::ScreenLayout = 1;
        vantor::TimerFrozen = true;  // a shut-down in a death test shows no time notice
        plat::SetWindow(1, 1, 80, 23);
        plat::SetTextAttr(0x07);
    }

    static void SetMode(GraphicsMode mode) {
        vantor::SetExitNumber(vantor::exitinfo::Attributes1, mode == GraphicsMode::Ansi ? 0x08 : 0);
        vantor::SetExitNumber(vantor::exitinfo::Attributes2,
                              mode == GraphicsMode::Avatar ? 0x02 : 0);
    }

    std::string Caller() const { return fake_.CallerReceived(); }

    FakePlatform fake_;
};

// The three graphics modes, for tables of expected bytes.
struct ByMode {
    std::string avatar, ansi, ascii;
    const std::string& For(GraphicsMode m) const {
        return m == GraphicsMode::Avatar ? avatar : m == GraphicsMode::Ansi ? ansi : ascii;
    }
};
inline constexpr GraphicsMode kModes[] = {GraphicsMode::Avatar, GraphicsMode::Ansi,
                                          GraphicsMode::Ascii};
inline const char* ModeName(GraphicsMode m) {
    return m == GraphicsMode::Avatar ? "AVATAR" : m == GraphicsMode::Ansi ? "ANSI" : "ASCII";
}

}  // namespace termtest
