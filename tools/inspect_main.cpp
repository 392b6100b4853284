// Command-line front of the drop-file inspector: lumora-inspect, see RunInspector.
#include <cstdio>
#include <string>
#include <vector>

#include "engine/util/gnuoptions.h"
#include "tools/inspect.h"

// Hands the arguments after the program's name to RunInspector and prints what it gathered. fwrite
// goes by size, so the text is written without a search for its end.
int main(int argc, char** argv) {
    if (vantor::AnswerGnuOption(argc, argv, "lumora-inspect", vantor::InspectorUsage())) return 0;
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string out;
    std::string err;
    const int code = vantor::RunInspector(args, out, err);
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fwrite(err.data(), 1, err.size(), stderr);
    return code;
}
