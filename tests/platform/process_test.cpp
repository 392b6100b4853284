// Signals, child programs and the keyboard buffer, against real processes.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/core.h"
#include "platform/internal.h"
#include "tests/support/fake_platform.h"
#include "tests/support/host_helpers.h"

namespace {

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class Process : public testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vantor-proc-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        unsetenv("COMSPEC");
        setenv("SHELL", "/bin/sh", 1);
    }
    void TearDown() override {
        unsetenv("COMSPEC");
        ASSERT_EQ(system(("rm -rf '" + dir_ + "'").c_str()), 0);
    }
    std::string Out() const { return dir_ + "/out"; }
    std::string dir_;
};

TEST_F(Process, ShellQuoteKeepsAnyValueOneLiteralWord) {
    const std::string values[] = {"",        "Joe Caller", "it's",    "$(touch pwned)`id`",
                                  "a;b|c&d", "*",          "\\\"'\n'"};
    for (const std::string& v : values) {
        std::string line = "cd '" + dir_ + "' && printf %s " + plat::ShellQuote(v) + " > out";
        ASSERT_EQ(plat::RunCommand(line), 0) << line;
        EXPECT_EQ(Slurp(Out()), v);
    }
    EXPECT_EQ(access((dir_ + "/pwned").c_str(), F_OK), -1);
}

TEST_F(Process, RunCommandReturnsTheStatusAndLeavesNoZombie) {
    EXPECT_EQ(plat::RunCommand("exit 7"), 7);
    EXPECT_EQ(plat::RunCommand("true"), 0);
    EXPECT_EQ(plat::RunCommand("kill -TERM $$"), 128 + SIGTERM);
    EXPECT_EQ(plat::RunCommand("kill -STOP $$; exit 4"), 4);  // a stopped child is resumed
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

// A line runs under COMSPEC, else /bin/sh: the login SHELL is the sysop's shell key's alone.
TEST_F(Process, InterpreterIsComspecThenBinSh) {
    struct Case {
        const char* comspec;  // nullptr: unset
        const char* shell;
        std::string expect, interactive;
    } cases[] = {
        {"/bin/bash", "/bin/sh", "/bin/bash", "/bin/bash"},
        {nullptr, "/bin/bash", "/bin/sh", "/bin/bash"},
        {nullptr, nullptr, "/bin/sh", "/bin/sh"},
    };
    for (const Case& c : cases) {
        if (c.comspec)
            setenv("COMSPEC", c.comspec, 1);
        else
            unsetenv("COMSPEC");
        if (c.shell)
            setenv("SHELL", c.shell, 1);
        else
            unsetenv("SHELL");
        EXPECT_EQ(plat::process::Interpreter(), c.expect);
        EXPECT_EQ(plat::process::Interpreter(true), c.interactive);
        EXPECT_EQ(plat::LineInterpreter().path, c.expect);
        ASSERT_EQ(plat::RunCommand("echo \"$0\" > '" + Out() + "'"), 0);
        EXPECT_EQ(Slurp(Out()), c.expect + "\n");
    }
    setenv("COMSPEC", "/nonexistent/command.com", 1);
    EXPECT_EQ(plat::RunCommand("true"), -1);
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    setenv("COMSPEC", "/bin/true", 1);  // the sysop's shell needs the local terminal
    EXPECT_EQ(plat::RunShell(), -1);
}

TEST_F(Process, ChildGetsDefaultSignalsOwnGroupAndNoStrayDescriptors) {
    const vantor_test::SavedSignals signals;
    plat::process::InstallSignals();  // SIGPIPE ignored, handlers for SIGHUP and SIGTERM
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGUSR1);
    sigprocmask(SIG_BLOCK, &block, &old);
    int stray = open("/dev/null", O_RDONLY);  // no close-on-exec
    ASSERT_GE(dup2(stray, 47), 0);

    // Only builtins, so the shell is looked at before it forks anything of its own.
    std::string line = "read -r p c s pp g rest < /proc/$$/stat; echo \"$p $g\" > '" + Out() +
                       "'; while read -r k v; do case $k in SigBlk:|SigIgn:) echo \"$k $v\";; "
                       "esac; done < /proc/$$/status >> '" +
                       Out() + "'; test -e /proc/$$/fd/47 && echo leaked >> '" + Out() + "'; true";
    EXPECT_EQ(plat::RunCommand(line), 0);
    sigprocmask(SIG_SETMASK, &old, nullptr);
    close(47);
    close(stray);
    // The handlers go back to what they were; what they noted of the child goes with them.
    plat::process::DrainSignalFd();

    std::istringstream in(Slurp(Out()));
    std::string pid, pgrp, blk, ign, rest;
    in >> pid >> pgrp;
    EXPECT_EQ(pid, pgrp) << "the child leads a process group of its own";
    EXPECT_NE(pgrp, std::to_string(getpgrp()));
    std::getline(in, rest);
    std::getline(in, blk);
    std::getline(in, ign);
    EXPECT_EQ(blk, "SigBlk: 0000000000000000");
    EXPECT_EQ(ign, "SigIgn: 0000000000000000");
    EXPECT_FALSE(std::getline(in, rest)) << "descriptor 47 reached the child";
}

TEST(ProcessDeathTest, CtrlBreakOffIgnoresInterruptsAndTermLatchesHangup) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: its own signal pipe
    EXPECT_EXIT(
        {
            plat::process::InstallSignals();
            plat::DisableCtrlBreak();
            raise(SIGINT);
            raise(SIGQUIT);
            raise(SIGTSTP);
            raise(SIGPIPE);
            bool before = plat::HangupSignalled();
            raise(SIGTERM);
            std::_Exit(!before && plat::HangupSignalled() ? 5 : 6);
        },
        testing::ExitedWithCode(5), "");
}

TEST(ProcessDeathTest, InterruptBeforeCtrlBreakOffAndFatalSignalsStillEndTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: its own signal pipe
    EXPECT_EXIT(
        {
            plat::process::InstallSignals();
            raise(SIGINT);
        },
        testing::KilledBySignal(SIGINT), "");
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: its own signal pipe
    EXPECT_EXIT(
        {
            plat::process::InstallSignals();
            raise(SIGABRT);
        },
        testing::KilledBySignal(SIGABRT), "");
}

TEST(ProcessDeathTest, HangupSignalWakesAnIdleWaitAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: its own signal pipe
    EXPECT_EXIT(
        {
            setenv("VANTOR_CONSOLE", "none", 1);
            plat::process::InstallSignals();
            pid_t parent = getpid();
            if (fork() == 0) {
                usleep(50000);
                kill(parent, SIGHUP);
                _exit(0);
            }
            auto t0 = std::chrono::steady_clock::now();
            plat::IdleWait(5000);
            auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - t0)
                          .count();
            wait(nullptr);
            // Once hung up, a wait returns at once.
            auto t1 = std::chrono::steady_clock::now();
            plat::IdleWait(5000);
            auto again = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - t1)
                             .count();
            std::_Exit(plat::HangupSignalled() && ms < 1000 && again < 100 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// A hang-up signal ends a system call that would wait for ever (here a read of a pipe no
// one writes), so no blocking call can keep the program from its shut-down.
TEST(ProcessDeathTest, HangupSignalsEndABlockingCall) {
    for (int sig : {SIGHUP, SIGTERM}) {
        GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: its own signal pipe
        EXPECT_EXIT(
            {
                plat::process::InstallSignals();
                int p[2];
                if (pipe(p) != 0) std::_Exit(3);
                const pid_t parent = getpid();
                if (fork() == 0) {
                    usleep(50000);
                    kill(parent, sig);
                    _exit(0);
                }
                alarm(5);  // a restarted read would wait on: the alarm ends it instead
                char b;
                const ssize_t n = read(p[0], &b, 1);
                std::_Exit(n < 0 && errno == EINTR && plat::HangupSignalled() ? 0 : 1);
            },
            testing::ExitedWithCode(0), "");
    }
}

// A hang-up signal while a child runs ends the child's process group: politely at once,
// and firmly after the grace period when the child ignores the polite signals.
TEST(ProcessDeathTest, HangupSignalEndsARunningChild) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: its own signal pipe
    struct Case {
        const char* line;
        int status;
        long minMs, maxMs;
    } cases[] = {
        {"sleep 1000", 128 + SIGHUP, 0, 1500},
        {"trap '' HUP TERM; sleep 1000", 128 + SIGKILL, 2500, 6000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EXIT(
            {
                setenv("VANTOR_CONSOLE", "none", 1);
                plat::process::InstallSignals();
                pid_t parent = getpid();
                if (fork() == 0) {
                    usleep(200000);
                    kill(parent, SIGTERM);
                    _exit(0);
                }
                auto t0 = std::chrono::steady_clock::now();
                const int status = plat::RunCommand(c.line);
                auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - t0)
                              .count() -
                          200;
                std::fprintf(stderr, "status=%d ms=%ld\n", status, static_cast<long>(ms));
                std::_Exit(status == c.status && ms >= c.minMs && ms <= c.maxMs ? 0 : 1);
            },
            testing::ExitedWithCode(0), "");
    }
}

TEST_F(Process, KeyBufferDefaultsFollowTheConsole) {
    std::vector<std::string> problems;
    plat::process::ConfigureKeyBuf("", true, problems);
    EXPECT_EQ(plat::process::KeyBuf(), plat::process::KeyBufMode::Tty);
    plat::process::ConfigureKeyBuf("", false, problems);
    EXPECT_EQ(plat::process::KeyBuf(), plat::process::KeyBufMode::None);
    EXPECT_TRUE(problems.empty());
    plat::process::ConfigureKeyBuf("tty", false, problems);
    EXPECT_EQ(plat::process::KeyBuf(), plat::process::KeyBufMode::None);
    EXPECT_EQ(problems.size(), 1u);
}

TEST_F(Process, KeyBufferFileGetsEachKeyAppended) {
    vantor_test::FakePlatform fake;  // catches the console lines
    std::vector<std::string> problems;
    plat::process::ConfigureKeyBuf(dir_ + "/keys", true, problems);
    EXPECT_TRUE(plat::process::StuffKey('G').Ok());
    EXPECT_TRUE(plat::process::StuffKey('\r').Ok());
    EXPECT_EQ(Slurp(dir_ + "/keys"), "G\r");
    EXPECT_TRUE(fake.ConsoleLines().empty());

    EXPECT_TRUE(problems.empty());
    plat::process::ConfigureKeyBuf(dir_ + "/no/such/dir/keys", true, problems);
    EXPECT_EQ(problems.size(), 1u);  // said at start-up, and again when a key comes
    problems.clear();
    EXPECT_FALSE(plat::process::StuffKey('G').Ok());
    ASSERT_EQ(fake.ConsoleLines().size(), 1u);
    EXPECT_NE(fake.ConsoleLines()[0].find("keyboard buffer"), std::string::npos);
    plat::process::ConfigureKeyBuf("none", true, problems);
    EXPECT_TRUE(plat::process::StuffKey('G').Ok());
    EXPECT_TRUE(problems.empty());
}

// A link planted as the key file is refused with a console line saying so; the file it
// points to (or the one it would create) is never written.
TEST_F(Process, KeyBufferFilePlantedAsALinkIsRefused) {
    vantor_test::FakePlatform fake;
    std::vector<std::string> problems;
    std::ofstream(dir_ + "/victim") << "keep";
    for (const char* target : {"/victim", "/missing"}) {
        SCOPED_TRACE(target);
        unlink((dir_ + "/keys").c_str());
        ASSERT_EQ(symlink((dir_ + target).c_str(), (dir_ + "/keys").c_str()), 0);
        plat::process::ConfigureKeyBuf(dir_ + "/keys", true, problems);
        fake.ClearConsoleLines();
        EXPECT_FALSE(plat::process::StuffKey('G').Ok());
        EXPECT_EQ(Slurp(dir_ + "/victim"), "keep");
        EXPECT_NE(access((dir_ + "/missing").c_str(), F_OK), 0);
        ASSERT_EQ(fake.ConsoleLines().size(), 1u);
        EXPECT_NE(fake.ConsoleLines()[0].find("is a symbolic link"), std::string::npos);
    }
    plat::process::ConfigureKeyBuf("none", true, problems);
}

}  // namespace

namespace {

// The menu stores a key until the keyboard reports one waiting, as with the BIOS buffer:
// a key that went to a file, or that the terminal refused, must still be reported waiting.
TEST_F(Process, AStoredKeyWaitsOnTheLocalKeyboardWhereverItWent) {
    std::vector<std::string> problems;
    for (std::string mode : {dir_ + "/keys", std::string("tty")}) {
        plat::process::ConfigureKeyBuf(mode, true, problems);  // tty: no console, refused
        ASSERT_FALSE(plat::LocalKeyWaiting());
        bool stored = plat::StuffKey('M', 0x32).Ok();
        EXPECT_EQ(stored, mode != "tty");
        ASSERT_TRUE(plat::LocalKeyWaiting()) << mode;
        EXPECT_EQ(plat::LocalReadKey(), 'M');
        EXPECT_FALSE(plat::LocalKeyWaiting());
    }
    plat::process::ConfigureKeyBuf("none", true, problems);
}

TEST_F(Process, ParameterZeroIsTheFullPathAsStartedWithLinksKept) {
    std::string real = dir_ + "/bin/lumora";
    ASSERT_EQ(mkdir((dir_ + "/bin").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir_ + "/board").c_str(), 0755), 0);
    { std::ofstream(real) << "#!/bin/sh\n"; }
    ASSERT_EQ(chmod(real.c_str(), 0755), 0);
    std::string link = dir_ + "/board/lumora";
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);

    char oldCwd[4096];
    ASSERT_NE(getcwd(oldCwd, sizeof oldCwd), nullptr);
    std::string oldPath = plat::GetEnv("PATH");
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    setenv("PATH", (dir_ + "/none:" + dir_ + "/board:/usr/bin").c_str(), 1);
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);

    struct Case {
        const char* argv0;
        std::string expect;
    } cases[] = {
        {"board/lumora", link},                              // relative to the current directory
        {"./board/lumora", link},         {"lumora", link},  // found on PATH, the link not followed
        {"/usr/bin/env", "/usr/bin/env"}, {"no-such-program", self}, {"", self}, {nullptr, self},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plat::ProgramPath(c.argv0), c.expect) << (c.argv0 ? c.argv0 : "(null)");

    // The program file to patch is the link itself, which the board's own copy replaces.
    plat::SetParams({link, "MAIN"});
    EXPECT_EQ(plat::OwnFilePath(), link);
    EXPECT_NE(plat::OwnFilePath(), real);
    EXPECT_EQ(plat::Param(1), "MAIN");
    EXPECT_EQ(plat::Param(2), "");
    EXPECT_EQ(plat::ParamCount(), 1);
    plat::SetParams({});
    EXPECT_EQ(plat::OwnFilePath(), self);

    setenv("PATH", oldPath.c_str(), 1);
    ASSERT_EQ(chdir(oldCwd), 0);
}

}  // namespace

// ---- on a pseudo-terminal, as the local console of a real session ----------------------

namespace {

// Runs `script` with /bin/sh on a new pseudo-terminal that is its controlling terminal,
// and returns everything written to the terminal.
std::string RunOnPty(const std::string& script, const std::string& helperTest) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return "no pty";
    std::string slave = ptsname(master);
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return "no self";
    std::string helper = std::string(self) + " --gtest_filter=" + helperTest;
    pid_t pid = fork();
    if (pid == 0) {
        setsid();
        int s = open(slave.c_str(), O_RDWR);  // becomes the controlling terminal
        dup2(s, 0);
        dup2(s, 1);
        dup2(s, 2);
        if (s > 2) close(s);
        close(master);
        setenv("VANTOR_PTY_HELPER", "1", 1);
        setenv("HELPER", helper.c_str(), 1);
        unsetenv("VANTOR_CONSOLE");
        execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string out;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 100) > 0) {
            char buf[4096];
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) break;  // EIO: every holder of the terminal is gone
            out.append(buf, static_cast<std::size_t>(n));
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(-pid, SIGKILL);
            out += "[timed out]";
            break;
        }
    }
    waitpid(pid, nullptr, 0);
    close(master);
    return out;
}

bool Helper() {
    return getenv("VANTOR_PTY_HELPER") != nullptr;
}

// The programs the terminal tests below run on their pseudo-terminal: this test program
// again, started with VANTOR_PTY_HELPER and a filter that names one of them. They are
// registered only in such a child, so a test run never lists them as tests of its own.
void StuffAKeyAndEnd() {
    setenv("VANTOR_KEYBUF", "tty", 1);
    char prog[] = "door";
    char* argv[] = {prog, nullptr};
    for (const std::string& p : plat::Init(1, argv)) plat::ConsoleLine(p);
    (void)plat::StuffKey('Q', 0x10);
    plat::ReleaseHost();
    std::exit(0);
}

void RunAChild() {
    char prog[] = "door";
    char* argv[] = {prog, nullptr};
    plat::Init(1, argv);
    int status = plat::RunCommand(
        "set -- $(cat /proc/$$/stat); echo \"CHILD pgrp=$5 fg=$8\"; "
        "stty -a < /dev/tty | grep -o -- '-\\?icanon' | sed 's/^/CHILD mode=/'");
    int term = open("/dev/tty", O_RDWR | O_NOCTTY);
    bool back = plat::HasLocalConsole() && tcgetpgrp(term) == getpgrp();
    close(term);
    // The sysop's shell: the interpreter without -c, on the local terminal even when the
    // door's own standard input is something else.
    std::string shell = "/tmp/vantor-shell-" + std::to_string(getpid());
    { std::ofstream(shell) << "#!/bin/sh\n[ $# -eq 0 ] && [ -t 0 ] && [ -t 1 ] && exit 3\n"; }
    chmod(shell.c_str(), 0755);
    setenv("COMSPEC", shell.c_str(), 1);
    int shellStatus = plat::RunShell();
    unlink(shell.c_str());
    std::printf("PARENT status=%d back=%d shell=%d\n", status, back ? 1 : 0, shellStatus);
    std::fflush(stdout);
    plat::ReleaseHost();
    std::exit(0);
}

void EndTheSessionAbruptly() {
    char prog[] = "door";
    char* argv[] = {prog, nullptr};
    plat::Init(1, argv);
    plat::RefreshScreen();
    std::string how = plat::GetEnv("HOW");
    if (how == "abort") raise(SIGABRT);
    if (how == "segv") raise(SIGSEGV);
    if (how == "term") raise(SIGTERM);  // a hang-up: the session goes on to its own end
    if (how == "runtime") plat::RuntimeError(plat::kErrorWrite, "disk full");
    if (how == "usr1") raise(SIGUSR1);
    if (how == "alarm") {
        // A timer's signal, which comes from the kernel as a fault does.
        itimerval t{};
        t.it_value.tv_usec = 10000;
        setitimer(ITIMER_REAL, &t, nullptr);
        for (;;) pause();
    }
    plat::ReleaseHost();
    std::exit(plat::HangupSignalled() ? 9 : 0);
}

class PtyHelper : public testing::Test {
  public:
    explicit PtyHelper(void (*run)()) : run_(run) {}
    void TestBody() override { run_(); }

  private:
    void (*run_)();
};

[[maybe_unused]] const bool kPtyHelpersRegistered = [] {
    if (!Helper()) return false;
    const struct {
        const char* name;
        void (*run)();
    } helpers[] = {{"StuffAKeyAndEnd", StuffAKeyAndEnd},
                   {"RunAChild", RunAChild},
                   {"EndTheSessionAbruptly", EndTheSessionAbruptly}};
    for (const auto& h : helpers) {
        void (*run)() = h.run;
        testing::RegisterTest("PtyHelper", h.name, nullptr, nullptr, __FILE__, __LINE__,
                              [run]() -> PtyHelper* { return new PtyHelper(run); });
    }
    return true;
}();

TEST(KeyBufferOnTheTerminal, TheShellThatStartedTheDoorReadsTheKey) {
    std::string out = RunOnPty(
        "$HELPER >/dev/null; stty -icanon min 0 time 20; k=$(dd bs=1 count=1 2>/dev/null); "
        "echo \"GOT[$k]\"",
        "PtyHelper.StuffAKeyAndEnd");
    if (out.find("refused") != std::string::npos) {
        EXPECT_EQ(out.find("GOT[Q]"), std::string::npos);
        GTEST_SKIP() << "the kernel refuses TIOCSTI (see /proc/sys/dev/tty/legacy_tiocsti); "
                        "the refusal line was printed: "
                     << out;
    }
    EXPECT_NE(out.find("GOT[Q]"), std::string::npos) << out;
}

TEST(ChildOnTheTerminal, ChildOwnsTheTerminalInItsOwnModeWhileItRuns) {
    std::string out = RunOnPty("$HELPER < /dev/null", "PtyHelper.RunAChild");
    std::size_t at = out.find("CHILD pgrp=");
    ASSERT_NE(at, std::string::npos) << out;
    std::istringstream in(out.substr(at));
    std::string pgrp, fg;
    in >> pgrp >> pgrp >> fg;
    EXPECT_EQ(pgrp.substr(5), fg.substr(3)) << "the child's group is the terminal's foreground";
    EXPECT_NE(out.find("CHILD mode=icanon"), std::string::npos) << out;
    EXPECT_NE(out.find("PARENT status=0 back=1 shell=3"), std::string::npos) << out;
}

}  // namespace

namespace {

// A fault goes on to the handler that was there before: under AddressSanitizer its report,
// which ends the process with 1.
#if defined(__SANITIZE_ADDRESS__)
constexpr const char* kSegvStatus = "1";
#else
constexpr const char* kSegvStatus = "139";
#endif

TEST(ConsoleOnTheTerminal, TerminalIsRestoredOnEveryWayOut) {
    struct Case {
        const char* how;
        const char* status;
    } cases[] = {
        {"exit", "0"},      {"abort", "134"}, {"segv", kSegvStatus}, {"term", "9"},
        {"runtime", "101"}, {"usr1", "138"},  {"alarm", "142"},
    };
    for (const Case& c : cases) {
        std::string out =
            RunOnPty(std::string("HOW=") + c.how +
                         " $HELPER >/dev/null 2>&1; echo \"STATUS=$?\"; stty -a | grep -o -- "
                         "'-\\?icanon' | sed 's/^/MODE=/'",
                     "PtyHelper.EndTheSessionAbruptly");
        EXPECT_NE(out.find(std::string("STATUS=") + c.status), std::string::npos) << c.how << out;
        EXPECT_NE(out.find("MODE=icanon"), std::string::npos) << c.how << out;
    }
}

}  // namespace

// ---- with a caller line on a socket ---------------------------------------------------

namespace {

class CallerSocket : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv_), 0);
        setenv("VANTOR_COM1", ("fd:" + std::to_string(sv_[0]) + ",cp437").c_str(), 1);
        ASSERT_EQ(plat::FossilInit(0), plat::kFossilSignature);
    }
    void TearDown() override {
        plat::FossilDeinit(0);
        plat::line::ForgetAll();
        unsetenv("VANTOR_COM1");
        close(sv_[0]);
        close(sv_[1]);
    }
    std::string ReadCaller() {
        std::string got;
        char buf[256];
        while (true) {
            pollfd p{sv_[1], POLLIN, 0};
            if (poll(&p, 1, 200) <= 0) break;
            ssize_t n = read(sv_[1], buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, static_cast<std::size_t>(n));
        }
        return got;
    }
    int sv_[2] = {-1, -1};
};

// A dialog's wait reads only the sysop's keys: a caller's byte does not end it, the
// caller hanging up does.
TEST_F(CallerSocket, ALocalWaitSleepsThroughCallerBytesAndEndsWhenTheCallerHangsUp) {
    ASSERT_EQ(write(sv_[1], "k", 1), 1);
    auto t0 = std::chrono::steady_clock::now();
    plat::IdleWaitLocal(150);
    auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
            .count();
    EXPECT_GE(ms, 100) << "the caller's byte ended the wait";
    pid_t kid = fork();
    ASSERT_GE(kid, 0);
    if (kid == 0) {
        usleep(100000);
        _exit(shutdown(sv_[1], SHUT_WR) == 0 ? 0 : 1);
    }
    t0 = std::chrono::steady_clock::now();
    plat::IdleWaitLocal(5000);
    ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
            .count();
    waitpid(kid, nullptr, 0);
    EXPECT_LT(ms, 2000) << "the hang-up did not end the wait";
}

TEST_F(CallerSocket, ChildTalksToTheSameCallerAfterOurOutput) {
    for (char c : std::string("menu ")) plat::FossilTransmit(0, static_cast<std::uint8_t>(c));
    std::string line = "printf door >&" + std::to_string(sv_[0]);
    EXPECT_EQ(plat::RunCommand(line), 0);
    EXPECT_EQ(ReadCaller(), "menu door");
}

TEST_F(CallerSocket, DelaysAndIdleWaitsSendWhatIsBufferedFirst) {
    plat::FossilTransmit(0, 'a');
    plat::Delay(1);
    EXPECT_EQ(ReadCaller(), "a");
    plat::FossilTransmit(0, 'b');
    plat::IdleWait(1);
    EXPECT_EQ(ReadCaller(), "b");
}

TEST_F(CallerSocket, HangupSignalMeansNoCarrier) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: its own signal pipe
    EXPECT_EXIT(
        {
            plat::process::InstallSignals();
            bool before = (plat::FossilStatus(0) & 0x80) != 0;
            raise(SIGHUP);
            std::_Exit(before && (plat::FossilStatus(0) & 0x80) == 0 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// The caller hangs up while a child runs: the line is watched without reading from it,
// the child is ended, and the line has no carrier afterwards.
TEST_F(CallerSocket, CallerGoneWhileAChildRunsEndsIt) {
    // In a process of its own: the line stays latched as lost.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::thread caller([this] {
                usleep(200000);
                shutdown(sv_[1], SHUT_RDWR);
            });
            auto t0 = std::chrono::steady_clock::now();
            const int status = plat::RunCommand("sleep 1000");
            auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - t0)
                          .count();
            caller.join();
            std::fprintf(stderr, "status=%d ms=%ld\n", status, static_cast<long>(ms));
            std::_Exit(
                status == 128 + SIGHUP && ms < 1500 && (plat::FossilStatus(0) & 0x80) == 0 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(CallerSocket, IdleWaitWakesAtOnceWhenTheCallerTypes) {
    pid_t kid = fork();
    ASSERT_GE(kid, 0);
    if (kid == 0) {
        usleep(100000);
        ssize_t n = write(sv_[1], "k", 1);
        _exit(n == 1 ? 0 : 1);
    }
    auto t0 = std::chrono::steady_clock::now();
    plat::IdleWait(5000);
    auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
            .count();
    waitpid(kid, nullptr, 0);
    EXPECT_GE(ms, 50);   // it did wait for the byte,
    EXPECT_LT(ms, 300);  // and woke for it, not at the end of the slice
    EXPECT_EQ(plat::FossilPeek(0), 'k');
    EXPECT_EQ(plat::FossilReceive(0), 'k');

    t0 = std::chrono::steady_clock::now();
    plat::IdleWait(150);  // nothing comes: the whole slice passes
    ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
            .count();
    EXPECT_GE(ms, 140);
}

}  // namespace

namespace {

long long MsSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 t0)
        .count();
}

}  // namespace

// A descriptor that another piece of the layer watches (an attached console's socket)
// joins the one idle wait: what it brings ends the wait at once, and after Unwatch it no
// longer does.
TEST(IdleWait, AWatchedDescriptorEndsTheWaitUntilItIsUnwatched) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    ASSERT_EQ(write(p[1], "x", 1), 1);
    plat::idle::Watch(p[0]);
    plat::idle::Watch(p[0]);  // twice is once
    auto t0 = std::chrono::steady_clock::now();
    plat::IdleWait(5000);
    EXPECT_LT(MsSince(t0), 1000);
    plat::idle::Unwatch(p[0]);
    t0 = std::chrono::steady_clock::now();
    plat::IdleWait(60);
    EXPECT_GE(MsSince(t0), 55) << "an unwatched descriptor no longer wakes the wait";
    close(p[0]);
    close(p[1]);
}

// Wake-up moments are kept on the program's clock, so under a fast clock seam the real
// sleep shrinks with it.
TEST(IdleWait, AMomentOnAFastClockSeamIsASoonerRealWake) {
    std::vector<std::string> problems;
    plat::clock::Configure("1996-12-21T10:00:00x1000", problems);
    ASSERT_TRUE(problems.empty());
    const std::uint64_t start = plat::MonotonicMs();
    plat::WakeAt(plat::WakeFor::Watchdog, start + 3000);
    const auto t0 = std::chrono::steady_clock::now();
    plat::IdleWait(60'000'000);  // a thousand minutes of seam time, one real minute
    const long long real = MsSince(t0);
    const std::uint64_t seam = plat::MonotonicMs() - start;
    plat::clock::Configure("", problems);
    EXPECT_GE(seam, 3000u);
    EXPECT_LT(real, 1000) << "three seconds of seam time at a thousand times speed";
}
