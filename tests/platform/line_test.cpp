// The caller line against real operating-system objects: socket pairs, a pseudo-terminal,
// standard input and output of a child, and a TCP connection that speaks telnet.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/core.h"
#include "platform/internal.h"
#include "platform/platform.h"
#include "tests/platform/line_helpers.h"

namespace {

using line_test::Drain;
using line_test::ReceiveAll;
using line_test::Send;
using plat::line::Carrier;
using plat::line::Open;
using plat::line::Peek;
using plat::line::Receive;
using plat::line::Transmit;
using plat::line::TransmitBlock;

// Every test takes ports of its own: a line stays open for the life of the process.
std::uint16_t NextPort() {
    static std::uint16_t port = 20;
    return port++;
}

void Configure(std::uint16_t port, const std::string& value) {
    setenv(("VANTOR_COM" + std::to_string(port + 1)).c_str(), value.c_str(), 1);
}

void TransmitAll(std::uint16_t port, const std::string& bytes) {
    for (char c : bytes) Transmit(port, static_cast<std::uint8_t>(c));
}

// How many descriptors the process has open: a line that fails to open must leave none.
std::size_t OpenDescriptors() {
    std::size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++n;
    }
    return n;
}

std::string AllBytes() {
    std::string all;
    for (int c = 0; c < 256; ++c) all.push_back(static_cast<char>(c));
    return all;
}

class Line : public testing::Test {
  protected:
    static void SetUpTestSuite() { signal(SIGPIPE, SIG_IGN); }
    // A line on one end of a socket pair; the test plays the caller on the other.
    std::uint16_t SocketLine() {
        int sv[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
        caller_ = sv[0];
        lineFd_ = sv[1];
        std::uint16_t port = NextPort();
        Configure(port, "fd:" + std::to_string(lineFd_) + ",cp437");
        std::vector<std::string> problems;
        EXPECT_TRUE(Open(port, &problems));
        EXPECT_TRUE(problems.empty());
        return port;
    }
    void TearDown() override {
        plat::line::ForgetAll();
        if (caller_ >= 0) close(caller_);
        if (lineFd_ >= 0) close(lineFd_);
    }
    int caller_ = -1;
    int lineFd_ = -1;
};

TEST_F(Line, LocalPortIsAlwaysPresentAndNeverHasCarrier) {
    std::vector<std::string> problems;
    EXPECT_TRUE(Open(plat::kLocalPort, &problems));
    EXPECT_TRUE(problems.empty());
    EXPECT_FALSE(Carrier(plat::kLocalPort));
    Transmit(plat::kLocalPort, 'x');
    EXPECT_EQ(Peek(plat::kLocalPort), 0xFFFF);
    EXPECT_EQ(Receive(plat::kLocalPort), 0);
}

TEST_F(Line, UnusableSettingIsOneProblemLineAndNoDriver) {
    // A loopback port that is taken, so that a line told to listen there cannot.
    const plat::Fd taken(socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(bind(taken.Get(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(taken.Get(), 1), 0);
    ASSERT_EQ(getsockname(taken.Get(), reinterpret_cast<sockaddr*>(&a), &len), 0);
    const std::string values[] = {"fd:x1",
                                  "fd:987",
                                  "/nonexistent/ttyX",
                                  "/dev/null",
                                  "/dev/null,telnet",
                                  "listen:",
                                  "listen:127.0.0.1",
                                  "listen::23",
                                  "listen:127.0.0.1:99999",
                                  "listen:127.0.0.1:" + std::to_string(ntohs(a.sin_port))};
    const std::size_t openBefore = OpenDescriptors();
    for (const std::string& v : values) {
        std::uint16_t port = NextPort();
        Configure(port, v);
        std::vector<std::string> problems;
        EXPECT_FALSE(Open(port, &problems)) << v;
        ASSERT_EQ(problems.size(), 1u) << v;
        EXPECT_NE(problems[0].find("VANTOR_COM" + std::to_string(port + 1)), std::string::npos)
            << problems[0];
        EXPECT_FALSE(Carrier(port));
        EXPECT_EQ(OpenDescriptors(), openBefore) << v << ": a descriptor was left open";
    }
    // Unset means the serial port of that number, which this machine does not have.
    std::uint16_t port = 200;
    unsetenv("VANTOR_COM201");
    std::vector<std::string> problems;
    EXPECT_FALSE(Open(port, &problems));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("/dev/ttyS200"), std::string::npos) << problems[0];
    // Through the FOSSIL call the answer is then not the driver's signature.
    port = NextPort();
    Configure(port, "fd:x");
    EXPECT_NE(plat::FossilInit(port), plat::kFossilSignature);
    EXPECT_EQ(plat::FossilInit(plat::kLocalPort), plat::kFossilSignature);
}

TEST_F(Line, EveryByteValuePassesBothWaysUnchanged) {
    std::uint16_t port = SocketLine();
    EXPECT_TRUE(Carrier(port));
    TransmitAll(port, AllBytes());
    plat::line::Flush();
    EXPECT_EQ(Drain(caller_), AllBytes());

    Send(caller_, AllBytes());
    EXPECT_EQ(ReceiveAll(port, 256), AllBytes());
    EXPECT_EQ(Peek(port), 0xFFFF);
    EXPECT_EQ(Receive(port), 0);  // nothing waiting: no wait either

    Send(caller_, "ab");
    usleep(20000);
    EXPECT_EQ(Peek(port), 'a');  // a peek does not take the byte
    EXPECT_EQ(Peek(port), 'a');
    EXPECT_EQ(Receive(port), 'a');
    EXPECT_EQ(Receive(port), 'b');
}

TEST_F(Line, OutputWaitsForAFlushPointOrFourKilobytes) {
    std::uint16_t port = SocketLine();
    TransmitAll(port, "hi");
    EXPECT_EQ(Drain(caller_, 50), "");
    EXPECT_EQ(Peek(port), 0xFFFF);  // reading the line sends what waits first
    EXPECT_EQ(Drain(caller_), "hi");

    TransmitAll(port, std::string(4095, 'x'));
    EXPECT_EQ(Drain(caller_, 50), "");
    Transmit(port, 'y');
    EXPECT_EQ(Drain(caller_), std::string(4095, 'x') + "y");

    TransmitAll(port, "bye");
    plat::line::Release(port);  // releasing the driver sends the rest, the call stays
    EXPECT_EQ(Drain(caller_), "bye");
    EXPECT_TRUE(Carrier(port));
}

// Blocks of every size, some larger than the connection holds, mixed with single bytes:
// the caller gets every byte once and in order, and the line keeps its carrier.
TEST_F(Line, BlocksAndBytesArriveInOrder) {
    std::uint16_t port = SocketLine();
    std::string got;
    std::thread reader([&] { got = Drain(caller_, 500); });
    std::string want;
    std::uint32_t seed = 7;
    // With a byte before it a block joins what waits; without, after a large block, it
    // finds nothing waiting.
    const std::pair<bool, std::size_t> blocks[] = {{true, 1},       {false, 100},  {false, 4095},
                                                   {false, 4096},   {false, 5000}, {true, 16384},
                                                   {false, 300000}, {true, 3},     {false, 70000}};
    for (const auto& [byteBefore, size] : blocks) {
        std::string block;
        for (std::size_t i = 0; i < size; ++i) {
            seed = seed * 1664525u + 1013904223u;
            block.push_back(static_cast<char>(seed >> 24));
        }
        if (byteBefore) {
            Transmit(port, '<');
            want += '<';
        }
        TransmitBlock(port, reinterpret_cast<const std::uint8_t*>(block.data()), block.size());
        want += block;
    }
    plat::line::Flush();
    reader.join();
    EXPECT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want);
    EXPECT_TRUE(Carrier(port));
}

TEST_F(Line, CallerWhoHangsUpLeavesNoCarrier) {
    std::uint16_t port = SocketLine();
    Send(caller_, "k");
    close(caller_);
    caller_ = -1;
    EXPECT_EQ(Peek(port), 'k');  // what came before the hang-up is seen until the hang-up is
    EXPECT_FALSE(Carrier(port));
    EXPECT_FALSE(Carrier(port));  // latched
    // Once the carrier has gone nothing is waiting, so no wait on the caller can go on
    // finding a byte it cannot read.
    EXPECT_EQ(Peek(port), 0xFFFF);
    EXPECT_EQ(Receive(port), 0);
    Transmit(port, 'x');  // dropped without a fault
    plat::line::Flush();
}

TEST_F(Line, CallerWhoStopsReadingCostsOnlySecondsAndDropsCarrier) {
    std::uint16_t port = SocketLine();
    int small = 4096;
    setsockopt(lineFd_, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    setsockopt(caller_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 4 << 20 && Carrier(port); ++i) Transmit(port, 'z');
    plat::line::Flush();
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_FALSE(Carrier(port));
    EXPECT_LT(secs, 8.0);
    EXPECT_GT(secs, 2.0);  // a slow caller is given a few seconds first
}

TEST_F(Line, SlowReaderIsServedPastTheStallTime) {
    std::uint16_t port = SocketLine();
    int small = 4096;
    setsockopt(lineFd_, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    const std::size_t total = 80 * 1024;
    std::string got;
    std::thread reader([&] {
        char buf[2048];
        while (got.size() < total) {
            usleep(100000);
            ssize_t n = read(caller_, buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, static_cast<std::size_t>(n));
        }
    });
    auto start = std::chrono::steady_clock::now();
    TransmitAll(port, std::string(total, 's'));
    plat::line::Flush();
    reader.join();
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GT(secs, 3.0);  // longer than a stall may last, yet the caller is still there
    EXPECT_TRUE(Carrier(port));
    EXPECT_EQ(got, std::string(total, 's'));
}

TEST_F(Line, WriteToAClosedPeerIsNoCarrierNotASignal) {
    std::uint16_t port = SocketLine();
    shutdown(caller_, SHUT_RD);
    shutdown(lineFd_, SHUT_WR);  // writes now fail with EPIPE
    TransmitAll(port, "lost");
    plat::line::Flush();
    EXPECT_FALSE(Carrier(port));
}

TEST_F(Line, DtrOffOnASocketEndsTheCall) {
    std::uint16_t port = SocketLine();
    TransmitAll(port, "goodbye");
    plat::line::SetDtr(port, false);
    EXPECT_EQ(Drain(caller_), "goodbye");  // the last words still arrive, then the end
    char c;
    EXPECT_EQ(read(caller_, &c, 1), 0);
    EXPECT_FALSE(Carrier(port));
}

TEST_F(Line, ChildKeepsTheLineAndIdleWaitWatchesIt) {
    std::uint16_t port = SocketLine();
    std::vector<int> fds = plat::line::InheritedFds();
    EXPECT_NE(std::find(fds.begin(), fds.end(), lineFd_), fds.end());
    EXPECT_EQ(plat::line::PollFd(), lineFd_);
    plat::line::SetDtr(port, false);
    EXPECT_EQ(plat::line::PollFd(), -1);  // a dead line must not wake every wait
}

TEST_F(Line, HangupSignalLatchesNoCarrier) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::uint16_t port = SocketLine();
    EXPECT_EXIT(
        {
            plat::line::MarkHangup();
            TransmitAll(port, "x");
            plat::line::Flush();
            _exit(!Carrier(port) && plat::line::PollFd() == -1 ? 7 : 1);
        },
        testing::ExitedWithCode(7), "");
    EXPECT_EQ(Drain(caller_, 50), "");
}

// The board hands the caller over as standard input and output.
TEST_F(Line, StdioLineInAChildProgram) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    caller_ = sv[0];
    std::uint16_t port = NextPort();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(sv[1], 0);
        dup2(sv[1], 1);
        close(sv[0]);
        close(sv[1]);
        Configure(port, "stdio,cp437");
        std::vector<std::string> problems;
        if (!Open(port, &problems) || !Carrier(port)) _exit(2);
        TransmitAll(port, "hello");
        std::string key = ReceiveAll(port, 1);
        TransmitAll(port, "got " + key);
        plat::line::SetDtr(port, false);
        _exit(Carrier(port) ? 3 : 0);
    }
    close(sv[1]);
    EXPECT_EQ(Drain(caller_), "hello");
    Send(caller_, "Q");
    EXPECT_EQ(Drain(caller_), "got Q");
    char c;
    EXPECT_EQ(read(caller_, &c, 1), 0);  // DTR off shut the socket down
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A pseudo-terminal named as a device: raw while held, carrier while the other side is
// open.
class PtyLine : public testing::Test {
  protected:
    void SetUp() override {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master_, 0);
        ASSERT_EQ(grantpt(master_), 0);
        ASSERT_EQ(unlockpt(master_), 0);
        slave_ = ptsname(master_);
        port_ = NextPort();
        Configure(port_, slave_ + ",cp437");
    }
    void TearDown() override {
        plat::line::ForgetAll();
        if (master_ >= 0) close(master_);
    }
    termios SlaveModes() {
        int fd = open(slave_.c_str(), O_RDWR | O_NOCTTY);
        termios t{};
        tcgetattr(fd, &t);
        close(fd);
        return t;
    }
    int master_ = -1;
    std::string slave_;
    std::uint16_t port_ = 0;
};

TEST_F(PtyLine, RawWhileHeldAndModesBackOnRelease) {
    std::vector<std::string> problems;
    ASSERT_TRUE(Open(port_, &problems)) << (problems.empty() ? "" : problems[0]);
    const auto ids = plat::line::CallerEndpoints();
    EXPECT_TRUE(plat::endpoint::AnyOf(plat::endpoint::OfPath(slave_), ids));
    EXPECT_TRUE(Carrier(port_));
    EXPECT_FALSE(SlaveModes().c_lflag & (ICANON | ECHO));

    TransmitAll(port_, std::string("a\nb\x03\xff", 5));
    plat::line::Flush();
    EXPECT_EQ(Drain(master_), std::string("a\nb\x03\xff", 5));  // no CR added, nothing eaten
    Send(master_, std::string("\x03\r\x1a", 3));
    EXPECT_EQ(ReceiveAll(port_, 3), std::string("\x03\r\x1a", 3));

    plat::line::Release(port_);
    EXPECT_TRUE(SlaveModes().c_lflag & ICANON);
    EXPECT_TRUE(Carrier(port_));  // the call stays up
    ASSERT_TRUE(Open(port_, &problems));
    EXPECT_FALSE(SlaveModes().c_lflag & ICANON);

    close(master_);
    master_ = -1;
    EXPECT_FALSE(Carrier(port_));
}

// A terminal as the caller line (the sysop's own, with VANTOR_COM1=stdio) gets its own
// colours back when the door lets go of it, but only after the door sent a sequence.
TEST_F(PtyLine, ColoursAreResetWhenTheLineIsLetGo) {
    std::vector<std::string> problems;
    ASSERT_TRUE(Open(port_, &problems));
    TransmitAll(port_, "plain");
    plat::line::Release(port_);
    EXPECT_EQ(Drain(master_), "plain") << "nothing to reset";

    for (const bool hangUp : {false, true}) {
        SCOPED_TRACE(hangUp ? "hang-up" : "release");
        ASSERT_TRUE(Open(port_, &problems));
        TransmitAll(port_, "\x1b[0;1;33;44mX");
        if (hangUp) {
            plat::line::SetDtr(port_, false);
        } else {
            plat::line::Release(port_);
        }
        EXPECT_EQ(Drain(master_), "\x1b[0;1;33;44mX\x1b[0m");
    }
}

TEST_F(PtyLine, DtrOffClosesIt) {
    std::vector<std::string> problems;
    ASSERT_TRUE(Open(port_, &problems));
    plat::line::SetDtr(port_, false);
    EXPECT_FALSE(Carrier(port_));
    char c;
    EXPECT_LT(read(master_, &c, 1), 0);  // EIO: no one holds the terminal's side any more
}

// A TCP caller who speaks telnet, accepted on the loopback address.
class ListenLine : public testing::Test {
  protected:
    static void SetUpTestSuite() { signal(SIGPIPE, SIG_IGN); }
    void TearDown() override {
        plat::line::ForgetAll();
        if (client_ >= 0) close(client_);
    }
    // Opens a listen: line and connects a client to it from another thread.
    void Connect(int family, const char* addr) {
        int probe = socket(family, SOCK_STREAM, 0);
        ASSERT_GE(probe, 0);
        sockaddr_storage ss{};
        socklen_t len;
        if (family == AF_INET) {
            auto* a = reinterpret_cast<sockaddr_in*>(&ss);
            a->sin_family = AF_INET;
            inet_pton(AF_INET, addr, &a->sin_addr);
            len = sizeof *a;
        } else {
            auto* a = reinterpret_cast<sockaddr_in6*>(&ss);
            a->sin6_family = AF_INET6;
            inet_pton(AF_INET6, addr, &a->sin6_addr);
            len = sizeof *a;
        }
        if (bind(probe, reinterpret_cast<sockaddr*>(&ss), len) != 0) {
            close(probe);
            GTEST_SKIP() << "no " << addr << " here";
        }
        getsockname(probe, reinterpret_cast<sockaddr*>(&ss), &len);
        close(probe);
        int tcpPort = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&ss)->sin_port
                                              : reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port);
        port_ = NextPort();
        std::string shown = family == AF_INET ? addr : "[" + std::string(addr) + "]";
        Configure(port_, "listen:" + shown + ":" + std::to_string(tcpPort) + ",cp437");
        std::thread client([&] {
            for (int i = 0; i < 500 && client_ < 0; ++i) {
                int fd = socket(family, SOCK_STREAM, 0);
                if (connect(fd, reinterpret_cast<sockaddr*>(&ss), len) == 0) {
                    client_ = fd;
                } else {
                    close(fd);
                    usleep(10000);
                }
            }
        });
        std::vector<std::string> problems;
        bool opened = Open(port_, &problems);
        client.join();
        ASSERT_TRUE(opened) << (problems.empty() ? "" : problems[0]);
        ASSERT_GE(client_, 0);
    }
    int client_ = -1;
    std::uint16_t port_ = 0;
};

const std::string kOpening("\xff\xfb\x00\xff\xfd\x00\xff\xfb\x01\xff\xfb\x03\xff\xfd\x03", 15);

TEST_F(ListenLine, TelnetCallerGetsEveryByteAndSendsKeysWithoutCommands) {
    Connect(AF_INET, "127.0.0.1");
    if (IsSkipped() || HasFatalFailure()) return;
    EXPECT_EQ(Drain(client_), kOpening);
    int nodelay = 0;
    socklen_t n = sizeof nodelay;
    getsockopt(plat::line::PollFd(), IPPROTO_TCP, TCP_NODELAY, &nodelay, &n);
    EXPECT_NE(nodelay, 0);
    EXPECT_TRUE(plat::endpoint::AnyOf(plat::endpoint::OfFd(plat::line::PollFd()),
                                      plat::line::CallerEndpoints()));

    // The client agrees and then types, with commands and an escaped 0xFF in between.
    Send(client_, std::string("\xff\xfd\x00\xff\xfb\x00\xff\xfd\x01", 9));
    Send(client_, std::string("A\xff\xf1"
                              "B\xff\xff"
                              "C\x80\r\x00",
                              10));
    EXPECT_EQ(ReceiveAll(port_, 6), std::string("AB\xff"
                                                "C\x80\r"));
    EXPECT_EQ(Peek(port_), 0xFFFF);

    TransmitAll(port_, AllBytes());
    plat::line::Flush();
    EXPECT_EQ(Drain(client_), AllBytes() + "\xff");

    TransmitAll(port_, "bye");
    plat::line::SetDtr(port_, false);
    EXPECT_EQ(Drain(client_), "bye");
    char c;
    EXPECT_EQ(read(client_, &c, 1), 0);
    EXPECT_FALSE(Carrier(port_));
}

TEST_F(ListenLine, ClientThatClosesLeavesNoCarrierOnIpv6) {
    Connect(AF_INET6, "::1");
    if (IsSkipped() || HasFatalFailure()) return;
    EXPECT_TRUE(Carrier(port_));
    close(client_);
    client_ = -1;
    usleep(20000);
    EXPECT_FALSE(Carrier(port_));
}

// A board that listens on a loopback port and waits for the door to connect.
class ConnectLine : public testing::Test {
  protected:
    static void SetUpTestSuite() { signal(SIGPIPE, SIG_IGN); }
    void TearDown() override {
        plat::line::ForgetAll();
        for (int fd : fds_) close(fd);
        std::vector<std::string> ignored;
        plat::clock::Configure("", ignored);
    }
    // A listening socket on a free loopback port, with room for `backlog` waiting callers.
    int Listen(int backlog, int& tcpPort) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(listen(fd, backlog), 0);
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        tcpPort = ntohs(a.sin_port);
        fds_.push_back(fd);
        return fd;
    }
    std::vector<int> fds_;
};

TEST_F(ConnectLine, DoorConnectsAndTheLineCarriesEveryByteUntilItHangsUp) {
    int tcpPort = 0;
    const int board = Listen(1, tcpPort);
    const std::uint16_t port = NextPort();
    Configure(port, "connect:127.0.0.1:" + std::to_string(tcpPort) + ",cp437");
    std::vector<std::string> problems;
    ASSERT_TRUE(Open(port, &problems)) << (problems.empty() ? "" : problems[0]);
    const int caller = accept(board, nullptr, nullptr);
    ASSERT_GE(caller, 0);
    fds_.push_back(caller);
    EXPECT_TRUE(Carrier(port));
    TransmitAll(port, AllBytes());
    plat::line::Flush();
    EXPECT_EQ(Drain(caller), AllBytes()) << "no telnet unless it is said";
    Send(caller, "\r\xff");
    EXPECT_EQ(ReceiveAll(port, 2), "\r\xff");
    // The door's own connection: hanging up closes it, and the board sees the end.
    plat::line::SetDtr(port, false);
    char c;
    EXPECT_EQ(read(caller, &c, 1), 0);
    EXPECT_FALSE(Carrier(port));
}

// Nothing answers: refused at once, or (a board whose queue is full) after the bounded
// wait, which runs on the clock seam: five seconds there are 50 ms here.
TEST_F(ConnectLine, NothingAnsweringIsOneProblemLineInBoundedTime) {
    int closedPort = 0;
    close(Listen(1, closedPort));
    fds_.clear();
    int fullPort = 0;
    const int full = Listen(0, fullPort);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(fullPort));
    // Fill the queue until a connection is left waiting for an answer.
    for (int i = 0; i < 16; ++i) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        fds_.push_back(fd);
        connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        pollfd p{fd, POLLOUT, 0};
        if (poll(&p, 1, 100) == 0) break;
    }
    (void)full;
    std::vector<std::string> problems;
    plat::clock::Configure("2027-01-01T00:00:00x100", problems);
    ASSERT_TRUE(problems.empty());
    struct Case {
        int tcpPort;
        const char* mentions;
    };
    const Case cases[] = {{closedPort, "Connection refused"},
                          {fullPort, "no answer within 5 seconds"}};
    const std::size_t openBefore = OpenDescriptors();
    for (const Case& c : cases) {
        const std::uint16_t port = NextPort();
        const std::string where = "127.0.0.1:" + std::to_string(c.tcpPort);
        Configure(port, "connect:" + where);
        const auto start = std::chrono::steady_clock::now();
        problems.clear();
        EXPECT_FALSE(Open(port, &problems));
        const double secs =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(secs, 2.0) << c.mentions;
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_NE(problems[0].find("nothing answers on " + where + ": " + c.mentions),
                  std::string::npos)
            << problems[0];
        EXPECT_FALSE(Carrier(port));
        EXPECT_EQ(OpenDescriptors(), openBefore) << c.mentions << ": a descriptor was left open";
    }
    for (const char* bad : {"connect:", "connect:127.0.0.1", "connect::23", "connect:host:0"}) {
        const std::uint16_t port = NextPort();
        Configure(port, bad);
        problems.clear();
        EXPECT_FALSE(Open(port, &problems)) << bad;
        ASSERT_EQ(problems.size(), 1u) << bad;
        EXPECT_NE(problems[0].find("connect:127.0.0.1:2000"), std::string::npos) << problems[0];
    }
}

}  // namespace
