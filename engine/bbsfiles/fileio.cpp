// Read helpers shared by the readers of the board's binary files.
#include "engine/bbsfiles/fileio.h"

#include <string>

#include "platform/platform.h"

namespace vantor {

// Gathers a record from as many reads as it takes, and ends the program when one that must be
// complete falls short.
std::size_t ReadUpTo(int handle, void* buf, std::size_t n) {
    auto* p = static_cast<std::uint8_t*>(buf);
    std::size_t got = 0;
    while (got < n) {
        std::size_t r = plat::FileRead(handle, p + got, n - got);
        // A read of 0 bytes ends the loop, so the caller sees a short count.
        if (r == 0) break;
        got += r;
    }
    return got;
}

void ReadFailure(std::string_view fileName) {
    plat::RuntimeError(plat::kErrorRead, "Disk read error in " + std::string(fileName));
}

void ReadExact(int handle, void* buf, std::size_t n, std::string_view fileName) {
    if (ReadUpTo(handle, buf, n) != n) {
        // Closed first, because ReadFailure does not return.
        plat::FileClose(handle);
        ReadFailure(fileName);
    }
}

}  // namespace vantor
