// EngineSettings: the three installation bytes kept inside the program file (which
// optional files start-up loads, the wait for the rest of a caller's key sequence, the
// alias in the status bar, whether the engine opens and closes the FOSSIL). They are
// fixed for a run; only the setup screen changes them, in the program file.
#pragma once

#include <cstdint>
#include <string_view>

namespace vantor {

// Positions of the three bytes inside the block, in the order they lie in the file.
constexpr int kStartupFiles1Byte = 0;
constexpr int kStartupFiles2Byte = 1;
constexpr int kExtCharDelayByte = 2;

// StartupFiles1 bits: the optional files read at start-up.
constexpr std::uint8_t kLoadMsgInfo = 1 << 0;
constexpr std::uint8_t kLoadUsersXi = 1 << 1;
constexpr std::uint8_t kLoadUserOn = 1 << 2;
constexpr std::uint8_t kLoadMessages = 1 << 3;
constexpr std::uint8_t kLoadFiles = 1 << 4;
constexpr std::uint8_t kLoadMsgGroups = 1 << 5;
constexpr std::uint8_t kLoadFileGroups = 1 << 6;

// StartupFiles2 bits: more optional files, and two switches.
constexpr std::uint8_t kLoadTagList = 1 << 0;
constexpr std::uint8_t kLoadProtocol = 1 << 1;
constexpr std::uint8_t kLoadPageStat = 1 << 2;
constexpr std::uint8_t kLoadLanguage = 1 << 3;
constexpr std::uint8_t kAliasInStatusBarBit = 1 << 5;
constexpr std::uint8_t kInitCloseFossilBit = 1 << 6;

// An optional file of the board, read at start-up when its bit is set.
struct OptionalFileSetting {
    int settingsByte;  // kStartupFiles1Byte or kStartupFiles2Byte
    std::uint8_t bit;
    std::string_view label;    // its name on the setup screen, in 8.3 columns
    std::string_view help;     // the setup screen's line for it
    std::string_view warning;  // start-up's line when it cannot be read
};

// The optional files, in the order start-up reads them and the setup screen lists them.
inline constexpr OptionalFileSetting kOptionalFiles[] = {
    {kStartupFiles1Byte, kLoadMsgInfo, "MSGINFO .BBS", "Read MSGINFO.BBS at Door Startup?",
     "Error Opening MSGINFO.BBS for read"},
    {kStartupFiles1Byte, kLoadUsersXi, "USERSXI .BBS", "Read USERSXI.BBS at Door Startup?",
     "Error Opening USERSXI.BBS for read"},
    {kStartupFiles1Byte, kLoadUserOn, "USERON  .BBS", "Read USERON.BBS at Door Startup?",
     "Error Opening USERON.BBS for read"},
    {kStartupFiles1Byte, kLoadMessages, "MESSAGES.R??",
     "Read MESSAGES.RA & MESSAGES.RDX at Door Startup?",
     "Error Opening MESSAGES.RA/MESSAGES.RDX for read"},
    {kStartupFiles1Byte, kLoadFiles, "FILES   .R??", "Read FILES.RA & FILES.RDX at Door Startup?",
     "Error Opening FILES.RA/FILES.RDX for read"},
    {kStartupFiles1Byte, kLoadMsgGroups, "MGROUPS .R??",
     "Read MGROUPS.RA & MGROUPS.RDX at Door Startup?",
     "Error Opening MGROUPS.RA/MGROUPS.RDX for read"},
    {kStartupFiles1Byte, kLoadFileGroups, "FGROUPS .R??",
     "Read FGROUPS.RA & FGROUPS.RDX at Door Startup?",
     "Error Opening FGROUPS.RA/FGROUPS.RDX for read"},
    {kStartupFiles2Byte, kLoadTagList, "TAGLIST .RA ", "Read TAGLIST.RA at Door Startup?",
     "Error Opening TAGLIST.RA for read"},
    {kStartupFiles2Byte, kLoadProtocol, "PROTOCOL.RA ", "Read PROTOCOL.RA at Door Startup?",
     "Error Opening PROTOCOL.RA for read"},
    {kStartupFiles2Byte, kLoadPageStat, "PAGESTAT.RA ", "Read PAGESTAT.RA at Door Startup?",
     "Error Opening PAGESTAT.RA for read"},
    {kStartupFiles2Byte, kLoadLanguage, "LANGUAGE.RA ", "Read LANGUAGE.RA at Door Startup?",
     "Error Opening LANUAGE.RA for read"},
};

// The block as this program was built or last set up.
std::uint8_t StartupFiles1();
std::uint8_t StartupFiles2();
// Milliseconds to wait for the next byte of an ANSI or AVATAR sequence from the caller.
std::uint8_t ExtCharDelay();
// The first status line shows the caller's alias beside the name.
bool AliasInStatusBar();
// The engine initialises the FOSSIL at start-up and releases it at shut-down.
bool InitCloseFossil();

}  // namespace vantor
