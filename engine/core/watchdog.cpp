// The session watchdog.
#include "engine/core/watchdog.h"

#include <string>

#include "engine/bbsfiles/activitylog.h"
#include "engine/bbsfiles/exitinfo.h"
#include "engine/bbsfiles/sysfiles.h"
#include "engine/core/lifecycle.h"
#include "engine/dialogs/box.h"
#include "engine/display/controlcodes.h"
#include "engine/display/displayfile.h"
#include "engine/display/prompts.h"
#include "engine/state/hooks.h"
#include "engine/state/session.h"
#include "engine/statusbar/statusbar.h"
#include "engine/term/fossil.h"
#include "engine/term/output.h"
#include "engine/term/screensave.h"
#include "engine/util/text.h"
#include "platform/platform.h"

namespace vantor {

namespace {

const std::string kCrLf = "\r\n";

void TimeWarning() {
    SaveScreen(1);
    SetColour(7, 0);
    ClearScreen();
    WatchFlags |= kWarningShown;
    OutputText(kCrLf + LanguagePrompt(kPromptTimeBefore) + " " +
               std::to_string(ExitNumber(exitinfo::TimeRemaining)) + " " +
               LanguagePrompt(kPromptTimeAfter) + kCrLf);
    WatchFlags &= ~kWarningDue;
    // Control character 1 waits for Enter, and runs this watchdog while it waits.
    OutputText(kCrLf + LanguagePrompt(kPromptPressEnter) + "\x01");
    WatchFlags &= ~kWarningShown;
    RestoreScreen(1, true);
}

void MinuteStep(std::uint16_t clockMinute) {
    LastMinute = clockMinute;
    if (TimerFrozen) {
        IdleSeconds = 0;
        return;
    }
    std::uint32_t left = ExitNumber(exitinfo::TimeRemaining);
    if (left > 0) {
        --left;
        SetExitNumber(exitinfo::TimeRemaining, left);
    } else {
        Online = false;
    }
    if (left >= 1 && left <= 3 && !(WatchFlags & kWarningDue)) WatchFlags |= kWarningDue;
}

[[noreturn]] void CarrierLost() {
    if (void (*undo)() = LostCallUndo) {
        LostCallUndo = nullptr;
        undo();
    }
    Online = false;
    plat::SetWindow(1, 1, plat::kScreenCols, plat::kScreenRows);
    WriteLogLine('!', "Carrier Lost.");
    DrawNotice(" Error ", "  Carrier Lost  ");
    plat::Delay(1000);
    EngineShutdown();
}

void NodeMessage() {
    const std::string file = AddBackslash(ConfigString(configra::SemaphorePath)) + "NODE" +
                             FileNameText(NodeNumber) + ".RA";
    // A node's message is for its caller: a local view neither shows nor deletes it.
    if (LocalView || !plat::FileExists(file) || (WatchFlags & kNodeMessageShown)) return;
    SaveScreen(2);
    SetColour(7, 0);
    ClearScreen();
    WatchFlags |= kNodeMessageShown;
    // Can what a caller typed reach this? Yes: a node message is what a caller on another
    // node typed, so its codes that act (a command, a file, a hang-up) stay off.
    ActingCodesOff = true;
    ShowDisplayFile(file, 0);
    ActingCodesOff = false;
    plat::FileDelete(file);
    WatchFlags &= ~kNodeMessageShown;
    RestoreScreen(2, true);
}

void Inactivity() {
    const std::uint32_t limit = ConfigNumber(configra::InactivityLimit);
    // A limit of 0 switches the watch off; taken literally it would hang up every call,
    // the sysop's own local one included, two seconds after it started.
    if (limit == 0) return;
    if (IdleSeconds + 6u == limit) OutputText(kCrLf + LanguagePrompt(kPromptIdleWarning) + kCrLf);
    if (IdleSeconds >= limit) {
        OutputText(kCrLf + LanguagePrompt(kPromptIdleHangup) + kCrLf);
        Online = false;
        SetDtr(false);
    }
}

bool WarningPending() {
    return (WatchFlags & kWarningDue) && !(WatchFlags & kWarningShown);
}

// The heavier checks run about every two seconds, and at the turn of a minute.
bool HeavyChecksDue(int clockSecond) {
    return clockSecond >= LastSecond + 2 || clockSecond < LastSecond;
}

void RunChecks();
void ScheduleNextWake();

}  // namespace

bool CallLost() {
    if (plat::HangupSignalled()) return true;
    return ExitNumber(exitinfo::BaudRate) > 0 && !CarrierPresent();
}

void EndIfCallLost() {
    if (Online && CallLost()) CarrierLost();
}

void SessionWatchdog() {
    RunChecks();
    ScheduleNextWake();
}

namespace {

void RunChecks() {
    if (WarningPending()) TimeWarning();

    const plat::DateTime now = plat::Now();
    const std::uint16_t clockMinute = static_cast<std::uint16_t>(now.minute);
    const std::uint16_t clockSecond = static_cast<std::uint16_t>(now.second);
    if (clockMinute != LastMinute) MinuteStep(clockMinute);
    // On every pass, once the minute that has begun is counted: after a hang-up signal the
    // waits return at once, so a loop that ran on to the next periodic check would spin
    // until then.
    if (CallLost()) CarrierLost();

    if (!HeavyChecksDue(clockSecond)) return;
    LastSecond = clockSecond;

    const bool remote = ExitNumber(exitinfo::BaudRate) > 0;
    if (TimerFrozen) return;

    DrawStatusBar();
    NodeMessage();
    Inactivity();
    if (remote) IdleSeconds = static_cast<std::uint16_t>(IdleSeconds + 2);

    if (ExitNumber(exitinfo::TimeRemaining) == 0) {
        Online = false;
        EngineShutdown();
    }
}

// Tells the platform when the checks above next have work, so that a loop waiting for
// keys sleeps until then: a time warning that is due at once, else the start of the next
// second in which the heavier checks are due or the minute turns. The clock reads in
// hundredths, so the moment is never before the second begins.
void ScheduleNextWake() {
    const std::uint64_t monotonic = plat::MonotonicMs();
    if (WarningPending()) {
        plat::WakeAt(plat::WakeFor::Watchdog, monotonic);
        return;
    }
    const plat::DateTime now = plat::Now();
    int ahead = 1;
    while (now.second + ahead < 60 && !HeavyChecksDue(now.second + ahead)) ++ahead;
    const auto ms = static_cast<std::uint64_t>(ahead * 1000 - now.hundredths * 10);
    plat::WakeAt(plat::WakeFor::Watchdog, monotonic + ms);
}

}  // namespace

}  // namespace vantor
