// The engine's three settings bytes, kept in the program's initialised data behind a
// unique marker so that the setup screen can find and rewrite them in the program file.
#include <fcntl.h>
#include <limits.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/core.h"
#include "platform/fd.h"
#include "platform/platform.h"

// The marker is unique in the program file; the three bytes after it are StartupFiles1,
// StartupFiles2 and ExtCharDelay as built. Volatile and used, so the compiler neither drops
// the block nor folds its values into the code that reads them.
extern "C" {
extern char** environ;
__attribute__((used)) volatile unsigned char vantor_settings_block[] =
    "<<VantorEngineSettings:6c1f09e4b27d>>\xff\xff\x1e";
}

namespace plat {
namespace {

constexpr std::size_t kMarkerLen = sizeof(vantor_settings_block) - 1 - kSettingsBytes;

// The marker, copied from the block itself so that the program file holds it only once.
std::string Marker() {
    std::string m(kMarkerLen, '\0');
    for (std::size_t i = 0; i < kMarkerLen; ++i) m[i] = static_cast<char>(vantor_settings_block[i]);
    return m;
}

bool ReadAll(const std::string& path, std::string& out, std::string& why) {
    // Non-blocking and a regular file only, so nothing in the program file's place can
    // hold the setup in the open.
    const Fd file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file) {
        why = std::strerror(errno);
        return false;
    }
    const int fd = file.Get();
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = "not a regular file";
        return false;
    }
    const int fl = fcntl(fd, F_GETFL);
    if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    out.clear();
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = std::strerror(errno);
            return false;
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return true;
}

// The Debian package that owns the file at path, or empty when none does (or when there is
// no package database to ask). The query runs without a shell, so no path can become a
// command.
std::string OwningPackage(const std::string& path) {
    Pipe out;
    if (!MakePipe(out, O_CLOEXEC)) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out.write.Get(), 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::string arg = path;
    char* argv[] = {const_cast<char*>("dpkg-query"), const_cast<char*>("-S"), arg.data(), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "dpkg-query", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    out.write.Reset();  // the child's copy alone holds it now, so its end ends the reading
    std::string answer;
    if (spawned == 0) {
        char buf[4096];
        for (;;) {
            const ssize_t n = read(out.read.Get(), buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            if (answer.size() < 65536) answer.append(buf, static_cast<std::size_t>(n));
        }
    }
    out.read.Reset();
    int status = 0;
    if (spawned != 0) return {};
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    // "package[, package]: /path"; a diversion line names no owner of its own.
    const std::size_t colon = answer.find(": ");
    if (colon == std::string::npos || answer.starts_with("diversion")) return {};
    return answer.substr(0, colon);
}

// The owner of a program file under any name the package database may know it by: as
// given, with links resolved, and with or without /usr in front, since a merged /usr puts
// /bin/x and /usr/bin/x in one place while the database lists only one of them.
std::string PackageOfProgram(const std::string& path) {
    std::vector<std::string> names = {path};
    char real[PATH_MAX];
    if (realpath(path.c_str(), real) && path != real) names.push_back(real);
    for (std::size_t i = 0, n = names.size(); i < n; ++i) {
        const std::string& name = names[i];
        if (name.starts_with("/usr/"))
            names.push_back(name.substr(4));
        else if (name[0] == '/')
            names.push_back("/usr" + name);
    }
    for (const std::string& name : names) {
        std::string owner = OwningPackage(name);
        if (!owner.empty()) return owner;
    }
    return {};
}

// A refusal or failure told in one line: what could not be done and why.
Status Fail(std::string line) {
    return Status::Failure(std::move(line));
}

}  // namespace

const std::uint8_t* SettingsBlock() {
    // Read once through the volatile block, so the values come from the file as loaded.
    static std::uint8_t copy[kSettingsBytes];
    static bool loaded = false;
    if (!loaded) {
        for (std::size_t i = 0; i < kSettingsBytes; ++i)
            copy[i] = vantor_settings_block[kMarkerLen + i];
        loaded = true;
    }
    return copy;
}

std::string OwnFilePath() {
    std::string p0 = Param(0);
    struct stat st;
    if (!p0.empty() && p0[0] == '/' && stat(p0.c_str(), &st) == 0) return p0;
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) return std::string(buf, static_cast<std::size_t>(n));
    return {};
}

Status SelfPatchAllowed(const std::string& hostPath) {
    struct stat lst;
    if (lstat(hostPath.c_str(), &lst) != 0)
        return Fail("cannot find " + hostPath + ": " + std::strerror(errno));
    // Shown and tested without its closing "/", and as "." for the current directory.
    std::string dir = HostDirectoryOf(hostPath);
    if (dir.empty())
        dir = ".";
    else if (dir.size() > 1)
        dir.pop_back();
    const bool dirWritable = access(dir.c_str(), W_OK) == 0;
    // A link is replaced by the board's own copy, so only the link's directory matters:
    // the file it names (a shared build, a packaged program) is never changed.
    if (S_ISLNK(lst.st_mode)) {
        if (dirWritable) return {};
        return Fail("the link " + hostPath + " cannot be replaced by the board's own copy: " + dir +
                    " is not writable for this user");
    }
    const std::string owner = PackageOfProgram(hostPath);
    if (owner.empty() && dirWritable) return {};
    const std::size_t slash = hostPath.rfind('/');
    const std::string name = slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
    std::string reason =
        owner.empty()
            ? hostPath + " lies in " + dir + ", which this user cannot write"
            : hostPath + " belongs to the package " + owner + ", which would undo the change";
    return Fail(reason +
                ". Give the board its own copy: link to it from the board's menu "
                "directory (ln -s " +
                hostPath + " /bbs/lumora/" + name +
                ") and run /SETUP through the link, which puts a patched copy in its "
                "place.");
}

Status PatchSettingsBlock(const std::string& hostPath, const std::uint8_t* bytes) {
    // The patched copy is read from the file a link names but takes the place of the link
    // itself: the board gets its own copy and the link's target stays as it is.
    char real[PATH_MAX];
    if (!realpath(hostPath.c_str(), real))
        return Fail("cannot find " + hostPath + ": " + std::strerror(errno));
    const std::string source = real;
    const std::string& path = hostPath;
    struct stat st;
    if (stat(source.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return Fail(source + " is not a program file");

    std::string image, why;
    if (!ReadAll(source, image, why)) return Fail("cannot read " + source + ": " + why);
    std::string marker = Marker();
    std::size_t at = image.find(marker);
    if (at == std::string::npos) return Fail("the settings block was not found in " + path);
    if (image.find(marker, at + 1) != std::string::npos)
        return Fail("the settings block is not unique in " + path);
    std::size_t pos = at + marker.size();
    if (pos + kSettingsBytes > image.size())
        return Fail("the settings block is cut short in " + path);
    for (std::size_t i = 0; i < kSettingsBytes; ++i) image[pos + i] = static_cast<char>(bytes[i]);

    // The running program file cannot be written in place: a copy beside it replaces it.
    const std::string dir = HostDirectoryOf(path);
    std::string tmp = dir + "." + path.substr(dir.size()) + ".XXXXXX";
    Fd copy(mkostemp(tmp.data(), O_CLOEXEC));
    if (!copy) return Fail("cannot write beside " + path + ": " + std::strerror(errno));
    const int fd = copy.Get();
    const bool written =
        WriteAll(fd, image.data(), image.size()) && fchmod(fd, st.st_mode & 07777) == 0;
    if (written && fchown(fd, st.st_uid, st.st_gid) != 0) {
        // Not the owner: the copy stays ours, which is what a rebuild would give too.
    }
    // The commit closes the copy itself, to see whether its last bytes reached the disk.
    if (const int err = CommitReplacement(copy.Release(), written, tmp, path); err != 0)
        return Fail("cannot write " + path + ": " + std::strerror(err));
    // The rename itself reaches the disk, too.
    if (const Fd folder(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK)); folder)
        fsync(folder.Get());
    return {};
}

}  // namespace plat
