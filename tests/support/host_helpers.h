// Small helpers over the host for tests of any layer: a file's bytes, and Unix stream
// sockets to stand in for a console socket's peer.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/fd.h"

namespace vantor_test {

// The bytes of a file, or empty when it cannot be read.
std::string ReadFileText(const std::string& path);
void WriteFileText(const std::string& path, std::string_view text);

// A stream connection to the Unix socket at `path`, or none with errno saying why.
plat::Fd ConnectUnix(const std::string& path);
// A Unix socket bound at `path` and listening, as a live door's is; none on failure.
plat::Fd ListenUnix(const std::string& path);

// Every signal's disposition as it stood when this was made, put back when it goes, and
// the blocked set with it: for a test that installs the program's own handlers.
class SavedSignals {
  public:
    SavedSignals();
    ~SavedSignals();
    SavedSignals(const SavedSignals&) = delete;
    SavedSignals& operator=(const SavedSignals&) = delete;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace vantor_test
