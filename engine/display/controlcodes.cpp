// The RemoteAccess control-code interpreter. Single control characters pause, wait or
// switch behaviour; Ctrl-K and Ctrl-F codes, with an optional field width given by dots,
// stand for a value that is shown on both screens as plain text, or for an action.
#include "engine/display/controlcodes.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/bbsfiles/areafiles.h"
#include "engine/bbsfiles/exitinfo.h"
#include "engine/bbsfiles/flagsets.h"
#include "engine/bbsfiles/records.h"
#include "engine/bbsfiles/sysfiles.h"
#include "engine/display/displayfile.h"
#include "engine/display/prompts.h"
#include "engine/display/sequences.h"
#include "engine/state/hooks.h"
#include "engine/state/session.h"
#include "engine/term/fossil.h"
#include "engine/term/input.h"
#include "engine/term/keycodes.h"
#include "engine/term/output.h"
#include "engine/util/datetime.h"
#include "engine/util/text.h"
#include "platform/numbers.h"
#include "platform/platform.h"

namespace vantor {

namespace {

constexpr char kCtrlA = 1;
constexpr char kCtrlB = 2;
constexpr char kCtrlC = 3;
constexpr char kCtrlD = 4;
constexpr char kCtrlE = 5;
constexpr char kCtrlF = 6;
constexpr char kCtrlK = 11;
constexpr char kCtrlW = 23;
constexpr char kCtrlX = 24;
constexpr char kTerminator = '|';
// Displays and prompts shown from inside a display may nest this deep; a file or prompt
// that shows itself would otherwise never end.
constexpr int kMaxNesting = 8;
int Nesting = 0;

// A code whose file name or command has not met its terminator within this many
// characters is taken as it stands rather than waited for any longer.
constexpr std::size_t kLongestCode = 300;

const char* const kWeekdayFullNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                          "Thursday", "Friday", "Saturday"};

// ---- values ------------------------------------------------------------------------

// A number field of ExitInfo as the codes show it: words unsigned, longints signed.
std::int64_t Rec(NumberField f) {
    return ExitValue(f);
}

// A number that is right-aligned in a field (NumberText marks it numeric).
std::string Numeric(std::int64_t v) {
    return NumberText(static_cast<std::int32_t>(v), false);
}
std::string Numeric16(std::int64_t v) {
    return NumberText(static_cast<std::int32_t>(static_cast<std::uint16_t>(v)), false);
}
// A number that stays left-aligned.
std::string Plain(std::int64_t v) {
    return std::to_string(v);
}

// A decimal number as the board's texts hold it; anything that is not a number in whole
// counts as 0.
std::int32_t TextNumber(std::string_view text) {
    return static_cast<std::int32_t>(
        plat::DecimalOrZero(text, {.leadingBlanks = true, .sign = true, .limit = 0x7FFFFFFF}));
}

std::string Piece(std::string_view text, std::size_t from, std::size_t n) {
    return from < text.size() ? std::string(text.substr(from, n)) : std::string();
}

std::uint16_t DailyTimeLimit() {
    return static_cast<std::uint16_t>(LimitsNumber(limitsra::DailyTimeLimit));
}

std::uint32_t DownloadLimit() {
    return LimitsNumber(limitsra::DownloadLimitField(ExitNumber(exitinfo::BaudRate)));
}

std::string YesNo(std::uint32_t bits, std::uint32_t mask) {
    return LanguagePrompt((bits & mask) != 0 ? kPromptYes : kPromptNo);
}
std::uint32_t Attr1() {
    return ExitNumber(exitinfo::Attributes1);
}
std::uint32_t Attr2() {
    return ExitNumber(exitinfo::Attributes2);
}

// Days from 1 March of year 0 by the Gregorian calendar, for differences of dates.
std::int64_t DayNumber(std::int64_t y, std::int64_t m, std::int64_t d) {
    if (m <= 2) {
        y -= 1;
        m += 12;
    }
    return 365 * y + y / 4 - y / 100 + y / 400 + (153 * (m - 3) + 2) / 5 + d;
}

std::string DaysToSubDate() {
    const std::string sub = ExitString(exitinfo::SubDate);
    if (sub == "  -  -  ") return Numeric(0);
    const std::int64_t month = TextNumber(Piece(sub, 0, 2));
    const std::int64_t day = TextNumber(Piece(sub, 3, 2));
    std::int64_t year = TextNumber(Piece(sub, 6, 255));
    if (year >= 79 && year <= 99) {
        year += 1900;
    } else if (year < 79) {
        year += 2000;
    }
    const plat::DateTime now = plat::Now();
    return Numeric16(DayNumber(year, month, day) - DayNumber(now.year, now.month, now.day));
}

std::string TodayInDateFormat() {
    const plat::DateTime now = plat::Now();
    const std::string d = NumberText(now.day, true);
    const std::string m = NumberText(now.month, true);
    const std::string y = NumberText(now.year % 100, true);
    switch (ExitNumber(exitinfo::DateFormat)) {
        case 1:
            return d + "-" + m + "-" + y;
        case 2:
            return m + "-" + d + "-" + y;
        case 3:
            return y + "-" + m + "-" + d;
        case 4:
            return d + "-" + MonthName(now.month) + "-" + y;
        default:
            return std::string();
    }
}

std::string MinutesSinceLogin() {
    const std::string login = ExitString(exitinfo::LoginTime);
    const std::int32_t hour = TextNumber(Piece(login, 0, 2));
    const std::int32_t minute =
        TextNumber(login.size() >= 2 ? login.substr(login.size() - 2) : login);
    const plat::DateTime now = plat::Now();
    return Numeric16((now.hour * 60 + now.minute) - (hour * 60 + minute));
}

std::string MessagesInArea() {
    // The record counts areas 1 to 200; any other area has no count.
    const std::uint32_t area = ExitNumber(exitinfo::LastMsgArea);
    if (area < 1 || area > msginfo::ActiveMsgs.count) return Numeric(0);
    return Numeric(
        GetNumber(Engine().Records.MsgInfo.bytes, ElementOf(msginfo::ActiveMsgs, area - 1)));
}

std::string FirstName() {
    const std::string name = ExitString(exitinfo::UserName);
    const std::size_t blank = name.find(' ');
    return blank == std::string::npos ? name : name.substr(0, blank);
}

std::string TimeNow() {
    const plat::DateTime now = plat::Now();
    return NumberText(now.hour, true) + ":" + NumberText(now.minute, true);
}

std::string NextEvent() {
    if (ExitNumber(exitinfo::EventStatus) == 1) return ExitString(exitinfo::EventTime);
    return "none";
}

std::string Zero() {
    return "0";
}

struct ValueCode {
    char letter;
    std::string (*value)();
};

// Ctrl-K: values from the caller's record, the board's files and the clock.
const ValueCode kCtrlKValues[] = {
    {'$', Zero},
    {'L', Zero},
    {'N', Zero},
    {'P', Zero},
    {'%', [] { return ExitString(exitinfo::LastCallerHandle); }},
    {'&', [] { return Numeric(Engine().Records.TaggedCount); }},
    {'\'', [] { return Numeric(Engine().Records.TaggedK); }},
    {'(', [] { return LanguageString(languagera::Name); }},
    {'0', MessagesInArea},
    {'1', [] { return Numeric(Rec(exitinfo::LastMsgArea)); }},
    {'2', [] { return Numeric(Rec(exitinfo::LastFileArea)); }},
    {'A', [] { return Numeric(Rec(exitinfo::TotalCalls)); }},
    {'B', [] { return ExitString(exitinfo::LastCaller); }},
    {'D', [] { return Numeric(GetNumber(Engine().Records.MsgInfo.bytes, msginfo::LowMsg)); }},
    {'E', [] { return Numeric(GetNumber(Engine().Records.MsgInfo.bytes, msginfo::HighMsg)); }},
    {'F', [] { return Numeric(Rec(exitinfo::PageCount)); }},
    {'G', [] { return std::string(kWeekdayFullNames[plat::Now().weekday % 7]); }},
    {'H', [] { return Numeric(Engine().Records.UserRecordCount); }},
    {'I', TimeNow},
    {'J', TodayInDateFormat},
    {'K', MinutesSinceLogin},
    {'M', [] { return Numeric16(DailyTimeLimit() - Rec(exitinfo::TimeRemaining)); }},
    {'O', [] { return Numeric(Rec(exitinfo::TimeRemaining)); }},
    {'Q', [] { return Numeric(DailyTimeLimit()); }},
    {'R', [] { return Numeric(Rec(exitinfo::BaudRate)); }},
    {'S', [] { return std::string(kWeekdayNames[plat::Now().weekday % 7]); }},
    {'T', [] { return Numeric(DownloadLimit()); }},
    {'U', [] { return Numeric(MinutesToEvent()); }},
    {'V', NextEvent},
    {'W', [] { return Numeric(TextNumber(Engine().Session.NodeNumber)); }},
    {'Y', [] { return GetString(Engine().Records.MsgArea.bytes, msgarea::Name); }},
    {'Z', [] { return GetString(Engine().Records.FileArea.bytes, filearea::Name); }},
};

// Ctrl-F: the caller's texts and numbers, and yes/no words from the prompt file.
const ValueCode kCtrlFValues[] = {
    {'!', [] { return Engine().Records.ProtocolName; }},
    {'#', [] { return GetString(Engine().Records.FileGroup.bytes, grouprec::Name); }},
    {'$', [] { return ExitString(exitinfo::Address1); }},
    {'%', [] { return ExitString(exitinfo::Address2); }},
    {'&', [] { return ExitString(exitinfo::Address3); }},
    {')', [] { return GetString(Engine().Records.MsgGroup.bytes, grouprec::Name); }},
    {'3', [] { return ExitString(exitinfo::Handle); }},
    {'4', [] { return ExitString(exitinfo::FirstDate); }},
    {'5', [] { return ExitString(exitinfo::Birthdate); }},
    {'6', [] { return ExitString(exitinfo::SubDate); }},
    {'>', [] { return std::string(); }},
    {'A', [] { return ExitString(exitinfo::UserName); }},
    {'B', [] { return ExitString(exitinfo::Location); }},
    {'D', [] { return ExitString(exitinfo::DataPhone); }},
    {'E', [] { return ExitString(exitinfo::HomePhone); }},
    {'F', [] { return ExitString(exitinfo::LastDate); }},
    {'G', [] { return ExitString(exitinfo::LastTime); }},
    {'H', [] { return FlagSetText(1); }},
    {'I', [] { return FlagSetText(2); }},
    {'J', [] { return FlagSetText(3); }},
    {'K', [] { return FlagSetText(4); }},
    {'W', FirstName},
    {']', [] { return ExitString(exitinfo::Comment); }},
    {'*', [] { return Numeric(Rec(exitinfo::LastFileGroup)); }},
    {'+', [] { return Numeric(Rec(exitinfo::LastMsgGroup)); }},
    {'7', DaysToSubDate},
    {'9', [] { return Numeric(LimitsNumber(limitsra::RatioNumber)); }},
    {':', [] { return Numeric(LimitsNumber(limitsra::RatioK)); }},
    {'L', [] { return Numeric(Rec(exitinfo::Credit) - Rec(exitinfo::Pending)); }},
    {'M', [] { return Numeric(Rec(exitinfo::MessagesPosted)); }},
    {'N', [] { return Numeric(Rec(exitinfo::HighMsgRead)); }},
    {'O', [] { return Numeric(Rec(exitinfo::Security)); }},
    {'P', [] { return Numeric(Rec(exitinfo::NumberOfCalls)); }},
    {'Q', [] { return Numeric(Rec(exitinfo::Uploads)); }},
    {'R', [] { return Numeric(Rec(exitinfo::UploadsK)); }},
    {'S', [] { return Numeric(Rec(exitinfo::Downloads)); }},
    {'T', [] { return Numeric(Rec(exitinfo::DownloadsK)); }},
    {'U', [] { return Numeric16(DailyTimeLimit() - Rec(exitinfo::TimeRemaining)); }},
    {'V', [] { return Numeric(Rec(exitinfo::ScreenLength)); }},
    {'[', [] { return Numeric(std::int64_t{DownloadLimit()} - Rec(exitinfo::TodayK)); }},
    {'^', [] { return Plain(LimitsNumber(limitsra::SessionLimit)); }},
    {'_', [] { return Plain(Rec(exitinfo::TimeRemaining)); }},
    {'"', [] { return YesNo(Attr2(), 1u << 5); }},
    {'(', [] { return YesNo(Attr2(), 1u << 7); }},
    {'0', [] { return YesNo(Attr1(), 1u << 6); }},
    {'1', [] { return YesNo(Attr1(), 1u << 7); }},
    {'2', [] { return YesNo(Attr2(), 1u << 0); }},
    {'8', [] { return YesNo(Attr2(), exitinfo::kAvatarBit); }},
    {';', [] { return YesNo(Attr2(), 1u << 2); }},
    {'X', [] { return YesNo(Attr1(), exitinfo::kAnsiBit); }},
    {'Y', [] { return YesNo(Attr1(), exitinfo::kPagePausingBit); }},
    {'Z', [] { return YesNo(Attr1(), 1u << 1); }},
    {'\'',
     [] {
         return LanguagePrompt(
             static_cast<std::uint16_t>(kPromptSexes + ExitNumber(exitinfo::Sex)));
     }},
    {'<',
     [] {
         return LanguagePrompt(
             static_cast<std::uint16_t>(kPromptDateFormats + ExitNumber(exitinfo::DateFormat)));
     }},
    {'=', [] { return LanguagePrompt(kPromptNo); }},
};

const ValueCode* FindValue(std::span<const ValueCode> table, char letter) {
    for (const ValueCode& code : table) {
        if (code.letter == letter) return &code;
    }
    return nullptr;
}

// A prompt shown as a value keeps the display's colours: its leading colour code is
// dropped.
void DropColourCode(std::string& value) {
    if (value.size() >= 4 && value[0] == kCtrlK && value[1] == '[') value.erase(0, 4);
}

// ---- actions -----------------------------------------------------------------------

// A colour code's digit: 0 to 9 and A to F; anything else, small letters too, counts as 0.
int HexDigit(char c) {
    const int value = c >= 'a' ? -1 : plat::HexDigitValue(c);
    return value < 0 ? 0 : value;
}

void WaitForEnter() {
    for (;;) {
        Hooks().watchdog();
        // The call has ended; the next output closes the session.
        if (!Engine().Session.Online) return;
        bool idle = true;
        if (RemoteKeyWaiting()) {
            idle = false;
            if (ReadRemoteKey() == "\r") return;
        }
        if (plat::LocalKeyWaiting()) {
            idle = false;
            const std::uint8_t key = plat::LocalReadKey();
            if (key == vantor::key::kEnter) return;
            if (key == 0) {
                const std::uint8_t scan = plat::LocalReadKey();
                const std::uint8_t attr = plat::TextAttr();
                Hooks().sysopKey(scan);
                plat::SetTextAttr(attr);
            }
        }
        if (idle) plat::IdleWait(plat::kWaitForever);
    }
}

// The code at the head of a text, once its dots are taken out.
struct Code {
    std::string s;      // the text with the field's dots removed
    std::size_t width;  // 0 = no field
    char letter;        // upper-cased; 0 when the text ends first
};

Code ParseCode(std::string_view text) {
    Code code{std::string(text), 0, 0};
    std::size_t dots = 0;
    while (2 + dots < code.s.size() && code.s[2 + dots] == '.') ++dots;
    if (dots >= 1) {
        code.width = dots + 1;
        code.s.erase(1, dots + 1);
    }
    if (code.s.size() >= 2) {
        char c = code.s[1];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        code.letter = c;
    }
    return code;
}

// Shows a value on both screens, as plain text. Can what a caller typed reach this? Yes:
// his name, handle and city, and the last caller's, who is somebody else. A value is
// never scanned for codes again, and its control bytes (an escape sequence or an AVATAR
// code for the caller's terminal, a bell or a backspace on the sysop's screen, the codes'
// own introducers) show as blanks, so that it keeps its width.
void ShowValue(const std::string& shown) {
    const std::string value = TextFileField(shown);
    SendRemote(value);
    plat::ConsoleWrite(value);
}

void FitValue(std::string& value, std::size_t width, bool numeric) {
    if (width == 0) return;
    if (value.size() > width) value.resize(width);
    if (numeric) {
        value.insert(0, width - value.size(), ' ');
    } else {
        value.append(width - value.size(), ' ');
    }
}

// ---- the codes' tables ---------------------------------------------------------------

// Each returns the number of characters the code takes from the head of the text.
std::size_t WaitCode(const std::string&, std::uint8_t&) {
    if (Engine().Display.TrialCodes)
        ++Engine().Display.TrialKeyWaits;
    else
        WaitForEnter();
    return 1;
}
std::size_t StoppableCode(const std::string&, std::uint8_t& stop) {
    stop = 1;
    return 1;
}
std::size_t UnstoppableCode(const std::string&, std::uint8_t& stop) {
    stop = 0;
    return 1;
}
std::size_t PausingOnCode(const std::string&, std::uint8_t&) {
    SetExitNumber(exitinfo::Attributes1, Attr1() | exitinfo::kPagePausingBit);
    return 1;
}
std::size_t PausingOffCode(const std::string&, std::uint8_t&) {
    SetExitNumber(exitinfo::Attributes1, Attr1() & ~std::uint32_t{exitinfo::kPagePausingBit});
    return 1;
}
std::size_t SecondCode(const std::string&, std::uint8_t&) {
    if (!Engine().Display.TrialCodes) plat::Delay(1000);
    return 1;
}
// The command runs only when the board allows it and its terminator is there; otherwise
// only the Ctrl-X is taken and the command shows as text. The command is not shown.
std::size_t RunCode(const std::string& text, std::uint8_t&) {
    // Can what a caller typed reach this? Only through a text others composed, and there
    // the code is off.
    if (ConfigNumber(configra::AllowRunCode) == 0 || Engine().Display.ActingCodesOff) return 1;
    const std::size_t end = text.find(kTerminator);
    if (end == std::string::npos) return 1;
    // A call that has ended (its time ran out, or it idled too long) gets no program run
    // for it: the session closes here, as the next output would close it.
    if (!Engine().Session.Online) EndSession();
    if (!Engine().Display.TrialCodes) Hooks().runCommand(std::string_view(text).substr(1, end - 1));
    return end + 1;
}

struct SingleCode {
    char code;
    std::size_t (*act)(const std::string& text, std::uint8_t& stop);
};

const SingleCode kSingleCodes[] = {
    {kCtrlA, WaitCode},      {kCtrlB, StoppableCode},  {kCtrlC, UnstoppableCode},
    {kCtrlD, PausingOnCode}, {kCtrlE, PausingOffCode}, {kCtrlW, SecondCode},
    {kCtrlX, RunCode},
};

const SingleCode* FindSingle(char c) {
    for (const SingleCode& code : kSingleCodes) {
        if (code.code == c) return &code;
    }
    return nullptr;
}

// Ctrl-K actions; each returns the characters it takes, counted in the code's text with
// its field's dots removed.
std::size_t ShowFileCode(const Code& code, std::uint8_t& stop) {
    const std::size_t end = code.s.find(kTerminator);
    if (end == std::string::npos) return 2;  // no file name: the rest shows as text
    // A text that others composed may not show the board's files to the caller.
    if (Engine().Display.ActingCodesOff) return 2;
    if (Nesting < kMaxNesting) {
        ++Nesting;
        ShowDisplayFile(std::string_view(code.s).substr(2, end - 2), stop);
        --Nesting;
    }
    return end + 1;
}
std::size_t ColourCode(const Code& code, std::uint8_t&) {
    const int b = code.s.size() > 2 ? HexDigit(code.s[2]) : 0;
    const int f = code.s.size() > 3 ? HexDigit(code.s[3]) : 0;
    plat::SetTextAttr(static_cast<std::uint8_t>(b * 16 + f));
    // Blink is sent too, so the caller's screen shows what the local one does.
    RemoteSetColour(f, b & 7);
    return 4;
}
std::size_t PromptCode(const Code& code, std::uint8_t& stop) {
    const auto n = static_cast<std::uint16_t>(TextNumber(Piece(code.s, 2, 3)));
    if (Nesting < kMaxNesting) {
        ++Nesting;
        DisplayChunk(LanguagePrompt(n), stop);
        --Nesting;
    }
    return 5;
}
std::size_t ClearLineCode(const Code&, std::uint8_t&) {
    RemoteClearToEol();
    plat::ClrEol();
    return 2;
}
std::size_t HangUpCode(const Code&, std::uint8_t&) {
    if (Engine().Display.ActingCodesOff || Engine().Display.TrialCodes) return 2;
    HookedHangUp();
}

struct ActionCode {
    char letter;
    std::size_t (*act)(const Code& code, std::uint8_t& stop);
};

const ActionCode kCtrlKActions[] = {
    {'!', ShowFileCode},  {'[', ColourCode}, {']', PromptCode},
    {'/', ClearLineCode}, {'X', HangUpCode},
};

const ActionCode* FindAction(char letter) {
    for (const ActionCode& code : kCtrlKActions) {
        if (code.letter == letter) return &code;
    }
    return nullptr;
}

}  // namespace

bool ControlCodeLeadByte(std::uint8_t c) {
    const char code = static_cast<char>(c);
    return code == kCtrlK || code == kCtrlF || FindSingle(code) != nullptr;
}

bool ControlCodeIncomplete(std::string_view text) {
    if (text.empty() || text.size() >= kLongestCode) return false;
    if (text[0] == kCtrlX) {
        return ConfigNumber(configra::AllowRunCode) != 0 && !Engine().Display.ActingCodesOff &&
               text.find(kTerminator) == std::string_view::npos;
    }
    if (text[0] != kCtrlK && text[0] != kCtrlF) return false;
    // The dots of a field width run from the third character; the letter follows them.
    std::size_t i = 2;
    while (i < text.size() && text[i] == '.') ++i;
    if (i >= text.size()) return true;
    const Code code = ParseCode(text);
    if (text[0] == kCtrlF) return false;
    switch (code.letter) {
        case '[':
            return code.s.size() < 4;
        case ']':
            return code.s.size() < 5;
        case '!':
            return code.s.find(kTerminator) == std::string::npos;
        default:
            return false;
    }
}

bool ControlCodeSequence(std::string& text, std::uint8_t& stop) {
    if (text.empty() || !ControlCodeLeadByte(static_cast<std::uint8_t>(text[0]))) return false;
    std::size_t count = 1;
    std::size_t width = 0;
    std::string value;
    bool numeric = false;

    if (const SingleCode* single = FindSingle(text[0])) {
        count = single->act(text, stop);
    } else {
        // Ctrl-K or Ctrl-F.
        const Code code = ParseCode(text);
        width = code.width;
        count = 2;
        const ActionCode* action = text[0] == kCtrlK ? FindAction(code.letter) : nullptr;
        const ValueCode* found = text[0] == kCtrlK ? FindValue(kCtrlKValues, code.letter)
                                                   : FindValue(kCtrlFValues, code.letter);
        if (code.letter == 0) {
            // The text ends inside the code: nothing to show.
            width = 0;
            count = text.size();
        } else if (action != nullptr) {
            count = action->act(code, stop);
        } else if (found != nullptr) {
            Engine().Display.NumericMarker = false;
            value = found->value();
            numeric = Engine().Display.NumericMarker;
            if (text[0] == kCtrlF) DropColourCode(value);
        } else {
            // A letter of no table: the code is consumed and nothing is shown.
            count += width;
            width = 0;
        }
    }

    text.erase(0, std::min(width + count, text.size()));
    FitValue(value, width, numeric);
    ShowValue(value);
    return true;
}

}  // namespace vantor
