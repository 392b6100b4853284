// Command macros, DORINFO1.DEF, USERON.BBS status and the run of the child program.
#include "engine/shell/runcommand.h"

#include <cstdint>
#include <vector>

#include "engine/bbsfiles/activitylog.h"
#include "engine/bbsfiles/areafiles.h"
#include "engine/bbsfiles/exitinfo.h"
#include "engine/bbsfiles/sysfiles.h"
#include "engine/core/lifecycle.h"
#include "engine/core/session.h"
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

bool Holds(std::string_view line, std::string_view macro) {
    return FindMacro(line, macro) != std::string::npos;
}

std::string FirstName(std::string_view name) {
    const auto blank = name.find(' ');
    return std::string(blank == std::string_view::npos ? name : name.substr(0, blank));
}

std::string LastName(std::string_view name) {
    const auto blank = name.find(' ');
    return blank == std::string_view::npos ? std::string() : std::string(name.substr(blank + 1));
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
void RewriteDorinfo(std::string_view line) {
    const std::string path = NodeDir + "DORINFO1.DEF";
    const std::string work = NodeDir + "DORINFO0.DEF";
    std::vector<std::uint8_t> bytes;
    if (LocalView || !plat::ReadWholeFile(path, bytes)) return;

    // Can what a caller typed reach this? Yes: the name or handle he chose at the login
    // becomes lines 7 and 8, so it loses its control bytes and can never start a line of
    // its own (a security level or a time limit for the child).
    const std::string handle = ExitString(exitinfo::Handle);
    const std::string source = TextFileField(
        (Holds(line, "*A") && !handle.empty()) ? handle : ExitString(exitinfo::UserName));
    std::vector<std::string> lines = SplitLines(bytes);
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string text = lines[i];
        if (i + 1 == 5 && Holds(line, "*D")) {
            const auto at = FindMacro(text, "-R,");
            if (at != std::string::npos) text.erase(at, 2);
        } else if (i + 1 == 7) {
            text = UpperCase(FirstName(source));
        } else if (i + 1 == 8) {
            text = UpperCase(LastName(source));
        }
        out += text + "\r\n";
    }
    const int h = plat::FileOpen(work, plat::OpenMode::Create);
    if (h < 0) return;
    plat::FileWrite(h, out.data(), out.size());
    plat::FileClose(h);
    plat::FileRename(work, path);
}

// Removes every remaining star with the character after it.
std::string RemoveStars(std::string line) {
    for (auto star = line.find('*'); star != std::string::npos; star = line.find('*', star))
        line.erase(star, 2);
    return line;
}

// A value from the caller's record as one literal word for the command interpreter: plain
// words stay as they are, anything else is quoted; an empty value stays empty.
std::string ShellWord(std::string_view value) {
    for (char c : value) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        if (!plain) return plat::ShellQuote(value);
    }
    return std::string(value);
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

void RunCommand(std::string_view commandLine) {
    std::string line = Capped(commandLine);
    if (line.empty()) {
        if (ConfigNumber(configra::SysopShellSwap)) line = "*C*M";
        WriteLogLine('>', "SysOp Jumped to DOS.");
    } else {
        WriteLogLine('>', "DOS Shell : " + line);
    }

    SaveScreen(kCommandSlot);
    plat::SetWindow(1, 1, plat::kScreenCols, plat::kScreenRows);
    plat::SetTextAttr(7);
    plat::ClrScr();

    RewriteDorinfo(line);

    // Texts from the caller's record are quoted, so that a name can never change what the
    // command does; numbers are plain digits.
    const std::string name = ExitString(exitinfo::UserName);
    line = ReplaceMacro(line, "*B", std::to_string(ExitNumber(exitinfo::BaudRate)));
    line = ReplaceMacro(line, "*C", plat::GetEnv("COMSPEC"));
    line = ReplaceMacro(line, "*F", ShellWord(FirstName(name)));
    line = ReplaceMacro(line, "*G", (ExitNumber(exitinfo::Attributes1) & 0x08) ? "1" : "0");
    line = ReplaceMacro(line, "*N", ShellWord(NodeNumber));
    line = ReplaceMacro(line, "*L", ShellWord(LastName(name)));
    line = ReplaceMacro(line, "*P", std::to_string(FossilPort + 1));
    line = ReplaceMacro(line, "*T", std::to_string(ExitNumber(exitinfo::TimeRemaining)));
    line = ReplaceMacro(line, "*R", std::to_string(ExitSigned(exitinfo::UserRecordNumber)));

    bool nodeStatus = false;
    std::uint8_t savedStatus = 0;
    std::string savedStatusText;
    const auto u = FindMacro(line, "*U");
    if (u != std::string::npos) {
        auto end = line.find(' ', u + 2);
        if (end == std::string::npos) end = line.size();
        const std::string word = line.substr(u + 2, end - (u + 2));
        line.erase(u, std::min(line.size() - u, end - u + 1));
        // Only the two status fields change, so the node's record is read fresh first.
        if (!TransferUserOn(Transfer::Read)) {
            nodeStatus = true;
            savedStatus = static_cast<std::uint8_t>(GetNumber(UserOn.bytes, useron::NodeStatus));
            savedStatusText = GetString(UserOn.bytes, useron::NodeStatusText);
            SetNumber(UserOn.bytes, useron::NodeStatus, 255);
            SetString(UserOn.bytes, useron::NodeStatusText, word);
            TransferUserOn(Transfer::Write);
        }
    }

    const bool restoreTime = Holds(line, "*!");
    const std::uint32_t timeBefore = ExitNumber(exitinfo::TimeRemaining);
    const bool keepFossil = Holds(line, "*H");
    const bool clearChat = Holds(line, "*#");

    const auto zero = FindMacro(line, "*0");
    if (zero != std::string::npos)
        line = Capped(line.insert(zero, GetString(FileArea.bytes, filearea::FilePath)));
    line = ReplaceMacro(line, "*1", std::to_string(ExitNumber(exitinfo::LastMsgArea)));

    int swapFlags = 0;
    if (Holds(line, "*M")) {
        if (ConfigNumber(configra::SwapToEms)) swapFlags += 6;
        if (ConfigNumber(configra::SwapToXms)) swapFlags += 1;
        if (swapFlags & 4)
            LocalLine("\xFE EMS Swapping enabled.");
        else if (swapFlags & 1)
            LocalLine("\xFE XMS Swapping enabled.");
        else
            LocalLine("\xFE EMS/XMS Swapping not enabled.");
    }
    line = RemoveStars(line);

    if (!keepFossil) FossilClose();
    SaveExitInfo();

    plat::ConsoleWrite("\xFE Shelling to DOS, Type EXIT to Return");
    plat::RefreshScreen();
    // With nothing left to run, the sysop's shell key opens an interactive shell.
    const int status = line.empty() ? plat::RunShell() : plat::RunCommand(line);
    plat::ConsoleWrite("\r\n");
    if (status < 0) {
        if (swapFlags > 0) LocalLine("! Error, Could not Swap program, Swapping not in use.");
        LocalLine("! Error, Could not open DOS Window, aborting.");
        plat::Delay(50);
    }

    LoadExitInfo();
    if (!keepFossil) FossilOpen();
    if (nodeStatus && !TransferUserOn(Transfer::Read)) {
        SetNumber(UserOn.bytes, useron::NodeStatus, savedStatus);
        SetString(UserOn.bytes, useron::NodeStatusText, savedStatusText);
        TransferUserOn(Transfer::Write);
    }
    if (clearChat) SetExitBool(exitinfo::WantsChat, false);
    if (restoreTime) SetExitNumber(exitinfo::TimeRemaining, timeBefore);

    SelectLocalWindow();
    RestoreScreen(kCommandSlot, false);
    DrawStatusBar();
}

}  // namespace vantor
