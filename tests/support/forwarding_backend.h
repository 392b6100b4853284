// A backend that passes every call on to a fake platform, for test fixtures that watch or
// change a few calls and leave the rest to the fake. It does not install itself: each
// fixture decides when it becomes the backend and what comes back after it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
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
    void IdleWait(unsigned ms, bool localOnly) override { f_.IdleWait(ms, localOnly); }
    void Tone(unsigned hz, unsigned ms) override { f_.Tone(hz, ms); }
    bool HasLocalConsole() override { return f_.HasLocalConsole(); }
    bool LocalKeyWaiting() override { return f_.LocalKeyWaiting(); }
    std::uint8_t LocalReadKey() override { return f_.LocalReadKey(); }
    plat::Status StuffKey(std::uint8_t ch, std::uint8_t scan) override {
        return f_.StuffKey(ch, scan);
    }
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
    int AddFolderWatch(int fd, const std::string& dir, std::uint32_t mask) override {
        return f_.AddFolderWatch(fd, dir, mask);
    }
    long FolderFileSystem(const std::string& dir) override { return f_.FolderFileSystem(dir); }
    int RunCommand(std::string_view c, plat::CommandFor w) override { return f_.RunCommand(c, w); }
    int RunShell() override { return f_.RunShell(); }
    void ReleaseHost() override { f_.ReleaseHost(); }

  private:
    FakePlatform& f_;
};

// A caller line whose carrier drops with bytes still in its buffer, and that goes on
// reporting the next of them waiting: the carrier test says the call is gone while peek
// still says a byte is there and receive gives none. A wait that asks peek and never the
// carrier would ask for ever; after a patience of 100000 such peeks the line falls silent,
// so a test can count them instead of hanging. It installs itself for its lifetime.
class LingeringLine final : public ForwardingBackend {
  public:
    // `bytes` wait on the line; the carrier drops once `reads` of them have been received.
    LingeringLine(FakePlatform& fake, std::string_view bytes, std::size_t reads)
        : ForwardingBackend(fake), fake_(fake), held_(bytes), readsLeft_(reads) {
        plat::SetBackend(this);
    }
    ~LingeringLine() override { plat::SetBackend(&fake_); }

    // Peeks that found a byte after the carrier had gone.
    int vainPeeks = 0;

    std::uint8_t FossilStatus(std::uint16_t) override { return readsLeft_ > 0 ? 0x80 : 0; }
    std::uint16_t FossilPeek(std::uint16_t) override {
        if (held_.empty()) return 0xFFFF;
        if (readsLeft_ == 0 && ++vainPeeks > 100000) return 0xFFFF;
        return static_cast<std::uint8_t>(held_.front());
    }
    std::uint8_t FossilReceive(std::uint16_t) override {
        if (readsLeft_ == 0 || held_.empty()) return 0;
        --readsLeft_;
        const auto c = static_cast<std::uint8_t>(held_.front());
        held_.erase(0, 1);
        return c;
    }

  private:
    FakePlatform& fake_;
    std::string held_;
    std::size_t readsLeft_;
};

// A fake owned by the fixture, made before the forwarding base that refers to it.
struct OwnFake {
    FakePlatform fake;
};

}  // namespace vantor_test
