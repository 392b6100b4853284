// Command macros, DORINFO1.DEF, USERON.BBS status and the run of the child program.
#include "engine/shell/runcommand.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/bbsfiles/activitylog.h"
#include "engine/bbsfiles/areafiles.h"
#include "engine/bbsfiles/exitinfo.h"
#include "engine/bbsfiles/records.h"
#include "engine/bbsfiles/sysfiles.h"
#include "engine/display/ansi.h"
#include "engine/shell/commandline.h"
#include "engine/state/session.h"
#include "engine/statusbar/statusbar.h"
#include "engine/term/fossil.h"
#include "engine/term/output.h"
#include "engine/term/screensave.h"
#include "engine/util/text.h"
#include "platform/platform.h"

namespace vantor {

namespace {

constexpr std::uint8_t kCommandSlot = 3;

// Position of `macro` in `line` at or after `from`, compared without regard to case.
std::size_t FindMacro(std::string_view line, std::string_view macro, std::size_t from = 0) {
    const std::string upperLine = UpperCase(line);
    const std::string upperMacro = UpperCase(macro);
    return upperLine.find(upperMacro, from);
}

std::vector<std::string> SplitLines(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::string> lines;
    std::string current;
    for (std::uint8_t b : bytes) {
        if (b == '\n') {
            if (!current.empty() && current.back() == '\r') current.pop_back();
            lines.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(b);
        }
    }
    if (!current.empty()) lines.push_back(current);
    return lines;
}

// Brings DORINFO1.DEF up to date for the child: the caller's names on lines 7 and 8 and,
// with *D, line 5 without its "-R" marker. The new file is built beside the old one and
// renamed over it, so a failure never leaves the node without a DORINFO1.DEF; the work
// file itself is made under a fresh name too, so links planted under either name are
// replaced, never written through.
void RewriteDorinfo(bool useHandle, bool dropRMarker) {
    const std::string path = Engine().Session.NodeDir + "DORINFO1.DEF";
    const std::string work = Engine().Session.NodeDir + "DORINFO0.DEF";
    if (Engine().Session.LocalView) return;
    auto bytes = plat::ReadWholeFile(path);
    if (!bytes.Ok()) return;

    // Can what a caller typed reach this? Yes: the name or handle he chose at the login
    // becomes lines 7 and 8, so it loses its control bytes and can never start a line of
    // its own (a security level or a time limit for the child).
    const std::string handle = ExitString(exitinfo::Handle);
    const std::string source =
        TextFileField((useHandle && !handle.empty()) ? handle : ExitString(exitinfo::UserName));
    std::vector<std::string> lines = SplitLines(*bytes);
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string text = lines[i];
        if (i + 1 == 5 && dropRMarker) {
            const auto at = FindMacro(text, "-R,");
            if (at != std::string::npos) text.erase(at, 2);
        } else if (i + 1 == 7) {
            text = UpperCase(NameBeforeBlank(source));
        } else if (i + 1 == 8) {
            text = UpperCase(NameAfterBlank(source));
        }
        out += text + "\r\n";
    }
    auto file = plat::FileOpen(work, plat::OpenMode::Create);
    if (!file.Ok()) return;
    file->Write(out.data(), out.size());
    file->Commit();
    // A rename that fails leaves the old DORINFO1.DEF in place, which the child reads as
    // the board wrote it: nothing the caller sees is lost, so it is not reported.
    (void)plat::FileRename(work, path);
}

// Whether an expanded line may run, and why not. A line runs whole or not at all, and the
// caller's text goes only to a shell whose quoting the expansion applies.
Status MayRun(const CommandExpansion& ex) {
    if (const std::size_t limit = plat::MaxCommandLine(); ex.line.size() > limit)
        return Status::Failure("Command not run: its line is " + std::to_string(ex.line.size()) +
                               " characters long, more than the " + std::to_string(limit) +
                               " this system can pass on whole");
    if (ex.callerText && !ex.line.empty()) {
        const plat::CommandInterpreter shell = plat::LineInterpreter();
        // Where COMSPEC is unset the interpreter is /bin/sh, which may be linked elsewhere.
        const std::string named = plat::GetEnv("COMSPEC").empty()
                                      ? "the command interpreter is " + shell.path
                                      : "COMSPEC names " + shell.path;
        if (!shell.posixQuoting)
            return Status::Failure("Command not run: it holds the caller's text and " + named +
                                   ", not a POSIX shell, whose quoting the door cannot apply");
    }
    return {};
}

void LocalLine(std::string_view text) {
    plat::ConsoleWrite(text);
    plat::ConsoleWrite("\r\n");
}

}  // namespace

std::string ReplaceMacro(std::string_view line, std::string_view macro, std::string_view value) {
    std::string result(line);
    if (macro.empty()) return Capped(result);
    std::size_t at = FindMacro(result, macro);
    while (at != std::string::npos) {
        result.replace(at, macro.size(), value);
        at = FindMacro(result, macro, at + value.size());
    }
    return Capped(result);
}

std::string DeleteMacro(std::string_view line, std::string_view macro) {
    std::string result(line);
    const auto at = FindMacro(result, macro);
    if (at != std::string::npos) result.erase(at, macro.size());
    return result;
}

MacroValues SessionMacroValues() {
    MacroValues v;
    v.baud = std::to_string(ExitNumber(exitinfo::BaudRate));
    v.comspec = plat::GetEnv("COMSPEC");
    v.userName = ExitString(exitinfo::UserName);
    v.ansi = (ExitNumber(exitinfo::Attributes1) & exitinfo::kAnsiBit) ? "1" : "0";
    v.node = Engine().Session.NodeNumber;
    v.port = std::to_string(Engine().Session.FossilPort + 1);
    v.time = std::to_string(ExitNumber(exitinfo::TimeRemaining));
    v.record = std::to_string(ExitSigned(exitinfo::UserRecordNumber));
    v.filePath = GetString(Engine().Records.FileArea.bytes, filearea::FilePath);
    v.lastMsgArea = std::to_string(ExitNumber(exitinfo::LastMsgArea));
    return v;
}

namespace {

// What a program relayed to the caller has sent and the local screen has not shown yet: an
// ANSI sequence cut by the end of a read.
std::string g_mirrorHeld;

// A cut sequence longer than this is taken as ended, so a program that never ends one
// (or echoes a caller who does not) is not held in memory and scanned again read after read.
constexpr std::size_t kMostHeld = 256;

}  // namespace

void MirrorProgramOutput(std::string_view bytes) noexcept {
    g_mirrorHeld.append(bytes);
    const std::string_view text = g_mirrorHeld;
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] == '\x1b') {
            AnsiStep step = LocalAnsiEffectAt(text.substr(at), true);
            if (step.length == kAnsiSequenceCut) {
                if (text.size() - at <= kMostHeld) break;  // the rest comes with the next read
                step = LocalAnsiEffectAt(text.substr(at), false);
            }
            if (step.length > 0) {
                at += step.length;
                continue;
            }
        }
        plat::ConsoleWriteChar(static_cast<std::uint8_t>(text[at++]));
    }
    g_mirrorHeld.erase(0, at);
}

void RunCommand(std::string_view commandLine, plat::CommandFor who) {
    std::string line(commandLine);
    if (line.empty()) {
        if (ConfigNumber(configra::SysopShellSwap)) line = "*C*M";
        WriteLogLine('>', "SysOp Jumped to DOS.");
    } else {
        WriteLogLine('>', "DOS Shell : " + Capped(line));
    }

    // Can what a caller typed reach this? Yes: the name and the node number inside the
    // line. The expansion reads only the sysop's text and quotes what the caller chose.
    const CommandExpansion ex = ExpandCommandLine(line, SessionMacroValues());
    if (Status refused = MayRun(ex); !refused.Ok()) {
        plat::ConsoleLine(refused.Text());
        WriteLogLine('!', refused.Text());
        return;
    }

    SaveScreen(kCommandSlot);
    plat::SetWindow(1, 1, plat::kScreenCols, plat::kScreenRows);
    plat::SetTextAttr(7);
    plat::ClrScr();

    RewriteDorinfo(ex.dorinfoHandle, ex.dorinfoNoR);

    std::uint8_t savedStatus = 0;
    std::string savedStatusText;
    if (ex.status) {
        // Only the two status fields change, so the node's record is read fresh first. A
        // node with no record yet gets one (the file grows, any records before it zero, as
        // the board's own writer leaves free nodes), so other nodes see the status too.
        // A node record that cannot be read or written is skipped: the status word is a
        // courtesy to the other nodes, and the program runs all the same.
        (void)TransferUserOn(Transfer::Read);
        savedStatus =
            static_cast<std::uint8_t>(GetNumber(Engine().Records.UserOn.bytes, useron::NodeStatus));
        savedStatusText = GetString(Engine().Records.UserOn.bytes, useron::NodeStatusText);
        SetNumber(Engine().Records.UserOn.bytes, useron::NodeStatus, 255);
        SetString(Engine().Records.UserOn.bytes, useron::NodeStatusText, ex.statusWord);
        (void)TransferUserOn(Transfer::Write);
    }
    const std::uint32_t timeBefore = ExitNumber(exitinfo::TimeRemaining);
    line = ex.line;

    int swapFlags = 0;
    if (ex.swap) {
        if (ConfigNumber(configra::SwapToEms)) swapFlags += 6;
        if (ConfigNumber(configra::SwapToXms)) swapFlags += 1;
        if (swapFlags & 4)
            LocalLine("\xFE EMS Swapping enabled.");
        else if (swapFlags & 1)
            LocalLine("\xFE XMS Swapping enabled.");
        else
            LocalLine("\xFE EMS/XMS Swapping not enabled.");
    }
    if (!ex.keepFossil) FossilClose();
    // A drop file that cannot be opened is skipped: the program then reads the record the
    // board left, and the session goes on with the one in memory.
    (void)SaveExitInfo();

    plat::ConsoleWrite("\xFE Shelling to DOS, Type EXIT to Return");
    plat::RefreshScreen();
    // With nothing left to run, the sysop's shell key opens an interactive shell.
    g_mirrorHeld.clear();
    plat::SetRelayMirror(MirrorProgramOutput);
    const int status = line.empty() ? plat::RunShell() : plat::RunCommand(line, who);
    plat::ConsoleWrite("\r\n");
    if (status < 0) {
        if (swapFlags > 0) LocalLine("! Error, Could not Swap program, Swapping not in use.");
        LocalLine("! Error, Could not open DOS Window, aborting.");
        plat::Delay(50);
    }

    // Read back what the program changed; a file that no longer opens leaves the record in
    // memory as it was.
    (void)LoadExitInfo();
    // The link's state comes from the carrier either way; a driver that no longer answers
    // is not reported in the middle of a session.
    if (!ex.keepFossil) (void)FossilOpen();
    if (ex.status) {
        // Whatever became of the file meanwhile, the node does not keep showing the word.
        (void)TransferUserOn(Transfer::Read);
        SetNumber(Engine().Records.UserOn.bytes, useron::NodeStatus, savedStatus);
        SetString(Engine().Records.UserOn.bytes, useron::NodeStatusText, savedStatusText);
        (void)TransferUserOn(Transfer::Write);
    }
    if (ex.clearChat) SetExitBool(exitinfo::WantsChat, false);
    if (ex.restoreTime) SetExitNumber(exitinfo::TimeRemaining, timeBefore);

    SelectLocalWindow();
    RestoreScreen(kCommandSlot, false);
    DrawStatusBar();
}

}  // namespace vantor
