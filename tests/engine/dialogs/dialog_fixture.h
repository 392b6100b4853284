// Shared set-up of the dialog tests: the fake platform behind a thin backend that, like
// the real keyboard layer, toggles the Insert state when the Insert key is read and keeps
// every cursor shape that was set; CONFIG.RA colours that tell the parts of a box apart.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/bbsfiles/records.h"
#include "engine/bbsfiles/sysfiles.h"
#include "engine/state/session.h"
#include "platform/backend.h"
#include "platform/platform.h"
#include "tests/support/fake_platform.h"
#include "tests/support/forwarding_backend.h"

namespace dialogtest {

constexpr std::uint8_t kInsScan = 0x52;

// The fake, with a local console, no screen refreshes or output flushes, the cursor
// shapes the dialogs set kept in order, and the Insert key toggling the Insert state.
class KeyboardBackend final : public vantor_test::OwnFake, public vantor_test::ForwardingBackend {
  public:
    KeyboardBackend() : ForwardingBackend(fake), previous_(&plat::CurrentBackend()) {
        plat::SetBackend(this);
    }
    ~KeyboardBackend() override { plat::SetBackend(previous_); }
    std::vector<std::pair<int, int>> shapes;

    bool HasLocalConsole() override { return true; }
    std::uint8_t LocalReadKey() override {
        const std::uint8_t k = fake.LocalReadKey();
        if (extendedNext_ && k == kInsScan) plat::SetShiftFlags(plat::ShiftFlags() ^ 0x80);
        extendedNext_ = !extendedNext_ && k == 0;
        return k;
    }
    void RefreshScreen() override {}
    void SetCursorShape(int a, int b) override { shapes.emplace_back(a, b); }
    void FlushOutput() override {}

  private:
    plat::Backend* previous_;
    bool extendedNext_ = false;
};

// Colours: frame 15 on 1, window 0 on 7, bar 14 on 4, input 11 on 0.
constexpr std::uint8_t kFrameAttr = 0x1F;
constexpr std::uint8_t kWindowAttr = 0x70;
constexpr std::uint8_t kBarAttr = 0x4E;

class DialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        vantor::ResetEngine();
        SetConfig(vantor::configra::FrameTextColour, 15);
        SetConfig(vantor::configra::FrameBackColour, 1);
        SetConfig(vantor::configra::WindowTextColour, 0);
        SetConfig(vantor::configra::WindowBackColour, 7);
        SetConfig(vantor::configra::BarTextColour, 14);
        SetConfig(vantor::configra::BarBackColour, 4);
        SetConfig(vantor::configra::InputTextColour, 11);
        SetConfig(vantor::configra::InputBackColour, 0);
    }
    void TearDown() override { vantor::Engine().Session.RemoteActive = false; }

    static void SetConfig(const vantor::ByteField& f, int v) {
        vantor::SetNumber(vantor::Engine().Records.ConfigRa.bytes, f, v);
    }
    // Every cell of the screen holds `ch` in attribute 0x17, so what a widget leaves alone
    // shows.
    static void FillScreen(char ch) {
        std::uint8_t* v = plat::VideoMemory();
        for (int i = 0; i < plat::kVideoBytes; i += 2) {
            v[i] = static_cast<std::uint8_t>(ch);
            v[i + 1] = 0x17;
        }
    }
    // An extended key as the keyboard gives it: 0, then the scan code.
    static std::string Ext(std::uint8_t scan) { return std::string(1, '\0') + char(scan); }

    KeyboardBackend keys;
};

}  // namespace dialogtest
