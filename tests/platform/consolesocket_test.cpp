// The console offered on a Unix socket, against real sockets: how the socket file is
// made and replaced, the messages and their limits, and watchers that flood keys or never
// read. Who may connect is tried against the real program (tests/e2e/attach_test.cpp).

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/attach_protocol.h"
#include "platform/internal.h"
#include "platform/platform.h"
#include "tests/support/fake_platform.h"
#include "tests/support/host_helpers.h"

namespace {

namespace attach = plat::attach;
namespace msg = plat::attach::msg;
namespace consolesocket = plat::consolesocket;
namespace console = plat::console;

void WriteTarget(const std::string& path) {
    const plat::Fd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
    ASSERT_EQ(write(fd.Get(), "untouched", 9), 9);
}

std::string ReadTarget(const std::string& path) {
    char buf[64];
    const plat::Fd fd(open(path.c_str(), O_RDONLY));
    const ssize_t n = fd ? read(fd.Get(), buf, sizeof buf) : -1;
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

std::string Message(std::uint8_t type, std::string_view payload) {
    std::string m;
    attach::AppendMessage(m, type, payload);
    return m;
}

std::string Hello(std::uint8_t purpose = attach::kPurposeWatch) {
    // The braces build the payload from four separate bytes. With parentheses, std::string would
    // take its arguments as a count or a range.
    return Message(msg::kHello, std::string{char(attach::kVersion), char(purpose), 25, 80});
}

void Send(int fd, const std::string& bytes) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error; SIGPIPE would otherwise end
    // the test program. A failed ASSERT returns from Send alone, and the calling test goes on.
    ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
}

// A watcher's end: what the door sent, taken apart into messages.
struct Client {
    plat::Fd fd;
    // Bytes received but not yet taken apart; an incomplete message waits here for the rest.
    std::string in;
    bool closed = false;
    std::vector<std::pair<std::uint8_t, std::string>> messages;

    // Reads for as long as the door is serviced and something comes within `ms`.
    void Read(int ms = 50) {
        for (;;) {
            consolesocket::ServiceReady();
            pollfd p{fd.Get(), POLLIN, 0};
            if (poll(&p, 1, ms) <= 0) return;
            char buf[65536];
            const ssize_t n = recv(fd.Get(), buf, sizeof buf, MSG_DONTWAIT);
            if (n <= 0) {
                closed = n == 0 || errno != EAGAIN;
                if (closed) return;
                continue;
            }
            in.append(buf, static_cast<std::size_t>(n));
            for (;;) {
                std::uint8_t type;
                std::string_view payload;
                std::size_t used;
                if (attach::NextMessage(in, false, &type, &payload, &used) !=
                    attach::Parse::Message)
                    break;
                messages.emplace_back(type, std::string(payload));
                in.erase(0, used);
            }
        }
    }
    int Count(std::uint8_t type) const {
        int n = 0;
        for (const auto& m : messages) n += m.first == type;
        return n;
    }
    const std::string* Last(std::uint8_t type) const {
        for (auto it = messages.rbegin(); it != messages.rend(); ++it)
            if (it->first == type) return &it->second;
        return nullptr;
    }
};

class ConsoleSocket : public testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/lumora-socket-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        path_ = dir_ + "/node1.sock";
    }
    void TearDown() override {
        consolesocket::Close();
        std::filesystem::remove_all(dir_);
    }
    void OpenSocket() {
        std::vector<std::string> problems;
        ASSERT_TRUE(consolesocket::Open(path_, problems)) << problems.front();
    }
    void Attach(Client& c, std::uint8_t purpose = attach::kPurposeWatch, int quietMs = 50) {
        c.fd = vantor_test::ConnectUnix(path_);
        ASSERT_TRUE(c.fd.Valid());
        consolesocket::ServiceReady();  // accepts
        Send(c.fd.Get(), Hello(purpose));
        c.Read(quietMs);
    }

    // Connects to the listening socket until its queue takes no more.
    void FillBacklog(int listening) {
        ASSERT_EQ(listen(listening, 0), 0);
        for (int i = 0; i < 64; ++i) {
            plat::Fd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0));
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            std::memcpy(addr.sun_path, path_.data(), path_.size());
            if (connect(fd.Get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
                return;
            clients_.push_back(std::move(fd));
        }
        FAIL() << "the queue never filled";
    }

    std::string dir_;
    std::string path_;
    std::vector<plat::Fd> clients_;
    vantor_test::FakePlatform fake_;  // a clean screen for each test
};

TEST_F(ConsoleSocket, IsTheOwnersAloneAndGoesAwayAtTheEnd) {
    // With a umask of 0 nothing is masked off, so the 0600 checked below must come from the door
    // itself. The old umask returns right after the open.
    const mode_t before = umask(0);  // a careless umask must not widen the socket
    OpenSocket();
    umask(before);
    struct stat st;
    // lstat looks at the path itself, so a link to a socket would not pass for one.
    ASSERT_EQ(lstat(path_.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(console::Present());
    console::Release();
    EXPECT_NE(lstat(path_.c_str(), &st), 0) << "removed on the way out";
}

TEST_F(ConsoleSocket, WhatStandsInTheWay) {
    struct Case {
        const char* what;
        bool opens;
        const char* says;
    };
    const Case cases[] = {
        {"file", false, "not a socket"},
        {"directory", false, "not a socket"},
        {"link", false, "not a socket"},
        {"dangling link", false, "not a socket"},
        {"stale socket", true, ""},
        {"live socket", false, "another door is using it"},
        // Its queue filled by connections it never takes: a connect would wait for ever.
        {"full socket", false, "another door is using it"},
        {"stranger's socket", false, "belongs to another user (uid 65534); no console socket"},
    };
    // A look that waited would hang here: the alarm ends the test instead.
    alarm(20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(path_);
        const std::string target = dir_ + "/target";
        WriteTarget(target);
        plat::Fd live;
        const std::string what = c.what;
        if (what == "file") {
            WriteTarget(path_);
        } else if (what == "directory") {
            std::filesystem::create_directory(path_);
        } else if (what == "link") {
            std::filesystem::create_symlink(target, path_);
        } else if (what == "dangling link") {
            std::filesystem::create_symlink(dir_ + "/nowhere", path_);
        } else {
            live = vantor_test::ListenUnix(path_);
            ASSERT_TRUE(live.Valid());
            if (what == "stale socket") live.Reset();
            if (what == "full socket") FillBacklog(live.Get());
            if (what == "stranger's socket") {
                if (geteuid() != 0) continue;  // only root can give a socket away
                ASSERT_EQ(lchown(path_.c_str(), 65534, 65534), 0);
            }
        }
        std::vector<std::string> problems;
        EXPECT_EQ(consolesocket::Open(path_, problems), c.opens);
        if (c.opens) {
            EXPECT_TRUE(problems.empty());
            Client w;
            Attach(w);
            EXPECT_EQ(w.Count(msg::kScreen), 1) << "the new socket answers";
        } else {
            ASSERT_EQ(problems.size(), 1u);
            EXPECT_NE(problems[0].find(c.says), std::string::npos) << problems[0];
            EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(path_)));
        }
        EXPECT_EQ(ReadTarget(target), "untouched") << "a link is never followed";
        if (what == "stranger's socket") {
            pollfd p{live.Get(), POLLIN, 0};
            EXPECT_EQ(poll(&p, 1, 0), 0) << "no connection was even tried";
        }
        consolesocket::Close();
        live.Reset();
        clients_.clear();
    }
    alarm(0);
}

TEST_F(ConsoleSocket, KeysArriveAsTheLocalKeyboardGivesThem) {
    OpenSocket();
    Client w;
    Attach(w);
    // 'a', ALT-H (an extended key), Insert (which toggles the Insert state), and the
    // pair 0,0 that is no key at all.
    Send(w.fd.Get(), Message(msg::kKeys, std::string("a\0\0\x23\0\0\0\x52", 8)));
    ASSERT_TRUE([&] {
        for (int i = 0; i < 100 && !console::KeyWaiting(); ++i) usleep(2000);
        return console::KeyWaiting();
    }());
    const std::uint8_t insert = plat::ShiftFlags() & 0x80;
    EXPECT_EQ(console::ReadKey(), 'a');
    EXPECT_TRUE(console::LastKeyFromSocket());
    EXPECT_EQ(console::ReadKey(), 0);
    EXPECT_EQ(console::ReadKey(), 0x23);
    EXPECT_EQ(console::ReadKey(), 0);
    EXPECT_EQ(console::ReadKey(), 0x52);
    EXPECT_NE(plat::ShiftFlags() & 0x80, insert);
    EXPECT_FALSE(console::KeyWaiting());
}

TEST_F(ConsoleSocket, TheScreenAndTheBeepReachTheWatcher) {
    OpenSocket();
    Client w;
    Attach(w);
    plat::ConsoleWrite("Hello");
    console::Render(false);
    console::Bell();
    w.Read();
    const std::string* screen = w.Last(msg::kScreen);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->size(), attach::kScreenPayload);
    EXPECT_EQ((*screen)[0], 'H');
    // A cell is two bytes, character then attribute, so the fifth letter of "Hello" is at 4 * 2 =
    // 8. The cursor follows the cells, and after five letters it stands in column 6.
    EXPECT_EQ((*screen)[8], 'o');
    EXPECT_EQ((*screen)[plat::kVideoBytes], 6) << "the cursor's column";
    EXPECT_EQ((*screen)[plat::kVideoBytes + 1], 1) << "the cursor's row";
    EXPECT_EQ(w.Count(msg::kBell), 1);
    EXPECT_EQ(w.Count(msg::kScreen), 2) << "the first screen, then the changed one";
}

TEST_F(ConsoleSocket, AFloodOfKeysFillsTheQueueAndNoMore) {
    OpenSocket();
    Client w;
    Attach(w);
    const std::string pairs(2 * attach::kMaxKeyPairs, 'x');
    for (int i = 0; i < 200; ++i) Send(w.fd.Get(), Message(msg::kKeys, pairs));
    int keys = 0;
    for (int round = 0; round < 400; ++round) {
        while (console::KeyWaiting()) {
            console::ReadKey();
            ++keys;
        }
        if (round > 20 && keys == 0) break;
    }
    EXPECT_GT(keys, 0);
    // Each pass takes a bounded share of the flood, and the queue holds what a keyboard
    // buffer would, so a flood never turns into a backlog the session has to work off.
    EXPECT_LT(keys, 200 * static_cast<int>(attach::kMaxKeyPairs) / 4);
}

TEST_F(ConsoleSocket, AWatcherThatNeverReadsGetsOnlyTheLatestScreen) {
    OpenSocket();
    Client slow;
    Attach(slow);
    std::uint8_t* video = plat::VideoMemory();
    // Many different screens while the watcher reads nothing: the door must neither wait
    // for it nor keep every screen for it.
    const int screens = 3000;
    for (int i = 0; i < screens; ++i) {
        // The three cells count in base 26: screen 0 is "AAA" and screen 27 is "BBA". As 3000 is
        // below 26 * 26 * 26 = 17576, no two screens are alike and each Render has a change to
        // show.
        video[0] = static_cast<std::uint8_t>('A' + i % 26);
        video[2] = static_cast<std::uint8_t>('A' + (i / 26) % 26);
        video[4] = static_cast<std::uint8_t>('A' + (i / 676) % 26);
        console::Render(false);
    }
    slow.Read(200);
    const int got = slow.Count(msg::kScreen);
    // Fewer than 750 of the 3000 screens may arrive, which leaves room for those already in the
    // socket's buffers before the door began to skip.
    EXPECT_LT(got, screens / 4) << "screens were queued instead of skipped";
    const std::string* last = slow.Last(msg::kScreen);
    ASSERT_NE(last, nullptr);
    // The comparison covers video memory alone; the cursor bytes come after it in the message.
    EXPECT_EQ(std::memcmp(last->data(), video, plat::kVideoBytes), 0)
        << "once it reads again, it is brought up to date: " << last->substr(0, 6);
}

TEST_F(ConsoleSocket, AWatcherThatBreaksTheRulesIsLetGo) {
    OpenSocket();
    const std::string rules[] = {
        Message(msg::kKeys, "ab"),                                  // keys before the hello
        Message('Q', ""),                                           // no such message
        Hello() + Message(msg::kKeys, std::string(300, 'a')),       // longer than keys may be
        Hello() + Hello(),                                          // a second hello
        Message(msg::kHello, std::string{char(attach::kVersion)}),  // a short hello
        Hello() + Message(msg::kScreen, ""),                        // the door's own message
    };
    for (const std::string& bytes : rules) {
        Client w;
        w.fd = vantor_test::ConnectUnix(path_);
        ASSERT_TRUE(w.fd.Valid());
        consolesocket::ServiceReady();
        Send(w.fd.Get(), bytes);
        w.Read();
        EXPECT_TRUE(w.closed) << testing::PrintToString(bytes);
        EXPECT_FALSE(consolesocket::KeyQueued());
    }
    Client good;
    Attach(good);
    EXPECT_EQ(good.Count(msg::kScreen), 1) << "the door goes on serving others";
}

// Whatever a watcher sends after its hello, the door reads keys and nothing else: it
// never holds more than its keyboard queue, and goes on serving the next watcher.
TEST_F(ConsoleSocket, AnyBytesFromAWatcherAreKeysOrTheEndOfIt) {
    OpenSocket();
    std::uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<std::uint8_t>(seed >> 16);
    };
    const char types[] = {
        char(msg::kKeys), char(msg::kTyped), char(msg::kResize), char(msg::kHello), 'x', 's'};
    for (int stream = 0; stream < 200; ++stream) {
        Client w;
        Attach(w, attach::kPurposeWatch, 2);
        std::string bytes;
        const int parts = 1 + next() % 8;
        for (int i = 0; i < parts; ++i) {
            if (next() % 4 == 0) {  // raw noise
                for (int n = next() % 40; n > 0; --n) bytes += static_cast<char>(next());
            } else {  // a message of a known or unknown type, of any length up to 300
                // Half of them keys of a length the door takes.
                const bool keys = next() % 2 == 0;
                const auto len = static_cast<std::size_t>(keys ? 2 * (next() % 65)
                                                               : (next() | (next() << 8)) % 300);
                bytes += keys ? char(msg::kKeys) : types[next() % sizeof types];
                bytes += static_cast<char>(len & 0xFF);
                bytes += static_cast<char>(len >> 8);
                for (std::size_t n = 0; n < len; ++n) bytes += static_cast<char>(next());
            }
        }
        send(w.fd.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        w.Read(2);
        int keys = 0;
        while (console::KeyWaiting() && keys <= 1000) {
            console::ReadKey();
            ++keys;
        }
        ASSERT_LE(keys, 2 * 64) << "stream " << stream;  // a queue's worth, two bytes a key
    }
    Client good;
    Attach(good);
    EXPECT_EQ(good.Count(msg::kScreen), 1);
}

TEST_F(ConsoleSocket, AStatusQueryGetsTheNodeCallerAndMenuAndIsClosed) {
    OpenSocket();
    plat::SetConsoleInfo(plat::ConsoleInfo::Node, "7");
    plat::SetConsoleInfo(plat::ConsoleInfo::Caller, std::string("Eve\0\x1b[2J", 8));
    plat::SetConsoleInfo(plat::ConsoleInfo::Menu, "MAIN");
    Client q;
    Attach(q, attach::kPurposeStatus);
    EXPECT_TRUE(q.closed);
    EXPECT_EQ(q.Count(msg::kScreen), 0);
    const std::string* info = q.Last(msg::kInfo);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(*info, std::string("7\0Eve \x1b[2J\0MAIN\0", 16)) << "a zero byte cannot add a field";
    EXPECT_FALSE(consolesocket::Watched());
}

}  // namespace
