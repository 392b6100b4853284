// The sysop's console keys: a table from scan code to action, and the small actions that
// live entirely here (time adjustment, sysop-next, status pages, line noise, the shell
// key, the function keys and the immediate termination).
#include "engine/sysop/hotkeys.h"

#include <cstdint>
#include <string>

#include "engine/bbsfiles/activitylog.h"
#include "engine/bbsfiles/exitinfo.h"
#include "engine/bbsfiles/sysfiles.h"
#include "engine/display/displayfile.h"
#include "engine/display/prompts.h"
#include "engine/shell/runcommand.h"
#include "engine/state/hooks.h"
#include "engine/state/session.h"
#include "engine/statusbar/statusbar.h"
#include "engine/sysop/chat.h"
#include "engine/sysop/hangup.h"
#include "engine/sysop/security.h"
#include "engine/sysop/usereditor.h"
#include "engine/term/keycodes.h"
#include "engine/term/output.h"
#include "engine/term/screensave.h"
#include "platform/platform.h"

namespace vantor {

namespace {

constexpr std::uint8_t kShellSlot = 15;
constexpr std::uint8_t kFunctionKeySlot = 12;
constexpr std::uint32_t kMaxMinutes = 0xFFFF;

void ShowPage(std::uint8_t page) {
    SetExitNumber(exitinfo::StatusPage, page);
    DrawStatusBar();
}

// A 16-bit count that stops at its top rather than wrapping round to no time at all.
void AddMinute() {
    const std::uint32_t t = ExitNumber(exitinfo::TimeRemaining);
    if (t < kMaxMinutes) SetExitNumber(exitinfo::TimeRemaining, t + 1);
    ShowPage(1);
}

void TakeMinute() {
    std::uint32_t t = ExitNumber(exitinfo::TimeRemaining);
    if (t > 0) SetExitNumber(exitinfo::TimeRemaining, --t);
    SetExitNumber(exitinfo::StatusPage, 1);
    // The watchdog warns the caller of the last minutes on its next pass.
    NoteMinutesLeft(t);
    DrawStatusBar();
}

void TimeUpKey(bool reservedKey) {
    if (reservedKey == Engine().Session.CursorKeysReserved) AddMinute();
}
void TimeDownKey(bool reservedKey) {
    if (reservedKey == Engine().Session.CursorKeysReserved) TakeMinute();
}

void ToggleSysopNext() {
    SetExitBool(exitinfo::SysopNextOn, !ExitBool(exitinfo::SysopNextOn));
    ShowPage(1);
}

void SendLineNoise() {
    const plat::DateTime now = plat::Now();
    const auto seed = static_cast<std::uint32_t>(
        ((now.hour * 60 + now.minute) * 60 + now.second) * 100 + now.hundredths);
    const std::string noise = LineNoise(seed);
    if (noise.empty()) return;
    SendRemote(noise);
    plat::ConsoleWrite(noise);
}

void DosShell() {
    SaveScreen(kShellSlot);
    OutputText("\r\n");
    OutputText(LanguagePrompt(kPromptShellOut));
    RunCommand("");
    OutputText("\r\n\r\n");
    OutputText(LanguagePrompt(kPromptShellBack));
    OutputText("\x01");
    RestoreScreen(kShellSlot, true);
}

void SysopFunctionKey(int k) {
    const std::string entry =
        ConfigString(configra::SysopFunctionKeys, static_cast<unsigned>(k - 1));
    if (entry.empty()) return;
    SaveScreen(kFunctionKeySlot);
    // Can what a caller typed reach this? Not the entry, which is the sysop's own from
    // CONFIG.RA; the caller's fields in the command go through its macros.
    if (entry[0] == '#') {
        ShowDisplayFile(std::string_view(entry).substr(1), 0);
    } else if (entry[0] != '?') {
        vantor::RunCommand(entry, plat::CommandFor::Sysop);
    }
    RestoreScreen(kFunctionKeySlot, true);
}

[[noreturn]] void TerminateAtOnce() {
    WriteLogLine('!', "Sysop terminated with ALT-X");
    plat::SetTextAttr(7);
    plat::ClrScr();
    plat::ConsoleWrite("\xFE Returning to DOS...\r\n\r\n");
    // At once: nothing is written back and no closing screen is shown.
    EndSession(255, false);
}

// Dialogs run with the caller's clock stopped; it runs again afterwards whatever it was.
template <void (*Action)()>
void Frozen() {
    Engine().Session.TimerFrozen = true;
    Action();
    Engine().Session.TimerFrozen = false;
}

void SecurityFromHotkey() {
    SecurityDialog(true);
}

struct KeyBinding {
    std::uint8_t first;  // a range of scan codes, both ends included
    std::uint8_t last;
    void (*action)(std::uint8_t scan);
};

const KeyBinding kBindings[] = {
    {scan::kF1, scan::kF10,
     [](std::uint8_t s) { ShowPage(static_cast<std::uint8_t>(s - scan::kF1 + 1)); }},
    {scan::kUp, scan::kUp, [](std::uint8_t) { TimeUpKey(false); }},
    {scan::kPgUp, scan::kPgUp, [](std::uint8_t) { TimeUpKey(true); }},
    {scan::kDown, scan::kDown, [](std::uint8_t) { TimeDownKey(false); }},
    {scan::kPgDn, scan::kPgDn, [](std::uint8_t) { TimeDownKey(true); }},
    {scan::kAltX, scan::kAltX, [](std::uint8_t) { TerminateAtOnce(); }},
    {scan::kAltR, scan::kAltR, [](std::uint8_t) { RedrawRemote(); }},
    {scan::kAltO, scan::kAltO, [](std::uint8_t) { Frozen<PagingDialog>(); }},
    {scan::kAltS, scan::kAltS, [](std::uint8_t) { Frozen<SecurityFromHotkey>(); }},
    {scan::kAltG, scan::kAltG, [](std::uint8_t) { SendLineNoise(); }},
    {scan::kAltH, scan::kAltH, [](std::uint8_t) { HangUp(); }},
    {scan::kAltJ, scan::kAltJ, [](std::uint8_t) { DosShell(); }},
    {scan::kAltL, scan::kAltL, [](std::uint8_t) { LockOut(); }},
    {scan::kAltC, scan::kAltC, [](std::uint8_t) { SysopChat(); }},
    {scan::kAltN, scan::kAltN, [](std::uint8_t) { ToggleSysopNext(); }},
    {scan::kAltE, scan::kAltE, [](std::uint8_t) { Frozen<UserEditor>(); }},
    {scan::kAltF1, scan::kAltF10, [](std::uint8_t s) { SysopFunctionKey(s - scan::kAltF1 + 1); }},
};

// A small linear congruential generator; only the ranges of the draws matter.
struct NoiseRandom {
    std::uint32_t state;
    std::uint32_t Below(std::uint32_t n) {
        state = state * 1103515245u + 12345u;
        return ((state >> 16) & 0x7FFF) % n;
    }
};

}  // namespace

std::string LineNoise(std::uint32_t seed) {
    NoiseRandom random{seed};
    const std::uint32_t draws = random.Below(4) + 1;
    std::string noise;
    for (std::uint32_t i = 0; i < draws; ++i) {
        const std::uint32_t r = random.Below(160);
        if (r == 0) continue;
        noise += static_cast<char>(r <= 31 ? r : (r + 127) % 256);
    }
    return noise;
}

void HandleSysopKey(std::uint8_t scan) {
    if (scan == 0) return;
    for (const KeyBinding& b : kBindings) {
        if (scan >= b.first && scan <= b.last) {
            b.action(scan);
            return;
        }
    }
}

}  // namespace vantor
