// The layouts of CONFIG.RA, LIMITS.RA, LANGUAGE.RA, PROTOCOL.RA and PAGESTAT.RA, and the
// in-memory records.
#include "engine/bbsfiles/sysfiles.h"

namespace vantor {

ConfigRecord ConfigRa;
LimitsRecord LimitsRa;
LanguageRecord LanguageRa;
std::string ProtocolName;
std::uint8_t PagingMode = 0;
bool PagingModeKnown = false;

namespace {
constexpr std::size_t Count(std::size_t bytes) {
    return bytes / sizeof(FieldDesc);
}
}  // namespace

namespace configra {
constexpr FieldDesc PagingStart = {"PagingStart", 595, FieldType::Str, 5, 7};
constexpr FieldDesc PagingEnd = {"PagingEnd", 637, FieldType::Str, 5, 7};
constexpr FieldDesc SystemTextPath = {"SystemTextPath", 812, FieldType::Str, 60};
constexpr FieldDesc MsgBasePath = {"MsgBasePath", 995, FieldType::Str, 60};
constexpr FieldDesc SemaphorePath = {"SemaphorePath", 1056, FieldType::Str, 60};
constexpr FieldDesc InactivityLimit = {"InactivityLimit", 1479, FieldType::Word, 0};
constexpr FieldDesc AllowRunCode = {"AllowRunCode", 1496, FieldType::Byte, 0};
constexpr FieldDesc FreezeChatTimer = {"FreezeChatTimer", 1498, FieldType::Byte, 0};
constexpr FieldDesc PromptTextColour = {"PromptTextColour", 1522, FieldType::Byte, 0};
constexpr FieldDesc PromptBackColour = {"PromptBackColour", 1523, FieldType::Byte, 0};
constexpr FieldDesc StatusBarTextColour = {"StatusBarTextColour", 1524, FieldType::Byte, 0};
constexpr FieldDesc StatusBarBackColour = {"StatusBarBackColour", 1525, FieldType::Byte, 0};
constexpr FieldDesc InputBackColour = {"InputBackColour", 1526, FieldType::Byte, 0};
constexpr FieldDesc InputTextColour = {"InputTextColour", 1527, FieldType::Byte, 0};
constexpr FieldDesc WindowTextColour = {"WindowTextColour", 1528, FieldType::Byte, 0};
constexpr FieldDesc WindowBackColour = {"WindowBackColour", 1529, FieldType::Byte, 0};
constexpr FieldDesc FrameTextColour = {"FrameTextColour", 1543, FieldType::Byte, 0};
constexpr FieldDesc FrameBackColour = {"FrameBackColour", 1544, FieldType::Byte, 0};
constexpr FieldDesc BarTextColour = {"BarTextColour", 1545, FieldType::Byte, 0};
constexpr FieldDesc BarBackColour = {"BarBackColour", 1546, FieldType::Byte, 0};
constexpr FieldDesc LogStyle = {"LogStyle", 1547, FieldType::Byte, 0};
constexpr FieldDesc SysopFunctionKeys = {"SysopFunctionKeys", 1552, FieldType::Str, 60, 10};
constexpr FieldDesc ExternalChatCommand = {"ExternalChatCommand", 2822, FieldType::Str, 60};
constexpr FieldDesc SysopShellSwap = {"SysopShellSwap", 3026, FieldType::Byte, 0};
constexpr FieldDesc SwapToXms = {"SwapToXms", 5331, FieldType::Byte, 0};
constexpr FieldDesc SwapToEms = {"SwapToEms", 5332, FieldType::Byte, 0};
constexpr FieldDesc KeepPlainPasswords = {"KeepPlainPasswords", 5752, FieldType::Byte, 0};

constexpr FieldDesc kFields[] = {
    PagingStart,      PagingEnd,         SystemTextPath,      MsgBasePath,
    SemaphorePath,    InactivityLimit,   AllowRunCode,        FreezeChatTimer,
    PromptTextColour, PromptBackColour,  StatusBarTextColour, StatusBarBackColour,
    InputBackColour,  InputTextColour,   WindowTextColour,    WindowBackColour,
    FrameTextColour,  FrameBackColour,   BarTextColour,       BarBackColour,
    LogStyle,         SysopFunctionKeys, ExternalChatCommand, SysopShellSwap,
    SwapToXms,        SwapToEms,         KeepPlainPasswords,
};
const Layout kLayout = {"CONFIG.RA", kConfigSize, kFields, Count(sizeof kFields)};
}  // namespace configra

namespace limitsra {
constexpr FieldDesc LimitSecurity = {"LimitSecurity", 0, FieldType::Word, 0};
constexpr FieldDesc DailyTimeLimit = {"DailyTimeLimit", 2, FieldType::Word, 0};
constexpr FieldDesc Download300 = {"Download300", 4, FieldType::Word, 0};
constexpr FieldDesc Download1200 = {"Download1200", 6, FieldType::Word, 0};
constexpr FieldDesc Download2400 = {"Download2400", 8, FieldType::Word, 0};
constexpr FieldDesc Download4800 = {"Download4800", 10, FieldType::Word, 0};
constexpr FieldDesc Download7200 = {"Download7200", 12, FieldType::Word, 0};
constexpr FieldDesc Download9600 = {"Download9600", 14, FieldType::Word, 0};
constexpr FieldDesc Download12000 = {"Download12000", 16, FieldType::Word, 0};
constexpr FieldDesc Download14400 = {"Download14400", 18, FieldType::Word, 0};
constexpr FieldDesc Download16800 = {"Download16800", 20, FieldType::Word, 0};
constexpr FieldDesc Download19200 = {"Download19200", 22, FieldType::Word, 0};
constexpr FieldDesc Download38400 = {"Download38400", 24, FieldType::Word, 0};
constexpr FieldDesc DownloadLocal = {"DownloadLocal", 26, FieldType::Word, 0};
constexpr FieldDesc RatioNumber = {"RatioNumber", 28, FieldType::Word, 0};
constexpr FieldDesc RatioK = {"RatioK", 30, FieldType::Word, 0};
constexpr FieldDesc Download21600 = {"Download21600", 38, FieldType::Word, 0};
constexpr FieldDesc Download24000 = {"Download24000", 40, FieldType::Word, 0};
constexpr FieldDesc Download26400 = {"Download26400", 42, FieldType::Word, 0};
constexpr FieldDesc Download28800 = {"Download28800", 44, FieldType::Word, 0};
constexpr FieldDesc Download57600 = {"Download57600", 46, FieldType::Word, 0};
constexpr FieldDesc DownloadAbove57600 = {"DownloadAbove57600", 48, FieldType::Word, 0};
constexpr FieldDesc SessionLimit = {"SessionLimit", 56, FieldType::Word, 0};
constexpr FieldDesc Download31200 = {"Download31200", 63, FieldType::Word, 0};
constexpr FieldDesc Download33600 = {"Download33600", 65, FieldType::Word, 0};

constexpr FieldDesc kFields[] = {
    LimitSecurity, DailyTimeLimit,     Download300,   Download1200,  Download2400,
    Download4800,  Download7200,       Download9600,  Download12000, Download14400,
    Download16800, Download19200,      Download38400, DownloadLocal, RatioNumber,
    RatioK,        Download21600,      Download24000, Download26400, Download28800,
    Download57600, DownloadAbove57600, SessionLimit,  Download31200, Download33600,
};
const Layout kLayout = {"LIMITS.RA", kLimitsSize, kFields, Count(sizeof kFields)};

const FieldDesc& DownloadLimitField(std::uint32_t baudRate) {
    // Highest speed of each band, in ascending order, with its field.
    struct Band {
        std::uint32_t upTo;
        const FieldDesc* field;
    };
    static const Band kBands[] = {
        {0, &DownloadLocal},     {300, &Download300},     {1200, &Download1200},
        {2400, &Download2400},   {4800, &Download4800},   {7200, &Download7200},
        {9600, &Download9600},   {12000, &Download12000}, {14400, &Download14400},
        {16800, &Download16800}, {19200, &Download19200}, {21600, &Download21600},
        {24000, &Download24000}, {26400, &Download26400}, {28800, &Download28800},
        {31200, &Download31200}, {33600, &Download33600}, {38400, &Download38400},
        {57600, &Download57600},
    };
    for (const Band& b : kBands)
        if (baudRate <= b.upTo) return *b.field;
    return DownloadAbove57600;
}
}  // namespace limitsra

namespace languagera {
constexpr FieldDesc Name = {"Name", 0, FieldType::Str, 20};
constexpr FieldDesc LanguageDefFile = {"LanguageDefFile", 22, FieldType::Str, 60};
constexpr FieldDesc LanguageTextPath = {"LanguageTextPath", 144, FieldType::Str, 60};

constexpr FieldDesc kFields[] = {Name, LanguageDefFile, LanguageTextPath};
const Layout kLayout = {"LANGUAGE.RA", kLanguageSize, kFields, Count(sizeof kFields)};
}  // namespace languagera

namespace protocolra {
constexpr FieldDesc Name = {"Name", 0, FieldType::Str, 15};
constexpr FieldDesc HotKey = {"HotKey", 16, FieldType::Char, 0};

constexpr FieldDesc kFields[] = {Name, HotKey};
const Layout kLayout = {"PROTOCOL.RA", kProtocolSize, kFields, Count(sizeof kFields)};
}  // namespace protocolra

namespace pagestatra {
constexpr FieldDesc PagingMode = {"PagingMode", 0, FieldType::Char, 0};

constexpr FieldDesc kFields[] = {PagingMode};
const Layout kLayout = {"PAGESTAT.RA", 1, kFields, Count(sizeof kFields)};
}  // namespace pagestatra

}  // namespace vantor
