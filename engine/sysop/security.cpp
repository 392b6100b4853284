// The security dialog moves the caller's remaining time with the daily limit of the new
// level; the paging dialog switches the sysop's paging mode.
#include "engine/sysop/security.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/bbsfiles/exitinfo.h"
#include "engine/bbsfiles/sysfiles.h"
#include "engine/dialogs/box.h"
#include "engine/dialogs/editfield.h"
#include "engine/dialogs/keyboard.h"
#include "engine/dialogs/picklist.h"
#include "engine/statusbar/statusbar.h"
#include "engine/term/keycodes.h"
#include "engine/term/output.h"
#include "engine/term/screensave.h"
#include "engine/util/colour.h"
#include "engine/util/text.h"
#include "platform/platform.h"

namespace vantor {

namespace {

constexpr std::uint8_t kSecuritySlot = 6;
constexpr std::uint8_t kPagingSlot = 7;
constexpr std::uint8_t kSecurityDigits = 5;
constexpr std::int32_t kMaxWord = 0xFFFF;

const std::array<std::string_view, 3> kPagingLabels = {
    "  Use Paging Hours  ", "  Turn Paging OFF   ", "  Turn Paging ON    "};
constexpr std::uint8_t kPagingModes[3] = {'1', '2', '3'};

void FullScreenWindow() {
    plat::SetWindow(1, 1, plat::kScreenCols, plat::kScreenRows);
}

// A number of decimal digits after leading blanks; anything else, or nothing, is 0.
std::int32_t DigitsValue(std::string_view text) {
    return static_cast<std::int32_t>(NumberValue(text, kMaxWord + 1));
}

// The daily time limit of the LIMITS.RA record for a level; when the file cannot be read
// the record in memory stays, and so does its limit.
std::int32_t TimeLimitOf(std::uint16_t level) {
    (void)LoadLimits(level);
    return static_cast<std::int32_t>(LimitsNumber(limitsra::DailyTimeLimit));
}

std::uint16_t ClampToWord(std::int32_t v) {
    return static_cast<std::uint16_t>(std::clamp(v, 0, kMaxWord));
}

// Asks whether the caller, who would have less than nothing left, starts afresh on the
// new limit: true for Enter and "Y", false for "N".
bool AskResetTime() {
    DrawBox(25, 10, 56, 15, " Warning! ");
    plat::SetWindow(26, 11, 55, 14);
    plat::SetTextAttr(ColourPair(ConfigNumber(configra::WindowTextColour),
                                 ConfigNumber(configra::WindowBackColour)));
    plat::ConsoleWrite("\r\n User will have no time left.\r\n   Reset Users time? (Y/n) ");
    bool reset = true;
    for (;;) {
        const DialogKey k = WaitLocalKey();
        if (k.ch == key::kEnter || k.ch == 'Y' || k.ch == 'y') break;
        if (k.ch == 'N' || k.ch == 'n') {
            reset = false;
            break;
        }
    }
    FullScreenWindow();
    return reset;
}

}  // namespace

void SecurityDialog(bool refreshStatusBar) {
    SaveScreen(kSecuritySlot);
    FullScreenWindow();
    const auto oldLevel = static_cast<std::uint16_t>(ExitNumber(exitinfo::Security));
    const std::int32_t oldLimit = TimeLimitOf(oldLevel);

    DrawBox(26, 11, 55, 15, " Security ");
    const std::string s0 = std::to_string(oldLevel);
    const std::string s1 = EditField(
        s0, 38, 13, static_cast<int>(ConfigNumber(configra::WindowTextColour)),
        static_cast<int>(ConfigNumber(configra::WindowBackColour)), kFieldNumber, kSecurityDigits);
    // A level beyond the 16-bit field is taken as the highest there is.
    const std::uint16_t newLevel = ClampToWord(DigitsValue(s1));
    SetExitNumber(exitinfo::Security, newLevel);
    const std::int32_t newLimit = TimeLimitOf(newLevel);

    const std::int32_t used =
        oldLimit - static_cast<std::int32_t>(ExitNumber(exitinfo::TimeRemaining));
    std::int32_t remaining = newLimit - used;
    if (newLimit < used) remaining = AskResetTime() ? newLimit : 0;
    const std::int16_t toEvent = MinutesToEvent();
    if (toEvent > 0 && remaining > toEvent) remaining = toEvent;
    SetExitNumber(exitinfo::TimeRemaining, ClampToWord(remaining));
    // Written now so the board sees the new level even if the door is killed; a file that
    // cannot be opened is skipped, for the record in memory holds the change and the
    // shut-down writes it back.
    (void)SaveExitInfo();

    SelectLocalWindow();
    RestoreScreen(kSecuritySlot, false);
    // Drawn after the restore, which would otherwise put the old level back on the bar.
    if (s1 != s0 && refreshStatusBar) {
        SetExitNumber(exitinfo::StatusPage, 1);
        DrawStatusBar();
    }
}

void PagingDialog() {
    SaveScreen(kPagingSlot);
    FullScreenWindow();
    DrawBox(34, 13, 55, 17, " Paging Options ");
    int current = -1;
    for (int i = 0; i < 3; ++i)
        if (PagingMode == kPagingModes[i]) current = i;
    const PickResult pick = PickList(kPagingLabels, 35, 14, current);
    // The window goes back before the restore, so that the text scrolls above the status
    // bar again whichever key ended the list.
    SelectLocalWindow();
    RestoreScreen(kPagingSlot, false);
    if (pick.key != key::kEnter || pick.choice < 0) return;
    SetPagingMode(kPagingModes[pick.choice]);
    SetExitNumber(exitinfo::StatusPage, 1);
    DrawStatusBar();
}

}  // namespace vantor
