// Engine start-up and shut-down.
#include "engine/core/lifecycle.h"

#include <algorithm>
#include <iterator>

#include "engine/bbsfiles/activitylog.h"
#include "engine/bbsfiles/areafiles.h"
#include "engine/bbsfiles/doorsys.h"
#include "engine/bbsfiles/exitinfo.h"
#include "engine/bbsfiles/records.h"
#include "engine/bbsfiles/sysfiles.h"
#include "engine/core/setupscreen.h"
#include "engine/core/watchdog.h"
#include "engine/display/displayfile.h"
#include "engine/display/prompts.h"
#include "engine/shell/runcommand.h"
#include "engine/state/hooks.h"
#include "engine/state/session.h"
#include "engine/state/settings.h"
#include "engine/statusbar/statusbar.h"
#include "engine/sysop/hangup.h"
#include "engine/sysop/hotkeys.h"
#include "engine/term/fossil.h"
#include "engine/term/output.h"
#include "engine/util/datetime.h"
#include "engine/util/text.h"
#include "platform/platform.h"

namespace vantor {

const char* const kEngineAuthor = "D. Hollinworth";
const char* const kEngineMaker = "Hollinworth Software";
const char* const kEngineYear = "1996";

namespace {

constexpr std::string_view kFatalMark = "\xfe ";    // CP437 254: a fatal start-up problem
constexpr std::string_view kWarningMark = "\xf9 ";  // CP437 249: a warning

// Prompt shown when the caller's time has run out.
constexpr std::uint16_t kTimeLimitPrompt = 64;

// The first fatal problem of a start, repeated after the engine-down line so that the
// last screen names the cause, and whether the permission hint has been given.
std::string firstFatal;
bool permissionHintGiven = false;

// The line under a file's problem line that says, in the host's terms, which file it was
// and why it did not open, or that it opened but did not hold what the call needs. The
// first refusal for want of permission adds who the door runs as and whose file it is.
std::string FileReason(const Status& problem) {
    std::string reason = plat::ProblemLine(problem);
    plat::ConsoleLine("  " + reason);
    const std::string hint = plat::PermissionHint(problem);
    if (!hint.empty() && !permissionHintGiven) {
        permissionHintGiven = true;
        plat::ConsoleLine("  " + hint);
    }
    return reason;
}

void Fatal(std::string_view text, bool& fatal, std::string_view reason = {}) {
    plat::ConsoleLine(std::string(kFatalMark) + std::string(text));
    if (!fatal) firstFatal = std::string(text) + (reason.empty() ? "" : ": ") + std::string(reason);
    fatal = true;
}

void FatalFile(std::string_view text, bool& fatal, const Status& problem) {
    const bool first = !fatal;
    Fatal(text, fatal);
    const std::string reason = FileReason(problem);
    if (first) firstFatal += ": " + reason;
}

void Warning(std::string_view text, const Status& problem) {
    plat::ConsoleLine(std::string(kWarningMark) + std::string(text));
    FileReason(problem);
}

Status LoadLimitsForCaller() {
    return LoadLimits(static_cast<std::uint16_t>(ExitNumber(exitinfo::Security)));
}

// Prints the usage text, whose lines are separated by CR LF, one console line each.
void PrintUsage() {
    plat::ConsoleLine("");
    plat::ConsoleLine("Usage:");
    std::string_view rest = Engine().Session.UsageText;
    for (;;) {
        const std::size_t end = rest.find("\r\n");
        plat::ConsoleLine(rest.substr(0, end));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 2);
    }
}

// A text of TimeText or DateText without its enclosing parentheses.
std::string WithoutParentheses(const std::string& text) {
    return text.size() >= 2 ? text.substr(1, text.size() - 2) : text;
}

Status ReadUserOn() {
    return TransferUserOn(Transfer::Read);
}

// The reader of each optional file, in the list's order.
constexpr Status (*kOptionalFileReaders[])() = {
    LoadMsgInfo,   CountUsersXi, ReadUserOn,       LoadMsgArea,    LoadFileArea, LoadMsgGroup,
    LoadFileGroup, ReadTagList,  FindProtocolName, LoadPagingMode, LoadLanguage,
};
static_assert(std::size(kOptionalFileReaders) == std::size(kOptionalFiles));

// Runs every loader, printing the line of each that fails; true when one was fatal.
bool LoadSession() {
    bool fatal = false;
    firstFatal.clear();
    permissionHintGiven = false;
    if (Status unset = ReadSystemDirVariable(); !unset.Ok()) {
        Fatal("RemoteAccess Varible not set", fatal, unset.Text());
        plat::ConsoleLine("  " + unset.Text());
    }
    const struct {
        Status (*load)();
        const char* line;
    } required[] = {
        {ReadDoorSys, "Error Opening DOOR.SYS"},
        {LoadExitInfo, "Error Opening EXITINFO.BBS for read"},
        {LoadLimitsForCaller, "Error Opening LIMITS.RA for read"},
        {LoadConfig, "Error Opening CONFIG.RA for read"},
    };
    for (const auto& file : required) {
        if (Status loaded = file.load(); !loaded.Ok()) FatalFile(file.line, fatal, loaded);
    }
    for (std::size_t i = 0; i < std::size(kOptionalFiles); ++i) {
        const OptionalFileSetting& file = kOptionalFiles[i];
        const std::uint8_t bits =
            file.settingsByte == kStartupFiles1Byte ? StartupFiles1() : StartupFiles2();
        if ((bits & file.bit) == 0) continue;
        if (Status loaded = kOptionalFileReaders[i](); !loaded.Ok()) Warning(file.warning, loaded);
    }
    if (!FossilOpen().Ok()) Fatal("Error initilizing the FOSSIL", fatal);
    return fatal;
}

// Steps 1 to 3 of every start: colours, the engine's identity and its console line.
void AnnounceEngine() {
    plat::SetTextAttr(7);
    Engine().Session.TimerFrozen = true;
    Engine().Session.EngineAuthor = kEngineAuthor;
    Engine().Session.EngineMaker = kEngineMaker;
    Engine().Session.EngineYear = kEngineYear;
    plat::ConsoleLine(Capped(Engine().Session.ProgramTitle + " by " +
                             Engine().Session.EngineAuthor + "/" + Engine().Session.EngineMaker +
                             " " + Engine().Session.EngineYear + "."));
}

// The session's state before loading: on line, no chat log, the status-bar layout.
void ResetSessionState() {
    Engine().Session.Online = true;
    Engine().Session.ChatLogName.clear();
    Engine().Session.ScreenLayout = kLayoutAboveStatusBar;
    Engine().Session.WatchFlags = 0;
    Engine().Session.ProgramDir = Capped(plat::DirectoryOf(plat::Param(0)));
}

// The last step of a start that succeeded: the status bar, the caller's screen cleared,
// the clock started.
void BeginSession() {
    plat::DisableCtrlBreak();
    plat::SetConsoleInfo(plat::ConsoleInfo::Node, Engine().Session.NodeNumber);
    plat::SetConsoleInfo(plat::ConsoleInfo::Caller, ExitString(exitinfo::UserName));
    DrawStatusBar();
    AskCallerTerminal((ExitNumber(exitinfo::Attributes1) & exitinfo::kAnsiBit) != 0);
    RemoteSetColour(-1, -1);
    RemoteClearScreen();
    Engine().Session.TimerFrozen = false;
    const plat::DateTime now = plat::Now();
    Engine().Session.LastMinute = static_cast<std::uint16_t>(now.minute);
    Engine().Session.LastSecond = static_cast<std::uint16_t>(now.second);
    Engine().Session.IdleSeconds = 0;
}

// The CONFIG.RA settings of a local view when the board's own file is not at hand: the
// colours of a freshly installed system, paging hours from 8:00 to 22:00, no paths.
void SetConfigDefaults() {
    std::fill(std::begin(Engine().Records.ConfigRa.bytes),
              std::end(Engine().Records.ConfigRa.bytes), std::uint8_t{0});
    for (unsigned day = 0; day < 7; ++day) {
        SetString(Engine().Records.ConfigRa.bytes, ElementOf(configra::PagingStart, day), "08:00");
        SetString(Engine().Records.ConfigRa.bytes, ElementOf(configra::PagingEnd, day), "22:00");
    }
    const struct {
        const ByteField& field;
        int value;
    } colours[] = {
        {configra::PromptTextColour, 14},   {configra::PromptBackColour, 0},
        {configra::StatusBarTextColour, 0}, {configra::StatusBarBackColour, 7},
        {configra::InputBackColour, 0},     {configra::InputTextColour, 14},
        {configra::WindowTextColour, 15},   {configra::WindowBackColour, 1},
        {configra::FrameTextColour, 11},    {configra::FrameBackColour, 1},
        {configra::BarTextColour, 15},      {configra::BarBackColour, 3},
    };
    for (const auto& c : colours) SetNumber(Engine().Records.ConfigRa.bytes, c.field, c.value);
}

}  // namespace

std::string EngineShortName() {
    return Engine().Session.EngineMaker.substr(0, 11);
}

Status ReadSystemDirVariable() {
    const std::string value = plat::GetEnv("RA");
    if (value.empty()) {
        Engine().Session.SystemDir.clear();
        return Status::Failure(
            "the environment variable RA, the RemoteAccess system directory that holds "
            "CONFIG.RA, is not set or is empty");
    }
    Engine().Session.SystemDir = AddBackslash(value);
    return {};
}

void ShowClosingBanner() {
    SetColour(7, 0);
    ClearScreen();
    OutputText("[");
    SetColour(15, 0);
    OutputText(Engine().Session.ProgramTitle);
    SetColour(7, 0);
    OutputText("] by [");
    SetColour(15, 0);
    OutputText(Engine().Session.EngineAuthor + "/" + EngineShortName());
    SetColour(7, 0);
    OutputText("] " + Engine().Session.EngineYear + ".\r\n");
}

namespace {

// What a display's run code does with its command line: runs it, unless a preview has put
// its own action in place.
void RunCodeCommand(std::string_view line) {
    RunCommand(line);
}
void (*g_runCodeAction)(std::string_view line) = RunCodeCommand;

const EngineHooks kEngineHooks = {
    .sysopKey = HandleSysopKey,
    .runCommand = [](std::string_view line) { g_runCodeAction(line); },
    .watchdog = SessionWatchdog,
    .endIfCallLost = EndIfCallLost,
    .hangUp = HangUp,
};

}  // namespace

void RegisterEngineHooks() {
    RegisterHooks(kEngineHooks);
    SetRunCodeAction(nullptr);
}

void EngineStartup() {
    RegisterEngineHooks();
    AnnounceEngine();

    const std::string first = plat::Param(1);
    if (UpperCase(first) == "/SETUP") {
        // A refused or failed patch is a failure the sysop's scripts can see.
        EndSession(EngineSetupScreen().Ok() ? 0 : 1, false);
    }
    if (first.empty() || first.find('?') != std::string::npos) {
        PrintUsage();
        EndSession(255, false);
    }

    if (plat::ParamCount() >= 2)
        Engine().Session.NodeDir = UpperCase(AddBackslash(plat::Param(2)));
    else
        Engine().Session.NodeDir = AddBackslash(plat::CurrentDir());

    ResetSessionState();

    if (LoadSession()) {
        plat::ConsoleLine(std::string(kFatalMark) + EngineShortName() + " Engine down at " +
                          WithoutParentheses(TimeText()) + " on " + WithoutParentheses(DateText()) +
                          ".");
        plat::ConsoleLine(Capped("  First problem: " + firstFatal));
        FossilClose();
        EndSession(0, false);
    }

    BeginSession();
}

void SetRunCodeAction(void (*action)(std::string_view line)) {
    g_runCodeAction = action ? action : RunCodeCommand;
}

void EngineStartupLocalView(const LocalViewCaller& caller) {
    RegisterEngineHooks();
    Engine().Session.LocalView = true;
    AnnounceEngine();
    Engine().Session.NodeDir = AddBackslash(plat::CurrentDir());
    ResetSessionState();
    Engine().Session.NodeNumber = "1";

    std::fill(std::begin(Engine().Records.ExitInfo.bytes),
              std::end(Engine().Records.ExitInfo.bytes), std::uint8_t{0});
    SetExitString(exitinfo::UserName, caller.UserName);
    SetExitNumber(exitinfo::Security, caller.Security);
    for (unsigned set = 0; set < 4; ++set)
        Engine().Records.ExitInfo.bytes[exitinfo::FlagSets.offset + set] = caller.FlagSets[set];
    SetExitNumber(exitinfo::Attributes1, caller.Attributes1);
    SetExitNumber(exitinfo::Attributes2, caller.Attributes2);
    SetExitNumber(exitinfo::TimeRemaining, caller.TimeRemaining);
    SetExitNumber(exitinfo::ScreenLength, 24);
    SetExitNumber(exitinfo::StatusPage, 1);
    for (const StrField* date :
         {&exitinfo::LastDate, &exitinfo::FirstDate, &exitinfo::Birthdate, &exitinfo::SubDate})
        SetExitString(*date, "  -  -  ");

    // The board's own settings, when RA names them, make the view look like the board;
    // without them the defaults stand in. Reading them changes nothing.
    SetConfigDefaults();
    std::fill(std::begin(Engine().Records.LimitsRa.bytes),
              std::end(Engine().Records.LimitsRa.bytes), std::uint8_t{0});
    SetNumber(Engine().Records.LimitsRa.bytes, limitsra::DailyTimeLimit, caller.TimeRemaining);
    if (ReadSystemDirVariable().Ok()) {
        if (!LoadConfig().Ok()) SetConfigDefaults();
        // Without the board's LIMITS.RA the caller's own time limit, set above, stands.
        (void)LoadLimits(caller.Security);
    }

    // No caller line: the view is a local call on the local port, never opened.
    Engine().Session.FossilPort = plat::kLocalPort;
    Engine().Session.RemoteActive = false;

    BeginSession();
}

void EngineToolStartup() {
    RegisterEngineHooks();
    Engine().Session.EngineAuthor = kEngineAuthor;
    Engine().Session.EngineMaker = kEngineMaker;
    Engine().Session.EngineYear = kEngineYear;
    Engine().Session.ProgramDir = Capped(plat::DirectoryOf(plat::Param(0)));
    // A tool without the board's CONFIG.RA works with an empty one.
    if (ReadSystemDirVariable().Ok()) (void)LoadConfig();
}

int EngineShutdown() {
    // The output below goes to the caller as long as the line holds, and a carrier that
    // drops meanwhile does not end the shut-down again.
    Engine().Session.Online = true;
    const bool timeUp = ExitNumber(exitinfo::TimeRemaining) == 0 && !Engine().Session.TimerFrozen;
    try {
        ShowClosingBanner();
        if (timeUp) OutputText("\r" + LanguagePrompt(kTimeLimitPrompt));
    } catch (const SessionEnd&) {
        // The closing texts are the board's: a hang-up code in one ends that text, never
        // the writing back below.
    }
    if (timeUp) {
        SetDtr(false);
        WriteLogLine('!', "Time limit exceeded.");
    }
    WriteLogLine('>', EngineShortName() + " Engine terminated.");
    FossilClose();
    // The end is silent about files it cannot write back: the board keeps the drop files it
    // wrote, and the exit code says the session ended as it should.
    (void)SaveExitInfo();
    (void)SavePagingMode();
    // Leave the sysop's cursor on the last line above the status bar.
    plat::SetWindow(1, 1, plat::kScreenCols, plat::kScreenRows);
    plat::GotoXY(1, 23);
    FossilClose();
    return 0;
}

int EndProcess(const SessionEnd& end) {
    const int code = end.shutDown ? EngineShutdown() : end.code;
    plat::ReleaseHost();
    return code;
}

}  // namespace vantor
