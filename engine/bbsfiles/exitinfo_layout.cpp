// The EXITINFO.BBS layout and the in-memory record.
#include "engine/bbsfiles/exitinfo.h"

namespace vantor {

ExitInfoRecord ExitInfo;

namespace exitinfo {
const FieldDesc BaudRate = {"BaudRate", 0, FieldType::Word, 0};
const FieldDesc TotalCalls = {"TotalCalls", 2, FieldType::LongInt, 0};
const FieldDesc LastCaller = {"LastCaller", 6, FieldType::Str, 35};
const FieldDesc LastCallerHandle = {"LastCallerHandle", 42, FieldType::Str, 35};
const FieldDesc UserName = {"UserName", 241, FieldType::Str, 35};
const FieldDesc Location = {"Location", 277, FieldType::Str, 25};
const FieldDesc Address1 = {"Address1", 354, FieldType::Str, 50};
const FieldDesc Address2 = {"Address2", 405, FieldType::Str, 50};
const FieldDesc Address3 = {"Address3", 456, FieldType::Str, 50};
const FieldDesc Handle = {"Handle", 507, FieldType::Str, 35};
const FieldDesc Comment = {"Comment", 543, FieldType::Str, 80};
const FieldDesc PasswordCrc = {"PasswordCrc", 624, FieldType::LongInt, 0};
const FieldDesc DataPhone = {"DataPhone", 628, FieldType::Str, 15};
const FieldDesc HomePhone = {"HomePhone", 644, FieldType::Str, 15};
const FieldDesc LastTime = {"LastTime", 660, FieldType::Str, 5, 1, TextFormat::Time};
const FieldDesc LastDate = {"LastDate", 666, FieldType::Str, 8, 1, TextFormat::Date};
const FieldDesc Attributes1 = {"Attributes1", 675, FieldType::Byte, 0};
const FieldDesc Attributes2 = {"Attributes2", 676, FieldType::Byte, 0};
const FieldDesc FlagSets = {"FlagSets", 677, FieldType::Bytes, 4};
const FieldDesc Credit = {"Credit", 681, FieldType::LongInt, 0};
const FieldDesc Pending = {"Pending", 685, FieldType::LongInt, 0};
const FieldDesc MessagesPosted = {"MessagesPosted", 689, FieldType::Word, 0};
const FieldDesc Security = {"Security", 691, FieldType::Word, 0};
const FieldDesc HighMsgRead = {"HighMsgRead", 693, FieldType::LongInt, 0};
const FieldDesc NumberOfCalls = {"NumberOfCalls", 697, FieldType::LongInt, 0};
const FieldDesc Uploads = {"Uploads", 701, FieldType::LongInt, 0};
const FieldDesc Downloads = {"Downloads", 705, FieldType::LongInt, 0};
const FieldDesc UploadsK = {"UploadsK", 709, FieldType::LongInt, 0};
const FieldDesc DownloadsK = {"DownloadsK", 713, FieldType::LongInt, 0};
const FieldDesc TodayK = {"TodayK", 717, FieldType::LongInt, 0};
const FieldDesc ScreenLength = {"ScreenLength", 723, FieldType::Word, 0};
const FieldDesc LastPwdChange = {"LastPwdChange", 725, FieldType::Byte, 0};
const FieldDesc Group = {"Group", 726, FieldType::Word, 0};
const FieldDesc FirstDate = {"FirstDate", 1128, FieldType::Str, 8, 1, TextFormat::Date};
const FieldDesc Birthdate = {"Birthdate", 1137, FieldType::Str, 8, 1, TextFormat::Date};
const FieldDesc SubDate = {"SubDate", 1146, FieldType::Str, 8, 1, TextFormat::Date};
const FieldDesc Language = {"Language", 1156, FieldType::Byte, 0};
const FieldDesc DateFormat = {"DateFormat", 1157, FieldType::Byte, 0};
const FieldDesc ForwardTo = {"ForwardTo", 1158, FieldType::Str, 35};
const FieldDesc LastMsgArea = {"LastMsgArea", 1194, FieldType::Word, 0};
const FieldDesc LastFileArea = {"LastFileArea", 1196, FieldType::Word, 0};
const FieldDesc Protocol = {"Protocol", 1198, FieldType::Char, 0};
const FieldDesc LastFileGroup = {"LastFileGroup", 1199, FieldType::Word, 0};
const FieldDesc LastDobCheck = {"LastDobCheck", 1201, FieldType::Byte, 0};
const FieldDesc Sex = {"Sex", 1202, FieldType::Byte, 0};
const FieldDesc UserRecordNumber = {"UserRecordNumber", 1203, FieldType::LongInt, 0};
const FieldDesc LastMsgGroup = {"LastMsgGroup", 1207, FieldType::Word, 0};
const FieldDesc Password = {"Password", 1210, FieldType::Str, 15};
const FieldDesc EventStatus = {"EventStatus", 1257, FieldType::Byte, 0};
const FieldDesc EventTime = {"EventTime", 1258, FieldType::Str, 5, 1, TextFormat::Time};
const FieldDesc EventErrorLevel = {"EventErrorLevel", 1264, FieldType::Byte, 0};
const FieldDesc LoginTime = {"LoginTime", 1278, FieldType::Str, 5, 1, TextFormat::Time};
const FieldDesc TimeRemaining = {"TimeRemaining", 1293, FieldType::Word, 0};
const FieldDesc PageCount = {"PageCount", 1303, FieldType::Word, 0};
const FieldDesc WantsChat = {"WantsChat", 1317, FieldType::Bool, 0};
const FieldDesc ArqConnection = {"ArqConnection", 1971, FieldType::Bool, 0};
const FieldDesc SysopNextOn = {"SysopNextOn", 1972, FieldType::Bool, 0};
const FieldDesc IemsiSession = {"IemsiSession", 1973, FieldType::Bool, 0};
const FieldDesc IemsiCapabilities = {"IemsiCapabilities", 2097, FieldType::Str, 40};
const FieldDesc IemsiSoftware = {"IemsiSoftware", 2138, FieldType::Str, 40};
const FieldDesc ChatReason = {"ChatReason", 2182, FieldType::Str, 80};
const FieldDesc StatusPage = {"StatusPage", 2263, FieldType::Byte, 0};
const FieldDesc RipMode = {"RipMode", 2276, FieldType::Bool, 0};
const FieldDesc RipVersion = {"RipVersion", 2277, FieldType::Byte, 0};

static const FieldDesc kFields[] = {
    BaudRate,         TotalCalls,     LastCaller,    LastCallerHandle,  UserName,
    Location,         Address1,       Address2,      Address3,          Handle,
    Comment,          PasswordCrc,    DataPhone,     HomePhone,         LastTime,
    LastDate,         Attributes1,    Attributes2,   FlagSets,          Credit,
    Pending,          MessagesPosted, Security,      HighMsgRead,       NumberOfCalls,
    Uploads,          Downloads,      UploadsK,      DownloadsK,        TodayK,
    ScreenLength,     LastPwdChange,  Group,         FirstDate,         Birthdate,
    SubDate,          Language,       DateFormat,    ForwardTo,         LastMsgArea,
    LastFileArea,     Protocol,       LastFileGroup, LastDobCheck,      Sex,
    UserRecordNumber, LastMsgGroup,   Password,      EventStatus,       EventTime,
    EventErrorLevel,  LoginTime,      TimeRemaining, PageCount,         WantsChat,
    ArqConnection,    SysopNextOn,    IemsiSession,  IemsiCapabilities, IemsiSoftware,
    ChatReason,       StatusPage,     RipMode,       RipVersion,
};
const Layout kLayout = {"EXITINFO.BBS", kExitInfoSize, kFields, sizeof kFields / sizeof kFields[0]};
}  // namespace exitinfo

GraphicsMode CallerGraphicsMode() {
    if (ExitNumber(exitinfo::Attributes2) & exitinfo::kAvatarBit) return GraphicsMode::Avatar;
    if (ExitNumber(exitinfo::Attributes1) & exitinfo::kAnsiBit) return GraphicsMode::Ansi;
    return GraphicsMode::Ascii;
}

}  // namespace vantor
