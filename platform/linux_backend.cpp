// The real backend: the clock, the local console and the caller line of this machine,
// assembled from the console, line, clock and process modules of the layer.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <deque>

#include "platform/backend.h"
#include "platform/core.h"
#include "platform/internal.h"

namespace plat {
namespace {

class LinuxBackend final : public Backend {
  public:
    DateTime Now() override { return clock::Now(); }
    std::uint64_t MonotonicMs() override { return clock::MonotonicMs(); }

    void Delay(unsigned ms) override {
        FlushOutput();
        clock::Sleep(ms);
    }

    void IdleWait(unsigned maxMs, bool localOnly) override {
        FlushOutput();
        if (process::Hangup() || LocalKeyWaiting()) return;
        // Bytes the line has read already end the wait; those still in the kernel wake
        // the poll below at once.
        if (!localOnly && linePort_ >= 0) {
            const auto port = static_cast<std::uint16_t>(linePort_);
            if (line::Buffered(port)) return;
            // Held bytes become keys at their moment, with nothing more arriving.
            if (const std::uint64_t held = line::HeldUntil(port)) {
                const std::uint64_t now = clock::MonotonicMs();
                if (held <= now) return;
                maxMs = static_cast<unsigned>(std::min<std::uint64_t>(maxMs, held - now));
            }
        }
        idle::Wait(maxMs == kWaitForever
                       ? -1
                       : static_cast<int>(std::min<unsigned>(clock::RealMs(maxMs), INT_MAX)),
                   !localOnly);
    }

    void Tone(unsigned /*frequencyHz*/, unsigned ms) override {
        // A bell at most four times a second, so a burst of beeps stays bearable.
        std::uint64_t now = clock::MonotonicMs();
        if (lastBell_ == 0 || now - lastBell_ >= 250) {
            console::Bell();
            lastBell_ = now == 0 ? 1 : now;
        }
        Delay(ms);
    }

    bool HasLocalConsole() override { return console::Present(); }

    bool LocalKeyWaiting() override { return !stuffed_.empty() || console::KeyWaiting(); }

    std::uint8_t LocalReadKey() override {
        if (!stuffed_.empty()) {
            std::uint8_t c = stuffed_.front();
            stuffed_.pop_front();
            return c;
        }
        return console::ReadKey();
    }

    Status StuffKey(std::uint8_t ch, std::uint8_t /*scan*/) override {
        Status stored = process::StuffKey(ch);
        // A key that did not go into the terminal's own queue is still held here, so that
        // the keyboard reports it waiting as the BIOS buffer did.
        if (!(stored.Ok() && process::KeyBuf() == process::KeyBufMode::Tty) && stuffed_.size() < 16)
            stuffed_.push_back(ch);
        return stored;
    }

    void RefreshScreen() override { console::Render(false); }
    void SetCursorShape(int startLine, int endLine) override {
        console::SetCursorShape(startLine, endLine);
    }
    void ConsoleLine(std::string_view cp437Text) override { console::Line(cp437Text); }

    std::uint16_t FossilInit(std::uint16_t port) override {
        std::vector<std::string> problems;
        bool ok = line::Open(port, &problems);
        for (const std::string& p : problems) console::Line(p);
        if (ok) linePort_ = port;
        return ok ? kFossilSignature : 0;
    }
    void FossilDeinit(std::uint16_t port) override { line::Release(port); }
    std::uint8_t FossilStatus(std::uint16_t port) override {
        return (line::Carrier(port) && !process::Hangup()) ? 0x80 : 0x00;
    }
    void FossilTransmit(std::uint16_t port, std::uint8_t byte) override {
        line::Transmit(port, byte);
    }
    // The line buffers and latches a lost carrier when a flush fails, so one carrier test
    // serves the whole block; what a dropped line did not take is dropped with it.
    std::size_t FossilTransmitBlock(std::uint16_t port, const std::uint8_t* data,
                                    std::size_t n) override {
        if ((FossilStatus(port) & 0x80) == 0) return 0;
        line::TransmitBlock(port, data, n);
        return n;
    }
    std::uint8_t FossilReceive(std::uint16_t port) override { return line::Receive(port); }
    std::uint16_t FossilPeek(std::uint16_t port) override { return line::Peek(port); }
    void FossilSetDtr(std::uint16_t port, bool raise) override { line::SetDtr(port, raise); }
    CallerTerminal FossilTerminal(std::uint16_t port) override { return line::Terminal(port); }
    void FossilAskTerminal(std::uint16_t port, bool ansi) override {
        line::AskTerminal(port, ansi);
    }

    void FlushOutput() override {
        line::Flush();
        console::Render(false);
    }

    int RunCommand(std::string_view commandLine, CommandFor who) override {
        return process::Run(commandLine, false, who == CommandFor::Sysop);
    }
    int RunShell() override { return process::Run({}, true, true); }

    void ReleaseHost() override {
        line::HandOver();
        FlushOutput();
        console::Release();
        std::fflush(nullptr);
    }

  private:
    std::deque<std::uint8_t> stuffed_;
    std::uint64_t lastBell_ = 0;
    int linePort_ = -1;  // the port FossilInit opened, whose buffered input IdleWait checks
};

}  // namespace

Backend& LinuxBackendInstance() {
    static LinuxBackend backend;
    return backend;
}

}  // namespace plat
