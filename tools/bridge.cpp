// The bridge: a board description and a DOOR32.SYS or DOOR.SYS in, the RemoteAccess files
// the engine reads out, all written by the board writer.
#include "tools/bridge.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <vector>

#include "engine/bbsfiles/doorsys.h"
#include "engine/bbsfiles/exitinfo.h"
#include "engine/util/text.h"
#include "platform/handoff.h"
#include "platform/numbers.h"
#include "platform/platform.h"
#include "tools/boardwriter.h"

namespace vantor {

namespace {

// Files of a full board that the engine can do without; a bridged board gets only the
// caller's drop files, CONFIG.RA, LIMITS.RA and LANGUAGE.RA with its prompt file.
constexpr const char* kNotWritten =
    "PROTOCOL.RA, PAGESTAT.RA, MSGINFO.BBS, USERSXI.BBS, USERON.BBS, MESSAGES.RA, "
    "MESSAGES.RDX, FILES.RA, FILES.RDX, MGROUPS.RA, MGROUPS.RDX, FGROUPS.RA, FGROUPS.RDX, "
    "TAGLIST.RA";

// The board writer's defaults describe a sample caller; a bridged caller has none of
// that history, so these values come first and the description may still set its own.
constexpr const char* kNeutralCaller = R"(
[EXITINFO.BBS]
TotalCalls = 0
LastCaller = ""
UserName = ""
Location = ""
DataPhone = ""
HomePhone = ""
LastTime = ""
LastDate = "  -  -  "
NumberOfCalls = 0
FirstDate = "  -  -  "
Birthdate = "  -  -  "
)";

// A remote caller whose speed the file gives as 0 or beyond what the record holds (a
// telnet board often writes 115200): the fastest common modem speed, so the call stays
// a remote one for the carrier and inactivity watch.
constexpr std::uint32_t kRemoteBaudFallback = 57600;

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string line(text.substr(pos, end - pos));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        pos = end + 1;
    }
    return lines;
}

std::string LineAt(const std::vector<std::string>& lines, std::size_t n) {
    return n >= 1 && n <= lines.size() ? lines[n - 1] : std::string();
}

// Line n of a drop file without the blanks and tabs at its ends.
std::string TrimmedLine(const std::vector<std::string>& lines, std::size_t n) {
    return std::string(TrimEnds(LineAt(lines, n), " \t"));
}

// A decimal number of a drop-file line; false when the line holds none.
bool LineNumber(const std::vector<std::string>& lines, std::size_t n, long& out) {
    return plat::ReadDigits(TrimmedLine(lines, n), out);
}

long Clamp(long v, long lo, long hi) {
    return std::max(lo, std::min(hi, v));
}

// A value for the board writer that stays as it is: quoted, and with "%" written as a
// byte escape, so a caller named "%SYSTEM%" is not turned into a directory.
std::string Literal(std::string_view text) {
    std::string quoted;
    for (char c : QuoteBoardString(text)) {
        if (c == '%') {
            quoted += "\\x25";
        } else {
            quoted += c;
        }
    }
    return quoted;
}

// Can what a caller typed reach this? Yes: his names, city and phone numbers come from
// the board's drop file, and every text written here ends up in DOOR.SYS as a line of
// its own, so it loses its control bytes (a lone CR would end a line for DOS readers).
std::string Field(std::string text, const StrField& f) {
    if (text.size() > f.size) text.resize(f.size);
    return Literal(TextFileField(text));
}

struct BridgeOptions {
    bool telnet = false;
    bool utf8 = false;
    std::string line;  // empty: from the drop file
};

// Takes the [Bridge] sections out of the description, for the board writer does not know
// them.
Status TakeBridgeOptions(BoardDescription& d, BridgeOptions& o) {
    std::vector<BoardSection> rest;
    for (BoardSection& s : d.sections) {
        if (s.name != "BRIDGE") {
            rest.push_back(std::move(s));
            continue;
        }
        for (const BoardEntry& e : s.entries) {
            const std::string key = UpperCase(e.key);
            const std::string where = "line " + std::to_string(e.line) + ": ";
            if (key == "TELNET" || key == "UTF8") {
                const std::optional<bool> flag = ReadBoardFlag(e.value);
                if (!flag) return Status::Failure(where + e.key + ": yes or no");
                (key == "TELNET" ? o.telnet : o.utf8) = *flag;
            } else if (key == "LINE") {
                auto text = ReadBoardText(e.value);
                if (!text.Ok())
                    return Status::Failure(where + e.key + ": " + text.Problem().Text());
                o.line = *text;
            } else {
                return Status::Failure(where + "[Bridge] has no key \"" + e.key + "\"");
            }
        }
    }
    d.sections = std::move(rest);
    return {};
}

// An absolute directory without "." and ".." parts, so that a relative one given from a
// board's start-up folder ("./bridge.board") names the same place as its absolute path.
std::string Absolute(std::string dir) {
    if (dir.empty()) return dir;
    if (dir[0] != '/') dir = plat::CurrentDir() + "/" + dir;
    dir = std::filesystem::path(dir).lexically_normal().string();
    if (dir.back() != '/') dir += '/';
    return dir;
}

// The directory a named file lies in, as an absolute path with its closing "/".
std::string AbsoluteDirectoryOf(const std::string& path) {
    const std::string dir = plat::HostDirectoryOf(path);
    return dir.empty() ? plat::CurrentDir() + "/" : Absolute(dir);
}

std::string AbsoluteFile(const std::string& path) {
    const std::string whole =
        !path.empty() && path[0] == '/' ? path : plat::CurrentDir() + "/" + path;
    return std::filesystem::path(whole).lexically_normal().string();
}

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The caller's graphics mode in the two attribute bytes (and RIP), on the written record.
Status SetGraphics(const std::string& nodeDir, int emulation) {
    const std::string path = nodeDir + "EXITINFO.BBS";
    auto read = plat::ReadWholeFile(path);
    if (!read.Ok() || read->size() < kExitInfoSize)
        return Status::Failure("cannot read back " + path +
                               (read.Ok() ? "" : ": " + read.Problem().Text()));
    std::vector<std::uint8_t>& rec = *read;
    std::uint32_t a1 =
        GetNumber(rec.data(), exitinfo::Attributes1) & ~std::uint32_t{exitinfo::kAnsiBit};
    std::uint32_t a2 =
        GetNumber(rec.data(), exitinfo::Attributes2) & ~std::uint32_t{exitinfo::kAvatarBit};
    if (emulation != 0) a1 |= exitinfo::kAnsiBit;
    if (emulation == 2) a2 |= exitinfo::kAvatarBit;
    SetNumber(rec.data(), exitinfo::Attributes1, a1);
    SetNumber(rec.data(), exitinfo::Attributes2, a2);
    SetBool(rec.data(), exitinfo::RipMode, emulation == 3);
    if (plat::Status written = plat::WriteFileAtomic(path, rec); !written.Ok())
        return Status::Failure("cannot write " + path + ": " + written.Text());
    return {};
}

// A DOOR32.SYS beside the DOOR.SYS that was read: a board that writes one kind does not
// remove the other, so one left from another call is named when its caller or node is not
// this one's, and never read.
void NoteOtherCall(const std::string& doorSysPath, const BridgeCaller& caller,
                   std::vector<std::string>& notes) {
    const std::string other = plat::ResolvePath(plat::HostDirectoryOf(doorSysPath) + "DOOR32.SYS");
    if (other.empty() || !plat::FileExists(other)) return;
    const auto bytes = plat::ReadWholeFile(other);
    if (!bytes.Ok()) return;
    BridgeCaller old;
    const std::string text(bytes->begin(), bytes->end());
    if (!ParseDoor32Sys(text, old).Ok()) return;
    const bool sameUser = old.userRecord == caller.userRecord && old.realName == caller.realName;
    if (old.node == caller.node && sameUser) return;
    notes.push_back(
        other + " is for " +
        (sameUser ? "" : "another caller (" + std::string(TextFileField(old.realName)) + ") ") +
        (old.node == caller.node ? "" : "node " + std::string(TextFileField(old.node)) + " ") +
        "and is not read: this call's drop file is " + doorSysPath);
}

}  // namespace

Status ParseDoor32Sys(std::string_view text, BridgeCaller& out) {
    const std::vector<std::string> lines = SplitLines(text);
    BridgeCaller c;
    c.door32 = true;
    long n = 0;
    if (!LineNumber(lines, 1, n) || n > 2)
        return Status::Failure(
            "DOOR32.SYS line 1: the comm type 0 (local), 1 (serial) or 2 (telnet)");
    c.commType = static_cast<int>(n);
    // A board that hands over no descriptor writes -1 (or leaves the line empty); whether
    // the caller can be reached without one is for the bridge to decide.
    const plat::Decimal handle =
        plat::ScanDecimal(TrimmedLine(lines, 2), {.sign = true, .limit = 999999999});
    c.handleRead = handle.number && !handle.tooLarge;
    c.handle = c.handleRead && handle.value >= 0 ? static_cast<long>(handle.value) : -1;
    if (LineNumber(lines, 3, n)) c.baud = static_cast<std::uint32_t>(n);
    if (LineNumber(lines, 5, n)) c.userRecord = n;
    c.realName = TrimmedLine(lines, 6);
    c.alias = TrimmedLine(lines, 7);
    if (c.realName.empty()) c.realName = c.alias;
    if (!LineNumber(lines, 8, c.security))
        return Status::Failure("DOOR32.SYS line 8: the caller's security level");
    if (!LineNumber(lines, 9, c.minutesLeft))
        return Status::Failure("DOOR32.SYS line 9: the caller's minutes left");
    if (LineNumber(lines, 10, n) && n <= 4) c.emulation = static_cast<int>(n);
    if (!TrimmedLine(lines, 11).empty()) c.node = TrimmedLine(lines, 11);
    out = c;
    return {};
}

bool LooksLikeDoor32Sys(std::string_view text, std::string_view fileName) {
    const std::vector<std::string> lines = SplitLines(text.substr(0, 64));
    const std::string first = UpperCase(TrimmedLine(lines, 1));
    if (first == "0" || first == "1" || first == "2") return true;
    if (first.starts_with("COM")) return false;
    return UpperCase(std::string(fileName)) == "DOOR32.SYS";
}

BridgeStdio ProbeBridgeStdio(bool outputIsTheDoors) {
    using plat::Endpoint;
    const Endpoint in = plat::EndpointOf(0);
    const Endpoint out = plat::EndpointOf(1);
    auto caller = [](Endpoint e) { return e == Endpoint::Terminal || e == Endpoint::Socket; };
    BridgeStdio s;
    s.usable = caller(in) && (!outputIsTheDoors || caller(out));
    s.boardsOwn = s.usable && (in == Endpoint::Socket || plat::LeadsSessionOf(0));
    s.checkHandles = true;
    return s;
}

Status ParseDoorSysCaller(std::string_view text, BridgeCaller& out) {
    const std::vector<std::string> lines = SplitLines(text);
    BridgeCaller c;
    c.comLine = TrimmedLine(lines, 1);
    if (c.comLine.empty())
        return Status::Failure("DOOR.SYS line 1: the port, such as COM1: (COM0: for a local call)");
    long n = 0;
    if (LineNumber(lines, 2, n)) c.baud = static_cast<std::uint32_t>(n);
    if (!TrimmedLine(lines, 4).empty()) c.node = TrimmedLine(lines, 4);
    c.realName = TrimmedLine(lines, 10);
    c.location = TrimmedLine(lines, 11);
    c.homePhone = TrimmedLine(lines, 12);
    c.dataPhone = TrimmedLine(lines, 13);
    if (!LineNumber(lines, 15, c.security))
        return Status::Failure("DOOR.SYS line 15: the caller's security level");
    if (!LineNumber(lines, 19, c.minutesLeft))
        return Status::Failure("DOOR.SYS line 19: the caller's minutes left");
    const std::string graphics = UpperCase(TrimmedLine(lines, 20));
    c.emulation = graphics == "GR" ? 1 : graphics == "RIP" ? 3 : 0;
    LineNumber(lines, 21, c.screenLength);
    LineNumber(lines, 26, c.userRecord);
    c.alias = TrimmedLine(lines, 36);
    out = c;
    return {};
}

Status RunBridge(const std::string& descriptionPath, const std::string& dropFileGiven,
                 const std::string& nodeDirGiven, BridgeResult& result, const BridgeCall& call,
                 std::vector<std::string>* notes) {
    const std::string dropFilePath = AbsoluteFile(dropFileGiven);
    BoardDescription board;
    if (Status read = ReadBoardDescription(descriptionPath, board); !read.Ok()) return read;
    BridgeOptions options;
    if (Status taken = TakeBridgeOptions(board, options); !taken.Ok())
        return Status::Failure(descriptionPath + ": " + taken.Text());
    if (!call.line.empty()) options.line = call.line;
    const auto drop = plat::ReadWholeFile(dropFilePath);
    if (!drop.Ok())
        return Status::Failure("cannot read " + dropFilePath + ": " + drop.Problem().Text());
    const std::string dropText(drop->begin(), drop->end());
    const bool door32 = LooksLikeDoor32Sys(dropText, BaseName(dropFilePath));
    BridgeCaller caller;
    if (Status parsed =
            door32 ? ParseDoor32Sys(dropText, caller) : ParseDoorSysCaller(dropText, caller);
        !parsed.Ok())
        return Status::Failure(dropFilePath + ": " + parsed.Text());
    if (!door32 && notes) NoteOtherCall(dropFilePath, caller, *notes);
    const std::string nodeDir =
        nodeDirGiven.empty() ? AbsoluteDirectoryOf(dropFilePath) : Absolute(nodeDirGiven);

    // Where the caller is: DOOR32.SYS hands over a descriptor, DOOR.SYS names a port, and
    // the sysop's Line beats both. A DOOR32.SYS without a descriptor leaves the caller on
    // standard input and output, which must then be a terminal or a socket; under comm
    // type 0 that is a local call unless the sysop says otherwise or the board has given
    // the caller a session or socket of its own.
    const BridgeStdio stdio = call.stdio ? *call.stdio : ProbeBridgeStdio();
    std::uint16_t port = plat::kLocalPort;
    std::string line = options.line;
    bool onStdio = false;
    std::string unreachable =
        door32 ? "DOOR32.SYS hands over no descriptor" : "DOOR.SYS names a port";
    if (door32) {
        const bool notOpen =
            stdio.checkHandles && caller.handleRead && caller.handle >= 0 &&
            plat::EndpointOf(static_cast<int>(caller.handle)) == plat::Endpoint::Closed;
        const bool noDescriptor =
            caller.handleRead ? caller.handle < 0 || notOpen : caller.commType == 0;
        const bool remote =
            caller.commType != 0 || (noDescriptor && (!options.line.empty() || stdio.boardsOwn));
        if (remote) port = 0;
        if (remote && line.empty()) {
            if (!caller.handleRead && !noDescriptor)
                return Status::Failure(
                    dropFilePath +
                    ": DOOR32.SYS line 2: the comm or socket handle (or say the caller line "
                    "with --line or in [Bridge] Line)");
            onStdio = noDescriptor;
            if (!noDescriptor) line = "fd:" + std::to_string(caller.handle);
            if (notOpen)
                unreachable = "DOOR32.SYS line 2 names descriptor " +
                              std::to_string(caller.handle) + ", which is not open here";
        }
    } else {
        port = PortFromComLine(caller.comLine);
        onStdio = line.empty();  // how Linux boards hand a native door its caller
    }
    if (port != plat::kLocalPort && onStdio) {
        if (!stdio.usable)
            return Status::Failure(
                dropFilePath + ": " + unreachable +
                ", and standard input and output are not a terminal or a socket: say "
                "where the caller is with --line or in [Bridge] Line");
        line = "stdio";
    }
    const bool local = port == plat::kLocalPort;
    std::uint32_t baud = caller.baud;
    if (local) {
        baud = 0;
    } else if (baud == 0 || baud > 65535) {
        baud = kRemoteBaudFallback;
    }

    // The description as the board writer is to see it: neutral caller values first, the
    // sysop's description, then the caller from the drop file.
    BoardDescription neutral;
    // The program's own text, which every bridge test parses.
    (void)ParseBoardDescription(kNeutralCaller, neutral);
    board.sections.insert(board.sections.begin(), neutral.sections.begin(), neutral.sections.end());
    std::string omit = kNotWritten;
    const std::string ownDoorSys = plat::ResolvePath(nodeDir + "DOOR.SYS");
    if (!door32 && ownDoorSys == plat::ResolvePath(dropFilePath)) {
        omit += ", DOOR.SYS";  // the board's own file already says what the engine reads
    }
    SetBoardValue(board, "Board", "NodeDir", Literal(nodeDir));
    SetBoardValue(board, "Board", "Omit", omit);
    AddBoardSection(board, "EXITINFO.BBS");
    auto set = [&](std::string_view key, const std::string& value) {
        SetBoardValue(board, "EXITINFO.BBS", key, value);
    };
    set("BaudRate", std::to_string(baud));
    set("UserName", Field(caller.realName, exitinfo::UserName));
    set("Handle", Field(caller.alias, exitinfo::Handle));
    set("Security", std::to_string(Clamp(caller.security, 0, 65535)));
    set("TimeRemaining", std::to_string(Clamp(caller.minutesLeft, 0, 65535)));
    set("UserRecordNumber", std::to_string(Clamp(caller.userRecord, 0, 0x7FFFFFFF)));
    if (!caller.door32) {
        set("Location", Field(caller.location, exitinfo::Location));
        set("HomePhone", Field(caller.homePhone, exitinfo::HomePhone));
        set("DataPhone", Field(caller.dataPhone, exitinfo::DataPhone));
    }
    if (caller.screenLength > 0)
        set("ScreenLength", std::to_string(Clamp(caller.screenLength, 1, 255)));
    const plat::DateTime now = plat::Now();
    char loginTime[8];
    std::snprintf(loginTime, sizeof loginTime, "%02d:%02d", now.hour % 100, now.minute % 100);
    set("LoginTime", Literal(loginTime));
    AddBoardSection(board, "DOOR.SYS");
    SetBoardValue(board, "DOOR.SYS", "ComPort",
                  local ? "COM0:" : "COM" + std::to_string(port + 1) + ":");
    // The node number is the board's, not the caller's, but it is a DOOR.SYS line too.
    SetBoardValue(board, "DOOR.SYS", "NodeNumber", Literal(TextFileField(caller.node)));
    SetBoardValue(board, "DOOR.SYS", "Line 20", caller.emulation == 0 ? "NG" : "GR");

    BoardDirs dirs;
    if (Status written = WriteBoard(board, AbsoluteDirectoryOf(descriptionPath), dirs);
        !written.Ok())
        return Status::Failure(descriptionPath + ": " + written.Text());
    if (Status graphics = SetGraphics(dirs.nodeDir, caller.emulation); !graphics.Ok())
        return graphics;

    result = BridgeResult{};
    result.systemDir = dirs.systemDir;
    result.nodeDir = dirs.nodeDir;
    if (!local) {
        if (options.telnet) line += ",telnet";
        if (options.utf8) line += ",utf8";
        result.comName = "VANTOR_COM" + std::to_string(port + 1);
        result.comValue = line;
    }
    return {};
}

// Can what a caller typed reach this? No caller field does: the directory is the
// description's and the line's value is built from a number; both are quoted for the
// shell all the same, since the board's script runs these lines.
std::string BridgeShellLines(const BridgeResult& r) {
    std::string out = "export RA=" + plat::ShellQuote(r.systemDir) + "\n";
    if (!r.comName.empty())
        out += "export " + r.comName + "=" + plat::ShellQuote(r.comValue) + "\n";
    return out;
}

}  // namespace vantor
