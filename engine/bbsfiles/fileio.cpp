// Read helpers shared by the readers of the board's binary files.
#include "engine/bbsfiles/fileio.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace vantor {

Status NoRecord() {
    return Status::Failure("the file opened but holds no record that this call needs");
}

std::size_t ReadUpTo(plat::File& file, void* buf, std::size_t n) {
    auto* p = static_cast<std::uint8_t*>(buf);
    std::size_t got = 0;
    while (got < n) {
        std::size_t r = file.Read(p + got, n - got);
        if (r == 0) break;
        got += r;
    }
    return got;
}

void ReadFailure(std::string_view fileName) {
    // Made without the heap, as the run-time error that follows ends the process at once.
    char what[160];
    const int n = std::snprintf(what, sizeof what, "Disk read error in %.*s",
                                static_cast<int>(fileName.size()), fileName.data());
    plat::RuntimeError(
        plat::kErrorRead,
        std::string_view(what, std::min(static_cast<std::size_t>(n < 0 ? 0 : n), sizeof what - 1)));
}

void ReadExact(plat::File& file, void* buf, std::size_t n, std::string_view fileName) {
    if (ReadUpTo(file, buf, n) != n) ReadFailure(fileName);
}

}  // namespace vantor
