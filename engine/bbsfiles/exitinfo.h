// EXITINFO.BBS: the caller's 2363-byte session record that the board leaves for the
// door. The engine keeps one copy in memory for the whole run and writes it back byte for
// byte; the fields below are the ones it names, everything else is carried through.
#pragma once

#include <cstdint>

#include "engine/bbsfiles/fileio.h"
#include "engine/bbsfiles/record.h"

namespace vantor {

constexpr std::size_t kExitInfoSize = 2363;

struct ExitInfoRecord {
    std::uint8_t bytes[kExitInfoSize];
};

// The one in-memory copy.
extern ExitInfoRecord ExitInfo;

namespace exitinfo {
extern const FieldDesc BaudRate;
extern const FieldDesc TotalCalls;
extern const FieldDesc LastCaller;
extern const FieldDesc LastCallerHandle;
extern const FieldDesc UserName;
extern const FieldDesc Location;
extern const FieldDesc Address1;
extern const FieldDesc Address2;
extern const FieldDesc Address3;
extern const FieldDesc Handle;
extern const FieldDesc Comment;
extern const FieldDesc PasswordCrc;
extern const FieldDesc DataPhone;
extern const FieldDesc HomePhone;
extern const FieldDesc LastTime;
extern const FieldDesc LastDate;
extern const FieldDesc Attributes1;
extern const FieldDesc Attributes2;
// The bits of Attributes1 and Attributes2 that the engine reads or sets by name.
constexpr std::uint8_t kPagePausingBit = 0x04;  // Attributes1: pause at each full page
constexpr std::uint8_t kAnsiBit = 0x08;         // Attributes1: the caller takes ANSI
constexpr std::uint8_t kAvatarBit = 0x02;       // Attributes2: the caller takes AVATAR
extern const FieldDesc FlagSets;
extern const FieldDesc Credit;
extern const FieldDesc Pending;
extern const FieldDesc MessagesPosted;
extern const FieldDesc Security;
extern const FieldDesc HighMsgRead;
extern const FieldDesc NumberOfCalls;
extern const FieldDesc Uploads;
extern const FieldDesc Downloads;
extern const FieldDesc UploadsK;
extern const FieldDesc DownloadsK;
extern const FieldDesc TodayK;
extern const FieldDesc ScreenLength;
extern const FieldDesc LastPwdChange;
extern const FieldDesc Group;
extern const FieldDesc FirstDate;
extern const FieldDesc Birthdate;
extern const FieldDesc SubDate;
extern const FieldDesc Language;
extern const FieldDesc DateFormat;
extern const FieldDesc ForwardTo;
extern const FieldDesc LastMsgArea;
extern const FieldDesc LastFileArea;
extern const FieldDesc Protocol;
extern const FieldDesc LastFileGroup;
extern const FieldDesc LastDobCheck;
extern const FieldDesc Sex;
extern const FieldDesc UserRecordNumber;
extern const FieldDesc LastMsgGroup;
extern const FieldDesc Password;
extern const FieldDesc EventStatus;
extern const FieldDesc EventTime;
extern const FieldDesc EventErrorLevel;
extern const FieldDesc LoginTime;
extern const FieldDesc TimeRemaining;
extern const FieldDesc PageCount;
extern const FieldDesc WantsChat;
extern const FieldDesc ArqConnection;
extern const FieldDesc SysopNextOn;
extern const FieldDesc IemsiSession;
extern const FieldDesc IemsiCapabilities;
extern const FieldDesc IemsiSoftware;
extern const FieldDesc ChatReason;
extern const FieldDesc StatusPage;
extern const FieldDesc RipMode;
extern const FieldDesc RipVersion;
extern const Layout kLayout;
}  // namespace exitinfo

// Shorthands on the in-memory record.
inline std::uint32_t ExitNumber(const FieldDesc& f) {
    return GetNumber(ExitInfo.bytes, f);
}
inline std::int32_t ExitSigned(const FieldDesc& f) {
    return GetSigned(ExitInfo.bytes, f);
}
inline void SetExitNumber(const FieldDesc& f, std::int64_t v) {
    SetNumber(ExitInfo.bytes, f, v);
}
inline std::string ExitString(const FieldDesc& f) {
    return GetString(ExitInfo.bytes, f);
}
inline void SetExitString(const FieldDesc& f, std::string_view s) {
    SetString(ExitInfo.bytes, f, s);
}
inline bool ExitBool(const FieldDesc& f) {
    return GetBool(ExitInfo.bytes, f);
}
inline void SetExitBool(const FieldDesc& f, bool v) {
    SetBool(ExitInfo.bytes, f, v);
}

// The caller's graphics mode, looked up afresh on every call: AVATAR when Attributes2
// bit 1 is set, else ANSI when Attributes1 bit 3 is set, else plain ASCII.
enum class GraphicsMode { Ascii, Ansi, Avatar };
GraphicsMode CallerGraphicsMode();

// The CRC-32 that PasswordCrc holds for a password: reflected, polynomial 0xEDB88320,
// register preset to all ones, no final inversion.
std::uint32_t PasswordCrcOf(std::string_view password);

// Minutes from now until the pending event of ExitInfo; 0 when none is pending, 0 or less
// when its time of day has passed (an hour of 0 counts as 24, so 00:15 lies ahead at 23:50).
std::int16_t MinutesToEvent();

// NodeDir + "EXITINFO.BBS". Both return true when the file could not be opened.
NotOpened LoadExitInfo();
NotOpened SaveExitInfo();

}  // namespace vantor
