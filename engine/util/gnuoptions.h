// The two options every program of the package answers in the GNU way: --help prints the
// program's usage and --version its name and version, each on standard output with exit
// code 0, so a sysop can ask any of them what it does without starting it.
#pragma once

#include <string_view>

namespace vantor {

// The package version, as the build states it.
std::string_view PackageVersion();

// When the only argument is --help or --version, prints the answer to standard output
// and returns true; the program then ends with exit code 0. `help` is the full usage,
// ending in a line break.
bool AnswerGnuOption(int argc, char** argv, std::string_view program, std::string_view help);

}  // namespace vantor
