// Files and Unix sockets for the tests, with nothing of the program's own layers but the
// owner of a descriptor.
#include "tests/support/host_helpers.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace vantor_test {

std::string ReadFileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// An existing file is replaced whole. The temporary stream closes at the end of the statement, so
// the text can be read back as soon as this returns.
void WriteFileText(const std::string& path, std::string_view text) {
    std::ofstream(path, std::ios::binary)
        .write(text.data(), static_cast<std::streamsize>(text.size()));
}

namespace {

// A Unix stream socket connected to `path`, or bound there and listening; none on failure.
plat::Fd UnixSocket(const std::string& path, bool listening) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The path must leave room for a closing zero byte: with a 108-byte sun_path, 107 characters
    // fit and 108 are refused. The zeroed addr supplies that byte after the memcpy.
    if (path.size() >= sizeof addr.sun_path) return plat::Fd();
    std::memcpy(addr.sun_path, path.data(), path.size());
    plat::Fd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return fd;
    const auto* a = reinterpret_cast<const sockaddr*>(&addr);
    const bool ok = listening ? bind(fd.Get(), a, sizeof addr) == 0 && listen(fd.Get(), 4) == 0
                              : connect(fd.Get(), a, sizeof addr) == 0;
    if (!ok) {
        // Closing the descriptor may change errno, so the reason left by bind, listen or connect
        // is kept across it for the caller.
        const int err = errno;
        fd.Reset();
        errno = err;
    }
    return fd;
}

}  // namespace

plat::Fd ConnectUnix(const std::string& path) {
    return UnixSocket(path, false);
}

plat::Fd ListenUnix(const std::string& path) {
    return UnixSocket(path, true);
}

struct SavedSignals::State {
    // Indexed by signal number, so slot 0 stays unused.
    struct sigaction actions[NSIG];
    sigset_t blocked;
};

SavedSignals::SavedSignals() : state_(std::make_unique<State>()) {
    // With a null new action sigaction only reads, so taking the snapshot changes nothing.
    for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, nullptr, &state_->actions[sig]);
    sigprocmask(SIG_SETMASK, nullptr, &state_->blocked);
}

SavedSignals::~SavedSignals() {
    for (int sig = 1; sig < NSIG; ++sig)
        if (sig != SIGKILL && sig != SIGSTOP) sigaction(sig, &state_->actions[sig], nullptr);
    // The mask comes back after the dispositions, so a pending signal that this unblocks meets its
    // restored action, not the test's handler.
    sigprocmask(SIG_SETMASK, &state_->blocked, nullptr);
}

}  // namespace vantor_test
