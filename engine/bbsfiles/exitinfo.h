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

// The fields the engine names, one line each (see record.h).
#define VANTOR_EXITINFO_FIELDS(F)                     \
    F(BaudRate, WordField, 0)                         \
    F(TotalCalls, LongIntField, 2)                    \
    F(LastCaller, StrField, 6, 35)                    \
    F(LastCallerHandle, StrField, 42, 35)             \
    F(UserName, StrField, 241, 35)                    \
    F(Location, StrField, 277, 25)                    \
    F(Address1, StrField, 354, 50)                    \
    F(Address2, StrField, 405, 50)                    \
    F(Address3, StrField, 456, 50)                    \
    F(Handle, StrField, 507, 35)                      \
    F(Comment, StrField, 543, 80)                     \
    F(PasswordCrc, LongIntField, 624)                 \
    F(DataPhone, StrField, 628, 15)                   \
    F(HomePhone, StrField, 644, 15)                   \
    F(LastTime, StrField, 660, 5, TextFormat::Time)   \
    F(LastDate, StrField, 666, 8, TextFormat::Date)   \
    F(Attributes1, ByteField, 675)                    \
    F(Attributes2, ByteField, 676)                    \
    F(FlagSets, BytesField, 677, 4)                   \
    F(Credit, LongIntField, 681)                      \
    F(Pending, LongIntField, 685)                     \
    F(MessagesPosted, WordField, 689)                 \
    F(Security, WordField, 691)                       \
    F(HighMsgRead, LongIntField, 693)                 \
    F(NumberOfCalls, LongIntField, 697)               \
    F(Uploads, LongIntField, 701)                     \
    F(Downloads, LongIntField, 705)                   \
    F(UploadsK, LongIntField, 709)                    \
    F(DownloadsK, LongIntField, 713)                  \
    F(TodayK, LongIntField, 717)                      \
    F(ScreenLength, WordField, 723)                   \
    F(LastPwdChange, ByteField, 725)                  \
    F(Group, WordField, 726)                          \
    F(FirstDate, StrField, 1128, 8, TextFormat::Date) \
    F(Birthdate, StrField, 1137, 8, TextFormat::Date) \
    F(SubDate, StrField, 1146, 8, TextFormat::Date)   \
    F(Language, ByteField, 1156)                      \
    F(DateFormat, ByteField, 1157)                    \
    F(ForwardTo, StrField, 1158, 35)                  \
    F(LastMsgArea, WordField, 1194)                   \
    F(LastFileArea, WordField, 1196)                  \
    F(Protocol, CharField, 1198)                      \
    F(LastFileGroup, WordField, 1199)                 \
    F(LastDobCheck, ByteField, 1201)                  \
    F(Sex, ByteField, 1202)                           \
    F(UserRecordNumber, LongIntField, 1203)           \
    F(LastMsgGroup, WordField, 1207)                  \
    F(Password, StrField, 1210, 15)                   \
    F(EventStatus, ByteField, 1257)                   \
    F(EventTime, StrField, 1258, 5, TextFormat::Time) \
    F(EventErrorLevel, ByteField, 1264)               \
    F(LoginTime, StrField, 1278, 5, TextFormat::Time) \
    F(TimeRemaining, WordField, 1293)                 \
    F(PageCount, WordField, 1303)                     \
    F(WantsChat, BoolField, 1317)                     \
    F(ArqConnection, BoolField, 1971)                 \
    F(SysopNextOn, BoolField, 1972)                   \
    F(IemsiSession, BoolField, 1973)                  \
    F(IemsiCapabilities, StrField, 2097, 40)          \
    F(IemsiSoftware, StrField, 2138, 40)              \
    F(ChatReason, StrField, 2182, 80)                 \
    F(StatusPage, ByteField, 2263)                    \
    F(RipMode, BoolField, 2276)                       \
    F(RipVersion, ByteField, 2277)

namespace exitinfo {
VANTOR_EXITINFO_FIELDS(VANTOR_FIELD_CONSTANT)
// The bits of Attributes1 and Attributes2 that the engine reads or sets by name.
constexpr std::uint8_t kPagePausingBit = 0x04;  // Attributes1: pause at each full page
constexpr std::uint8_t kAnsiBit = 0x08;         // Attributes1: the caller takes ANSI
constexpr std::uint8_t kAvatarBit = 0x02;       // Attributes2: the caller takes AVATAR
extern const Layout kLayout;
}  // namespace exitinfo

// Shorthands on the in-memory record.
inline std::uint32_t ExitNumber(UnsignedField f) {
    return GetNumber(ExitInfo.bytes, f);
}
inline std::int32_t ExitSigned(SignedField f) {
    return GetSigned(ExitInfo.bytes, f);
}
inline std::int64_t ExitValue(NumberField f) {
    return GetValue(ExitInfo.bytes, f);
}
inline void SetExitNumber(NumberField f, std::int64_t v) {
    SetNumber(ExitInfo.bytes, f, v);
}
inline char ExitChar(const CharField& f) {
    return GetChar(ExitInfo.bytes, f);
}
inline void SetExitChar(const CharField& f, char v) {
    SetChar(ExitInfo.bytes, f, v);
}
inline std::string ExitString(const StrField& f) {
    return GetString(ExitInfo.bytes, f);
}
inline void SetExitString(const StrField& f, std::string_view s) {
    SetString(ExitInfo.bytes, f, s);
}
inline bool ExitBool(const BoolField& f) {
    return GetBool(ExitInfo.bytes, f);
}
inline void SetExitBool(const BoolField& f, bool v) {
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

// NodeDir + "EXITINFO.BBS". Both say why when the file could not be opened.
Status LoadExitInfo();
Status SaveExitInfo();

}  // namespace vantor
