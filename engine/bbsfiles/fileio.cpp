// Read helpers shared by the readers of the board's binary files.
#include "engine/bbsfiles/fileio.h"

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
    plat::RuntimeError(plat::kErrorRead, "Disk read error in " + std::string(fileName));
}

void ReadExact(plat::File& file, void* buf, std::size_t n, std::string_view fileName) {
    if (ReadUpTo(file, buf, n) != n) ReadFailure(fileName);
}

}  // namespace vantor
