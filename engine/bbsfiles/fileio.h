// Read helpers shared by the readers of the board's binary files: whole-record reads, and
// the run-time error that a file which opened but came up short ends the program with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vantor {

// The result of a reader or writer of the board's files: true when its file could not be
// opened (or read, where the reader says so), false when the record was read or written.
// It is the opposite of the platform's calls, which return true on success, and is named
// so that a declaration says which of the two it follows.
using NotOpened = bool;

// Reads until n bytes arrived or the file ended; returns the count.
std::size_t ReadUpTo(int handle, void* buf, std::size_t n);
// Reads exactly n bytes; a shorter file is run-time error 100 naming the file.
void ReadExact(int handle, void* buf, std::size_t n, std::string_view fileName);
// Stops the program with run-time error 100 for a file that could not be read whole.
[[noreturn]] void ReadFailure(std::string_view fileName);

}  // namespace vantor
