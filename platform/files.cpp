// Files through the one DOS path resolver: drive letters, both separators and
// case-insensitive names, with failed reads and writes on open files as run-time errors.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/core.h"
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

// The entry of `dir` whose name equals `name` ignoring case, first in sorted order; empty
// when there is none.
std::string FindIgnoringCase(const std::string& dir, std::string_view name) {
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return {};
    std::string best;
    while (dirent* e = readdir(d)) {
        std::string_view n(e->d_name);
        if (n == "." || n == "..") continue;
        if (SameIgnoringCase(n, name) && (best.empty() || std::string(n) < best)) best = n;
    }
    closedir(d);
    return best;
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

bool IsDirectoryFd(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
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
        if (missing || comp == ".." || PathExists(exact)) {
            base = exact;
            continue;
        }
        std::string found = FindIgnoringCase(base, comp);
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

int FileOpen(std::string_view dosPath, OpenMode mode) {
    std::string host = ResolvePath(dosPath);
    if (host.empty()) return -1;
    int flags = O_CLOEXEC;
    switch (mode) {
        case OpenMode::Read:
            flags |= O_RDONLY;
            break;
        case OpenMode::ReadWrite:
            flags |= O_RDWR;
            break;
        case OpenMode::Create:
            flags |= O_WRONLY | O_CREAT | O_TRUNC;
            break;
        case OpenMode::Append:
            flags |= O_WRONLY | O_APPEND;
            break;
        case OpenMode::AppendCreate:
            flags |= O_WRONLY | O_APPEND | O_CREAT;
            break;
    }
    int fd;
    do {
        fd = open(host.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    if (IsDirectoryFd(fd)) {  // a directory is not a file, as under DOS
        close(fd);
        return -1;
    }
    return fd;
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
    if (handle >= 0) close(handle);
}

bool FileExists(std::string_view dosPath) {
    std::string host = ResolvePath(dosPath);
    struct stat st;
    return !host.empty() && stat(host.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool FileDelete(std::string_view dosPath) {
    std::string host = ResolvePath(dosPath);
    return !host.empty() && unlink(host.c_str()) == 0;
}

bool FileRename(std::string_view fromDosPath, std::string_view toDosPath) {
    std::string from = ResolvePath(fromDosPath);
    std::string to = ResolvePath(toDosPath);
    return !from.empty() && !to.empty() && rename(from.c_str(), to.c_str()) == 0;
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

bool WriteExistingFile(std::string_view dosPath, const std::vector<std::uint8_t>& data) {
    int fd = FileOpen(dosPath, OpenMode::ReadWrite);
    if (fd < 0) return false;
    FileWrite(fd, data.data(), data.size());
    if (ftruncate(fd, static_cast<off_t>(data.size())) != 0)
        RuntimeError(kErrorWrite, std::strerror(errno));
    FileClose(fd);
    return true;
}

bool WriteFileAtomic(std::string_view dosPath, const std::vector<std::uint8_t>& data) {
    std::string host = ResolvePath(dosPath);
    if (host.empty() || host.back() == '/') return false;
    // A link is replaced at the file it names, so the link itself stays.
    struct stat lst;
    char real[PATH_MAX];
    if (lstat(host.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode) && realpath(host.c_str(), real))
        host = real;
    std::size_t slash = host.rfind('/');
    std::string dir = slash == std::string::npos ? "." : host.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? host : host.substr(slash + 1);
    std::string tmp = JoinPath(dir, "." + name + ".XXXXXX");
    int fd = mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    // The new file keeps the old one's permissions, or gets the usual ones for a new file.
    struct stat st;
    mode_t mode;
    if (stat(host.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    bool ok = fchmod(fd, mode) == 0 && WriteAll(fd, data.data(), data.size()) && fsync(fd) == 0;
    ok = (close(fd) == 0) && ok;
    if (ok) ok = rename(tmp.c_str(), host.c_str()) == 0;
    if (!ok) unlink(tmp.c_str());
    return ok;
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
