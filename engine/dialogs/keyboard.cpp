// The cursor shape, the keyboard's lock states and the dialogs' wait for a local key.
#include "engine/dialogs/keyboard.h"

#include "engine/state/hooks.h"
#include "engine/term/keycodes.h"
#include "platform/platform.h"

namespace vantor {

namespace {

constexpr std::uint8_t kInsertBit = 0x80;
constexpr std::uint8_t kCapsLockBit = 0x40;
constexpr std::uint8_t kNumLockBit = 0x20;
constexpr std::uint8_t kScrollLockBit = 0x10;

std::uint8_t Apply(std::uint8_t flags, std::uint8_t bit, std::uint8_t how) {
    if (how == 0) return static_cast<std::uint8_t>(flags & ~bit);
    if (how == 1) return static_cast<std::uint8_t>(flags | bit);
    return flags;
}

}  // namespace

void SetCursorShape(bool block) {
    if (block) {
        plat::SetCursorShape(0, 8);
    } else {
        plat::SetCursorShape(4, 5);
    }
}

ShiftStates ReadShiftStates() {
    const std::uint8_t f = plat::ShiftFlags();
    return ShiftStates{(f & kInsertBit) != 0, (f & kNumLockBit) != 0, (f & kCapsLockBit) != 0,
                       (f & kScrollLockBit) != 0};
}

void SetShiftStates(std::uint8_t insert, std::uint8_t numLock, std::uint8_t capsLock,
                    std::uint8_t scrollLock) {
    std::uint8_t f = plat::ShiftFlags();
    f = Apply(f, kInsertBit, insert);
    f = Apply(f, kNumLockBit, numLock);
    f = Apply(f, kCapsLockBit, capsLock);
    f = Apply(f, kScrollLockBit, scrollLock);
    plat::SetShiftFlags(f);
}

bool IdleUntilLocalKey() {
    // The sysop's dialogs do not run the watchdog, but a call that has gone ends them too.
    Hooks().endIfCallLost();
    // A hang-up or termination signal that no session ended on (the setup screen runs
    // none) leaves no sysop to answer, and every wait after it returns at once.
    if (plat::HangupSignalled()) return true;
    // A dialog does not read the caller's bytes, so one left waiting must not end the wait;
    // the line's hang-up still does.
    if (!plat::LocalKeyWaiting()) plat::IdleWaitLocal(plat::kWaitForever);
    return false;
}

DialogKey WaitLocalKey() {
    while (!plat::LocalKeyWaiting())
        if (IdleUntilLocalKey()) return DialogKey{key::kEscape, 0};
    DialogKey k{plat::LocalReadKey(), 0};
    if (k.ch == 0) k.scan = plat::LocalReadKey();
    return k;
}

}  // namespace vantor
