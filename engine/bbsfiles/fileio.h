// Read helpers shared by the readers of the board's binary files: whole-record reads, and
// the run-time error that a file which opened but came up short ends the program with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/platform.h"
#include "platform/status.h"

namespace vantor {

using plat::Status;

// The failure of a reader whose file opened but holds no record that the call needs (an
// area the index does not list, a node past the end of USERON.BBS).
Status NoRecord();

// Reads until n bytes arrived or the file ended; returns the count.
std::size_t ReadUpTo(plat::File& file, void* buf, std::size_t n);
// Reads exactly n bytes; a shorter file is run-time error 100 naming the file.
void ReadExact(plat::File& file, void* buf, std::size_t n, std::string_view fileName);
// Stops the program with run-time error 100 for a file that could not be read whole.
[[noreturn]] void ReadFailure(std::string_view fileName);

}  // namespace vantor
