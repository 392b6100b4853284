// Command-line front of the bridge: lumora-bridge DESCRIPTION DROPFILE [NODEDIR].
#include <cstdio>
#include <string>

#include "engine/util/gnuoptions.h"
#include "tools/bridge.h"

namespace {

// Turns a board description and a caller's drop file into door files and shell settings by handing
// the command line to RunBridge. Usage errors and failures go to stderr, because a shell's eval
// reads stdout and would run whatever is printed there.
constexpr const char* kUsage =
    "Usage: lumora-bridge DESCRIPTION DROPFILE [NODEDIR]\n"
    "       lumora-bridge --help | --version\n"
    "Writes EXITINFO.BBS and DOOR.SYS for the caller of DROPFILE (a DOOR32.SYS\n"
    "or DOOR.SYS) into NODEDIR (default: the drop file's directory) and the\n"
    "RemoteAccess system files that DESCRIPTION describes, then prints the\n"
    "door's settings as shell lines:\n"
    "  eval \"$(lumora-bridge board.txt /bbs/node1/door32.sys)\" && lumora MAIN /bbs/node1\n";

}  // namespace

int main(int argc, char** argv) {
    if (vantor::AnswerGnuOption(argc, argv, "lumora-bridge", kUsage)) return 0;
    if (argc != 3 && argc != 4) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    vantor::BridgeResult result;
    std::string error;
    // RunBridge returns true on failure and leaves the reason in error. Without NODEDIR it is
    // given an empty string.
    if (vantor::RunBridge(argv[1], argv[2], argc == 4 ? argv[3] : "", result, error)) {
        std::fprintf(stderr, "lumora-bridge: %s\n", error.c_str());
        return 1;
    }
    std::fputs(vantor::BridgeShellLines(result).c_str(), stdout);
    return 0;
}
