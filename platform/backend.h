// The seam between the platform's portable half (files, video memory, the text window)
// and the half that talks to devices: the clock, the local keyboard and terminal, the
// caller line, the keyboard buffer and child programs. The real program uses the Linux
// backend; unit tests install a fake with SetBackend, so engine code runs unchanged
// against a scripted screen, keys, clock and line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace plat {

class Backend {
  public:
    virtual ~Backend() = default;

    // Clock.
    virtual DateTime Now() = 0;
    virtual std::uint64_t MonotonicMs() = 0;
    virtual void Delay(unsigned ms) = 0;
    // Sleeps until input, a hang-up signal or maxMs (kWaitForever: no limit); with
    // `localOnly` a byte from the caller does not end it. The portable half has already
    // cut maxMs to the engine's next wake-up moment.
    virtual void IdleWait(unsigned maxMs, bool localOnly) = 0;
    virtual void Tone(unsigned frequencyHz, unsigned ms) = 0;

    // Local console.
    virtual bool HasLocalConsole() = 0;
    virtual bool LocalKeyWaiting() = 0;
    virtual std::uint8_t LocalReadKey() = 0;
    virtual Status StuffKey(std::uint8_t ch, std::uint8_t scan) = 0;
    virtual void RefreshScreen() = 0;
    virtual void SetCursorShape(int startLine, int endLine) = 0;
    virtual void ConsoleLine(std::string_view cp437Text) = 0;

    // Caller line.
    virtual std::uint16_t FossilInit(std::uint16_t port) = 0;
    virtual void FossilDeinit(std::uint16_t port) = 0;
    virtual std::uint8_t FossilStatus(std::uint16_t port) = 0;
    virtual void FossilTransmit(std::uint16_t port, std::uint8_t byte) = 0;
    // By default one byte at a time with a carrier test before each, as a FOSSIL without
    // the block call; a backend with a cheaper way overrides it.
    virtual std::size_t FossilTransmitBlock(std::uint16_t port, const std::uint8_t* data,
                                            std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            if ((FossilStatus(port) & 0x80) == 0) return i;
            FossilTransmit(port, data[i]);
        }
        return n;
    }
    virtual std::uint8_t FossilReceive(std::uint16_t port) = 0;
    virtual std::uint16_t FossilPeek(std::uint16_t port) = 0;
    virtual void FossilSetDtr(std::uint16_t port, bool raise) = 0;
    virtual CallerTerminal FossilTerminal(std::uint16_t /*port*/) { return {}; }
    virtual void FossilAskTerminal(std::uint16_t /*port*/, bool /*ansi*/) {}
    virtual void FlushOutput() = 0;

    // The kernel's side of a folder watch, which a test may replace: adds a watch for
    // `mask` on the host directory to the inotify descriptor `fd` (the watch number, or -1
    // with errno set, ENOSPC when no watch is left), and the type of the file system the
    // directory lies on (statfs's f_type; 0 when it cannot be told).
    virtual int AddFolderWatch(int fd, const std::string& hostDir, std::uint32_t mask);
    virtual long FolderFileSystem(const std::string& hostDir);

    // Child programs.
    virtual int RunCommand(std::string_view commandLine, CommandFor who) = 0;
    virtual int RunShell() = 0;

    // The last step before the process ends: the line handed over, output flushed, the
    // console released.
    virtual void ReleaseHost() = 0;
};

// Installs a backend (nullptr puts the Linux backend back). Not owned.
void SetBackend(Backend* backend);
Backend& CurrentBackend();

// For tests: the command line that Param and ParamCount report.
void SetParams(const std::vector<std::string>& params);

}  // namespace plat
