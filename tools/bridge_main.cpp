// Command-line front of the bridge: the files written, then the door started with the
// settings (after "--"), or the settings printed as shell lines.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/util/gnuoptions.h"
#include "platform/handoff.h"
#include "platform/numbers.h"
#include "platform/platform.h"
#include "tools/bridge.h"

namespace {

constexpr const char* kUsage =
    "Usage: lumora-bridge [--line=LINE] DESCRIPTION DROPFILE [NODEDIR] -- PROGRAM [ARG...]\n"
    "       lumora-bridge [--line=LINE] DESCRIPTION DROPFILE [NODEDIR]\n"
    "       lumora-bridge --help | --version\n"
    "Writes EXITINFO.BBS and DOOR.SYS for the caller of DROPFILE (a DOOR32.SYS\n"
    "or DOOR.SYS) into NODEDIR (default: the drop file's directory) and the\n"
    "RemoteAccess system files that DESCRIPTION describes. After \"--\" it then\n"
    "starts PROGRAM with RA and the caller line set, and starts nothing when it\n"
    "fails; without it, it prints those settings as shell lines.\n"
    "  --line=LINE  the caller line (a VANTOR_COM1 value such as stdio, fd:5 or\n"
    "               connect:127.0.0.1:2000), whatever the drop file and [Bridge] say\n"
    "Example:\n"
    "  lumora-bridge /bbs/lumora/bridge.board /bbs/node1/door32.sys -- \\\n"
    "      /bbs/lumora/lumora MAIN /bbs/node1\n";

struct Arguments {
    std::string line;
    std::vector<std::string> files;    // description, drop file, node directory
    std::vector<std::string> program;  // after "--"
    bool start = false;
};

// False on a usage error.
bool ReadArguments(int argc, char** argv, Arguments& a) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") {
            a.start = true;
            a.program.assign(argv + i + 1, argv + argc);
            break;
        }
        if (arg.starts_with("--line=")) {
            a.line = arg.substr(7);
            if (a.line.empty()) return false;
        } else if (arg == "--line" && i + 1 < argc) {
            a.line = argv[++i];
        } else if (arg.starts_with("--")) {
            return false;
        } else {
            a.files.push_back(arg);
        }
    }
    return (a.files.size() == 2 || a.files.size() == 3) && (!a.start || !a.program.empty());
}

// Is standard error the caller's line? Then no word of ours may go there: the board's
// caller would read it. That is so when it is the descriptor the caller line uses, or a
// terminal or socket of the board's own session while the line is not yet known.
bool StderrReachesCaller(const Arguments& a, const vantor::BridgeResult* result) {
    const plat::Endpoint err = plat::EndpointOf(2);
    if (err != plat::Endpoint::Terminal && err != plat::Endpoint::Socket) return false;
    if (vantor::ProbeBridgeStdio().boardsOwn &&
        (plat::SameEndpoint(2, 0) || plat::SameEndpoint(2, 1)))
        return true;
    // The shell form's output is the shell's pipe, so it runs in no session of its own: a
    // standard error that is also its standard input is the board's terminal, the caller's,
    // until the line is known.
    if (!a.start && !result && plat::EndpointOf(1) == plat::Endpoint::Other &&
        plat::SameEndpoint(2, 0))
        return true;
    if (!result) return false;
    const std::string& line = result->comValue;
    if (line.starts_with("stdio")) return plat::SameEndpoint(2, 0) || plat::SameEndpoint(2, 1);
    if (line.starts_with("fd:")) {
        // A line whose descriptor cannot be read is taken for the caller's, to stay silent.
        int fd = 0;
        if (!plat::ReadDigits(std::string_view(line).substr(3), fd)) return true;
        return fd == 2 || plat::SameEndpoint(2, fd);
    }
    return false;
}

// Says a line where the sysop can read it: on standard error, or when that is the
// caller's line, in the system log and a log file beside the description.
void Say(const Arguments& a, const vantor::BridgeResult* result, const std::string& text) {
    const std::string line = "lumora-bridge: " + text;
    if (!StderrReachesCaller(a, result)) {
        std::fprintf(stderr, "%s\n", line.c_str());
        return;
    }
    plat::LogToSystem("lumora-bridge", text);
    if (a.files.empty()) return;
    const std::string logPath = plat::HostDirectoryOf(a.files[0]) + "lumora-bridge.log";
    auto log = plat::FileOpen(logPath, plat::OpenMode::AppendCreate);
    if (!log.Ok()) return;
    const plat::DateTime t = plat::Now();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d ", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    const std::string entry = stamp + line + "\n";
    // The line has gone to the system log already; this copy is a convenience.
    (void)log->TryWrite(entry.data(), entry.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (vantor::AnswerGnuOption(argc, argv, "lumora-bridge", kUsage)) return 0;
    Arguments a;
    if (!ReadArguments(argc, argv, a)) {
        // A board's door command that is written wrong: the usage goes where the sysop
        // reads it, and the caller gets nothing of it.
        if (StderrReachesCaller(a, nullptr)) {
            Say(a, nullptr, "usage error; see lumora-bridge --help");
        } else {
            std::fputs(kUsage, stderr);
        }
        return 2;
    }
    vantor::BridgeResult result;
    vantor::BridgeCall call;
    call.line = a.line;
    call.stdio = vantor::ProbeBridgeStdio(a.start);
    std::vector<std::string> notes;
    if (plat::Status bridged = vantor::RunBridge(
            a.files[0], a.files[1], a.files.size() == 3 ? a.files[2] : "", result, call, &notes);
        !bridged.Ok()) {
        Say(a, nullptr, bridged.Text() + (a.start ? "; the door was not started" : ""));
        return 1;
    }
    for (const std::string& note : notes) Say(a, &result, "note: " + note);
    if (!a.start) {
        std::fputs(vantor::BridgeShellLines(result).c_str(), stdout);
        return 0;
    }
    std::fflush(stdout);
    plat::SetEnvironment("RA", result.systemDir);
    if (!result.comName.empty()) plat::SetEnvironment(result.comName, result.comValue);
    const std::string why = plat::ReplaceProcess(a.program);
    Say(a, &result, why);
    return 127;
}
