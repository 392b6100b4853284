// The engine's session state: one instance of each, program-wide. The program fills in
// its identity before EngineStartup; everything else belongs to the engine.
#pragma once

#include <cstdint>
#include <string>

namespace vantor {

// Identity, set by the program before start-up.
extern std::string ProgramTitle;
extern std::string ProgramBanner;
extern std::string UsageText;
extern bool CursorKeysReserved;

// The engine's own identity, set at start-up.
extern std::string EngineAuthor;
extern std::string EngineMaker;
extern std::string EngineYear;

// Directories, each ending in its separator.
extern std::string ProgramDir;
extern std::string NodeDir;
extern std::string SystemDir;

extern bool Online;
extern bool TimerFrozen;
extern std::uint8_t WatchFlags;    // 1 warning due, 2 node message shown, 128 warning shown
extern std::uint8_t ScreenLayout;  // 0 full screen, 1 status bar, 2 and 3 split chat

// The bits of WatchFlags.
constexpr std::uint8_t kWarningDue = 0x01;        // the time-left warning is to be shown
constexpr std::uint8_t kNodeMessageShown = 0x02;  // a message to the node is on the screen
constexpr std::uint8_t kWarningShown = 0x80;      // the time-left warning is on the screen

// Marks the time-left warning as due when one to three minutes are left.
void NoteMinutesLeft(std::uint32_t minutesLeft);

// The values of ScreenLayout: which rows of the local screen the text window takes.
constexpr std::uint8_t kLayoutWholeScreen = 0;
constexpr std::uint8_t kLayoutAboveStatusBar = 1;
constexpr std::uint8_t kLayoutChatUpper = 2;  // the sysop's half of the split-screen chat
constexpr std::uint8_t kLayoutChatLower = 3;  // the caller's half
extern std::uint16_t IdleSeconds;
extern std::uint16_t LastMinute;
extern std::uint16_t LastSecond;
extern std::string NodeNumber;  // at most 3 characters
extern std::string ChatLogName;

// A local view: the sysop runs a menu as a given caller would see it, with no drop file,
// no board and no caller line. While it is set, nothing of the board is written: no log
// line, no EXITINFO.BBS (it is not read either), no PAGESTAT.RA, USERON.BBS, USERDOES or
// DORINFO1.DEF, and no position file; the node's messages are left for its caller.
extern bool LocalView;

// The FOSSIL link.
extern bool RemoteActive;
extern std::uint16_t FossilPort;

}  // namespace vantor
