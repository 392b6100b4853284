// The door under boards that write only DOOR32.SYS or DOOR.SYS, started by the door
// commands that the README prints for them, with the caller handed over as those boards
// hand it: on a pseudo-terminal of the board's own (in line mode or raw), on an inherited
// socket beside standard input and output on /dev/null, or on a port where the board
// listens for the door to connect. A bridge that fails starts nothing, and the caller
// sees nothing of it.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/door_process.h"
#include "tests/support/vterm_screen.h"

namespace {

using vantor_test::kAlphaMenuScreen;
using vantor_test::kAlphaMenuScript;
using vantor_test::ReadFileText;
using vantor_test::VtermScreen;
using vantor_test::WriteFileText;

// The README's lines, where the recipes are printed.
std::vector<std::string> ReadmeLines() {
    std::istringstream in(ReadFileText(VANTOR_SOURCE_DIR "/README.md"));
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

std::string Trim(const std::string& s) {
    const std::size_t a = s.find_first_not_of(' ');
    return a == std::string::npos ? "" : s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// The first README line that starts (after its indent) with `start`.
std::string ReadmeLine(const std::string& start) {
    for (const std::string& l : ReadmeLines())
        if (Trim(l).starts_with(start)) return Trim(l);
    return "";
}

// The quoted strings of the first README line that starts with `start` and holds `with`
// (or does not, when `with` starts with "!"): an ENiGMA door entry's argument list.
std::vector<std::string> ReadmeArgs(const std::string& start, const std::string& with) {
    const bool without = with.starts_with("!");
    const std::string needle = without ? with.substr(1) : with;
    for (const std::string& l : ReadmeLines()) {
        const std::string t = Trim(l);
        if (!t.starts_with(start) || (t.find(needle) != std::string::npos) == without) continue;
        std::vector<std::string> args;
        for (std::size_t at = t.find('"'); at != std::string::npos;) {
            const std::size_t end = t.find('"', at + 1);
            if (end == std::string::npos) break;
            args.push_back(t.substr(at + 1, end - at - 1));
            at = t.find('"', end + 1);
        }
        return args;
    }
    return {};
}

std::string Replace(std::string s, const std::string& from, const std::string& to) {
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// How the board hands the door its caller.
enum class Hand {
    Pty,          // standard input and output a pseudo-terminal the board made, raw
    PtyLineMode,  // the same, left in line mode with input stripped to 7 bits
    Socket,       // an inherited TCP socket at descriptor 14; /dev/null on 0 and 1
    Listen,       // the board listens; standard input and output a pseudo-terminal
};

// The door's folder (menus, the description, the link to the program) and the board's
// node folder with its drop file.
struct Folders {
    Folders() {
        char tmpl[] = "/tmp/lumora-boards-XXXXXX";
        root = std::string(mkdtemp(tmpl)) + "/";
        door = root + "lumora";
        node = root + "node1/";
        std::filesystem::create_directories(door);
        std::filesystem::create_directories(node);
        // The program linked from where a package puts it, away from its menus.
        std::filesystem::create_symlink(VANTOR_BINARY_DIR "/lumora", door + "/lumora");
        WriteFileText(door + "/MAIN.LUM", kAlphaMenuScript);
        WriteFileText(door + "/MENU.ANS", kAlphaMenuScreen);
        std::filesystem::copy_file(VANTOR_SOURCE_DIR "/board/bridge.board", door + "/bridge.board");
    }
    ~Folders() { std::filesystem::remove_all(root); }
    std::string root, door, node;
};

// One call: the door command as the board runs it, and the caller's end of the line.
class BoardCall {
  public:
    ~BoardCall() {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        for (int fd : {caller_, pty_, err_, listener_})
            if (fd >= 0) close(fd);
        for (int fd : fillers_) close(fd);
    }

    // The port a Listen board waits on, for its {srvPort}. A board that never answers
    // has its queue filled by other connections first.
    int ListenPort(bool answers = true) {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(listener_, answers ? 1 : 0);
        socklen_t len = sizeof a;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        for (int i = 0; !answers && i < 16; ++i) {
            const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            fillers_.push_back(fd);
            connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
            pollfd p{fd, POLLOUT, 0};
            if (poll(&p, 1, 100) == 0) break;  // this one waits: the queue is full
        }
        return ntohs(a.sin_port);
    }
    void Signal(int sig) { kill(pid_, sig); }

    bool Start(Hand hand, const std::vector<std::string>& argv, const std::string& cwd,
               std::map<std::string, std::string> env, bool stderrOnPty = false) {
        int slave = -1, boardEnd = -1;
        if (hand != Hand::Socket) {
            winsize ws{};
            ws.ws_row = 25;
            ws.ws_col = 80;
            if (openpty(&pty_, &slave, nullptr, nullptr, &ws) != 0) return false;
            termios t{};
            tcgetattr(slave, &t);
            if (hand == Hand::PtyLineMode) {
                t.c_iflag |= ISTRIP | ICRNL;
                t.c_lflag |= ICANON | ECHO;
            } else {
                cfmakeraw(&t);
            }
            tcsetattr(slave, TCSANOW, &t);
            if (hand != Hand::Listen) caller_ = pty_;
        } else {
            const int port = ListenPort();
            boardEnd = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(static_cast<std::uint16_t>(port));
            if (connect(boardEnd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return false;
            caller_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            close(listener_);
            listener_ = -1;
        }
        int err[2];
        if (pipe2(err, O_CLOEXEC) != 0) return false;
        env.emplace("PATH", "/usr/bin:/bin");
        env.emplace("HOME", "/tmp");
        env.emplace("LANG", "C.UTF-8");
        std::vector<std::string> envs;
        for (const auto& [k, v] : env) envs.push_back(k + "=" + v);
        pid_ = fork();
        if (pid_ < 0) return false;
        if (pid_ == 0) {
            setsid();
            if (slave >= 0) {
                ioctl(slave, TIOCSCTTY, 0);
                dup2(slave, 0);
                dup2(slave, 1);
            } else {
                const int devnull = open("/dev/null", O_RDWR);
                dup2(devnull, 0);
                dup2(devnull, 1);
                dup2(boardEnd, 14);
            }
            dup2(stderrOnPty && slave >= 0 ? slave : err[1], 2);
            for (int fd = 3; fd < 1024; ++fd)
                if (fd != 14 || slave >= 0) close(fd);
            if (chdir(cwd.c_str()) != 0) _exit(126);
            std::vector<char*> args;
            for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            std::vector<char*> envp;
            for (std::string& e : envs) envp.push_back(e.data());
            envp.push_back(nullptr);
            signal(SIGPIPE, SIG_DFL);
            execve(args[0], args.data(), envp.data());
            _exit(127);
        }
        if (slave >= 0) close(slave);
        if (boardEnd >= 0) close(boardEnd);
        close(err[1]);
        err_ = err[0];
        return true;
    }

    // A Listen board takes the door's connection as its caller's line.
    bool AcceptDoor(int timeoutMs = 10000) {
        pollfd p{listener_, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0) return false;
        caller_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        return caller_ >= 0;
    }

    // Reads whatever arrives until `done` holds or the time runs out.
    bool WaitFor(const std::function<bool()>& done, int timeoutMs = 8000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            Pump(50);
        }
        return true;
    }
    bool WaitForMenu() {
        return WaitFor([&] {
            VtermScreen vt;
            vt.Feed(callerIn_);
            return callerIn_.find("Choose:") != std::string::npos && vt.Attr(5, 3) == 0x1F;
        });
    }
    void Send(const std::string& bytes) {
        ASSERT_EQ(write(caller_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    int Wait(int timeoutMs = 10000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                ended_ = true;
                Pump(100);
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            Pump(20);
        }
        return -1;
    }
    const std::string& CallerReceived() { return callerIn_; }
    const std::string& ErrorOutput() { return errIn_; }

  private:
    void Pump(int timeoutMs) {
        pollfd p[3] = {{caller_, POLLIN, 0}, {err_, POLLIN, 0}, {-1, POLLIN, 0}};
        if (pty_ >= 0 && pty_ != caller_) p[2].fd = pty_;
        if (poll(p, 3, timeoutMs) <= 0) return;
        std::string* into[3] = {&callerIn_, &errIn_, &ptyIn_};
        for (int i = 0; i < 3; ++i) {
            if (p[i].fd < 0 || !(p[i].revents & (POLLIN | POLLHUP))) continue;
            char buf[8192];
            const ssize_t n = read(p[i].fd, buf, sizeof buf);
            if (n > 0) into[i]->append(buf, static_cast<std::size_t>(n));
        }
    }

    int pid_ = -1;
    bool ended_ = false;
    int caller_ = -1, pty_ = -1, err_ = -1, listener_ = -1;
    std::vector<int> fillers_;
    std::string callerIn_, errIn_, ptyIn_;
};

// The caller's screen holds the menu and nothing of the sysop's console: no status bar
// with the caller's name on the two bottom rows.
void ExpectNoConsoleOnCallersScreen(BoardCall& call) {
    VtermScreen vt;
    vt.Feed(call.CallerReceived());
    for (int row : {24, 25}) {
        EXPECT_EQ(vt.RowText(row).find("Jane"), std::string::npos) << vt.RowText(row);
        EXPECT_EQ(vt.RowText(row).find("Security:"), std::string::npos) << vt.RowText(row);
    }
}

// DOOR32.SYS as each board writes it: comm type and handle, then the caller.
std::string Door32(const std::string& commAndHandle, const char* eol) {
    std::string text;
    for (const std::string& l :
         {commAndHandle.substr(0, commAndHandle.find('/')),
          commAndHandle.substr(commAndHandle.find('/') + 1), std::string("38400"),
          std::string("Test BBS"), std::string("5"), std::string("Jane Caller"),
          std::string("Janey"), std::string("50"), std::string("30"), std::string("1"),
          std::string("1")})
        text += l + eol;
    return text;
}

std::map<std::string, std::string> Env(const Folders& f, bool term) {
    std::map<std::string, std::string> env = {{"VANTOR_CLOCK", "1996-12-21T15:07:00"},
                                              {"VANTOR_KEYBUF", f.root + "keys.out"}};
    if (term) env["TERM"] = "pc3";
    return env;
}

// DOOR.SYS as Synchronet writes it: 52 lines with LF endings, COM1: whatever the mode.
std::string DoorSys() {
    std::string text =
        "COM1:\n38400\n8\n1\n38400\nY\nY\nY\nY\nJane Caller\nTown\n1\n2\nsecret\n50\n"
        "3\n01-01-27\n1800\n30\nGR\n24\n";
    for (int line = 22; line <= 52; ++line)
        text += line == 26 ? "5\n" : line == 36 ? "Janey\n" : "\n";
    return text;
}

// Synchronet's four native modes, each with DOOR32.SYS and with DOOR.SYS, started by the
// README's command line for it as the board runs one: cut at 100 characters, %N its node
// folder (with its closing "/") and %H the socket, split into words, from the door's
// start-up folder. Beside a DOOR.SYS lies an old DOOR32.SYS of another caller's local
// call, as the board leaves one: it is named, and not read.
TEST(Synchronet, EveryNativeModeRunsTheMenuFromTheRecipeAsPrinted) {
    struct Mode {
        const char* what;
        Hand hand;
        const char* recipe;         // the start of the README's line
        const char* commAndHandle;  // DOOR32.SYS; none for DOOR.SYS
        bool term;
    };
    const Mode modes[] = {
        {"stdio", Hand::PtyLineMode, "lumora-door . %Ndoor32.sys", "0/-1", true},
        {"stdio + binary", Hand::Pty, "lumora-door . %Ndoor32.sys", "0/-1", false},
        {"socket", Hand::Socket, "lumora-door . %Ndoor32.sys", "2/14", true},
        {"socket + binary", Hand::Socket, "lumora-door . %Ndoor32.sys", "2/14", false},
        {"stdio, DOOR.SYS", Hand::PtyLineMode, "lumora-door . %Ndoor.sys", nullptr, true},
        {"socket, DOOR.SYS", Hand::Socket, "lumora-door . %Ndoor.sys MAIN", nullptr, true},
    };
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.what);
        const std::string recipe = ReadmeLine(m.recipe);
        ASSERT_FALSE(recipe.empty()) << "the README prints no " << m.recipe;
        EXPECT_LE(Replace(Replace(recipe, "%N", "/sbbs/node1/"), "%H", "14").size(), 100u)
            << recipe;
        Folders f;
        if (m.commAndHandle) {
            WriteFileText(f.node + "DOOR32.SYS", Door32(m.commAndHandle, "\n"));
        } else {
            WriteFileText(f.node + "DOOR.SYS", DoorSys());
            WriteFileText(f.node + "DOOR32.SYS",
                          Replace(Door32("0/0", "\n"), "Jane Caller", "Old Caller"));
        }
        std::vector<std::string> argv = Words(Replace(Replace(recipe, "%N", f.node), "%H", "14"));
        argv[0] = VANTOR_BINARY_DIR "/lumora-door";
        BoardCall call;
        ASSERT_TRUE(call.Start(m.hand, argv, f.door, Env(f, m.term)));
        ASSERT_TRUE(call.WaitForMenu()) << call.ErrorOutput();
        ExpectNoConsoleOnCallersScreen(call);
        call.Send("\r");  // Enter as CR alone chooses the item under the bar
        EXPECT_EQ(call.Wait(), 0) << call.ErrorOutput();
        EXPECT_EQ(ReadFileText(f.root + "keys.out"), "a");
        EXPECT_TRUE(ReadFileText(f.node + "DOOR.SYS").starts_with("COM1:"))
            << "a remote call, not the sysop's local one";
        if (m.commAndHandle) {
            EXPECT_EQ(call.ErrorOutput().find("lumora-bridge"), std::string::npos)
                << call.ErrorOutput();
        } else {
            EXPECT_NE(call.ErrorOutput().find("another caller (Old Caller)"), std::string::npos)
                << call.ErrorOutput();
        }
    }
}

// ENiGMA½'s door entry, both io modes: its args as the README prints them, each taken
// by the board as one parameter, DOOR32.SYS with comm type 2 and a handle of -1.
TEST(Enigma, BothIoModesRunTheMenuFromTheEntryAsPrinted) {
    const std::string cmd = ReadmeLine("cmd: ");
    ASSERT_EQ(cmd, "cmd: /usr/bin/lumora-door");
    struct Mode {
        const char* what;
        Hand hand;
        const char* with;
    };
    const Mode modes[] = {{"stdio", Hand::Pty, "!{srvPort}"},
                          {"socket", Hand::Listen, "{srvPort}"}};
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.what);
        Folders f;
        const std::string drop = f.node + "DOOR32.SYS";
        WriteFileText(drop, Door32("2/-1", "\r\n"));
        BoardCall call;
        const std::string port = m.hand == Hand::Listen ? std::to_string(call.ListenPort()) : "";
        std::vector<std::string> argv = {VANTOR_BINARY_DIR "/lumora-door"};
        for (const std::string& a : ReadmeArgs("args: [", m.with))
            argv.push_back(
                Replace(Replace(Replace(a, "/bbs/lumora", f.door), "{dropFilePath}", drop),
                        "{srvPort}", port));
        ASSERT_GE(argv.size(), 3u) << "the README prints no args for " << m.what;
        ASSERT_TRUE(call.Start(m.hand, argv, f.door, Env(f, false), true));
        if (m.hand == Hand::Listen) {
            ASSERT_TRUE(call.AcceptDoor()) << call.ErrorOutput();
        }
        ASSERT_TRUE(call.WaitForMenu()) << call.ErrorOutput();
        ExpectNoConsoleOnCallersScreen(call);
        call.Send("\r");
        EXPECT_EQ(call.Wait(), 0) << call.ErrorOutput();
        EXPECT_EQ(ReadFileText(f.root + "keys.out"), "a");
    }
}

// The board's hang-up ends the door while it still waits for the board to answer its
// connection, long before that wait's own bound of five seconds.
TEST(Enigma, HangUpWhileTheDoorConnectsEndsTheDoor) {
    Folders f;
    const std::string drop = f.node + "DOOR32.SYS";
    WriteFileText(drop, Door32("2/-1", "\r\n"));
    BoardCall call;
    const std::string port = std::to_string(call.ListenPort(false));
    ASSERT_TRUE(call.Start(Hand::Listen,
                           {VANTOR_BINARY_DIR "/lumora-door", f.door, drop, "MAIN",
                            "--line=connect:127.0.0.1:" + port},
                           f.door, Env(f, false), true));
    call.WaitFor([] { return false; }, 500);
    const auto start = std::chrono::steady_clock::now();
    call.Signal(SIGHUP);
    EXPECT_GE(call.Wait(), 0);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 3.0);
    EXPECT_FALSE(std::filesystem::exists(f.root + "keys.out"));
}

// The bridge's own line of the README for any board, run by a board's shell as printed
// but for the folders: the program is the link beside the menus, not the file it names.
TEST(AnyBoard, BridgeLineAsPrintedFindsTheMenusBesideTheLink) {
    const std::string recipe = ReadmeLine("lumora-bridge /bbs/lumora/bridge.board");
    ASSERT_FALSE(recipe.empty());
    Folders f;
    WriteFileText(f.node + "door32.sys", Door32("2/14", "\r\n"));
    const std::string line = Replace(Replace(Replace(recipe, "/bbs/lumora", f.door), "/bbs/node1",
                                             f.node.substr(0, f.node.size() - 1)),
                                     "lumora-bridge ", VANTOR_BINARY_DIR "/lumora-bridge ");
    BoardCall call;
    ASSERT_TRUE(call.Start(Hand::Socket, {"/bin/sh", "-c", line}, f.root, Env(f, false)));
    ASSERT_TRUE(call.WaitForMenu()) << call.ErrorOutput();
    call.Send("!");
    EXPECT_EQ(call.Wait(), 0) << call.ErrorOutput();
    EXPECT_EQ(ReadFileText(f.root + "keys.out"), "!");
}

// The README's eval form, for a board that gives the door its own terminal and writes
// DOOR32.SYS without a descriptor: the bridge's output is the shell's pipe, so standard
// input alone says where the caller is, and the door then runs on that terminal.
TEST(AnyBoard, EvalFormAsPrintedRunsTheDoorOnTheBoardsTerminal) {
    const std::string recipe = ReadmeLine("v=$(lumora-bridge ");
    ASSERT_FALSE(recipe.empty());
    Folders f;
    WriteFileText(f.node + "door32.sys", Door32("2/-1", "\r\n"));
    const std::string line = Replace(Replace(Replace(recipe, "/bbs/lumora", f.door), "/bbs/node1",
                                             f.node.substr(0, f.node.size() - 1)),
                                     "lumora-bridge ", VANTOR_BINARY_DIR "/lumora-bridge ");
    BoardCall call;
    ASSERT_TRUE(call.Start(Hand::Pty, {"/bin/sh", "-c", line}, f.root, Env(f, false)));
    ASSERT_TRUE(call.WaitForMenu()) << call.ErrorOutput();
    call.Send("!");
    EXPECT_EQ(call.Wait(), 0) << call.ErrorOutput();
    EXPECT_EQ(ReadFileText(f.root + "keys.out"), "!");
}

// A drop file the bridge refuses: no door is started, the command fails, and the reason
// is where the sysop reads it (the board's log of standard error, or, when standard error
// is the caller's own terminal, the bridge's log file beside the description), never on
// the caller's screen. The eval form of the README fails the same way.
TEST(AnyBoard, FailingBridgeStartsNothingAndTellsTheSysopOnly) {
    const std::string evalLine = ReadmeLine("v=$(lumora-bridge ");
    ASSERT_FALSE(evalLine.empty());
    struct Case {
        const char* what;
        Hand hand;
        bool stderrOnPty;
        bool eval;
        bool noLink;  // a good drop file, but the door's folder lacks the link to the program
        const char* reason;
    };
    const Case cases[] = {
        {"socket, stderr a pipe", Hand::Socket, false, false, false, "DOOR32.SYS line 8"},
        {"pty, stderr the caller's terminal", Hand::Pty, true, false, false, "DOOR32.SYS line 8"},
        {"eval form", Hand::Socket, false, true, false, "DOOR32.SYS line 8"},
        {"eval form, stderr the caller's terminal", Hand::Pty, true, true, false,
         "DOOR32.SYS line 8"},
        {"no link to the program", Hand::Pty, true, false, true,
         "lumora: No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Folders f;
        std::string bad = Door32("2/14", "\r\n");
        if (c.noLink) {
            std::filesystem::remove(f.door + "/lumora");
        } else {
            bad = Replace(bad, "\r\n50\r\n", "\r\nhigh\r\n");  // the security level
        }
        WriteFileText(f.node + "door32.sys", bad);
        std::vector<std::string> argv;
        if (c.eval) {
            argv = {"/bin/sh", "-c",
                    Replace(Replace(Replace(evalLine, "/bbs/lumora", f.door), "/bbs/node1",
                                    f.node.substr(0, f.node.size() - 1)),
                            "lumora-bridge ", VANTOR_BINARY_DIR "/lumora-bridge ")};
        } else {
            argv = {VANTOR_BINARY_DIR "/lumora-door", f.door, f.node + "door32.sys"};
        }
        BoardCall call;
        ASSERT_TRUE(call.Start(c.hand, argv, f.root, Env(f, false), c.stderrOnPty));
        EXPECT_NE(call.Wait(), 0);
        EXPECT_EQ(call.CallerReceived(), "") << "the caller sees nothing";
        EXPECT_FALSE(std::filesystem::exists(f.root + "keys.out"));
        const std::string told =
            c.stderrOnPty ? ReadFileText(f.door + "/lumora-bridge.log") : call.ErrorOutput();
        EXPECT_NE(told.find(c.reason), std::string::npos) << told;
        if (!c.eval && !c.noLink) {
            EXPECT_NE(told.find("the door was not started"), std::string::npos) << told;
        }
    }
}

}  // namespace
