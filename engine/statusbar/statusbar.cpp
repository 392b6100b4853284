// The status bar's pages. The bar is written cell by cell straight into video memory on
// rows 24 and 25, so whatever a caller's name or location holds it fills exactly its
// columns and the screen never scrolls; only the window, cursor and colour of the output
// it interrupted are touched, and those are put back.
#include "engine/statusbar/statusbar.h"

#include <algorithm>
#include <cstdint>

#include "engine/bbsfiles/exitinfo.h"
#include "engine/bbsfiles/record.h"
#include "engine/bbsfiles/records.h"
#include "engine/bbsfiles/sysfiles.h"
#include "engine/dialogs/box.h"
#include "engine/state/session.h"
#include "engine/state/settings.h"
#include "engine/statusbar/statspages.h"
#include "engine/term/output.h"
#include "engine/util/colour.h"
#include "engine/util/text.h"
#include "platform/numbers.h"
#include "platform/platform.h"

namespace vantor {

namespace {

constexpr int kTopRow = 24;
constexpr int kBottomRow = 25;
constexpr int kHelpPage = 9;
constexpr int kCreditsPage = 8;
constexpr int kHiddenPage = 10;
constexpr std::uint8_t kPlainAttr = 7;
constexpr std::uint8_t kBlinkColour = 128;

constexpr const char* kHelpTop =
    "ALT: (C)hat (R)edraw (H)angup (J)Shell (L)ockOut (G)arbage (E)dit, (N)extOn     ";
constexpr std::string_view kHelpBottom =
    "     (S)ecurity (O)verride Paging  \x18-Inc Time \x19-Dec Time  (F1)-(F8)=Extra Stats";
// The same row when the program keeps the cursor keys for itself and PgUp and PgDn change
// the time instead; it keeps the row's width.
constexpr std::string_view kHelpBottomPageKeys =
    " (S)ecurity (O)verride Paging PgUp-Inc Time PgDn-Dec Time (F1)-(F8)=Extra Stats";
static_assert(kHelpBottom.size() == kHelpBottomPageKeys.size());

std::uint8_t StatusAttr() {
    return ColourPair(ConfigNumber(configra::StatusBarTextColour),
                      ConfigNumber(configra::StatusBarBackColour));
}

std::uint8_t HighlightAttr(unsigned extra) {
    return ColourPair(ConfigNumber(configra::WindowTextColour) + extra,
                      ConfigNumber(configra::WindowBackColour));
}

// The number in a short text of digits, blanks in front allowed; anything else is 0.
int SmallNumber(std::string_view text) {
    return static_cast<int>(plat::DecimalOrZero(text, {.leadingBlanks = true}));
}

// A paging-hours entry as minutes of the day: the hour from its first two characters,
// the minute from its last two.
int MinutesOfDay(std::string_view hhmm) {
    const std::string_view hour = hhmm.substr(0, 2);
    const std::string_view minute = hhmm.substr(hhmm.size() >= 2 ? hhmm.size() - 2 : 0);
    return SmallNumber(hour) * 60 + SmallNumber(minute);
}

// The two rows of a page: the top one 80 characters, the bottom one 79, whose last cell
// the bar sets on its own.
void DrawRows(std::string_view top, std::string_view bottom, std::uint8_t attr) {
    WriteCells(1, kTopRow, FitToWidth(top, plat::kScreenCols), attr);
    WriteCells(1, kBottomRow, FitToWidth(bottom, plat::kScreenCols - 1), attr);
}

void DrawCallerPage(std::uint8_t status) {
    const std::string name = ExitString(exitinfo::UserName);
    const std::string handle = ExitString(exitinfo::Handle);
    std::string who = name + " ";
    if (AliasInStatusBar() && UpperCase(name) != UpperCase(handle)) who += "(" + handle + ") ";
    who += "of " + ExitString(exitinfo::Location) + " at " +
           std::to_string(ExitNumber(exitinfo::BaudRate));
    if (ExitBool(exitinfo::ArqConnection)) who += "/ARQ";
    who += " BPS";
    WriteCells(1, kTopRow, FitToWidth(Capped(who), 59), status);

    if (Engine().Records.PagingMode == '2') {
        WriteCells(60, kTopRow, "(PAGE OFF)", HighlightAttr(0));
    } else if (Engine().Records.PagingMode == '3') {
        WriteCells(60, kTopRow, "(PAGE ON) ", HighlightAttr(0));
    } else {
        WriteCells(60, kTopRow, WithinPagingHours() ? "(PAGE ON) " : "(PAGE OFF)", status);
    }
    WriteCells(70, kTopRow, FitToWidth(Capped("(Node " + Engine().Session.NodeNumber + ")"), 11),
               status);

    std::string flags =
        FitToWidth("Security: " + std::to_string(ExitNumber(exitinfo::Security)) +
                       "  Time: " + std::to_string(ExitNumber(exitinfo::TimeRemaining)) + " mins",
                   34);
    flags += FlagOrBlank(ExitBool(exitinfo::IemsiSession), "(IEMSI)");
    if (ExitBool(exitinfo::RipMode)) {
        flags += ExitNumber(exitinfo::RipVersion) > 1 ? "(RIP2)" : "(RIP) ";
    } else {
        flags += FlagOrBlank(ExitNumber(exitinfo::Attributes1) & exitinfo::kAnsiBit, "(ANSI)");
        flags += FlagOrBlank(ExitNumber(exitinfo::Attributes2) & exitinfo::kAvatarBit, "(AVT)");
    }
    flags += FlagOrBlank(ExitBool(exitinfo::SysopNextOn), "(SN)");
    WriteCells(1, kBottomRow, FitToWidth(flags, 57), status);

    if (ExitBool(exitinfo::WantsChat)) {
        WriteCells(58, kBottomRow, "(WANTS CHAT)", HighlightAttr(kBlinkColour));
    } else {
        WriteCells(58, kBottomRow, FitToWidth("", 12), status);
    }
    WriteCells(70, kBottomRow, "(F9)=Help ", status);
}

std::string CreditLine() {
    const std::string credit =
        Capped("The Vantor Door Engine, (c) " + Engine().Session.EngineYear + " " +
               Engine().Session.EngineAuthor + " / " + Engine().Session.EngineMaker);
    const int width = plat::kScreenCols - 1;
    const int left = std::max(0, (width - static_cast<int>(credit.size())) / 2);
    return FitToWidth(RepeatChar(' ', left) + credit, width);
}

// Page 10: the bar's rows are cleared, or during split-screen chat the chat window's
// bottom frame takes row 24.
void HideBar() {
    if (Engine().Session.ScreenLayout == kLayoutChatUpper ||
        Engine().Session.ScreenLayout == kLayoutChatLower) {
        const std::string frame = "\xC0" + RepeatChar('\xC4', plat::kScreenCols - 2) + "\xD9";
        WriteCells(1, kTopRow, frame,
                   ColourPair(ConfigNumber(configra::FrameTextColour),
                              ConfigNumber(configra::FrameBackColour)));
        plat::SetWindow(1, kBottomRow, plat::kScreenCols, kBottomRow);
    } else {
        plat::SetWindow(1, kTopRow, plat::kScreenCols, kBottomRow);
        if (Engine().Session.ScreenLayout == kLayoutAboveStatusBar)
            Engine().Session.ScreenLayout = kLayoutWholeScreen;
    }
    plat::SetTextAttr(kPlainAttr);
    plat::ClrScr();
}

}  // namespace

std::string FlagOrBlank(bool flag, std::string_view text) {
    return flag ? std::string(text) : std::string(text.size(), ' ');
}

std::string FitToWidth(std::string_view text, int n) {
    if (n <= 0) return "";
    std::string out(text.substr(0, static_cast<std::size_t>(n)));
    out.resize(static_cast<std::size_t>(n), ' ');
    return out;
}

bool WithinPagingHours() {
    const plat::DateTime now = plat::Now();
    const int start =
        MinutesOfDay(ConfigString(configra::PagingStart, static_cast<unsigned>(now.weekday)));
    const int end =
        MinutesOfDay(ConfigString(configra::PagingEnd, static_cast<unsigned>(now.weekday)));
    const int current = now.hour * 60 + now.minute;
    return start <= current && current <= end;
}

void DrawStatusBar() {
    const std::uint8_t attr = plat::TextAttr();
    const plat::Rect window = plat::Window();
    const int x = plat::WhereX();
    const int y = plat::WhereY();

    const std::uint8_t status = StatusAttr();
    plat::SetTextAttr(status);
    plat::SetWindow(1, 1, plat::kScreenCols, plat::kScreenRows);

    const std::uint32_t page = ExitNumber(exitinfo::StatusPage);
    if (page >= 1 && page <= kHelpPage) {
        if (Engine().Session.ScreenLayout != kLayoutChatUpper &&
            Engine().Session.ScreenLayout != kLayoutChatLower)
            Engine().Session.ScreenLayout = kLayoutAboveStatusBar;
        WriteCells(plat::kScreenCols, kBottomRow, " ", status);
    }
    if (page == 1) {
        DrawCallerPage(status);
    } else if (page >= kFirstStatsPage && page <= kLastStatsPage) {
        BuildStatsPage(static_cast<int>(page));
        const std::string* lines = Engine().StatusBar.StatsPageLines[page - kFirstStatsPage];
        DrawRows(lines[0], lines[1], status);
    } else if (page == kCreditsPage) {
        DrawRows(Engine().Session.ProgramBanner, CreditLine(), status);
    } else if (page == kHelpPage) {
        DrawRows(kHelpTop, Engine().Session.CursorKeysReserved ? kHelpBottomPageKeys : kHelpBottom,
                 status);
    } else if (page == kHiddenPage) {
        HideBar();
    }

    // Back to the interrupted output: its window (or the one the layout now asks for), its
    // cursor kept inside that window, its colour.
    plat::SetWindow(window.left, window.top, window.right, window.bottom);
    SelectLocalWindow();
    const plat::Rect now = plat::Window();
    plat::GotoXY(std::min(x, now.right - now.left + 1), std::min(y, now.bottom - now.top + 1));
    plat::SetTextAttr(attr);
}

}  // namespace vantor
