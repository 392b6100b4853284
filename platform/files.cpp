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
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/core.h"
#include "platform/cp437.h"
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

// The directories the resolver has listed lately, by host path. One start of the program
// resolves dozens of upper-case paths through the same few directories; each is read once.
// A listing is trusted as it is until the program next waits, sleeps or runs a child (and
// for a quarter second at most); the program's own changes to a directory forget its
// listing at once. After a wait a listing is used again only when one stat shows the
// directory unchanged: any entry added, removed or renamed moves its modification time,
// so a file that another node creates (a node message, a position file) is found at the
// first look after the wait in which it appeared. A directory a path only passes through
// on the way to the one that holds its file is checked again every few seconds only: the
// files other nodes create appear in the last directory of a path, which is always
// checked, and a waiting door then looks at one directory and not at all of the path.
struct Listing {
    dev_t dev;
    ino_t ino;
    timespec mtime;
    timespec ctime;
    std::int64_t listedNs;  // the wall clock just before the directory was read
    std::uint64_t checked;  // real monotonic ms of the listing or its last check
    bool doubted;           // the program has waited since: check before use
    std::vector<std::string> names;
};
std::unordered_map<std::string, Listing> g_listings;
constexpr std::uint64_t kTrustMs = 250;
constexpr std::uint64_t kOnTheWayTrustMs = 10'000;
constexpr std::size_t kMostListings = 64;
// File systems stamp times in steps, up to two seconds on FAT, so a change made in the
// same step as the one before a listing may leave the time as it was. A listing read that
// soon after its directory's last change is read again rather than checked by its times.
constexpr std::int64_t kStampStepNs = 2'000'000'000;

std::int64_t Ns(const timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

bool SameDirectory(const Listing& l, const struct stat& st) {
    return l.dev == st.st_dev && l.ino == st.st_ino && Ns(l.mtime) == Ns(st.st_mtim) &&
           Ns(l.ctime) == Ns(st.st_ctim);
}

// Entries added, removed or renamed stamp the modification time; the change time moves
// with it, and also when only the directory's own attributes change, which leaves the
// listing as it was.
bool Settled(const Listing& l) {
    return l.listedNs - Ns(l.mtime) >= kStampStepNs;
}

// The names in `dir` ("" is the current directory), or nullptr when it cannot be read.
// `onTheWay`: the path goes on below `dir` to another directory.
const std::vector<std::string>* Listed(const std::string& dir, bool onTheWay) {
    const std::uint64_t now = clock::RealMonotonicMs();
    const std::string key = dir.empty() ? "." : dir;
    auto it = g_listings.find(key);
    if (it != g_listings.end()) {
        Listing& l = it->second;
        const std::uint64_t age = now - l.checked;
        if (!l.doubted && age <= kTrustMs) return &l.names;
        if (onTheWay && age <= kOnTheWayTrustMs) return &l.names;
        struct stat st;
        if (stat(key.c_str(), &st) == 0 && SameDirectory(l, st) && Settled(l)) {
            l.checked = now;
            l.doubted = false;
            return &l.names;
        }
        g_listings.erase(it);
    }
    timespec wall{};
    clock_gettime(CLOCK_REALTIME, &wall);
    DIR* d = opendir(key.c_str());
    if (!d) return nullptr;
    // The times are taken before the entries are read, so a change made meanwhile shows
    // as a change at the next check.
    struct stat st;
    if (fstat(dirfd(d), &st) != 0) {
        closedir(d);
        return nullptr;
    }
    Listing listing{st.st_dev, st.st_ino, st.st_mtim, st.st_ctim, Ns(wall), now, false, {}};
    while (dirent* e = readdir(d)) {
        std::string_view n(e->d_name);
        if (n != "." && n != "..") listing.names.emplace_back(n);
    }
    closedir(d);
    if (g_listings.size() >= kMostListings) g_listings.clear();
    return &g_listings.emplace(key, std::move(listing)).first->second.names;
}

// Forgets the listing of the directory that holds `hostPath`, after the program added,
// removed or renamed an entry there.
void ForgetDirectoryOf(const std::string& hostPath) {
    if (g_listings.empty()) return;
    std::string dir = hostPath;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    const std::size_t slash = dir.rfind('/');
    dir = slash == std::string::npos ? "." : slash == 0 ? "/" : dir.substr(0, slash);
    struct stat st;
    if (stat(dir.c_str(), &st) != 0) {
        g_listings.clear();
        return;
    }
    for (auto it = g_listings.begin(); it != g_listings.end();) {
        if (it->second.dev == st.st_dev && it->second.ino == st.st_ino)
            it = g_listings.erase(it);
        else
            ++it;
    }
}

// The entry whose name equals `name` ignoring case, first in sorted order; empty when
// there is none.
std::string FindIgnoringCase(const std::vector<std::string>& names, std::string_view name) {
    const std::string* best = nullptr;
    for (const std::string& n : names)
        if (SameIgnoringCase(n, name) && (!best || n < *best)) best = &n;
    return best ? *best : std::string();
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

std::string lastProblem;  // the last open that failed, as FileProblem tells it
std::string lastDenied;   // its host path, when the system refused it for permissions

// Refusals of something planted (a stranger's link, a FIFO or device) that nobody has been
// told of yet: FileProblem tells the one it returns, the next wait tells the rest on the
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

void NoteRefusal(const std::string& host, const std::string& text) {
    lastProblem = cp437::FromUtf8(text);
    lastDenied.clear();
    if (g_toldNames.size() >= kMostToldNames) g_toldNames.clear();
    if (g_toldNames.insert(host).second) g_untold.push_back(lastProblem);
}

std::string Absolute(const std::string& host) {
    return host[0] == '/' ? host : JoinPath(CurrentDir(), host);
}

std::string PlantedLinkText(const std::string& link, uid_t owner) {
    return Absolute(link) + " is a symbolic link of " + OwnerText(owner) +
           ", neither this program's user nor root: it is not followed";
}

// Folders found free of planted links on the way to them, trusted until the program next
// waits: one start opens dozens of files in the same few folders.
std::unordered_set<std::string> g_wayClear;
constexpr std::size_t kMostWaysClear = 256;

// A symbolic link on the way to `host` (a directory part) that another account may have
// planted: one of a stranger's in a folder that others than its owner may write. A link
// in a folder only its owner may write was made by that owner, as the board's own layout
// is. Empty when there is none.
std::string PlantedOnTheWay(const std::string& host) {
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
            return PlantedLinkText(prefix, st.st_uid);
    }
    if (g_wayClear.size() + clear.size() > kMostWaysClear) g_wayClear.clear();
    g_wayClear.insert(clear.begin(), clear.end());
    return {};
}

// What stands at `host` when it is no regular file and no directory, for the refusal.
const char* NotRegularText(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "not a regular file";
}

// The name to open for `host`: the end of its chain of symbolic links, each of them one
// of this user's or root's. False, with the refusal noted, when a link is a stranger's.
bool FollowTrustedLinks(const std::string& host, std::string& path) {
    path = host;
    for (int hops = 0; hops < 8; ++hops) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        if (!TrustedOwner(st.st_uid)) {
            NoteRefusal(host, PlantedLinkText(path, st.st_uid));
            return false;
        }
        std::string target(4096, '\0');
        const ssize_t n = readlink(path.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return true;  // open says
        target.resize(static_cast<std::size_t>(n));
        path = target[0] == '/' ? target : HostDirectoryOf(path) + target;
        const std::string planted = PlantedOnTheWay(path);
        if (!planted.empty()) {
            NoteRefusal(host, planted);
            return false;
        }
    }
    return true;  // a loop: the open reports it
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

void NoteOpenFailure(std::string host, OpenMode mode, int err) {
    if (host[0] != '/') host = JoinPath(CurrentDir(), host);
    std::string text = host + " (opened " + PurposeOf(mode) + "): " + std::strerror(err);
    if (err == ENOENT) {
        const std::string missing = MissingPart(host);
        if (!missing.empty()) text += "; " + missing;
    }
    lastProblem = cp437::FromUtf8(text);
    lastDenied = err == EACCES || err == EPERM ? host : std::string();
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
// stranger's file included, without writing through it. -1 when it cannot be made.
int OpenReplacement(const std::string& host, std::string& tmp) {
    if (host.empty() || host.back() == '/') return -1;
    // The fresh file and its rename go where the name's directory is: never through a
    // stranger's link on the way to it.
    const std::string planted = PlantedOnTheWay(host);
    if (!planted.empty()) {
        NoteRefusal(host, planted);
        errno = ELOOP;
        return -1;
    }
    struct stat st;
    if (stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return -1;
    const std::string dir = HostDirectoryOf(host);
    tmp = dir + "." + host.substr(dir.size()) + ".XXXXXX";
    const int fd = mkostemp(tmp.data(), O_CLOEXEC);  // O_CREAT | O_EXCL underneath
    if (fd < 0) return -1;
    if (fchmod(fd, ReplacementMode(host)) != 0) {
        close(fd);
        unlink(tmp.c_str());
        return -1;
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
    for (auto& [dir, listing] : g_listings) listing.doubted = true;
}

void ForgetListings() {
    g_listings.clear();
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
// The name under which `comp` stands in the listing `names` (nullptr: the directory could
// not be listed), exactly or else ignoring case; "" when it is not there.
std::string FoundIn(const std::vector<std::string>* names, const std::string& exact,
                    std::string_view comp) {
    if (!names) {
        // A directory that may be searched but not listed still finds exact names.
        return PathExists(exact) ? std::string(comp) : std::string();
    }
    if (std::find(names->begin(), names->end(), comp) != names->end()) return std::string(comp);
    return FindIgnoringCase(*names, comp);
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
        const bool onTheWay = path.find_first_not_of('/', pos) != std::string::npos;
        const std::vector<std::string>* names = Listed(base, onTheWay);
        std::string found = FoundIn(names, exact, comp);
        if (found.empty() && names && onTheWay) {
            // A directory trusted on the way may have gained the entry since it was read
            // (a node directory the board made a moment ago): a miss there is looked up once
            // more in a fresh listing before the rest of the path counts as new.
            g_listings.erase(base.empty() ? "." : base);
            found = FoundIn(Listed(base, onTheWay), exact, comp);
        }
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
// `followLinks` false refuses any link there (O_NOFOLLOW). -1 with the problem noted.
int OpenRegular(const std::string& host, int flags, OpenMode mode, bool followLinks) {
    const std::string planted = PlantedOnTheWay(host);
    if (!planted.empty()) {
        NoteRefusal(host, planted);
        errno = ELOOP;
        return -1;
    }
    std::string path = host;
    auto openNow = [&] {
        int fd;
        do {
            fd = open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK, 0666);
        } while (fd < 0 && errno == EINTR && !process::Hangup());
        return fd;
    };
    int fd = openNow();
    // A link at the name: followed to its end when each link of the chain may be.
    if (fd < 0 && errno == ELOOP && followLinks) {
        if (!FollowTrustedLinks(host, path)) {
            errno = ELOOP;
            return -1;
        }
        fd = openNow();
    }
    if (fd < 0 && errno == ELOOP) {
        // A link where none is taken, or the name became one after it was looked at.
        struct stat st;
        if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && !TrustedOwner(st.st_uid))
            NoteRefusal(host, PlantedLinkText(path, st.st_uid));
        else
            NoteOpenFailure(host, mode, ELOOP);
        errno = ELOOP;
        return -1;
    }
    struct stat st;
    if (fd < 0) {
        // A FIFO with no reader refuses a write-only open (ENXIO): still a FIFO, not a file.
        const int err = errno;
        if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
            NoteRefusal(host, Absolute(host) + " (opened " + PurposeOf(mode) + ") is " +
                                  NotRegularText(st.st_mode) + ", not a file: it is not opened");
        else
            NoteOpenFailure(host, mode, err);
        errno = err;
        return -1;
    }
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const bool directory = S_ISDIR(st.st_mode);  // not a file, as under DOS
        close(fd);
        if (directory) {
            NoteOpenFailure(host, mode, EISDIR);
        } else {
            NoteRefusal(host, Absolute(host) + " (opened " + PurposeOf(mode) + ") is " +
                                  NotRegularText(st.st_mode) + ", not a file: it is not opened");
        }
        errno = directory ? EISDIR : EINVAL;
        return -1;
    }
    fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);  // takes only the status flags, O_APPEND among them
    return fd;
}

}  // namespace

int FileOpen(std::string_view dosPath, OpenMode mode) {
    std::string host = ResolvePath(dosPath);
    if (host.empty()) {
        lastProblem = "an empty file name";
        return -1;
    }
    if (mode == OpenMode::Create) {
        // Written under a fresh name and renamed over the old one when closed, so a link
        // planted under the name is replaced, never followed, and a stranger's file that
        // shares the name's inode is never truncated.
        std::string tmp;
        errno = 0;
        const int fd = OpenReplacement(host, tmp);
        if (fd >= 0) Pending().push_back({fd, tmp, host});
        if (fd < 0 && errno != ELOOP) NoteOpenFailure(host, mode, errno != 0 ? errno : EISDIR);
        return fd;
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
    const int fd = OpenRegular(host, flags, mode, followLinks);
    if (fd >= 0 && (flags & O_CREAT)) ForgetDirectoryOf(host);
    return fd;
}

std::string FileProblem() {
    // Whoever asks tells it: it is not told again at the next wait.
    g_untold.erase(std::remove(g_untold.begin(), g_untold.end(), lastProblem), g_untold.end());
    return lastProblem;
}

std::string FileProblemSuffix() {
    const std::string why = FileProblem();
    return why.empty() ? std::string() : ": " + cp437::ToUtf8(why);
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

void ClearFileProblem() {
    lastProblem.clear();
    lastDenied.clear();
}

std::string PermissionHint() {
    if (lastDenied.empty()) return {};
    // The file itself when it can be looked at, else the nearest directory on its path
    // that can: that one is what keeps this user out.
    std::string path = lastDenied;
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

std::size_t FileRead(int handle, void* buf, std::size_t n) {
    for (;;) {
        ssize_t r = read(handle, buf, n);
        if (r >= 0) return static_cast<std::size_t>(r);
        if (errno != EINTR) RuntimeError(kErrorRead, std::strerror(errno));
    }
}

void FileWrite(int handle, const void* buf, std::size_t n) {
    if (!WriteAll(handle, buf, n))
        RuntimeError(kErrorWrite, errno ? std::strerror(errno) : "short write");
}

bool FileTryWrite(int handle, const void* buf, std::size_t n) {
    return WriteAll(handle, buf, n);
}

void FileSeek(int handle, std::int64_t offset) {
    if (lseek(handle, static_cast<off_t>(offset), SEEK_SET) < 0)
        RuntimeError(kErrorRead, std::strerror(errno));
}

std::int64_t FileSize(int handle) {
    struct stat st;
    if (fstat(handle, &st) != 0) RuntimeError(kErrorRead, std::strerror(errno));
    return static_cast<std::int64_t>(st.st_size);
}

void FileClose(int handle) {
    if (handle < 0) return;
    auto& pending = Pending();
    auto it = std::find_if(pending.begin(), pending.end(),
                           [handle](const PendingReplacement& p) { return p.fd == handle; });
    if (it == pending.end()) {
        close(handle);
        return;
    }
    const PendingReplacement p = *it;
    pending.erase(it);
    const bool closed = close(handle) == 0;
    if (closed && rename(p.tmp.c_str(), p.host.c_str()) == 0) {
        ForgetDirectoryOf(p.host);
        return;
    }
    const int saved = errno;
    unlink(p.tmp.c_str());
    RuntimeError(kErrorWrite, p.host + ": " + std::strerror(saved));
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
// are this user's or root's only. What is planted there instead is noted as refused.
bool UsableFile(const std::string& host) {
    if (host.empty()) return false;
    const std::string planted = PlantedOnTheWay(host);
    if (!planted.empty()) {
        NoteRefusal(host, planted);
        return false;
    }
    std::string path;
    struct stat st;
    if (lstat(host.c_str(), &st) != 0) return false;
    if (S_ISLNK(st.st_mode) && (!FollowTrustedLinks(host, path) || stat(path.c_str(), &st) != 0))
        return false;
    if (S_ISREG(st.st_mode)) return true;
    if (!S_ISDIR(st.st_mode))
        NoteRefusal(host, Absolute(host) + " is " + NotRegularText(st.st_mode) +
                              ", not a file: it is not opened");
    return false;
}

}  // namespace

bool FileExists(std::string_view dosPath) {
    return UsableFile(ResolvePath(dosPath));
}

bool FileDelete(std::string_view dosPath) {
    // Only a regular file goes, or a link of this user's or root's (the link itself): a
    // stranger's link, a FIFO or a directory under the name stays where it is.
    const std::string host = ResolvePath(dosPath);
    struct stat st;
    if (host.empty()) return false;
    const std::string planted = PlantedOnTheWay(host);
    if (!planted.empty()) {
        NoteRefusal(host, planted);
        return false;
    }
    if (lstat(host.c_str(), &st) != 0) return false;
    if (S_ISLNK(st.st_mode) && !TrustedOwner(st.st_uid)) {
        NoteRefusal(host, PlantedLinkText(host, st.st_uid));
        return false;
    }
    if (!S_ISLNK(st.st_mode) && !S_ISREG(st.st_mode)) return false;
    if (unlink(host.c_str()) != 0) return false;
    ForgetDirectoryOf(host);
    return true;
}

bool FileRename(std::string_view fromDosPath, std::string_view toDosPath) {
    std::string from = ResolvePath(fromDosPath);
    std::string to = ResolvePath(toDosPath);
    if (from.empty() || to.empty()) return false;
    // Both names stay in the directories they name: no stranger's link on the way moves
    // the file elsewhere.
    for (const std::string* host : {&from, &to}) {
        const std::string planted = PlantedOnTheWay(*host);
        if (!planted.empty()) {
            NoteRefusal(*host, planted);
            return false;
        }
    }
    if (rename(from.c_str(), to.c_str()) != 0) return false;
    ForgetDirectoryOf(from);
    ForgetDirectoryOf(to);
    return true;
}

bool ReadWholeFile(std::string_view dosPath, std::vector<std::uint8_t>& out) {
    int fd = FileOpen(dosPath, OpenMode::Read);
    if (fd < 0) return false;
    out.clear();
    std::uint8_t buf[8192];
    for (;;) {
        std::size_t n = FileRead(fd, buf, sizeof buf);
        if (n == 0) break;
        out.insert(out.end(), buf, buf + n);
    }
    FileClose(fd);
    return true;
}

namespace {

// Replaces the file at the resolved `host` with `data` in one step.
// A failure is noted for FileProblem with the system's reason.
bool ReplaceWhole(const std::string& host, const std::vector<std::uint8_t>& data) {
    std::string tmp;
    errno = 0;
    const int fd = OpenReplacement(host, tmp);
    if (fd < 0) {
        // A planted link on the way has been told already, in its own words.
        if (errno != ELOOP)
            NoteOpenFailure(host.empty() ? std::string(".") : host, OpenMode::Create,
                            errno != 0 ? errno : EISDIR);
        return false;
    }
    bool ok = WriteAll(fd, data.data(), data.size()) && fsync(fd) == 0;
    int err = ok ? 0 : (errno != 0 ? errno : EIO);
    if (close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && rename(tmp.c_str(), host.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        unlink(tmp.c_str());
        NoteOpenFailure(host, OpenMode::Create, err);
    }
    ForgetDirectoryOf(host);
    return ok;
}

}  // namespace

bool WriteExistingFile(std::string_view dosPath, const std::vector<std::uint8_t>& data) {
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
    if (err != 0) {
        NoteOpenFailure(host.empty() ? std::string(".") : host, OpenMode::ReadWrite, err);
        return false;
    }
    return ReplaceWhole(host, data);
}

bool WriteFileAtomic(std::string_view dosPath, const std::vector<std::uint8_t>& data) {
    return ReplaceWhole(ResolvePath(dosPath), data);
}

bool MakeDirectories(std::string_view dosPath, std::string* error) {
    const std::string host = ResolvePath(dosPath);
    std::error_code ec;
    if (!host.empty()) std::filesystem::create_directories(host, ec);
    // Every directory on the way may have gained an entry.
    g_listings.clear();
    if (host.empty() || ec) {
        if (error) *error = host.empty() ? "no path" : ec.message();
        return false;
    }
    return true;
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

}  // namespace plat
