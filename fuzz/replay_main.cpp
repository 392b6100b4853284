// Runs a fuzz target once over every file of the corpus folders (or files) named on the
// command line, without a fuzzing engine, so the corpus replays in the ordinary test run
// under the compiler's sanitizers. Fails when a folder holds no file.
//
// With --digest first (or --digest-key=N, which also types a local key at the Nth look
// for one), it prints for each input two digests of what the run did (the second also
// holding where the writes to the caller were cut), one line each, so that the same inputs
// run by two builds can be compared (fuzz/compare.sh).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

bool digests = false;

bool RunFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return false;
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    if (!digests) std::fprintf(stderr, "replay %s (%zu bytes)\n", path.c_str(), bytes.size());
    // A copy of exactly the input's size, so a read past its end shows.
    std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
    vantor_fuzz::TakeTrace();
    LLVMFuzzerTestOneInput(data.empty() ? nullptr : data.data(), data.size());
    if (digests) {
        const vantor_fuzz::Trace t = vantor_fuzz::TakeTrace();
        std::printf("%016llx %016llx %s\n", static_cast<unsigned long long>(t.run),
                    static_cast<unsigned long long>(t.writes), path.c_str());
        // Out at once, so that a later input that ends the program leaves this one's line.
        std::fflush(stdout);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 0;
    int first = 1;
    if (argc > 1) {
        const std::string flag = argv[1];
        const std::string keyFlag = "--digest-key=";
        if (flag == "--digest") {
            digests = true;
            vantor_fuzz::StartTracing(0);
        } else if (flag.rfind(keyFlag, 0) == 0) {
            digests = true;
            vantor_fuzz::StartTracing(std::strtoul(flag.c_str() + keyFlag.size(), nullptr, 10));
        }
        if (digests) first = 2;
    }
    for (int i = first; i < argc; ++i) {
        const fs::path arg = argv[i];
        std::vector<fs::path> files;
        if (fs::is_directory(arg)) {
            for (const fs::directory_entry& e : fs::directory_iterator(arg)) {
                if (e.is_regular_file()) files.push_back(e.path());
            }
            std::sort(files.begin(), files.end());
            if (files.empty()) {
                std::fprintf(stderr, "no inputs in %s\n", arg.c_str());
                return 1;
            }
        } else {
            files.push_back(arg);
        }
        for (const fs::path& f : files) {
            if (!RunFile(f)) return 1;
            ++runs;
        }
    }
    std::fprintf(stderr, "%d inputs replayed\n", runs);
    return runs > 0 ? 0 : 1;
}
