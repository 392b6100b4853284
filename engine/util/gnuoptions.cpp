// --help and --version for every program of the package.
#include "engine/util/gnuoptions.h"

#include <cstdio>
#include <string>

#ifndef LUMORA_VERSION
// Used only when the build does not define LUMORA_VERSION itself; --version then reports "0".
#define LUMORA_VERSION "0"
#endif

namespace vantor {

std::string_view PackageVersion() {
    return LUMORA_VERSION;
}

bool AnswerGnuOption(int argc, char** argv, std::string_view program, std::string_view help) {
    // argc counts the program name, so 2 means exactly one argument. With none, or with "--help"
    // followed by anything else, nothing is printed and false is returned.
    if (argc != 2) return false;
    const std::string_view option = argv[1];
    std::string text;
    if (option == "--help") {
        text = help;
    } else if (option == "--version") {
        text = std::string(program) + " (Lumora) " + std::string(PackageVersion()) +
               "\nLumora, a lightbar menu door on the Vantor door engine.\n";
    } else {
        return false;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    return true;
}

}  // namespace vantor
