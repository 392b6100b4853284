// What a descriptor reaches: /dev/tty is the controlling terminal's own device, whatever the
// process is called, and copies of a socket compare equal where the two ends of a pair do not.
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/internal.h"

namespace {

namespace endpoint = plat::endpoint;

// In a child: a session of its own whose controlling terminal is a new pty, under a name
// that looks like more fields of /proc/self/stat. Exit code 0 when every check held.
int ChildChecks() {
    int master = -1, slave = -1, otherMaster = -1, otherSlave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return 10;
    if (openpty(&otherMaster, &otherSlave, nullptr, nullptr, nullptr) != 0) return 11;
    if (setsid() < 0) return 12;
    if (endpoint::OfPath("/dev/tty").valid) return 13;  // no controlling terminal yet
    if (ioctl(slave, TIOCSCTTY, 0) != 0) return 14;
    prctl(PR_SET_NAME, "door) R 1 1 1 9");
    const int tty = open("/dev/tty", O_RDWR | O_NOCTTY);
    if (tty < 0) return 15;
    if (!endpoint::Same(endpoint::OfFd(tty), endpoint::OfFd(slave))) return 1;
    if (!endpoint::Same(endpoint::OfPath(ttyname(slave)), endpoint::OfFd(tty))) return 2;
    if (endpoint::Same(endpoint::OfFd(tty), endpoint::OfFd(otherSlave))) return 3;
    if (endpoint::Same(endpoint::OfFd(tty), endpoint::OfFd(master))) return 4;
    return 0;
}

TEST(Endpoint, DevTtyIsTheControllingTerminalsOwnDevice) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) _exit(ChildChecks());
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the check that failed";
}

TEST(Endpoint, CopiesOfASocketAreOneEndpointAndThePairsEndsTwo) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    const int copy = dup(sv[0]);
    const std::vector<endpoint::Id> caller = {endpoint::OfFd(sv[0])};
    EXPECT_TRUE(endpoint::AnyOf(endpoint::OfFd(copy), caller));
    EXPECT_FALSE(endpoint::AnyOf(endpoint::OfFd(sv[1]), caller));
    EXPECT_FALSE(endpoint::AnyOf(endpoint::OfFd(-1), caller)) << "nothing is not the caller";
    EXPECT_FALSE(endpoint::AnyOf(endpoint::OfFd(sv[0]), {endpoint::OfFd(-1)}));
    close(copy);
    close(sv[0]);
    close(sv[1]);
}

}  // namespace
