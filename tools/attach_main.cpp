// Command-line front of lumora-attach: lumora-attach PATH, or lumora-attach --list DIR.
#include <cstdio>
#include <cstring>

#include "engine/util/gnuoptions.h"
#include "platform/attach.h"

namespace {

// Picks one of three actions from the arguments: answer a GNU option, list the consoles of a
// directory, or watch one socket. List and Watch supply the exit code themselves.
constexpr const char* kUsage =
    "Usage: lumora-attach PATH\n"
    "       lumora-attach --list DIR\n"
    "       lumora-attach --help | --version\n"
    "Shows the screen of the node whose console socket is PATH (VANTOR_CONSOLE=socket:PATH)\n"
    "and sends it the keys typed here; Ctrl-] detaches and leaves the node running.\n"
    "--list shows the node, caller and menu of each console socket in DIR.\n";

}  // namespace

int main(int argc, char** argv) {
    if (vantor::AnswerGnuOption(argc, argv, "lumora-attach", kUsage)) return 0;
    if (argc == 3 && std::strcmp(argv[1], "--list") == 0) return plat::attach::List(argv[2]);
    // The count is tested first so that argv[1] exists. A lone --list ends up here too, and a path
    // that begins with a dash needs ./ before it.
    if (argc != 2 || argv[1][0] == '-') {
        std::fputs(kUsage, stderr);
        return 2;
    }
    return plat::attach::Watch(argv[1]);
}
