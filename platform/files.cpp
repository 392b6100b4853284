// Files through the one DOS path resolver: drive letters, both separators and
// case-insensitive names, with failed reads and writes on open files as run-time errors.
// Files written anew replace their names by a rename and appends refuse a link, so no
// write ever goes through something planted under a name. No open waits (a FIFO, a
// device): only regular files are taken, and a symbolic link is followed only when it is
// this user's or root's, so one that another account planted in a shared folder is
// refused with a line that names it and its owner.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/backend.h"
#include "platform/core.h"
#include "platform/cp437.h"
#include "platform/fd.h"
#include "platform/internal.h"
#include "platform/platform.h"

namespace plat {
namespace {

char AsciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
    return true;
}

bool PathExists(const std::string& p) {
    struct stat st;
    return lstat(p.c_str(), &st) == 0;
}

std::string JoinPath(const std::string& base, std::string_view comp);

// What the resolver keeps of a directory: no listing, only the answers it has given for the
// names looked up there that do not stand under the name as given nor in upper case (a
// stat finds those each time), such as a name in lower case or one that is missing in every
// mix of case. A kernel watch on a directory that paths end in keeps its answers true: an
// entry that comes or goes drops the answer for its name, whoever makes the change. Where
// there is no watch (a directory paths only pass through, a network file system, no watch
// left) the directory's times are checked after each wait and any change drops every
// answer: an entry added, removed or renamed moves its modification time. So a waiting
// door reads no directory, however many files a folder holds, and a folder it only passes
// through costs a stat.
struct Known {
    int wd;  // the watch that keeps the answers true; -1 when there is none
    timespec mtime;
    timespec ctime;
    std::int64_t takenNs;   // unwatched: the wall clock when the times were taken
    std::uint64_t checked;  // unwatched: real monotonic ms of the last check
    bool doubted;           // unwatched: the program has waited since, check before use
    bool watchTried;        // a watch was asked for once
    std::int64_t bytes;     // the directory's size as the last stat gave it
    // The name in upper case, and the entry it stands under ("": none in any mix of case).
    std::unordered_map<std::string, std::string> answers;
};
// A directory's identity: a directory removed and made again may get the same inode
// number, but not the same birth time where the file system keeps one.
struct DirKey {
    dev_t dev;
    ino_t ino;
    std::int64_t born;
    bool operator==(const DirKey&) const = default;
};
struct DirKeyHash {
    std::size_t operator()(const DirKey& k) const {
        return std::hash<std::uint64_t>()(static_cast<std::uint64_t>(k.ino) * 31u +
                                          static_cast<std::uint64_t>(k.dev) +
                                          static_cast<std::uint64_t>(k.born));
    }
};
// The answers of the last moments, by directory and name as given: one start resolves
// dozens of paths through the same few directories, and until the program next waits,
// sleeps or runs a child (a quarter second at most) they are taken as they were, as a
// listing read then would have been. A name that was not there is looked for again.
std::unordered_map<std::string, std::string> g_recent;
std::uint64_t g_recentSince = 0;

void ForgetRecent() {
    g_recent.clear();
}

using KnownMap = std::unordered_map<DirKey, Known, DirKeyHash>;
KnownMap g_known;
std::unordered_map<int, DirKey> g_byWatch;
int g_watchFd = -1;
constexpr std::uint64_t kTrustMs = 250;
constexpr std::size_t kMostKnown = 64;
constexpr std::size_t kMostAnswers = 256;
// A name with this many letters or fewer is looked for in every mix of case by a stat
// each; a longer one by reading the directory once.
constexpr int kMostLettersTried = 8;
constexpr int kMostLettersUnread = 12;  // the same for a directory that cannot be read
constexpr std::int64_t kSmallDirectoryBytes = 4096;
constexpr std::uint32_t kEntryEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
constexpr std::uint32_t kGoneEvents = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT;
// File systems stamp times in steps, up to two seconds on FAT, so a change made in the
// same step as the one before the times were taken may leave them as they were. Answers
// given that soon after the directory's last change are dropped rather than checked.
constexpr std::int64_t kStampStepNs = 2'000'000'000;

std::int64_t Ns(const timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::string CaseVariant(std::string_view comp, bool upper) {
    std::string v(comp);
    for (char& c : v)
        c = upper ? AsciiUpper(c) : (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    return v;
}

void DropKnown(KnownMap::iterator it, bool unwatch) {
    if (it->second.wd >= 0) {
        if (unwatch && g_watchFd >= 0) inotify_rm_watch(g_watchFd, it->second.wd);
        g_byWatch.erase(it->second.wd);
    }
    g_known.erase(it);
}

// Drops what is kept of directories, all of them or only those no watch keeps.
void DropKnownWhere(bool unwatchedOnly) {
    for (auto it = g_known.begin(); it != g_known.end();) {
        auto next = std::next(it);
        if (!unwatchedOnly || it->second.wd < 0) DropKnown(it, true);
        it = next;
    }
}

void ApplyEvent(const inotify_event& e) {
    if (e.mask & IN_Q_OVERFLOW) {
        // Events were lost: no answer can be trusted.
        for (auto& [id, known] : g_known) known.answers.clear();
        return;
    }
    const auto w = g_byWatch.find(e.wd);
    if (w == g_byWatch.end()) return;
    const auto it = g_known.find(w->second);
    if (it == g_known.end()) return;
    if (e.mask & kGoneEvents) {
        DropKnown(it, (e.mask & IN_IGNORED) == 0);
        return;
    }
    if ((e.mask & kEntryEvents) && e.len > 0) {
        const std::string upper = CaseVariant(std::string_view(e.name), true);
        it->second.answers.erase(upper);
        it->second.answers.erase(upper + "/");  // the answer for a path that goes on
    }
}

std::uint64_t g_eventsReadAt = 0;  // real monotonic ms

// Takes in what the watches have seen so far; never blocks.
void ReadWatchEvents() {
    g_eventsReadAt = clock::RealMonotonicMs();
    if (g_watchFd < 0 || g_byWatch.empty()) return;
    alignas(inotify_event) char buf[8192];
    for (;;) {
        const ssize_t n = read(g_watchFd, buf, sizeof buf);
        if (n <= 0) return;
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            ApplyEvent(*e);
        }
    }
}

// What KnownOf needs of a directory, from one statx; false when `path` names none.
struct DirStat {
    DirKey id;
    timespec mtime;
    timespec ctime;
    std::int64_t bytes;
};
bool StatDirectory(const std::string& path, DirStat& d) {
    struct statx sx {};
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0 ||
        !S_ISDIR(sx.stx_mode))
        return false;
    auto ts = [](const statx_timestamp& t) {
        return timespec{static_cast<time_t>(t.tv_sec), static_cast<long>(t.tv_nsec)};
    };
    const std::int64_t born = (sx.stx_mask & STATX_BTIME) ? Ns(ts(sx.stx_btime)) : 0;
    d = {{makedev(sx.stx_dev_major, sx.stx_dev_minor), sx.stx_ino, born},
         ts(sx.stx_mtime),
         ts(sx.stx_ctime),
         static_cast<std::int64_t>(sx.stx_size)};
    return true;
}

// Whether the file system of a device is one whose changes on other machines no watch
// sees; asked once for each device.
std::unordered_map<dev_t, bool> g_remoteDevices;

bool RemoteDevice(dev_t dev, const std::string& dir) {
    const auto it = g_remoteDevices.find(dev);
    if (it != g_remoteDevices.end()) return it->second;
    return g_remoteDevices[dev] = !folderwatch::RemoteFileSystem(dir).empty();
}

// A watch on the directory `key` for the answers kept under `id`; -1 when none can be set.
int AddWatch(const std::string& key, const DirKey& id) {
    if (RemoteDevice(id.dev, key)) return -1;
    if (g_watchFd < 0) g_watchFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (g_watchFd < 0) return -1;
    const int wd = CurrentBackend().AddFolderWatch(
        g_watchFd, key, kEntryEvents | kGoneEvents | IN_ONLYDIR | IN_EXCL_UNLINK);
    if (wd < 0) return -1;
    const auto old = g_byWatch.find(wd);
    if (old != g_byWatch.end() && !(old->second == id)) {
        // The watch of a directory kept under an identity it no longer has.
        const auto stale = g_known.find(old->second);
        if (stale != g_known.end()) DropKnown(stale, false);
    }
    g_byWatch[wd] = id;
    return wd;
}

// What is kept of the directory `dir` ("" is the current one), checked as needed; nullptr
// when it is no directory. `watch`: a path ends in it, so its answers are worth a watch.
// A directory a path only passes through gets none: a busy one such as /tmp would bring
// events from all over the machine, and its answers are checked by its times instead.
Known* KnownOf(const std::string& dir, bool watch) {
    const std::string key = dir.empty() ? "." : dir;
    const std::uint64_t now = clock::RealMonotonicMs();
    // Events are taken in after every wait and every change of the program's own, and
    // else at most every quarter second, as the answers of the last moments are trusted.
    if (now - g_eventsReadAt > kTrustMs) ReadWatchEvents();
    DirStat st;
    if (!StatDirectory(key, st)) return nullptr;
    const DirKey id = st.id;
    timespec wall{};
    clock_gettime(CLOCK_REALTIME, &wall);
    auto it = g_known.find(id);
    if (it == g_known.end()) {
        if (g_known.size() >= kMostKnown) DropKnownWhere(false);
        Known k{-1, st.mtime, st.ctime, Ns(wall), now, false, false, st.bytes, {}};
        it = g_known.emplace(id, std::move(k)).first;
    } else {
        Known& k = it->second;
        k.bytes = st.bytes;
        if (k.wd < 0 && (k.doubted || now - k.checked > kTrustMs)) {
            if (Ns(k.mtime) != Ns(st.mtime) || Ns(k.ctime) != Ns(st.ctime) ||
                k.takenNs - Ns(k.mtime) < kStampStepNs)
                k.answers.clear();
            k.mtime = st.mtime;
            k.ctime = st.ctime;
            k.takenNs = Ns(wall);
            k.checked = now;
            k.doubted = false;
        }
    }
    Known& k = it->second;
    if (watch && k.wd < 0 && !k.watchTried) {
        k.watchTried = true;
        k.wd = AddWatch(key, id);
    }
    return &k;
}

// Of the names found for a name ignoring case, the first in sorted order that `holds`
// takes (all of them without it); empty when none.
using Holds = bool (*)(const std::string& path);
std::string FirstTaken(std::vector<std::string>& names, const std::string& dir, Holds holds) {
    std::sort(names.begin(), names.end());
    for (const std::string& n : names)
        if (!holds || holds(JoinPath(dir, n))) return n;
    return {};
}

// Reads `dir` through for the entry whose name equals `name` ignoring case, the first in
// sorted order; empty when there is none. `listed` is false when it cannot be read.
std::string ScanIgnoringCase(const std::string& dir, std::string_view name, bool* listed,
                             Holds holds) {
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    *listed = d != nullptr;
    if (!d) return {};
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
        std::string_view n(e->d_name);
        if (SameIgnoringCase(n, name)) names.emplace_back(n);
    }
    closedir(d);
    return FirstTaken(names, dir, holds);
}

// The same by a stat of every mix of case of a short name; the name as given and in upper
// case have been tried.
std::string TryEveryCase(const std::string& dir, std::string_view name, Holds holds) {
    std::vector<std::size_t> letters;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (IsAsciiLetter(name[i])) letters.push_back(i);
    const std::string upper = CaseVariant(name, true);
    std::vector<std::string> names;
    for (std::uint32_t mask = 0; mask < (1u << letters.size()); ++mask) {
        std::string v = upper;
        for (std::size_t b = 0; b < letters.size(); ++b)
            if (!(mask & (1u << b))) v[letters[b]] = static_cast<char>(v[letters[b]] + 32);
        if (v != name && v != upper && PathExists(JoinPath(dir, v))) names.push_back(v);
    }
    return FirstTaken(names, dir, holds);
}

// After the program added, removed or renamed an entry in the directory that holds
// `hostPath`: its answers are given afresh next time, unless a watch keeps them.
void ForgetDirectoryOf(const std::string& hostPath) {
    ForgetRecent();
    if (g_known.empty()) return;
    ReadWatchEvents();
    std::string dir = hostPath;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    const std::size_t slash = dir.rfind('/');
    dir = slash == std::string::npos ? "." : slash == 0 ? "/" : dir.substr(0, slash);
    DirStat st;
    if (!StatDirectory(dir, st)) {
        DropKnownWhere(true);
        return;
    }
    const auto it = g_known.find(st.id);
    if (it != g_known.end() && it->second.wd < 0) DropKnown(it, true);
}

std::string JoinPath(const std::string& base, std::string_view comp) {
    if (base.empty()) return std::string(comp);
    if (base.back() == '/') return base + std::string(comp);
    return base + "/" + std::string(comp);
}

// DOS wildcards: "*" any run of characters, "?" one character, compared ignoring case.
bool WildMatch(std::string_view pat, std::string_view name) {
    if (pat == "*.*") return true;
    std::size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pat.size() && (pat[p] == '?' || AsciiUpper(pat[p]) == AsciiUpper(name[n]))) {
            ++p;
            ++n;
        } else if (p < pat.size() && pat[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pat.size() && pat[p] == '*') ++p;
    return p == pat.size();
}

std::string UserName(uid_t uid);  // the user's name, or "uid N" for one without

// Refusals of something planted (a stranger's link, a FIFO or device) that nobody has been
// told of yet: ProblemLine tells the one it is given, the next wait tells the rest on the
// console. Each name is told once, so a name looked at every second is not a flood.
std::vector<std::string> g_untold;
std::unordered_set<std::string> g_toldNames;
constexpr std::size_t kMostToldNames = 256;

constexpr unsigned kNoUid = ~0u;
unsigned g_doorUidForTests = kNoUid;

// Whose links are followed: the door's own user's and root's, as the kernel has it in
// folders that everyone may write.
bool TrustedOwner(uid_t owner) {
    const uid_t self = g_doorUidForTests != kNoUid ? g_doorUidForTests : geteuid();
    return owner == 0 || owner == self;
}

}  // namespace

std::string OwnerText(unsigned uid) {
    const std::string number = "uid " + std::to_string(uid);
    const std::string name = UserName(uid);
    return name == number ? number : name + " (" + number + ")";
}

namespace {

std::string Absolute(const std::string& host) {
    return host[0] == '/' ? host : JoinPath(CurrentDir(), host);
}

// The refusal of something planted at or on the way to `host`, queued to be told on the
// console unless whoever gets it tells it first.
Status Refusal(const std::string& host, std::string what, std::string reason) {
    Status refused = Status::Failure(std::move(what), std::move(reason), 0, Absolute(host));
    if (g_toldNames.size() >= kMostToldNames) g_toldNames.clear();
    if (g_toldNames.insert(host).second) g_untold.push_back(cp437::FromUtf8(refused.Text()));
    return refused;
}

Status PlantedLink(const std::string& host, const std::string& link, uid_t owner) {
    return Refusal(host,
                   Absolute(link) + " is a symbolic link of " + OwnerText(owner) +
                       ", neither this program's user nor root",
                   "it is not followed");
}

// A stranger's link: where it is and whose it is. No link when `path` is empty.
struct StrangersLink {
    std::string path;
    uid_t owner = 0;
};

// Folders found free of planted links on the way to them, trusted until the program next
// waits: one start opens dozens of files in the same few folders.
std::unordered_set<std::string> g_wayClear;
constexpr std::size_t kMostWaysClear = 256;

// A symbolic link on the way to `host` (a directory part) that another account may have
// planted: one of a stranger's in a folder that others than its owner may write. A link
// in a folder only its owner may write was made by that owner, as the board's own layout
// is. Empty when there is none.
StrangersLink PlantedOnTheWay(const std::string& host) {
    const std::size_t lastSlash = host.rfind('/');
    if (lastSlash == std::string::npos || lastSlash == 0) return {};
    const std::string folder = host.substr(0, lastSlash);
    if (g_wayClear.count(folder)) return {};
    std::vector<std::string> clear;  // the folders on the way found clear, the first ones first
    for (std::size_t end = host.find('/', 1); end != std::string::npos && end <= lastSlash;
         end = host.find('/', end + 1)) {
        const std::string prefix = host.substr(0, end);
        clear.push_back(prefix);
        if (g_wayClear.count(prefix)) continue;  // it and all on the way to it
        struct stat st;
        if (lstat(prefix.c_str(), &st) != 0) return {};  // the open tells what is missing
        if (!S_ISLNK(st.st_mode) || TrustedOwner(st.st_uid)) continue;
        const std::size_t cut = prefix.rfind('/');
        const std::string parent = cut == 0                   ? "/"
                                   : cut == std::string::npos ? "."
                                                              : prefix.substr(0, cut);
        struct stat dir;
        if (stat(parent.c_str(), &dir) == 0 && (dir.st_mode & (S_IWGRP | S_IWOTH)))
            return {prefix, st.st_uid};
    }
    if (g_wayClear.size() + clear.size() > kMostWaysClear) g_wayClear.clear();
    g_wayClear.insert(clear.begin(), clear.end());
    return {};
}

// The refusal when a stranger's link on the way to `host` may have been planted there.
Status RefusedOnTheWay(const std::string& host) {
    const StrangersLink planted = PlantedOnTheWay(host);
    if (planted.path.empty()) return {};
    return PlantedLink(host, planted.path, planted.owner);
}

// What stands at `host` when it is no regular file and no directory, for the refusal.
const char* NotRegularText(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "not a regular file";
}

// The name to open for `host`: the end of its chain of symbolic links, each of them one
// of this user's or root's. The refusal when a link is a stranger's.
Status FollowTrustedLinks(const std::string& host, std::string& path) {
    path = host;
    for (int hops = 0; hops < 8; ++hops) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return {};
        if (!TrustedOwner(st.st_uid)) return PlantedLink(host, path, st.st_uid);
        std::string target(4096, '\0');
        const ssize_t n = readlink(path.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return {};  // open says
        target.resize(static_cast<std::size_t>(n));
        path = target[0] == '/' ? target : HostDirectoryOf(path) + target;
        const StrangersLink planted = PlantedOnTheWay(path);
        if (!planted.path.empty()) return PlantedLink(host, planted.path, planted.owner);
    }
    return {};  // a loop: the open reports it
}

// The refusal of what stands at `host` when it is no regular file; `purpose` is what it
// was opened for, or null when it was only looked at.
Status NotRegular(const std::string& host, mode_t mode, const char* purpose) {
    std::string what = Absolute(host);
    if (purpose) what += std::string(" (opened ") + purpose + ")";
    return Refusal(host, what + " is " + NotRegularText(mode) + ", not a file", "it is not opened");
}

const char* PurposeOf(OpenMode mode) {
    switch (mode) {
        case OpenMode::Read:
            return "for reading";
        case OpenMode::ReadWrite:
            return "for reading and writing";
        case OpenMode::Create:
            return "to be written";
        case OpenMode::Append:
        case OpenMode::AppendCreate:
            return "to be appended to";
    }
    return "";
}

// For a path that is not there, the first component that is missing, so a wrong node
// directory is told from a missing file in the right one.
std::string MissingPart(const std::string& host) {
    const bool absolute = host[0] == '/';
    std::string parent = absolute ? "/" : ".";  // the part that exists
    std::size_t pos = absolute ? 1 : 0;
    while (pos < host.size()) {
        std::size_t end = host.find('/', pos);
        if (end == std::string::npos) end = host.size();
        const std::string prefix = host.substr(0, end);
        const std::string comp = host.substr(pos, end - pos);
        if (!comp.empty() && !PathExists(prefix))
            return "there is no " + comp + " in " + parent + " in any mix of case";
        parent = prefix;
        pos = end + 1;
    }
    return {};
}

// Why `host` did not open for `mode`, in the system's words (err is its error number).
Status OpenFailure(std::string host, OpenMode mode, int err) {
    if (host.empty()) host = ".";
    if (host[0] != '/') host = JoinPath(CurrentDir(), host);
    std::string reason = std::strerror(err);
    if (err == ENOENT) {
        const std::string missing = MissingPart(host);
        if (!missing.empty()) reason += "; " + missing;
    }
    return Status::Failure(host + " (opened " + PurposeOf(mode) + ")", std::move(reason), err,
                           host);
}

std::string UserName(uid_t uid) {
    const passwd* pw = getpwuid(uid);
    return pw ? std::string(pw->pw_name) : "uid " + std::to_string(uid);
}

std::string GroupName(gid_t gid) {
    const group* gr = getgrgid(gid);
    return gr ? std::string(gr->gr_name) : "gid " + std::to_string(gid);
}

// The mode a replacement file gets: that of the regular file it replaces, or the usual
// one for a new file. A link in the name's place lends nothing, for its target is not ours.
mode_t ReplacementMode(const std::string& host) {
    struct stat st;
    if (lstat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// A new file beside `host` under a fresh name, created exclusively (so nothing planted in
// its place, link or file, is ever opened), with the mode the replacement is to have.
// Renaming it over `host` then replaces whatever stood there, a link or another name of a
// stranger's file included, without writing through it.
Result<Fd> OpenReplacement(const std::string& host, std::string& tmp) {
    if (host.empty() || host.back() == '/') return OpenFailure(host, OpenMode::Create, EISDIR);
    // The fresh file and its rename go where the name's directory is: never through a
    // stranger's link on the way to it.
    if (Status refused = RefusedOnTheWay(host); !refused.Ok()) return refused;
    struct stat st;
    if (stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return OpenFailure(host, OpenMode::Create, EISDIR);
    const std::string dir = HostDirectoryOf(host);
    tmp = dir + "." + host.substr(dir.size()) + ".XXXXXX";
    Fd fd(mkostemp(tmp.data(), O_CLOEXEC));  // O_CREAT | O_EXCL underneath
    if (!fd) return OpenFailure(host, OpenMode::Create, errno);
    if (fchmod(fd.Get(), ReplacementMode(host)) != 0) {
        const int err = errno;
        fd.Reset();
        unlink(tmp.c_str());
        return OpenFailure(host, OpenMode::Create, err);
    }
    return fd;
}

// Files opened with OpenMode::Create that take their name when they are closed.
struct PendingReplacement {
    int fd;
    std::string tmp;
    std::string host;
};
std::vector<PendingReplacement>& Pending() {
    static std::vector<PendingReplacement> pending;
    return pending;
}

}  // namespace

void DoubtListings() {
    ForgetRecent();
    // The watches' events are taken in at every wait, so few wait in the kernel.
    ReadWatchEvents();
    for (auto& [id, known] : g_known) known.doubted = true;
}

void ForgetListings() {
    ForgetRecent();
    g_remoteDevices.clear();
    DropKnownWhere(false);
    g_byWatch.clear();
    if (g_watchFd >= 0) close(g_watchFd);
    g_watchFd = -1;
}

namespace {
std::string UpToLast(std::string_view path, std::string_view separators) {
    const std::size_t cut = path.find_last_of(separators);
    return cut == std::string_view::npos ? std::string() : std::string(path.substr(0, cut + 1));
}
}  // namespace

std::string DirectoryOf(std::string_view dosPath) {
    return UpToLast(dosPath, "\\/");
}

std::string HostDirectoryOf(std::string_view hostPath) {
    return UpToLast(hostPath, "/");
}

namespace {
std::string FoundAnew(const std::string& base, std::string_view comp, bool last);

// The name under which `comp` stands in the directory `base`: the name itself, else the
// first in sorted order of those that equal it ignoring case; "" when none does. The
// upper-case form sorts before every other mix of case, so a stat that finds it gives
// that answer; any other answer is looked for once and kept while it holds. `last`: the
// path ends in `comp`.
std::string FoundIn(const std::string& base, std::string_view comp, bool last) {
    std::string key = base;
    key += last ? '\1' : '\2';
    key += comp;
    const std::uint64_t now = clock::RealMonotonicMs();
    if (now - g_recentSince > kTrustMs) {
        g_recent.clear();
        g_recentSince = now;
    }
    const auto recent = g_recent.find(key);
    if (recent != g_recent.end()) return recent->second;
    std::string found = FoundAnew(base, comp, last);
    if (!found.empty()) g_recent.emplace(std::move(key), found);
    return found;
}

// A name on the way must hold the rest of the path: one that is no directory, even
// through its links (a FIFO, a file, a link to one), is passed over for another mix of
// case, and one that another account may have planted there is named on the console.
bool HoldsPath(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
    if (lstat(path.c_str(), &st) != 0) return false;
    // Told on the console at the next wait: the resolver gives names, not reasons.
    if (S_ISLNK(st.st_mode) && !TrustedOwner(st.st_uid))
        (void)PlantedLink(path, path, st.st_uid);
    else if (!S_ISLNK(st.st_mode) && !S_ISREG(st.st_mode))
        (void)Refusal(
            path,
            Absolute(path) + " is " + NotRegularText(st.st_mode) + ", not a file nor a folder",
            "it is passed over");
    return false;
}

std::string FoundAnew(const std::string& base, std::string_view comp, bool last) {
    const Holds holds = last ? nullptr : HoldsPath;
    auto there = [&](const std::string& name) {
        const std::string path = JoinPath(base, name);
        return last ? PathExists(path) : HoldsPath(path);
    };
    if (there(std::string(comp))) return std::string(comp);
    std::string upper = CaseVariant(comp, true);
    if (upper != comp && there(upper)) return upper;
    Known* known = KnownOf(base, last);
    // What a path ends in and what it passes through may differ: a FIFO ends one only.
    const std::string answerKey = last ? upper : upper + "/";
    if (known) {
        const auto at = known->answers.find(answerKey);
        if (at != known->answers.end()) return at->second;
    }
    const auto letters = std::count_if(comp.begin(), comp.end(), IsAsciiLetter);
    std::string found;
    // A directory of one block is read in one call, which is cheaper than the stats.
    if (letters <= kMostLettersTried && !(known && known->bytes <= kSmallDirectoryBytes)) {
        found = TryEveryCase(base, comp, holds);
    } else {
        bool listed = false;
        found = ScanIgnoringCase(base, comp, &listed, holds);
        // A directory that may be searched but not read: what a stat finds is all there is.
        if (!listed) return letters <= kMostLettersUnread ? TryEveryCase(base, comp, holds) : "";
    }
    // An unwatched directory's miss is not kept: another program may have made the entry
    // a moment later (a node directory the board has just made), and only a look shows it.
    if (known && (known->wd >= 0 || !found.empty())) {
        if (known->answers.size() >= kMostAnswers) known->answers.clear();
        known->answers[answerKey] = found;
    }
    return found;
}
}  // namespace

std::string ResolvePath(std::string_view dosPath) {
    if (dosPath.empty()) return {};
    std::string path(dosPath);
    std::replace(path.begin(), path.end(), '\\', '/');

    std::string base;  // the part already resolved
    std::size_t pos = 0;
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
        std::string var = "VANTOR_DRIVE_";
        var += AsciiUpper(path[0]);
        std::string mapped = GetEnv(var);
        base = mapped.empty() ? "/" : mapped;
        pos = 2;
    } else if (path[0] == '/') {
        base = "/";
    }
    bool trailing = path.back() == '/';
    bool missing = false;  // a component did not exist: the rest keeps its names as given
    while (pos < path.size()) {
        std::size_t end = path.find('/', pos);
        if (end == std::string::npos) end = path.size();
        std::string_view comp(path.data() + pos, end - pos);
        pos = end + 1;
        if (comp.empty() || comp == ".") continue;
        std::string exact = JoinPath(base, comp);
        if (missing || comp == "..") {
            base = exact;
            continue;
        }
        const bool last = path.find_first_not_of('/', pos) == std::string::npos;
        const std::string found = FoundIn(base, comp, last);
        if (found.empty()) {
            missing = true;
            base = exact;
        } else {
            base = JoinPath(base, found);
        }
    }
    if (base.empty()) base = ".";
    if (trailing && base.back() != '/') base += '/';
    return base;
}

namespace {

// Opens the regular file at `host` with `flags` without ever waiting: non-blocking, so a
// FIFO or a device planted under the name cannot hold the program, which then takes only
// a regular file and gives the descriptor back blocking, as files are read. Symbolic
// links at the end of the name are followed only when they are this user's or root's;
// `followLinks` false refuses any link there (O_NOFOLLOW).
Result<Fd> OpenRegular(const std::string& host, int flags, OpenMode mode, bool followLinks) {
    if (Status refused = RefusedOnTheWay(host); !refused.Ok()) return refused;
    std::string path = host;
    auto openNow = [&] {
        int fd;
        do {
            fd = open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK, 0666);
        } while (fd < 0 && errno == EINTR && !process::Hangup());
        return Fd(fd);
    };
    Fd fd = openNow();
    // A link at the name: followed to its end when each link of the chain may be.
    if (!fd && errno == ELOOP && followLinks) {
        if (Status refused = FollowTrustedLinks(host, path); !refused.Ok()) return refused;
        fd = openNow();
    }
    if (!fd && errno == ELOOP) {
        // A link where none is taken, or the name became one after it was looked at.
        struct stat st;
        if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && !TrustedOwner(st.st_uid))
            return PlantedLink(host, path, st.st_uid);
        return OpenFailure(host, mode, ELOOP);
    }
    struct stat st;
    if (!fd) {
        // A FIFO with no reader refuses a write-only open (ENXIO): still a FIFO, not a file.
        const int err = errno;
        if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
            return NotRegular(host, st.st_mode, PurposeOf(mode));
        return OpenFailure(host, mode, err);
    }
    if (fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        // A directory is not a file, as under DOS.
        if (S_ISDIR(st.st_mode)) return OpenFailure(host, mode, EISDIR);
        return NotRegular(host, st.st_mode, PurposeOf(mode));
    }
    fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK);  // takes only the status flags, O_APPEND too
    return fd;
}

}  // namespace

Result<File> FileOpen(std::string_view dosPath, OpenMode mode) {
    std::string host = ResolvePath(dosPath);
    if (host.empty()) return Status::Failure("an empty file name");
    if (mode == OpenMode::Create) {
        // Written under a fresh name and renamed over the old one when closed, so a link
        // planted under the name is replaced, never followed, and a stranger's file that
        // shares the name's inode is never truncated.
        std::string tmp;
        Result<Fd> fresh = OpenReplacement(host, tmp);
        if (!fresh.Ok()) return fresh.Problem();
        const int fd = fresh->Release();
        Pending().push_back({fd, tmp, host});
        return File(fd, true);
    }
    int flags = O_CLOEXEC;
    bool followLinks = true;
    switch (mode) {
        case OpenMode::Read:
            flags |= O_RDONLY;
            break;
        case OpenMode::ReadWrite:
            flags |= O_RDWR;
            break;
        case OpenMode::Create:  // taken above
            break;
        // A log shared with other programs is appended to in place, so it cannot be
        // replaced by a rename. One the program never creates (RA.LOG) may be the sysop's
        // link to a log that several nodes share: it is followed, but a link to nowhere
        // still creates nothing. A file the program may create refuses a link instead.
        case OpenMode::Append:
            flags |= O_WRONLY | O_APPEND;
            break;
        case OpenMode::AppendCreate:
            flags |= O_WRONLY | O_APPEND | O_CREAT;
            followLinks = false;
            break;
    }
    Result<Fd> fd = OpenRegular(host, flags, mode, followLinks);
    if (!fd.Ok()) return fd.Problem();
    if (flags & O_CREAT) ForgetDirectoryOf(host);
    return File(fd->Release(), false);
}

std::string ProblemLine(const Status& status) {
    std::string line = cp437::FromUtf8(status.Text());
    // Whoever tells it tells it once: it is not told again at the next wait.
    g_untold.erase(std::remove(g_untold.begin(), g_untold.end(), line), g_untold.end());
    return line;
}

void TellFileRefusals() {
    g_wayClear.clear();  // another account may have changed any folder meanwhile
    std::vector<std::string> untold;
    untold.swap(g_untold);
    for (const std::string& text : untold) ConsoleLine(text);
}

void TrustLinksOfUserForTests(unsigned uid) {
    g_doorUidForTests = uid;
    g_wayClear.clear();
    g_toldNames.clear();
    g_untold.clear();
}

std::string PermissionHint(const Status& status) {
    if ((status.Code() != EACCES && status.Code() != EPERM) || status.Path().empty()) return {};
    // The file itself when it can be looked at, else the nearest directory on its path
    // that can: that one is what keeps this user out.
    std::string path = status.Path();
    struct stat st;
    while (stat(path.c_str(), &st) != 0) {
        const std::size_t slash = path.find_last_of('/', path.size() > 1 ? path.size() - 2 : 0);
        if (slash == std::string::npos) return {};
        path = slash == 0 ? "/" : path.substr(0, slash);
    }
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return cp437::FromUtf8("the door runs as user " + UserName(geteuid()) + "; " + path +
                           " belongs to user " + UserName(st.st_uid) + ", group " +
                           GroupName(st.st_gid) + " (mode " + mode + ")");
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        Discard();
        handle_ = std::exchange(other.handle_, -1);
        replacing_ = std::exchange(other.replacing_, false);
    }
    return *this;
}

File::~File() {
    Discard();
}

std::size_t File::Read(void* buf, std::size_t n) {
    for (;;) {
        ssize_t r = read(handle_, buf, n);
        if (r >= 0) return static_cast<std::size_t>(r);
        if (errno != EINTR) RuntimeError(kErrorRead, std::strerror(errno));
    }
}

void File::Write(const void* buf, std::size_t n) {
    if (!WriteAll(handle_, buf, n))
        RuntimeError(kErrorWrite, errno ? std::strerror(errno) : "short write");
}

Status File::TryWrite(const void* buf, std::size_t n) {
    errno = 0;
    if (WriteAll(handle_, buf, n)) return {};
    return Status::Failure("a write", errno ? std::strerror(errno) : "short write", errno);
}

void File::Seek(std::int64_t offset) {
    if (lseek(handle_, static_cast<off_t>(offset), SEEK_SET) < 0)
        RuntimeError(kErrorRead, std::strerror(errno));
}

std::int64_t File::Size() {
    struct stat st;
    if (fstat(handle_, &st) != 0) RuntimeError(kErrorRead, std::strerror(errno));
    return static_cast<std::int64_t>(st.st_size);
}

namespace {
// The fresh file of a Create handle, taken off the list of those still open; empty for a
// handle of another mode.
std::optional<PendingReplacement> TakePending(int handle) {
    auto& pending = Pending();
    auto it = std::find_if(pending.begin(), pending.end(),
                           [handle](const PendingReplacement& p) { return p.fd == handle; });
    if (it == pending.end()) return std::nullopt;
    PendingReplacement p = *it;
    pending.erase(it);
    return p;
}
}  // namespace

Status File::Close() {
    if (handle_ < 0) return {};
    const int handle = std::exchange(handle_, -1);
    const std::optional<PendingReplacement> p =
        std::exchange(replacing_, false) ? TakePending(handle) : std::nullopt;
    if (!p) {
        if (close(handle) == 0) return {};
        return Status::Failure("closing a file", std::strerror(errno), errno);
    }
    const bool closed = close(handle) == 0;
    if (closed && rename(p->tmp.c_str(), p->host.c_str()) == 0) {
        ForgetDirectoryOf(p->host);
        return {};
    }
    const int saved = errno;
    unlink(p->tmp.c_str());
    return Status::Failure(p->host, std::strerror(saved), saved, p->host);
}

void File::Commit() {
    if (Status closed = Close(); !closed.Ok()) RuntimeError(kErrorWrite, closed.Text());
}

void File::Discard() {
    if (handle_ < 0) return;
    const int handle = std::exchange(handle_, -1);
    // Only a file written anew is on the list, so a file that outlives it (one held until
    // the program's static objects go) never looks at it.
    const std::optional<PendingReplacement> p =
        std::exchange(replacing_, false) ? TakePending(handle) : std::nullopt;
    close(handle);
    if (p) unlink(p->tmp.c_str());
}

void DiscardPendingFiles() {
    for (const PendingReplacement& p : Pending()) unlink(p.tmp.c_str());
    Pending().clear();
}

bool FileIsLink(std::string_view dosPath) {
    std::string host = ResolvePath(dosPath);
    struct stat st;
    return !host.empty() && lstat(host.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

namespace {

// Whether `host` names a file the program would open: a regular file, through links that
// are this user's or root's only. What is planted there instead is noted as refused, to be
// told at the next wait.
bool UsableFile(const std::string& host) {
    if (host.empty()) return false;
    if (!RefusedOnTheWay(host).Ok()) return false;
    std::string path;
    struct stat st;
    if (lstat(host.c_str(), &st) != 0) return false;
    if (S_ISLNK(st.st_mode) &&
        (!FollowTrustedLinks(host, path).Ok() || stat(path.c_str(), &st) != 0))
        return false;
    if (S_ISREG(st.st_mode)) return true;
    if (!S_ISDIR(st.st_mode)) (void)NotRegular(host, st.st_mode, nullptr);
    return false;
}

// Why `host` could not be deleted or renamed, in the system's words.
Status NotChanged(const std::string& what, int err, const std::string& host) {
    return Status::Failure(what, std::strerror(err), err, host.empty() ? host : Absolute(host));
}

}  // namespace

bool FileExists(std::string_view dosPath) {
    return UsableFile(ResolvePath(dosPath));
}

Status FileDelete(std::string_view dosPath) {
    // Only a regular file goes, or a link of this user's or root's (the link itself): a
    // stranger's link, a FIFO or a directory under the name stays where it is.
    const std::string host = ResolvePath(dosPath);
    const std::string what = "cannot delete " + host;
    struct stat st;
    if (host.empty()) return Status::Failure("an empty file name");
    if (Status refused = RefusedOnTheWay(host); !refused.Ok()) return refused;
    if (lstat(host.c_str(), &st) != 0) return NotChanged(what, errno, host);
    if (S_ISLNK(st.st_mode) && !TrustedOwner(st.st_uid)) return PlantedLink(host, host, st.st_uid);
    if (S_ISDIR(st.st_mode)) return NotChanged(what, EISDIR, host);
    if (!S_ISLNK(st.st_mode) && !S_ISREG(st.st_mode))
        return Status::Failure(what, std::string("it is ") + NotRegularText(st.st_mode), 0,
                               Absolute(host));
    if (unlink(host.c_str()) != 0) return NotChanged(what, errno, host);
    ForgetDirectoryOf(host);
    return {};
}

Status FileRename(std::string_view fromDosPath, std::string_view toDosPath) {
    std::string from = ResolvePath(fromDosPath);
    std::string to = ResolvePath(toDosPath);
    if (from.empty() || to.empty()) return Status::Failure("an empty file name");
    // Both names stay in the directories they name: no stranger's link on the way moves
    // the file elsewhere.
    for (const std::string* host : {&from, &to}) {
        if (Status refused = RefusedOnTheWay(*host); !refused.Ok()) return refused;
    }
    if (rename(from.c_str(), to.c_str()) != 0)
        return NotChanged("cannot rename " + from + " to " + to, errno, from);
    ForgetDirectoryOf(from);
    ForgetDirectoryOf(to);
    return {};
}

Result<std::vector<std::uint8_t>> ReadWholeFile(std::string_view dosPath) {
    Result<File> file = FileOpen(dosPath, OpenMode::Read);
    if (!file.Ok()) return file.Problem();
    std::vector<std::uint8_t> out;
    std::uint8_t buf[8192];
    for (;;) {
        std::size_t n = file->Read(buf, sizeof buf);
        if (n == 0) break;
        out.insert(out.end(), buf, buf + n);
    }
    return out;
}

namespace {

// Replaces the file at the resolved `host` with `data` in one step.
Status ReplaceWhole(const std::string& host, const std::vector<std::uint8_t>& data) {
    std::string tmp;
    Result<Fd> fresh = OpenReplacement(host, tmp);
    if (!fresh.Ok()) return fresh.Problem();
    const int fd = fresh->Release();
    const int err = CommitReplacement(fd, WriteAll(fd, data.data(), data.size()), tmp, host);
    ForgetDirectoryOf(host);
    if (err != 0) return OpenFailure(host, OpenMode::Create, err);
    return {};
}

}  // namespace

Status WriteExistingFile(std::string_view dosPath, const std::vector<std::uint8_t>& data) {
    const std::string host = ResolvePath(dosPath);
    struct stat st;
    int err = 0;
    if (host.empty()) {
        err = ENOENT;
    } else if (lstat(host.c_str(), &st) != 0) {
        err = errno;
    } else if (S_ISDIR(st.st_mode)) {
        err = EISDIR;
    }
    if (err != 0) return OpenFailure(host, OpenMode::ReadWrite, err);
    return ReplaceWhole(host, data);
}

Status WriteFileAtomic(std::string_view dosPath, const std::vector<std::uint8_t>& data) {
    return ReplaceWhole(ResolvePath(dosPath), data);
}

Status MakeDirectories(std::string_view dosPath) {
    const std::string host = ResolvePath(dosPath);
    std::error_code ec;
    if (!host.empty()) std::filesystem::create_directories(host, ec);
    // Every directory on the way may have gained an entry.
    ForgetRecent();
    ReadWatchEvents();
    DropKnownWhere(true);
    if (host.empty()) return Status::Failure(".", "no path");
    if (ec) return Status::Failure(host, ec.message(), ec.value(), host);
    return {};
}

std::vector<std::string> ListFiles(std::string_view dosDir, std::string_view pattern) {
    std::vector<std::string> names;
    std::string dir = ResolvePath(dosDir.empty() ? std::string_view(".") : dosDir);
    DIR* d = opendir(dir.c_str());
    if (!d) return names;
    while (dirent* e = readdir(d)) {
        std::string_view n(e->d_name);
        if (n == "." || n == ".." || !WildMatch(pattern, n)) continue;
        struct stat st;
        if (stat(JoinPath(dir, n).c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.emplace_back(n);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

bool WriteAll(int fd, const void* data, std::size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

int CommitReplacement(int fd, bool written, const std::string& tmp, const std::string& target) {
    bool ok = written && fsync(fd) == 0;
    int err = ok ? 0 : (errno != 0 ? errno : EIO);
    if (close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && rename(tmp.c_str(), target.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) unlink(tmp.c_str());
    return ok ? 0 : err;
}

}  // namespace plat
