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
    Engine().Session.WatchFlags |= kWarningShown;
    OutputText(kCrLf + LanguagePrompt(kPromptTimeBefore) + " " +
               std::to_string(ExitNumber(exitinfo::TimeRemaining)) + " " +
               LanguagePrompt(kPromptTimeAfter) + kCrLf);
    Engine().Session.WatchFlags &= static_cast<std::uint8_t>(~kWarningDue);
    // Control character 1 waits for Enter, and runs this watchdog while it waits.
    OutputText(kCrLf + LanguagePrompt(kPromptPressEnter) + "\x01");
    Engine().Session.WatchFlags &= static_cast<std::uint8_t>(~kWarningShown);
    RestoreScreen(1, true);
}

void MinuteStep(std::uint16_t clockMinute) {
    Engine().Session.LastMinute = clockMinute;
    if (Engine().Session.TimerFrozen) {
        Engine().Session.IdleSeconds = 0;
        return;
    }
    std::uint32_t left = ExitNumber(exitinfo::TimeRemaining);
    if (left > 0) {
        --left;
        SetExitNumber(exitinfo::TimeRemaining, left);
    } else {
        Engine().Session.Online = false;
    }
    NoteMinutesLeft(left);
}

[[noreturn]] void CarrierLost() {
    RunLostCallUndo();
    Engine().Session.Online = false;
    plat::SetWindow(1, 1, plat::kScreenCols, plat::kScreenRows);
    WriteLogLine('!', "Carrier Lost.");
    DrawNotice(" Error ", "  Carrier Lost  ");
    plat::Delay(1000);
    EndSession();
}

// Where node messages are looked for. A watched folder is looked into when a file has come
// (and at each turn of the minute, for a file made in a way no watch reports); one that
// cannot be watched at every periodic check.
struct NodeFolder {
    std::string dir;  // the semaphore folder the watch was set for
    bool polled = true;
    bool look = true;  // a file may have come since the last look
};
NodeFolder g_nodeFolder;

std::string NodeMessageFolder() {
    return AddBackslash(ConfigString(configra::SemaphorePath));
}

// Asks for the watch of the semaphore folder: the platform keeps one that is set, and
// tries again for a folder it could not watch, which may be watchable by now.
void WatchNodeFolder() {
    const std::string dir = NodeMessageFolder();
    g_nodeFolder.polled = plat::WatchFolder(dir) == plat::FolderWatch::Polled;
    if (dir != g_nodeFolder.dir) g_nodeFolder.look = true;
    g_nodeFolder.dir = dir;
}

void NodeMessage() {
    g_nodeFolder.look = false;
    const std::string file =
        NodeMessageFolder() + "NODE" + FileNameText(Engine().Session.NodeNumber) + ".RA";
    // A node's message is for its caller: a local view neither shows nor deletes it.
    if (Engine().Session.LocalView || !plat::FileExists(file) ||
        (Engine().Session.WatchFlags & kNodeMessageShown))
        return;
    SaveScreen(2);
    SetColour(7, 0);
    ClearScreen();
    Engine().Session.WatchFlags |= kNodeMessageShown;
    // Can what a caller typed reach this? Yes: a node message is what a caller on another
    // node typed, so its codes that act (a command, a file, a hang-up) stay off.
    Engine().Display.ActingCodesOff = true;
    ShowDisplayFile(file, 0);
    Engine().Display.ActingCodesOff = false;
    // A message that cannot be deleted is shown again at the next look: twice rather than
    // never.
    (void)plat::FileDelete(file);
    Engine().Session.WatchFlags &= static_cast<std::uint8_t>(~kNodeMessageShown);
    RestoreScreen(2, true);
}

void Inactivity() {
    const std::uint32_t limit = ConfigNumber(configra::InactivityLimit);
    // A limit of 0 switches the watch off; taken literally it would hang up every call,
    // the sysop's own local one included, two seconds after it started.
    if (limit == 0) return;
    if (Engine().Session.IdleSeconds + 6u == limit)
        OutputText(kCrLf + LanguagePrompt(kPromptIdleWarning) + kCrLf);
    if (Engine().Session.IdleSeconds >= limit) {
        OutputText(kCrLf + LanguagePrompt(kPromptIdleHangup) + kCrLf);
        Engine().Session.Online = false;
        SetDtr(false);
    }
}

bool WarningPending() {
    return (Engine().Session.WatchFlags & kWarningDue) &&
           !(Engine().Session.WatchFlags & kWarningShown);
}

// The heavier checks run about every two seconds, and at the turn of a minute.
bool CheckDue(int clockSecond, int lastSecond) {
    return clockSecond >= lastSecond + 2 || clockSecond < lastSecond;
}
bool HeavyChecksDue(int clockSecond) {
    return CheckDue(clockSecond, Engine().Session.LastSecond);
}

// The second of the periodic check after one at `second`; 60 is the turn of the minute.
int NextCheckSecond(int second) {
    return second + 2 <= 59 ? second + 2 : 60;
}

// The last pass, for the periodic checks that fall while the program sleeps: a waiting
// door is not woken for a check at which only the idle count moves, and the next pass
// counts those checks in order, each as the check itself would have.
struct Pass {
    std::uint64_t serial = ~0ull;   // plat::LastIdle().serial at the end of the pass
    std::uint64_t at = 0;           // MonotonicMs at the end of the pass
    std::uint64_t secondBegan = 0;  // MonotonicMs at which its clock second began
    int minute = -1;
    int second = 0;
};
Pass g_pass;

// The idle count as the j-th periodic check from now (1 the next) finds it, and whether
// the inactivity rule acts then.
bool InactivityActsAt(int j) {
    const std::uint32_t limit = ConfigNumber(configra::InactivityLimit);
    if (limit == 0 || Engine().Session.TimerFrozen) return false;
    const bool remote = ExitNumber(exitinfo::BaudRate) > 0;
    const auto idle =
        static_cast<std::uint16_t>(Engine().Session.IdleSeconds + (remote ? 2 * (j - 1) : 0));
    return idle + 6u == limit || idle >= limit;
}

void RunChecks();
void ScheduleNextWake();

}  // namespace

bool CallLost() {
    if (plat::HangupSignalled()) return true;
    return ExitNumber(exitinfo::BaudRate) > 0 && !CarrierPresent();
}

void EndIfCallLost() {
    if (Engine().Session.Online && CallLost()) CarrierLost();
}

void SessionWatchdog() {
    RunChecks();
    ScheduleNextWake();
}

namespace {

// The checks of the seconds that the wait since the last pass slept through, up to the
// one of this pass or the turn of the minute. Only the time of one idle wait counts: a
// child program, a delay or a dialog's waits ran no checks, and add nothing now. False when
// one of them hung up on an idle caller: the pass ends there, as that check did.
bool CountSleptChecks(int clockMinute, int clockSecond) {
    const plat::IdleRecord idle = plat::LastIdle();
    if (!idle.lastWasWait || idle.serial != g_pass.serial + 1 || Engine().Session.TimerFrozen)
        return true;
    if (g_pass.minute != Engine().Session.LastMinute || idle.to - g_pass.secondBegan > 61'000)
        return true;
    const bool remote = ExitNumber(exitinfo::BaudRate) > 0;
    for (int s = NextCheckSecond(Engine().Session.LastSecond); s < 60; s = NextCheckSecond(s)) {
        if (clockMinute == g_pass.minute && s >= clockSecond) break;  // this pass's own
        const std::uint64_t at =
            g_pass.secondBegan + static_cast<std::uint64_t>(s - g_pass.second) * 1000u;
        if (s <= g_pass.second || at <= g_pass.at) continue;
        if (at > idle.to) break;
        Engine().Session.LastSecond = static_cast<std::uint16_t>(s);
        const bool wasOnline = Engine().Session.Online;
        Inactivity();
        if (wasOnline && !Engine().Session.Online) return false;
        if (remote)
            Engine().Session.IdleSeconds =
                static_cast<std::uint16_t>(Engine().Session.IdleSeconds + 2);
    }
    return true;
}

void RunChecks() {
    if (WarningPending()) TimeWarning();

    const plat::DateTime now = plat::Now();
    const std::uint16_t clockMinute = static_cast<std::uint16_t>(now.minute);
    const std::uint16_t clockSecond = static_cast<std::uint16_t>(now.second);
    if (!CountSleptChecks(clockMinute, clockSecond)) return;
    const bool minuteTurned = clockMinute != Engine().Session.LastMinute;
    if (minuteTurned) MinuteStep(clockMinute);
    // On every pass, once the minute that has begun is counted: after a hang-up signal the
    // waits return at once, so a loop that ran on to the next periodic check would spin
    // until then.
    if (CallLost()) CarrierLost();
    if (plat::FolderChanged()) {
        // A file came, or the watch went with its folder: look, and ask for the watch again.
        plat::ClearFolderChanged();
        g_nodeFolder.look = true;
    }

    if (!HeavyChecksDue(clockSecond)) {
        // A message that another node has just written is shown now, not two seconds on.
        if (g_nodeFolder.look && !Engine().Session.TimerFrozen) {
            WatchNodeFolder();
            NodeMessage();
        }
        return;
    }
    Engine().Session.LastSecond = clockSecond;

    const bool remote = ExitNumber(exitinfo::BaudRate) > 0;
    if (Engine().Session.TimerFrozen) return;

    DrawStatusBar();
    WatchNodeFolder();
    if (g_nodeFolder.polled || g_nodeFolder.look || minuteTurned) NodeMessage();
    Inactivity();
    if (remote)
        Engine().Session.IdleSeconds = static_cast<std::uint16_t>(Engine().Session.IdleSeconds + 2);

    if (ExitNumber(exitinfo::TimeRemaining) == 0) {
        Engine().Session.Online = false;
        EndSession();
    }
}

// Tells the platform when the checks above next have work, so that a loop waiting for
// keys sleeps until then: a time warning, or a periodic check, that is due at once; else, after a
// wait that nothing ended, the turn of the minute or the first periodic check at which the
// inactivity rule acts; else (a key, a sysop's action, a folder that is only looked into)
// the next periodic check, which shows what changed. The clock reads in hundredths, so the
// moment is never before the second begins.
void ScheduleNextWake() {
    const std::uint64_t monotonic = plat::MonotonicMs();
    const plat::DateTime now = plat::Now();
    const plat::IdleRecord idle = plat::LastIdle();
    const bool quiet =
        idle.lastWasWait && idle.slept && idle.serial == g_pass.serial + 1 && !g_nodeFolder.polled;
    g_pass = {idle.serial, monotonic, monotonic - static_cast<std::uint64_t>(now.hundredths) * 10u,
              now.minute, now.second};
    // A check whose second came while this pass wrote (a slow line, a long notice) is due
    // now: a sleep past it would lose it, for the next pass counts only the checks after
    // this one.
    if (WarningPending() || CheckDue(now.second, Engine().Session.LastSecond)) {
        plat::WakeAt(plat::WakeFor::Watchdog, monotonic);
        return;
    }
    int ahead = 60 - now.second;             // the turn of the minute
    int last = Engine().Session.LastSecond;  // the pace of the checks, run on over those skipped
    for (int second = now.second + 1, check = 1; second < 60; ++second) {
        if (!CheckDue(second, last)) continue;
        if (!quiet || InactivityActsAt(check)) {
            ahead = second - now.second;
            break;
        }
        last = second;
        ++check;
    }
    const auto ms = static_cast<std::uint64_t>(ahead * 1000 - now.hundredths * 10);
    plat::WakeAt(plat::WakeFor::Watchdog, monotonic + ms);
}

}  // namespace

}  // namespace vantor
