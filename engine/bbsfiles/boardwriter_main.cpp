// Command-line front of the board writer: lumora-board DESCRIPTION OUTDIR.
#include <cstdio>
#include <string>

#include "engine/bbsfiles/boardwriter.h"

// Builds a board from a description file and prints its two directories to standard output, while
// usage and errors go to standard error with exit codes 2 and 1.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr,
                     "Usage: lumora-board DESCRIPTION OUTDIR\n"
                     "Writes the RemoteAccess board that DESCRIPTION describes beneath OUTDIR\n"
                     "and prints its system and node directories.\n");
        return 2;
    }
    vantor::BoardDescription board;
    vantor::BoardDirs dirs;
    std::string error;
    // Both calls return true on failure, so a description that cannot be read stops the writing.
    if (vantor::ReadBoardDescription(argv[1], board, error) ||
        vantor::WriteBoard(board, argv[2], dirs, error)) {
        std::fprintf(stderr, "lumora-board: %s\n", error.c_str());
        return 1;
    }
    std::printf("SystemDir=%s\nNodeDir=%s\n", dirs.systemDir.c_str(), dirs.nodeDir.c_str());
    return 0;
}
