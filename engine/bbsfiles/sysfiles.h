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

// The fields the engine names, one line each (see record.h).
#define VANTOR_CONFIGRA_FIELDS(F)                                                    \
    F(PagingStart, StrArray, 595, 7, 5) /* 7 x string[5], Sunday first */            \
    F(PagingEnd, StrArray, 637, 7, 5)   /* 7 x string[5], Sunday first */            \
    F(SystemTextPath, StrField, 812, 60)                                             \
    F(MsgBasePath, StrField, 995, 60)                                                \
    F(SemaphorePath, StrField, 1056, 60)                                             \
    F(InactivityLimit, WordField, 1479)                                              \
    F(AllowRunCode, ByteField, 1496)                                                 \
    F(FreezeChatTimer, ByteField, 1498)                                              \
    F(PromptTextColour, ByteField, 1522)                                             \
    F(PromptBackColour, ByteField, 1523)                                             \
    F(StatusBarTextColour, ByteField, 1524)                                          \
    F(StatusBarBackColour, ByteField, 1525)                                          \
    F(InputBackColour, ByteField, 1526)                                              \
    F(InputTextColour, ByteField, 1527)                                              \
    F(WindowTextColour, ByteField, 1528)                                             \
    F(WindowBackColour, ByteField, 1529)                                             \
    F(FrameTextColour, ByteField, 1543)                                              \
    F(FrameBackColour, ByteField, 1544)                                              \
    F(BarTextColour, ByteField, 1545)                                                \
    F(BarBackColour, ByteField, 1546)                                                \
    F(LogStyle, ByteField, 1547)                                                     \
    F(SysopFunctionKeys, StrArray, 1552, 10, 60) /* 10 x string[60], Alt-F1 first */ \
    F(ExternalChatCommand, StrField, 2822, 60)                                       \
    F(SysopShellSwap, ByteField, 3026)                                               \
    F(SwapToXms, ByteField, 5331)                                                    \
    F(SwapToEms, ByteField, 5332)                                                    \
    F(KeepPlainPasswords, ByteField, 5752)

namespace configra {
VANTOR_CONFIGRA_FIELDS(VANTOR_FIELD_CONSTANT)
extern const Layout kLayout;
}  // namespace configra

inline std::uint32_t ConfigNumber(UnsignedField f) {
    return GetNumber(ConfigRa.bytes, f);
}
inline std::string ConfigString(const StrField& f) {
    return GetString(ConfigRa.bytes, f);
}
// Element `index` (0-based) of an array field: PagingStart, PagingEnd, SysopFunctionKeys.
inline std::string ConfigString(const StrArray& f, unsigned index) {
    return GetString(ConfigRa.bytes, ElementOf(f, index));
}

// ---- LIMITS.RA ----------------------------------------------------------------------

constexpr std::size_t kLimitsSize = 80;
struct LimitsRecord {
    std::uint8_t bytes[kLimitsSize];
};
extern LimitsRecord LimitsRa;

// The fields the engine names; the Download fields are the kilobytes a caller may
// download per day, by connection speed.
#define VANTOR_LIMITSRA_FIELDS(F)                                \
    F(LimitSecurity, WordField, 0)                               \
    F(DailyTimeLimit, WordField, 2)                              \
    F(Download300, WordField, 4)                                 \
    F(Download1200, WordField, 6)                                \
    F(Download2400, WordField, 8)                                \
    F(Download4800, WordField, 10)                               \
    F(Download7200, WordField, 12)                               \
    F(Download9600, WordField, 14)                               \
    F(Download12000, WordField, 16)                              \
    F(Download14400, WordField, 18)                              \
    F(Download16800, WordField, 20)                              \
    F(Download19200, WordField, 22)                              \
    F(Download38400, WordField, 24)                              \
    F(DownloadLocal, WordField, 26)                              \
    F(RatioNumber, WordField, 28) /* shown by a control code */  \
    F(RatioK, WordField, 30)      /* shown by a control code */  \
    F(Download21600, WordField, 38)                              \
    F(Download24000, WordField, 40)                              \
    F(Download26400, WordField, 42)                              \
    F(Download28800, WordField, 44)                              \
    F(Download57600, WordField, 46)                              \
    F(DownloadAbove57600, WordField, 48)                         \
    F(SessionLimit, WordField, 56) /* shown by a control code */ \
    F(Download31200, WordField, 63)                              \
    F(Download33600, WordField, 65)

namespace limitsra {
VANTOR_LIMITSRA_FIELDS(VANTOR_FIELD_CONSTANT)
extern const Layout kLayout;
// The download-limit field for a connection speed (0 is a local call).
const WordField& DownloadLimitField(std::uint32_t baudRate);
}  // namespace limitsra

inline std::uint32_t LimitsNumber(UnsignedField f) {
    return GetNumber(LimitsRa.bytes, f);
}

// ---- LANGUAGE.RA --------------------------------------------------------------------

constexpr std::size_t kLanguageSize = 466;
struct LanguageRecord {
    std::uint8_t bytes[kLanguageSize];
};
extern LanguageRecord LanguageRa;

#define VANTOR_LANGUAGERA_FIELDS(F)                            \
    F(Name, StrField, 0, 20)                                   \
    F(LanguageDefFile, StrField, 22, 60) /* the prompt file */ \
    F(LanguageTextPath, StrField, 144, 60)

namespace languagera {
VANTOR_LANGUAGERA_FIELDS(VANTOR_FIELD_CONSTANT)
extern const Layout kLayout;
}  // namespace languagera

inline std::string LanguageString(const StrField& f) {
    return GetString(LanguageRa.bytes, f);
}

// ---- PROTOCOL.RA --------------------------------------------------------------------

constexpr std::size_t kProtocolSize = 550;
#define VANTOR_PROTOCOLRA_FIELDS(F) \
    F(Name, StrField, 0, 15)        \
    F(HotKey, CharField, 16)

namespace protocolra {
VANTOR_PROTOCOLRA_FIELDS(VANTOR_FIELD_CONSTANT)
extern const Layout kLayout;
}  // namespace protocolra

// The name of the caller's default protocol, set by FindProtocolName.
extern std::string ProtocolName;

// ---- PAGESTAT.RA --------------------------------------------------------------------

#define VANTOR_PAGESTATRA_FIELDS(F) F(PagingMode, CharField, 0)

namespace pagestatra {
VANTOR_PAGESTATRA_FIELDS(VANTOR_FIELD_CONSTANT)
extern const Layout kLayout;
}  // namespace pagestatra

// The sysop's paging switch: '1' paging hours, '2' paging off, '3' paging on; 0 while it
// is unknown. PagingModeKnown is set once it was loaded or set, and only then is it
// written back.
extern std::uint8_t PagingMode;
extern bool PagingModeKnown;

// ---- Readers and writers; each says why when its file could not be opened. ----------

Status LoadConfig();
// The last record, in file order, whose LimitSecurity is not above the level; the first
// record when even that one is above it.
Status LoadLimits(std::uint16_t securityLevel);
// The record of the caller's Language; nothing is read for language 0.
Status LoadLanguage();
// ProtocolName from the caller's Protocol letter; the built-in letters need no file.
Status FindProtocolName();
Status LoadPagingMode();
// The sysop's choice; marks the mode for writing back.
void SetPagingMode(std::uint8_t mode);
// Writes the first byte of PAGESTAT.RA when the mode is known; otherwise writes nothing
// and reports success.
Status SavePagingMode();

}  // namespace vantor
