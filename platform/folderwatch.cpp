// Folder watches through inotify: the folder where other nodes drop this node's messages,
// watched so that a waiting door hears of a new file at once instead of looking for it
// every few seconds, and the test for the file systems whose watches miss what other
// machines change, where looking is the only way.
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/backend.h"
#include "platform/fd.h"
#include "platform/internal.h"

namespace plat {

int Backend::AddFolderWatch(int fd, const std::string& hostDir, std::uint32_t mask) {
    return inotify_add_watch(fd, hostDir.c_str(), mask);
}

long Backend::FolderFileSystem(const std::string& hostDir) {
    struct statfs fs;
    if (statfs(hostDir.c_str(), &fs) != 0) return 0;
    return static_cast<long>(fs.f_type);
}

namespace folderwatch {
namespace {

struct Remote {
    unsigned long magic;
    const char* name;
};
// File systems served by another machine (or by a user-space daemon that need not tell
// the kernel): a watch sees only the changes made through this machine's kernel.
constexpr Remote kRemote[] = {
    {0x6969, "NFS"},        {0xFF534D42, "CIFS"}, {0xFE534D42, "SMB2"},  {0x517B, "SMB"},
    {0x65735546, "FUSE"},   {0x73757245, "Coda"}, {0x5346414F, "AFS"},   {0x6B414653, "AFS"},
    {0x01021997, "9P"},     {0x00C36400, "Ceph"}, {0x7461636F, "OCFS2"}, {0x01161970, "GFS2"},
    {0x0BD00BD0, "Lustre"}, {0x564C, "NCP"},      {0x47504653, "GPFS"},
};

// The node folder's watch.
Fd g_inotify;
int g_wd = -1;
std::string g_asked;  // the folder asked for last, as it was asked for
std::string g_told;   // the folder the console was last told about
FolderWatch g_state = FolderWatch::Polled;
bool g_changed = false;

constexpr std::uint32_t kFileCame = IN_CLOSE_WRITE | IN_MOVED_TO;
constexpr std::uint32_t kFolderGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT;

void TellPolled(const std::string& dir, const std::string& why) {
    if (g_told == dir) return;
    g_told = dir;
    ConsoleLine("Node messages in " + dir + " are looked for every two seconds: " + why);
}

void Unwatch() {
    if (g_inotify && g_wd >= 0) inotify_rm_watch(g_inotify.Get(), g_wd);
    g_wd = -1;
}

}  // namespace

std::string RemoteFileSystem(const std::string& hostDir) {
    const unsigned long magic =
        static_cast<unsigned long>(CurrentBackend().FolderFileSystem(hostDir)) & 0xFFFFFFFFul;
    for (const Remote& r : kRemote)
        if (r.magic == magic) return r.name;
    return {};
}

void Drain() {
    if (!g_inotify) return;
    alignas(inotify_event) char buf[4096];
    for (;;) {
        const ssize_t n = read(g_inotify.Get(), buf, sizeof buf);
        if (n <= 0) return;  // EAGAIN: nothing more; the descriptor is non-blocking
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            if (e->mask & IN_Q_OVERFLOW) g_changed = true;
            if (e->wd != g_wd) continue;
            if (e->mask & kFileCame) g_changed = true;
            if (e->mask & kFolderGone) {
                // The folder went away or moved: its files are looked for until the next
                // watch is set.
                g_wd = -1;
                g_asked.clear();
                g_state = FolderWatch::Polled;
                g_changed = true;
            }
        }
    }
}

void Reset() {
    Unwatch();
    if (g_inotify) idle::Unwatch(g_inotify.Get());
    g_inotify.Reset();
    g_asked.clear();
    g_told.clear();
    g_state = FolderWatch::Polled;
    g_changed = false;
}

}  // namespace folderwatch

FolderWatch WatchFolder(std::string_view dosDir) {
    using namespace folderwatch;
    // A folder that could not be watched is tried again: it may exist by now.
    if (dosDir == g_asked && g_state == FolderWatch::Events) return g_state;
    std::string host = ResolvePath(dosDir);
    while (host.size() > 1 && host.back() == '/') host.pop_back();
    Unwatch();
    g_asked = dosDir;
    g_state = FolderWatch::Polled;
    const std::string remote = RemoteFileSystem(host);
    if (!remote.empty()) {
        TellPolled(host,
                   "it lies on " + remote + ", where a watch misses what other machines write");
        return g_state;
    }
    if (!g_inotify) {
        g_inotify.Reset(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
        if (!g_inotify) {
            TellPolled(host, std::string("no watch can be made (") + std::strerror(errno) + ")");
            return g_state;
        }
        idle::Watch(g_inotify.Get());
    }
    errno = 0;
    g_wd = CurrentBackend().AddFolderWatch(g_inotify.Get(), host,
                                           kFileCame | IN_ONLYDIR | kFolderGone);
    if (g_wd < 0) {
        const int err = errno;
        TellPolled(host, err == ENOSPC
                             ? "every watch the system allows is in use"
                             : std::string("it cannot be watched (") + std::strerror(err) + ")");
        return g_state;
    }
    g_told.clear();
    g_state = FolderWatch::Events;
    return g_state;
}

bool FolderChanged() {
    folderwatch::Drain();
    return folderwatch::g_changed;
}

void ClearFolderChanged() {
    folderwatch::g_changed = false;
}

}  // namespace plat
