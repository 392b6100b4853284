// The engine's state: the session, the display and control-code state, the status bar's
// statistics pages and the board's records as read, one object for the whole program,
// reached through Engine(). The program fills in its identity before EngineStartup;
// everything else belongs to the engine.
#pragma once

#include <cstdint>
#include <string>

namespace vantor {

// The session: who the program is, where it runs, and the state of the call.
struct SessionState {
    // Identity, set by the program before start-up.
    std::string ProgramTitle;
    std::string ProgramBanner;
    std::string UsageText;
    bool CursorKeysReserved = false;

    // The engine's own identity, set at start-up.
    std::string EngineAuthor;
    std::string EngineMaker;
    std::string EngineYear;

    // Directories, each ending in its separator.
    std::string ProgramDir;
    std::string NodeDir;
    std::string SystemDir;

    bool Online = false;
    bool TimerFrozen = false;
    std::uint8_t WatchFlags = 0;    // 1 warning due, 2 node message shown, 128 warning shown
    std::uint8_t ScreenLayout = 1;  // 0 full screen, 1 status bar, 2 and 3 split chat
    std::uint16_t IdleSeconds = 0;
    std::uint16_t LastMinute = 0;
    std::uint16_t LastSecond = 0;
    std::string NodeNumber;  // at most 3 characters
    std::string ChatLogName;

    // A local view: the sysop runs a menu as a given caller would see it, with no drop
    // file, no board and no caller line. While it is set, nothing of the board is written:
    // no log line, no EXITINFO.BBS (it is not read either), no PAGESTAT.RA, USERON.BBS,
    // USERDOES or DORINFO1.DEF, and no position file; the node's messages are left for its
    // caller.
    bool LocalView = false;

    // The FOSSIL link.
    bool RemoteActive = false;
    std::uint16_t FossilPort = 0;
    // The caller's terminal is xterm-like (set when the line is attached): every ANSI
    // sequence goes to it in the one form that such a terminal carries out as the local
    // screen does, and the line shapes the rest of the output after the DOS console's rules.
    bool CallerXtermLike = false;
};

// The bits of WatchFlags.
constexpr std::uint8_t kWarningDue = 0x01;        // the time-left warning is to be shown
constexpr std::uint8_t kNodeMessageShown = 0x02;  // a message to the node is on the screen
constexpr std::uint8_t kWarningShown = 0x80;      // the time-left warning is on the screen

// The values of ScreenLayout: which rows of the local screen the text window takes.
constexpr std::uint8_t kLayoutWholeScreen = 0;
constexpr std::uint8_t kLayoutAboveStatusBar = 1;
constexpr std::uint8_t kLayoutChatUpper = 2;  // the sysop's half of the split-screen chat
constexpr std::uint8_t kLayoutChatLower = 3;  // the caller's half

// What the display files' emulation and control codes carry from one byte to the next.
struct DisplayState {
    // The cursor position remembered by ESC "[s", shared by every display of the session;
    // both start at 0 (no position saved).
    std::uint8_t SavedColumn = 0;
    std::uint8_t SavedRow = 0;
    // Reverse video is in effect: the colours of the current attribute are swapped.
    bool ReverseVideo = false;
    // Raised while a text that others composed is shown (a node message, written for a
    // caller on another node): its colours and values show, but the codes that act on the
    // system do not: no command runs, no file is shown and no hang-up happens; what they name
    // shows as text. Set and cleared by the one who shows such a text.
    bool ActingCodesOff = false;
    // Raised while a display is shown as a trial (TryDisplayFile): the codes draw what they
    // draw, but nothing waits (Ctrl-A and Ctrl-W), no command runs and no hang-up happens.
    // The waits for Enter that the display would have made are counted in TrialKeyWaits.
    bool TrialCodes = false;
    int TrialKeyWaits = 0;
    // Raised by NumberText: the control-code interpreter reads it to know that the value it
    // just built is a number, which it right-aligns in its field, and clears it again.
    bool NumericMarker = false;
};

constexpr int kFirstStatsPage = 2;
constexpr int kLastStatsPage = 7;

// The status bar's extra statistics pages as last built.
struct StatusBarState {
    // StatsPageLines[page - 2][0] is the first line of `page`, [1] the second.
    std::string StatsPageLines[kLastStatsPage - kFirstStatsPage + 1][2];
};

// The board's records as read: EXITINFO.BBS, the system files and the area and node files.
// Completed where the records' layouts are known (engine/bbsfiles/records.h).
struct BoardRecords;

struct EngineState {
    SessionState Session;
    DisplayState Display;
    StatusBarState StatusBar;
    BoardRecords& Records;
};

// The program's one engine state.
EngineState& Engine();

// Marks the time-left warning as due when one to three minutes are left.
void NoteMinutesLeft(std::uint32_t minutesLeft);

}  // namespace vantor
