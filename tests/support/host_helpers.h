// Small helpers over the host for tests of any layer: a file's bytes, and Unix stream
// sockets to stand in for a console socket's peer.
#pragma once

#include <string>
#include <string_view>

namespace vantor_test {

// The bytes of a file, or empty when it cannot be read.
std::string ReadFileText(const std::string& path);
void WriteFileText(const std::string& path, std::string_view text);

// A stream connection to the Unix socket at `path`, or -1 with errno saying why.
int ConnectUnix(const std::string& path);
// A Unix socket bound at `path` and listening, as a live door's is; -1 on failure.
int ListenUnix(const std::string& path);

}  // namespace vantor_test
