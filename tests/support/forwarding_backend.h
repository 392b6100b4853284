// A backend that passes every call on to a fake platform, for test fixtures that watch or
// change a few calls and leave the rest to the fake. It does not install itself: each
// fixture decides when it becomes the backend and what comes back after it.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/backend.h"
#include "tests/support/fake_platform.h"

namespace vantor_test {

class ForwardingBackend : public plat::Backend {
  public:
    explicit ForwardingBackend(FakePlatform& fake) : f_(fake) {}
    ForwardingBackend(const ForwardingBackend&) = delete;
    ForwardingBackend& operator=(const ForwardingBackend&) = delete;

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
    void FossilTransmit(std::uint16_t p, std::uint8_t b) override { f_.FossilTransmit(p, b); }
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

// A fake owned by the fixture, made before the forwarding base that refers to it.
struct OwnFake {
    FakePlatform fake;
};

}  // namespace vantor_test
