// The engine's three settings bytes, kept in the program's initialised data behind a
// unique marker so that the setup screen can find and rewrite them in the program file.
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/core.h"
#include "platform/platform.h"

// The marker is unique in the program file; the three bytes after it are StartupFiles1,
// StartupFiles2 and ExtCharDelay as built. Volatile and used, so the compiler neither drops
// the block nor folds its values into the code that reads them.
extern "C" {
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
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    out.clear();
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = std::strerror(errno);
            close(fd);
            return false;
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    close(fd);
    return true;
}

bool Fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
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
    char buf[PATH_MAX];
    if (!p0.empty() && realpath(p0.c_str(), buf)) return buf;
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) return std::string(buf, static_cast<std::size_t>(n));
    return {};
}

bool PatchSettingsBlock(const std::string& hostPath, const std::uint8_t* bytes,
                        std::string* error) {
    // A link is patched at the file it names; the link itself stays.
    char real[PATH_MAX];
    if (!realpath(hostPath.c_str(), real))
        return Fail(error, "cannot find " + hostPath + ": " + std::strerror(errno));
    std::string path = real;
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return Fail(error, path + " is not a program file");

    std::string image, why;
    if (!ReadAll(path, image, why)) return Fail(error, "cannot read " + path + ": " + why);
    std::string marker = Marker();
    std::size_t at = image.find(marker);
    if (at == std::string::npos) return Fail(error, "the settings block was not found in " + path);
    if (image.find(marker, at + 1) != std::string::npos)
        return Fail(error, "the settings block is not unique in " + path);
    std::size_t pos = at + marker.size();
    if (pos + kSettingsBytes > image.size())
        return Fail(error, "the settings block is cut short in " + path);
    for (std::size_t i = 0; i < kSettingsBytes; ++i) image[pos + i] = static_cast<char>(bytes[i]);

    // The running program file cannot be written in place: a copy beside it replaces it.
    std::size_t slash = path.rfind('/');
    std::string tmp = path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".XXXXXX";
    int fd = mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) return Fail(error, "cannot write beside " + path + ": " + std::strerror(errno));
    bool ok = WriteAll(fd, image.data(), image.size()) && fchmod(fd, st.st_mode & 07777) == 0;
    if (ok) {
        if (fchown(fd, st.st_uid, st.st_gid) != 0) {
            // Not the owner: the copy stays ours, which is what a rebuild would give too.
        }
        ok = fsync(fd) == 0;
    }
    int saved = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (ok && rename(tmp.c_str(), path.c_str()) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        unlink(tmp.c_str());
        return Fail(error, "cannot write " + path + ": " + std::strerror(saved));
    }
    // The rename itself reaches the disk, too.
    int dirFd = open(path.substr(0, slash + 1).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
    return true;
}

}  // namespace plat
