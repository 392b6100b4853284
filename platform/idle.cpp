// The idle wait: one poll() over every descriptor that can bring the program work (the
// local console, the caller line, the signal pipe and whatever else the layer watches),
// so a waiting door sleeps in the kernel until one of them stirs or its time is up.
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <vector>

#include "platform/core.h"
#include "platform/internal.h"

namespace plat::idle {
namespace {

std::vector<int> g_watched;  // descriptors other pieces of the layer asked to be woken by

}  // namespace

void Watch(int fd) {
    if (fd >= 0 && std::find(g_watched.begin(), g_watched.end(), fd) == g_watched.end())
        g_watched.push_back(fd);
}

void Unwatch(int fd) {
    g_watched.erase(std::remove(g_watched.begin(), g_watched.end(), fd), g_watched.end());
}

void Wait(int realMs, bool lineToo) {
    // The fixed members are few; a small array on the stack keeps the common wait free of
    // allocation.
    pollfd fixed[8 + consolesocket::kMaxPollFds];
    std::vector<pollfd> more;
    pollfd* fds = fixed;
    nfds_t n = 0;
    const std::size_t want = 3 + g_watched.size() + consolesocket::kMaxPollFds;
    if (want > sizeof fixed / sizeof fixed[0]) {
        more.resize(want);
        fds = more.data();
    }
    auto add = [&](int fd, short events = POLLIN) {
        if (fd < 0) return;
        fds[n].fd = fd;
        fds[n].events = events;
        fds[n].revents = 0;
        ++n;
    };
    add(console::InputFd());
    // Left out, the line still ends the wait when the caller hangs up.
    add(line::PollFd(), lineToo ? POLLIN : POLLRDHUP);
    add(process::SignalFd());
    for (int fd : g_watched) add(fd);
    // The console socket's share: its listening socket and the watchers, which also wake
    // the wait when a slow one can take more of the screen; they are served right after.
    const nfds_t own = n;
    n += static_cast<nfds_t>(consolesocket::AddPollFds(fds + own, consolesocket::kMaxPollFds));
    // A signal ends the wait with EINTR; the caller's loop then looks at what it brought.
    const int r = poll(fds, n, realMs < 0 ? -1 : std::min(realMs, INT_MAX));
    if (r > 0) {
        process::DrainSignalFd();
        // A file in the watched folder is noted now, so the next wait sleeps again.
        folderwatch::Drain();
        consolesocket::Service(fds + own, static_cast<int>(n - own));
    }
}

}  // namespace plat::idle
