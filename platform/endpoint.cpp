// What a descriptor reaches, so the door can tell the caller's channel from the sysop's: a
// terminal by its real device (the controlling terminal's own number for /dev/tty, which
// reports only the alias's), anything else by its file. Copies of one descriptor, other
// opens of one terminal and every descriptor of one socket or pipe compare equal.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/fd.h"
#include "platform/internal.h"

namespace plat::endpoint {
namespace {

// /dev/tty is one device for every process: what it stands for is the process's own.
bool IsTtyAlias(dev_t rdev) {
    return major(rdev) == 5 && minor(rdev) == 0;
}

Id FromStat(const struct stat& st) {
    Id id;
    id.valid = true;
    if (S_ISCHR(st.st_mode)) {
        id.terminal = true;
        id.dev = IsTtyAlias(st.st_rdev) ? ControllingTerminal() : st.st_rdev;
        if (id.dev == 0) id.valid = false;  // /dev/tty of a process without a terminal
        return id;
    }
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    return id;
}

}  // namespace

std::uint64_t ControllingTerminal() {
    // Field 7 of /proc/self/stat, after the name in parentheses (which may hold anything).
    const Fd proc(open("/proc/self/stat", O_RDONLY | O_CLOEXEC));
    if (!proc) return 0;
    char buf[1024];
    const ssize_t n = read(proc.Get(), buf, sizeof buf - 1);
    if (n <= 0) return 0;
    buf[n] = '\0';
    std::string text(buf, static_cast<std::size_t>(n));
    const std::size_t nameEnd = text.rfind(')');
    if (nameEnd == std::string::npos) return 0;
    // state, ppid, pgrp, session, tty_nr
    const char* p = text.c_str() + nameEnd + 1;
    char* end = nullptr;
    long long value = 0;
    for (int field = 0; field < 5; ++field) {
        while (*p == ' ') ++p;
        if (field == 0) {
            while (*p && *p != ' ') ++p;
            continue;
        }
        value = std::strtoll(p, &end, 10);
        if (end == p) return 0;
        p = end;
    }
    if (value <= 0) return 0;
    // The kernel's encoding of a device number in that field.
    const auto nr = static_cast<unsigned long long>(value);
    const unsigned maj = static_cast<unsigned>((nr >> 8) & 0xfff);
    const unsigned min = static_cast<unsigned>((nr & 0xff) | ((nr >> 12) & 0xfff00));
    return makedev(maj, min);
}

Id OfFd(int fd) {
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) return {};
    return FromStat(st);
}

Id OfPath(const std::string& path) {
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0) return {};
    return FromStat(st);
}

bool Same(const Id& a, const Id& b) {
    return a.valid && b.valid && a.terminal == b.terminal && a.dev == b.dev && a.ino == b.ino;
}

bool AnyOf(const Id& id, const std::vector<Id>& ids) {
    for (const Id& other : ids)
        if (Same(id, other)) return true;
    return false;
}

}  // namespace plat::endpoint
