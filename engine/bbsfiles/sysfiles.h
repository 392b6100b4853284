// RemoteAccess's system files in the system directory: CONFIG.RA (the system's settings),
// LIMITS.RA (one record per security level), LANGUAGE.RA (one record per language),
// PROTOCOL.RA (the external transfer protocols) and PAGESTAT.RA (the sysop's paging
// switch). The engine keeps one record of each in memory for the whole run; the fields it
// names are below, every other byte is carried through unchanged.
#pragma once

#include <cstdint>
#include <string>

#include "engine/bbsfiles/fileio.h"
#include "engine/bbsfiles/record.h"

namespace vantor {

// ---- CONFIG.RA ----------------------------------------------------------------------

constexpr std::size_t kConfigSize = 6331;
struct ConfigRecord {
    std::uint8_t bytes[kConfigSize];
};
extern ConfigRecord ConfigRa;

namespace configra {
extern const FieldDesc PagingStart;  // 7 x string[5], Sunday first
extern const FieldDesc PagingEnd;    // 7 x string[5], Sunday first
extern const FieldDesc SystemTextPath;
extern const FieldDesc MsgBasePath;
extern const FieldDesc SemaphorePath;
extern const FieldDesc InactivityLimit;
extern const FieldDesc AllowRunCode;
extern const FieldDesc FreezeChatTimer;
extern const FieldDesc PromptTextColour;
extern const FieldDesc PromptBackColour;
extern const FieldDesc StatusBarTextColour;
extern const FieldDesc StatusBarBackColour;
extern const FieldDesc InputBackColour;
extern const FieldDesc InputTextColour;
extern const FieldDesc WindowTextColour;
extern const FieldDesc WindowBackColour;
extern const FieldDesc FrameTextColour;
extern const FieldDesc FrameBackColour;
extern const FieldDesc BarTextColour;
extern const FieldDesc BarBackColour;
extern const FieldDesc LogStyle;
extern const FieldDesc SysopFunctionKeys;  // 10 x string[60], Alt-F1 first
extern const FieldDesc ExternalChatCommand;
extern const FieldDesc SysopShellSwap;
extern const FieldDesc SwapToXms;
extern const FieldDesc SwapToEms;
extern const FieldDesc KeepPlainPasswords;
extern const Layout kLayout;
}  // namespace configra

inline std::uint32_t ConfigNumber(const FieldDesc& f) {
    return GetNumber(ConfigRa.bytes, f);
}
inline std::string ConfigString(const FieldDesc& f) {
    return GetString(ConfigRa.bytes, f);
}
// Element `index` (0-based) of an array field: PagingStart, PagingEnd, SysopFunctionKeys.
inline std::string ConfigString(const FieldDesc& f, unsigned index) {
    return GetString(ConfigRa.bytes, ElementOf(f, index));
}

// ---- LIMITS.RA ----------------------------------------------------------------------

constexpr std::size_t kLimitsSize = 80;
struct LimitsRecord {
    std::uint8_t bytes[kLimitsSize];
};
extern LimitsRecord LimitsRa;

namespace limitsra {
extern const FieldDesc LimitSecurity;
extern const FieldDesc DailyTimeLimit;
// Kilobytes a caller may download per day, by connection speed.
extern const FieldDesc Download300;
extern const FieldDesc Download1200;
extern const FieldDesc Download2400;
extern const FieldDesc Download4800;
extern const FieldDesc Download7200;
extern const FieldDesc Download9600;
extern const FieldDesc Download12000;
extern const FieldDesc Download14400;
extern const FieldDesc Download16800;
extern const FieldDesc Download19200;
extern const FieldDesc Download38400;
extern const FieldDesc DownloadLocal;
extern const FieldDesc RatioNumber;  // word at 28, shown by a control code
extern const FieldDesc RatioK;       // word at 30, shown by a control code
extern const FieldDesc Download21600;
extern const FieldDesc Download24000;
extern const FieldDesc Download26400;
extern const FieldDesc Download28800;
extern const FieldDesc Download57600;
extern const FieldDesc DownloadAbove57600;
extern const FieldDesc SessionLimit;  // word at 56, shown by a control code
extern const FieldDesc Download31200;
extern const FieldDesc Download33600;
extern const Layout kLayout;
// The download-limit field for a connection speed (0 is a local call).
const FieldDesc& DownloadLimitField(std::uint32_t baudRate);
}  // namespace limitsra

inline std::uint32_t LimitsNumber(const FieldDesc& f) {
    return GetNumber(LimitsRa.bytes, f);
}

// ---- LANGUAGE.RA --------------------------------------------------------------------

constexpr std::size_t kLanguageSize = 466;
struct LanguageRecord {
    std::uint8_t bytes[kLanguageSize];
};
extern LanguageRecord LanguageRa;

namespace languagera {
extern const FieldDesc Name;
extern const FieldDesc LanguageDefFile;  // the prompt file
extern const FieldDesc LanguageTextPath;
extern const Layout kLayout;
}  // namespace languagera

inline std::string LanguageString(const FieldDesc& f) {
    return GetString(LanguageRa.bytes, f);
}

// ---- PROTOCOL.RA --------------------------------------------------------------------

constexpr std::size_t kProtocolSize = 550;
namespace protocolra {
extern const FieldDesc Name;
extern const FieldDesc HotKey;
extern const Layout kLayout;
}  // namespace protocolra

// The name of the caller's default protocol, set by FindProtocolName.
extern std::string ProtocolName;

// ---- PAGESTAT.RA --------------------------------------------------------------------

namespace pagestatra {
extern const FieldDesc PagingMode;
extern const Layout kLayout;
}  // namespace pagestatra

// The sysop's paging switch: '1' paging hours, '2' paging off, '3' paging on; 0 while it
// is unknown. PagingModeKnown is set once it was loaded or set, and only then is it
// written back.
extern std::uint8_t PagingMode;
extern bool PagingModeKnown;

// ---- Readers and writers; each returns true when its file could not be opened. -------

NotOpened LoadConfig();
// The last record, in file order, whose LimitSecurity is not above the level; the first
// record when even that one is above it.
NotOpened LoadLimits(std::uint16_t securityLevel);
// The record of the caller's Language; nothing is read for language 0.
NotOpened LoadLanguage();
// ProtocolName from the caller's Protocol letter; the built-in letters need no file.
NotOpened FindProtocolName();
NotOpened LoadPagingMode();
// The sysop's choice; marks the mode for writing back.
void SetPagingMode(std::uint8_t mode);
// Writes the first byte of PAGESTAT.RA when the mode is known; otherwise writes nothing
// and reports success.
NotOpened SavePagingMode();

}  // namespace vantor
