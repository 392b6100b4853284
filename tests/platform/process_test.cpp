// Signals, child programs and the keyboard buffer, against real processes.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "platform/core.h"
#include "tests/support/fake_platform.h"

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
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST_F(Process, InterpreterIsComspecThenShellThenBinSh) {
    struct Case {
        const char* comspec;  // nullptr: unset
        const char* shell;
        std::string expect;
    } cases[] = {
        {"/bin/bash", "/bin/sh", "/bin/bash"},
        {nullptr, "/bin/bash", "/bin/bash"},
        {nullptr, nullptr, "/bin/sh"},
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
        ASSERT_EQ(plat::RunCommand("echo \"$0\" > '" + Out() + "'"), 0);
        EXPECT_EQ(Slurp(Out()), c.expect + "\n");
    }
    setenv("COMSPEC", "/nonexistent/command.com", 1);
    EXPECT_EQ(plat::RunCommand("true"), -1);
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    setenv("COMSPEC", "/bin/false", 1);  // the shell key runs the interpreter without -c
    EXPECT_EQ(plat::RunShell(), 1);
}

TEST_F(Process, ChildGetsDefaultSignalsOwnGroupAndNoStrayDescriptors) {
    plat::process::InstallSignals();  // SIGPIPE ignored, handlers for SIGHUP and SIGTERM
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGUSR1);
    sigprocmask(SIG_BLOCK, &block, &old);
    int stray = open("/dev/null", O_RDONLY);  // no close-on-exec
    ASSERT_GE(dup2(stray, 47), 0);

    std::string line = "set -- $(cat /proc/$$/stat); echo \"$1 $5\" > '" + Out() +
                       "'; grep -E '^Sig(Blk|Ign)' /proc/$$/status >> '" + Out() +
                       "'; test -e /proc/$$/fd/47 && echo leaked >> '" + Out() + "'; true";
    EXPECT_EQ(plat::RunCommand(line), 0);
    sigprocmask(SIG_SETMASK, &old, nullptr);
    close(47);
    close(stray);

    std::istringstream in(Slurp(Out()));
    std::string pid, pgrp, blk, ign, rest;
    in >> pid >> pgrp;
    EXPECT_EQ(pid, pgrp) << "the child leads a process group of its own";
    EXPECT_NE(pgrp, std::to_string(getpgrp()));
    std::getline(in, rest);
    std::getline(in, blk);
    std::getline(in, ign);
    EXPECT_EQ(blk, "SigBlk:\t0000000000000000");
    EXPECT_EQ(ign, "SigIgn:\t0000000000000000");
    EXPECT_FALSE(std::getline(in, rest)) << "descriptor 47 reached the child";
}

TEST(ProcessDeathTest, CtrlBreakOffIgnoresInterruptsAndTermLatchesHangup) {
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
    EXPECT_EXIT(
        {
            plat::process::InstallSignals();
            raise(SIGINT);
        },
        testing::KilledBySignal(SIGINT), "");
    EXPECT_EXIT(
        {
            plat::process::InstallSignals();
            raise(SIGABRT);
        },
        testing::KilledBySignal(SIGABRT), "");
}

TEST(ProcessDeathTest, HangupSignalWakesAnIdleWaitAtOnce) {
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
    EXPECT_TRUE(plat::process::StuffKey('G'));
    EXPECT_TRUE(plat::process::StuffKey('\r'));
    EXPECT_EQ(Slurp(dir_ + "/keys"), "G\r");
    EXPECT_TRUE(fake.ConsoleLines().empty());

    plat::process::ConfigureKeyBuf(dir_ + "/no/such/dir/keys", true, problems);
    EXPECT_FALSE(plat::process::StuffKey('G'));
    ASSERT_EQ(fake.ConsoleLines().size(), 1u);
    EXPECT_NE(fake.ConsoleLines()[0].find("keyboard buffer"), std::string::npos);
    plat::process::ConfigureKeyBuf("none", true, problems);
    EXPECT_TRUE(plat::process::StuffKey('G'));
    EXPECT_TRUE(problems.empty());
}

}  // namespace

namespace {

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

    // The program file itself is found through the link.
    plat::SetParams({link, "MAIN"});
    EXPECT_EQ(plat::OwnFilePath(), real);
    EXPECT_EQ(plat::Param(1), "MAIN");
    EXPECT_EQ(plat::Param(2), "");
    EXPECT_EQ(plat::ParamCount(), 1);
    plat::SetParams({});
    EXPECT_EQ(plat::OwnFilePath(), self);

    setenv("PATH", oldPath.c_str(), 1);
    ASSERT_EQ(chdir(oldCwd), 0);
}

}  // namespace
