// The descriptors a board hands a door, and replacing the bridge by the door program.
#include "platform/handoff.h"

#include "platform/internal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace plat {

// Sorts and compares descriptors, then execs the door in this same process, so variables set
// through SetEnvironment must be in place before ReplaceProcess runs.
Endpoint EndpointOf(int fd) {
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) return Endpoint::Closed;
    if (S_ISSOCK(st.st_mode)) return Endpoint::Socket;
    if (isatty(fd)) return Endpoint::Terminal;
    return Endpoint::Other;
}

bool SameEndpoint(int a, int b) {
    return endpoint::Same(endpoint::OfFd(a), endpoint::OfFd(b));
}

bool LeadsSessionOf(int fd) {
    if (!isatty(fd)) return false;
    const pid_t self = getpid();
    // tcgetsid gives -1 when fd is not this process's controlling terminal, which never equals a
    // process id.
    return getsid(0) == self && tcgetsid(fd) == self;
}

void SetEnvironment(std::string_view name, std::string_view value) {
    setenv(std::string(name).c_str(), std::string(value).c_str(), 1);
}

std::string ReplaceProcess(const std::vector<std::string>& argv) {
    if (argv.empty() || argv[0].empty()) return "no program to start";
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    // The pointers borrow argv's strings, so argv must stay unchanged until execvp; the const_cast
    // only suits its signature.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    return "cannot start " + argv[0] + ": " + std::strerror(errno);
}

void LogToSystem(std::string_view ident, std::string_view line) {
    const std::string name(ident);
    // openlog may keep the pointer itself, so name has to live until closelog.
    openlog(name.c_str(), LOG_PID, LOG_USER);
    // The precision bounds a view that need not end in a null, and percent signs in it stay plain
    // text.
    syslog(LOG_ERR, "%.*s", static_cast<int>(line.size()), line.data());
    closelog();
}

}  // namespace plat
