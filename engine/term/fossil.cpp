// The FOSSIL calls the engine uses, on the platform's caller line.
#include "engine/term/fossil.h"

#include <cstdint>

#include "engine/state/session.h"
#include "engine/state/settings.h"
#include "engine/term/output.h"
#include "platform/platform.h"

namespace vantor {

namespace {

constexpr std::uint8_t kCarrierDetect = 0x80;
constexpr std::uint16_t kNothingWaiting = 0xFFFF;

// With InitCloseFossil clear the board owns the driver, which it opened before the door
// started. The platform's line still has to be attached once per run to reach the caller;
// the board's line is never released by the engine.
bool boardLineAttached = false;

// Line-mode clients (nc, socat without raw) end a line with a line feed, others with
// carriage return and line feed: a lone line feed is the Enter key, and one that follows a
// carriage return belongs to it.
constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kLineFeed = 10;
bool lastWasReturn = false;

}  // namespace

bool CallerXtermLike = false;

std::string CallerTerminalText() {
    if (!RemoteActive) return {};
    return plat::DescribeTerminal(plat::FossilTerminal(FossilPort));
}

namespace {

void LearnTerminal() {
    CallerXtermLike = RemoteActive && plat::FossilTerminal(FossilPort).xtermLike;
}

}  // namespace

plat::Status FossilOpen() {
    lastWasReturn = false;
    if (InitCloseFossil()) {
        const std::uint16_t answer = plat::FossilInit(FossilPort);
        RemoteActive = CarrierPresent();
        LearnTerminal();
        if (answer == plat::kFossilSignature) return {};
        return plat::Status::Failure("the caller line of port " + std::to_string(FossilPort),
                                     "it could not be opened");
    }
    if (!boardLineAttached) {
        // Not the engine's initialisation: a line that cannot be reached simply has no
        // carrier, which makes the call a local one.
        plat::FossilInit(FossilPort);
        boardLineAttached = true;
    }
    RemoteActive = CarrierPresent();
    LearnTerminal();
    return {};
}

void AskCallerTerminal(bool ansi) {
    if (!RemoteActive) return;
    plat::FossilAskTerminal(FossilPort, ansi);
    LearnTerminal();
}

void FossilClose() {
    // What was gathered for the caller (a display or a prompt that is still open) goes
    // out before the line is let go.
    FlushRemoteBatch();
    if (InitCloseFossil() && RemoteActive) plat::FossilDeinit(FossilPort);
}

bool CarrierPresent() {
    return (plat::FossilStatus(FossilPort) & kCarrierDetect) != 0;
}

bool RemoteKeyWaiting() {
    if (!RemoteActive) return false;
    std::uint16_t waiting = plat::FossilPeek(FossilPort);
    if (waiting == kLineFeed && lastWasReturn) {
        plat::FossilReceive(FossilPort);
        lastWasReturn = false;
        waiting = plat::FossilPeek(FossilPort);
    }
    if (waiting == kNothingWaiting) return false;
    IdleSeconds = 0;
    return true;
}

std::string ReadRemoteChar() {
    if (!RemoteActive || !CarrierPresent() || !RemoteKeyWaiting()) return {};
    std::uint8_t byte = plat::FossilReceive(FossilPort);
    lastWasReturn = byte == kCarriageReturn;
    if (byte == kLineFeed) byte = kCarriageReturn;
    return std::string(1, static_cast<char>(byte));
}

void SetDtr(bool raise) {
    // A hang-up from inside a display or a wait still lets the caller read why.
    if (!raise) FlushRemoteBatch();
    plat::FossilSetDtr(FossilPort, raise);
}

}  // namespace vantor
