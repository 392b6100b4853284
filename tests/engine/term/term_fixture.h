// Shared set-up of the terminal tests: the fake platform, a clean on-line session with a
// remote caller on COM1, the normal text window in light grey on black, a way to pick the
// caller's graphics mode and to change the settings block, a backend that watches every
// byte sent to the caller, and the check that an operation ends in the shut-down.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "engine/bbsfiles/exitinfo.h"
#include "engine/bbsfiles/records.h"
#include "engine/bbsfiles/sysfiles.h"
#include "engine/state/session.h"
#include "engine/state/settings.h"
#include "platform/backend.h"
#include "platform/platform.h"
#include "tests/support/fake_platform.h"
#include "tests/support/forwarding_backend.h"
#include "tests/support/session_end.h"

namespace termtest {

using vantor::GraphicsMode;
using vantor_test::FakePlatform;
using vantor_test::ForwardingBackend;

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
class WatchingBackend final : public ForwardingBackend {
  public:
    explicit WatchingBackend(FakePlatform& fake) : ForwardingBackend(fake), f_(fake) {
        plat::SetBackend(this);
    }
    ~WatchingBackend() override { plat::SetBackend(&f_); }

    std::function<void(std::uint8_t)> onTransmit;
    int transmits = 0;

    void FossilTransmit(std::uint16_t p, std::uint8_t b) override {
        ++transmits;
        ForwardingBackend::FossilTransmit(p, b);
        if (onTransmit) onTransmit(b);
    }

  private:
    FakePlatform& f_;
};

class TermTest : public ::testing::Test {
  protected:
    void SetUp() override {
        vantor::ResetEngine();
        vantor::Engine().Session.Online = true;
        vantor::Engine().Session.RemoteActive = true;
        vantor::Engine().Session.TimerFrozen = true;  // a shut-down shows no time notice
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

// Runs `body` with a fake platform of its own, TimerFrozen set and RemoteActive as given,
// and expects it to end the session with the ordinary shut-down; a body that returns
// fails. The call is put back on line afterwards.
inline void ExpectShutDown(bool remoteActive, const std::function<void(FakePlatform&)>& body) {
    FakePlatform fake;
    vantor::Engine().Session.TimerFrozen = true;
    vantor::Engine().Session.RemoteActive = remoteActive;
    EXPECT_EQ(vantor_test::HowItEnds([&] { body(fake); }), vantor_test::kShutDown);
    vantor::Engine().Session.Online = true;
}

}  // namespace termtest
