// Command-line front of the board writer: lumora-board DESCRIPTION OUTDIR.
#include <cstdio>
#include <string>

#include "engine/util/gnuoptions.h"
#include "tools/boardwriter.h"

namespace {

constexpr const char* kUsage =
    "Usage: lumora-board DESCRIPTION OUTDIR\n"
    "       lumora-board --help | --version\n"
    "Writes the RemoteAccess board that DESCRIPTION describes beneath OUTDIR\n"
    "and prints its system and node directories.\n";

}  // namespace

int main(int argc, char** argv) {
    if (vantor::AnswerGnuOption(argc, argv, "lumora-board", kUsage)) return 0;
    if (argc != 3) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    vantor::BoardDescription board;
    vantor::BoardDirs dirs;
    plat::Status written = vantor::ReadBoardDescription(argv[1], board);
    if (written.Ok()) written = vantor::WriteBoard(board, argv[2], dirs);
    if (!written.Ok()) {
        std::fprintf(stderr, "lumora-board: %s\n", written.Text().c_str());
        return 1;
    }
    std::printf("SystemDir=%s\nNodeDir=%s\n", dirs.systemDir.c_str(), dirs.nodeDir.c_str());
    return 0;
}
