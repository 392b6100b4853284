// Running commands: the star macros, quoting of the caller's texts, DORINFO1.DEF, the
// node status in USERON.BBS, the drop file around the child, and the FOSSIL release.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>

#include "engine/bbsfiles/areafiles.h"
#include "engine/bbsfiles/exitinfo.h"
#include "engine/bbsfiles/sysfiles.h"
#include "engine/shell/commandline.h"
#include "engine/shell/runcommand.h"
#include "engine/state/session.h"
#include "platform/backend.h"
#include "platform/core.h"
#include "platform/platform.h"
#include "tests/support/corefixture.h"
#include "tests/support/forwarding_backend.h"

namespace {

namespace ei = vantor::exitinfo;
using vantor::ExitNumber;

class RunCommandTest : public coretest::CoreTest {
  protected:
    void Start(const std::string& exitInfo = "") {
        Board(
            "[DOOR.SYS]\nNodeNumber = 3\n[EXITINFO.BBS]\nTimeRemaining = 45\n"
            "UserName = \"Jane Caller\"\nHandle = \"Skywalker\"\n" +
            exitInfo);
        vantor::NodeDir = dirs.nodeDir;
        vantor::SystemDir = dirs.systemDir;
        vantor::NodeNumber = "3";
        vantor::Online = true;
        ASSERT_TRUE(vantor::LoadExitInfo().Ok());
        ASSERT_TRUE(vantor::LoadConfig().Ok());
    }
    std::string LastCommand() const {
        return fake.Commands().empty() ? std::string("<none>") : fake.Commands().back();
    }
    vantor_test::FakePlatform fake;
};

TEST_F(RunCommandTest, MacrosAreExpandedAndUnknownStarPairsRemoved) {
    Start();
    struct Case {
        const char* line;
        const char* expect;
    } cases[] = {
        {"DOOR.EXE *N *T", "DOOR.EXE 3 45"},
        {"greet *F *l", "greet Jane Caller"},
        {"x *x*Zy", "x y"},
        {"port *P baud *B ansi *G", "port 1 baud 0 ansi 1"},
    };
    for (const Case& c : cases) {
        vantor::RunCommand(c.line);
        EXPECT_EQ(LastCommand(), c.expect) << c.line;
    }
}

TEST_F(RunCommandTest, CallerTextsCanNeverChangeWhatTheCommandDoes) {
    Start("UserName = \"Evil $(touch pwned); echo 'x\"\n");
    vantor::RunCommand("printf '[%s]' *F *L");
    const std::string expanded = LastCommand();
    // The real shell must print the two names literally, as two words.
    FILE* p = popen(expanded.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[256] = {};
    const std::size_t n = fread(buf, 1, sizeof buf - 1, p);
    pclose(p);
    EXPECT_EQ(std::string(buf, n), "[Evil][$(touch pwned); echo 'x]") << expanded;
}

// What `shell` prints for `line`, run in `dir`.
std::string ShellOutput(const std::string& shell, const std::string& dir, const std::string& line) {
    const std::string run =
        shell + " -c " + plat::ShellQuote("cd " + plat::ShellQuote(dir) + " || exit 1\n" + line) +
        " 2>/dev/null";
    FILE* p = popen(run.c_str(), "r");
    if (p == nullptr) return "<popen failed>";
    std::string out;
    char buf[512];
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
    return out;
}

// The command interpreter a test puts in COMSPEC (or, with `inShell`, in SHELL, COMSPEC
// unset): a real one from the distribution, or a link to one under another name.
struct ShellCase {
    const char* what;
    std::string program;   // the real program, which the test needs installed
    std::string linkName;  // non-empty: COMSPEC is a link of this name to the program
    bool inShell;          // the program is the login SHELL and COMSPEC is unset
    bool posix;            // lines with the caller's text run (under it or /bin/sh)
};

void PrintTo(const ShellCase& c, std::ostream* os) {
    *os << c.what;
}

// The sysop's lines, each with the output that the names' parts give, put the name in
// every kind of place of a shell word.
struct HostileLine {
    const char* sysop;
    std::string (*expect)(const std::string& first, const std::string& last);
};

std::string Inert(const std::string& s, bool blanks) {
    std::string out;
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) || c == '.' || c == '-' || c == '_' || c >= 0x80 ||
            (blanks && c == ' '))
            out += ch;
    }
    return out;
}

const HostileLine kHostileLines[] = {
    {"printf '[%s]' *F *L",
     [](const std::string& f, const std::string& l) { return "[" + f + "][" + l + "]"; }},
    {"printf '[%s]' \"<*F>\" '<*L>'",
     [](const std::string& f, const std::string& l) { return "[<" + f + ">][<" + l + ">]"; }},
    {"printf '[%s]' x\\*F \"\\*L\" \"$*F\"",
     [](const std::string& f, const std::string& l) {
         return "[x" + f + "][\\" + l + "][$" + f + "]";
     }},
    {"printf '[%s]' *F</dev/null *L<&0 *L2</dev/null",
     [](const std::string& f, const std::string& l) {
         return "[" + f + "][" + l + "][" + l + "2]";
     }},
    {"printf '[%s]' ~*F", [](const std::string& f, const std::string&) { return "[~" + f + "]"; }},
    {"printf '[%s]' *F # *L",
     [](const std::string& f, const std::string&) { return "[" + f + "]"; }},
    // After a command substitution opens, only a name's inert characters go in; printf %s
    // joins the words of the last name without their blanks.
    {"printf '[%s]' \"$(printf %s *F)\" \"`printf %s *L`\" \"*F\"",
     [](const std::string& f, const std::string& l) {
         return "[" + Inert(f, true) + "][" + Inert(l, false) + "][" + Inert(f, true) + "]";
     }},
};

// Names a caller could choose: quotes, backslashes, $, `, ;, line breaks, CP437 and UTF-8
// bytes, long runs of quotes.
const std::string kHostileNames[] = {
    "*L ;touch X;#",
    "x* ;touch X;#",
    "*Ux ;touch X;#",
    "Joe Bob*!",
    "O'Neil 'x;touch X;'",
    "Dq\"x \";touch X;\"",
    "Back\\ \\';touch X;#",
    "x\\';touch X;# y\\'\\'';touch X;#'",
    "$(touch${IFS}X) $(touch X)",
    "`touch${IFS}X` `touch X`",
    "New\nline \ntouch X\n",
    "\xFF\xFE \xFFx;touch X",
    "J\xc3\xbcrgen \xc3\x9cnal';touch X;'",
    std::string("Nul") + '\0' + ";touch${IFS}X #" + '\0' + "x",
    "'$x ''\"",
    std::string(17, '\'') + "xaa y" + std::string(13, '\''),
    "root x",  // a plain name, after a tilde, must not name a home directory
    "2 0",     // nor, before < or >, a descriptor to redirect
};

// The engine's RunCommand on the real interpreter: the line goes through the platform's
// choice of interpreter and runs, its output collected, in the test's own directory.
class RealShellTest : public RunCommandTest, public testing::WithParamInterface<ShellCase> {
  protected:
    class RealRun final : public vantor_test::ForwardingBackend {
      public:
        RealRun(vantor_test::FakePlatform& fake, std::string dir)
            : ForwardingBackend(fake), fake_(fake), dir_(std::move(dir)) {
            plat::SetBackend(this);
        }
        ~RealRun() override { plat::SetBackend(&fake_); }
        int RunCommand(std::string_view line, plat::CommandFor) override {
            ++runs;
            // What the test program itself has written must not follow the child into the file.
            std::fflush(stdout);
            const int out = open((dir_ + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int savedOut = dup(1);
            dup2(out, 1);
            close(out);
            const std::string cwd = std::filesystem::current_path();
            std::filesystem::current_path(dir_);
            const int status = plat::process::Run(line, false, false);
            std::filesystem::current_path(cwd);
            std::fflush(stdout);
            dup2(savedOut, 1);
            close(savedOut);
            return status;
        }
        int runs = 0;

      private:
        vantor_test::FakePlatform& fake_;
        std::string dir_;
    };

    void SetUp() override {
        RunCommandTest::SetUp();
        plat::process::InstallSignals();  // a child's end wakes the wait for it at once
        const ShellCase& c = GetParam();
        if (!std::filesystem::exists(c.program))
            GTEST_SKIP() << c.what << ": " << c.program
                         << " is not installed (bootstrap.sh test installs it)";
        Start();
        dir = (root / "run").string();
        std::filesystem::create_directories(dir);
        std::string comspec = c.program;
        if (!c.linkName.empty()) {
            comspec = (root / c.linkName).string();
            std::filesystem::create_symlink(c.program, comspec);
        }
        savedComspec_ = Env("COMSPEC");
        savedShell_ = Env("SHELL");
        if (c.inShell) {
            unsetenv("COMSPEC");
            setenv("SHELL", c.program.c_str(), 1);
        } else {
            setenv("COMSPEC", comspec.c_str(), 1);
        }
        shown = comspec;
    }
    void TearDown() override {
        Restore("COMSPEC", savedComspec_);
        Restore("SHELL", savedShell_);
        RunCommandTest::TearDown();
    }
    static std::optional<std::string> Env(const char* name) {
        const char* v = std::getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
    }
    static void Restore(const char* name, const std::optional<std::string>& v) {
        if (v)
            setenv(name, v->c_str(), 1);
        else
            unsetenv(name);
    }

    std::string dir, shown;
    std::optional<std::string> savedComspec_, savedShell_;
};

// Under a POSIX shell each program gets exactly the name's parts; under any other, a line
// with the caller's text does not run at all, and says so, while one without it runs as
// it always did. Nothing a name holds ever runs: the file X never appears.
TEST_P(RealShellTest, HostileNamesReachTheProgramAsExactlyTheirTextOrNotAtAll) {
    const ShellCase& c = GetParam();
    RealRun real(fake, dir);
    coretest::WriteText(dirs.nodeDir + "RA.LOG", "");
    for (const std::string& name : kHostileNames) {
        vantor::SetExitString(ei::UserName, name);
        std::string clean;  // a NUL can be part of no program argument
        for (char ch : vantor::ExitString(ei::UserName))
            if (ch != '\0') clean += ch;
        const std::string first = vantor::NameBeforeBlank(clean);
        const std::string last = vantor::NameAfterBlank(clean);
        for (const HostileLine& l : kHostileLines) {
            SCOPED_TRACE(std::string(l.sysop) + " with " + name);
            std::filesystem::remove(dir + "/out");
            fake.ClearConsoleLines();
            const int runs = real.runs;
            vantor::RunCommand(l.sysop);
            if (c.posix) {
                EXPECT_EQ(coretest::ReadText(dir + "/out"), l.expect(first, last));
            } else {
                EXPECT_EQ(real.runs, runs) << "a line with the caller's text is not run";
                ASSERT_EQ(fake.ConsoleLines().size(), 1u);
                EXPECT_NE(fake.ConsoleLines()[0].find("COMSPEC names " + shown + ", not a POSIX"),
                          std::string::npos)
                    << fake.ConsoleLines()[0];
            }
            EXPECT_FALSE(std::filesystem::exists(dir + "/X"));
            std::filesystem::remove(dir + "/X");
        }
    }
    if (!c.posix) {
        EXPECT_NE(coretest::ReadText(dirs.nodeDir + "RA.LOG").find("COMSPEC names " + shown),
                  std::string::npos);
    }
    // A line of the sysop's alone runs under the interpreter COMSPEC names, as always.
    std::filesystem::remove(dir + "/out");
    vantor::RunCommand("echo plain *T");
    EXPECT_EQ(coretest::ReadText(dir + "/out"), "plain 45\n");
}

INSTANTIATE_TEST_SUITE_P(
    Shells, RealShellTest,
    testing::Values(ShellCase{"dash", "/bin/dash", "", false, true},
                    ShellCase{"bash", "/bin/bash", "", false, true},
                    ShellCase{"zsh", "/bin/zsh", "", false, true},
                    ShellCase{"mksh", "/bin/mksh", "", false, true},
                    ShellCase{"ksh", "/bin/ksh", "", false, true},
                    ShellCase{"busybox as sh", "/bin/busybox", "sh", false, true},
                    ShellCase{"fish", "/usr/bin/fish", "", false, false},
                    ShellCase{"tcsh", "/usr/bin/tcsh", "", false, false},
                    ShellCase{"fish under the name sh", "/usr/bin/fish", "sh", false, false},
                    ShellCase{"fish as the login shell", "/usr/bin/fish", "", true, true}),
    [](const testing::TestParamInfo<ShellCase>& test) {
        std::string name;
        for (char ch : std::string(test.param.what))
            name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

// Star pairs in the caller's name are text, never macros: none of their effects comes on.
TEST_F(RunCommandTest, NamesSwitchNoMacroOn) {
    Start();
    for (const char* name : {"Joe Bob*!*H*#*M*A*D*Uxx", "*!*H*#*m*a*d*Uxx *!*h*#"}) {
        vantor::SetExitString(ei::UserName, name);
        vantor::SetExitNumber(ei::TimeRemaining, 30);
        vantor::SetExitBool(ei::WantsChat, true);
        coretest::WriteText(dirs.nodeDir + "DORINFO1.DEF",
                            "B\r\nS\r\nN\r\nCOM1\r\n2400 BAUD,N,8,1,-R,\r\n0\r\nF\r\nL\r\n");
        ASSERT_TRUE(vantor::TransferUserOn(vantor::Transfer::Read).Ok());
        const std::string useronBefore = coretest::ReadText(dirs.systemDir + "USERON.BBS");
        std::string useronDuring, screen;
        fake.onCommand = [&](std::string_view) {
            useronDuring = coretest::ReadText(dirs.systemDir + "USERON.BBS");
            screen = vantor_test::FakePlatform::ScreenRow(1);
            // The door takes ten minutes off the drop file.
            vantor::SetExitNumber(ei::TimeRemaining, 20);
            (void)vantor::SaveExitInfo();
            return 0;
        };
        vantor::RemoteActive = true;
        const int deinit = fake.DeinitCalls();
        vantor::RunCommand("door *F *L");
        EXPECT_EQ(ExitNumber(ei::TimeRemaining), 20u) << name << ": *! came on";
        EXPECT_EQ(fake.DeinitCalls(), deinit + 1) << name << ": *H came on";
        EXPECT_TRUE(vantor::ExitBool(ei::WantsChat)) << name << ": *# came on";
        EXPECT_EQ(useronDuring, useronBefore) << name << ": *U came on";
        EXPECT_EQ(screen.find("Swapping"), std::string::npos) << name << ": *M came on";
        const std::string dorinfo = coretest::ReadText(dirs.nodeDir + "DORINFO1.DEF");
        EXPECT_NE(dorinfo.find("-R,"), std::string::npos) << name << ": *D came on";
        EXPECT_EQ(dorinfo.find("SKYWALKER"), std::string::npos) << name << ": *A came on";
    }
}

// Quotes grow fourfold when quoted, so a name of 35 can carry a line far past 255
// characters: the line still runs whole, the sysop's last command and every word in its
// place, and only a line beyond what the system can pass on is refused, never cut.
TEST_F(RunCommandTest, ALineRunsWholeOrNotAtAll) {
    Start();
    std::filesystem::create_directories(root / "run");
    coretest::WriteText(dirs.nodeDir + "RA.LOG", "");
    const std::string name = std::string(17, '\'') + "xaa y" + std::string(13, '\'');
    vantor::SetExitString(ei::UserName, name);
    vantor::RunCommand(
        "printf '[%s]' --dropfile /bbs/node1/DOOR.SYS --title *F --player *F *L --node *N "
        "--time 60; "
        "printf '<the sysop%ss own end>' \"'\"");
    ASSERT_GT(LastCommand().size(), 255u);
    EXPECT_EQ(ShellOutput("/bin/sh", (root / "run").string(), LastCommand()),
              "[--dropfile][/bbs/node1/DOOR.SYS][--title][" + std::string(17, '\'') +
                  "xaa][--player][" + std::string(17, '\'') + "xaa][y" + std::string(13, '\'') +
                  "][--node][3][--time][60]<the sysop's own end>");

    const std::size_t commands = fake.Commands().size();
    fake.ClearConsoleLines();
    vantor::RunCommand("true " + std::string(plat::MaxCommandLine(), 'a'));
    EXPECT_EQ(fake.Commands().size(), commands) << "a line too long for the system is not run";
    ASSERT_EQ(fake.ConsoleLines().size(), 1u);
    EXPECT_NE(fake.ConsoleLines()[0].find("Command not run: its line is"), std::string::npos);
    EXPECT_NE(coretest::ReadText(dirs.nodeDir + "RA.LOG").find("Command not run: its line is"),
              std::string::npos);
}

TEST_F(RunCommandTest, DorinfoGetsTheCallerNamesAndLosesItsMarker) {
    Start();
    coretest::WriteText(dirs.nodeDir + "DORINFO1.DEF",
                        "BOARD\r\nSYSOP\r\nNAME\r\nCOM1\r\n2400 BAUD,N,8,1,-R,\r\n"
                        "0\r\nOLD\r\nNAME\r\nTOWN\r\n");
    vantor::RunCommand("door *D *A");
    EXPECT_EQ(coretest::ReadText(dirs.nodeDir + "DORINFO1.DEF"),
              "BOARD\r\nSYSOP\r\nNAME\r\nCOM1\r\n2400 BAUD,N,8,1,,\r\n"
              "0\r\nSKYWALKER\r\n\r\nTOWN\r\n");
    EXPECT_FALSE(std::filesystem::exists(dirs.nodeDir + "DORINFO0.DEF"));
}

// A name or handle with line breaks and other control bytes in it stays on lines 7 and 8,
// so every later line (the security level, the minutes left) is still the board's.
TEST_F(RunCommandTest, DorinfoLinesStayPutWhateverTheNameHolds) {
    const std::string dorinfo =
        "BOARD\r\nSYSOP\r\nNAME\r\nCOM1\r\n2400 BAUD,N,8,1\r\n0\r\nOLD\r\nNAME\r\n"
        "TOWN\r\n1\r\n10\r\n30\r\n";
    struct Case {
        const char* name;
        const char* line;
        const char* first;
        const char* last;
    } cases[] = {
        {"Eve\\r\\nX\\r\\nY\\r\\n1\\r\\n32000\\r\\n999 Z", "door", "EVE", " X  Y  1  32000  999 Z"},
        {"Bob\\nEvil\\x1a", "door", "BOB", "EVIL "},     // LF alone, and DOS's end-of-file mark
        {"x\\x1b[2J Y\\x0d", "door *A", "X", "[2J Y "},  // through the handle
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(std::string("UserName = \"") + c.name + "\"\nHandle = \"" + c.name + "\"\n");
        coretest::WriteText(dirs.nodeDir + "DORINFO1.DEF", dorinfo);
        vantor::RunCommand(c.line);
        EXPECT_EQ(coretest::ReadText(dirs.nodeDir + "DORINFO1.DEF"),
                  "BOARD\r\nSYSOP\r\nNAME\r\nCOM1\r\n2400 BAUD,N,8,1\r\n0\r\n" +
                      std::string(c.first) + "\r\n" + c.last + "\r\nTOWN\r\n1\r\n10\r\n30\r\n");
    }
    // Every byte there is, in both names: the file keeps its twelve lines.
    for (int b = 0; b < 256; ++b) {
        const std::string odd(1, static_cast<char>(b));
        vantor::SetExitString(ei::UserName, "A" + odd + "n\n\r " + odd + "B" + odd);
        coretest::WriteText(dirs.nodeDir + "DORINFO1.DEF", dorinfo);
        vantor::RunCommand("door");
        const std::string after = coretest::ReadText(dirs.nodeDir + "DORINFO1.DEF");
        std::size_t breaks = 0;
        for (char ch : after) breaks += ch == '\n' || ch == '\r' || ch == '\x1a';
        EXPECT_EQ(breaks, 24u) << b;
        EXPECT_TRUE(after.ends_with("\r\nTOWN\r\n1\r\n10\r\n30\r\n")) << b;
    }
}

// Links planted as the drop file or its work file are replaced: the files they point to
// keep their bytes, and both names end up as files of the node's own.
TEST_F(RunCommandTest, DorinfoNeverWritesThroughALink) {
    Start();
    const std::string victim = dirs.nodeDir + "victim";
    const std::string dorinfo = "BOARD\r\nSYSOP\r\nNAME\r\nCOM1\r\n0\r\n0\r\nOLD\r\nNAME\r\n";
    for (const char* planted : {"DORINFO0.DEF", "DORINFO1.DEF"}) {
        SCOPED_TRACE(planted);
        std::filesystem::remove(dirs.nodeDir + "DORINFO0.DEF");
        std::filesystem::remove(dirs.nodeDir + "DORINFO1.DEF");
        coretest::WriteText(victim, dorinfo);
        if (std::string(planted) == "DORINFO0.DEF")
            coretest::WriteText(dirs.nodeDir + "DORINFO1.DEF", dorinfo);
        std::filesystem::create_symlink(victim, dirs.nodeDir + planted);
        vantor::RunCommand("door");
        EXPECT_EQ(coretest::ReadText(victim), dorinfo);
        const auto st = std::filesystem::symlink_status(dirs.nodeDir + "DORINFO1.DEF");
        EXPECT_TRUE(std::filesystem::is_regular_file(st));
        EXPECT_NE(coretest::ReadText(dirs.nodeDir + "DORINFO1.DEF").find("JANE\r\nCALLER"),
                  std::string::npos);
    }
}

TEST_F(RunCommandTest, ChildSeesTheSavedDropFileAndItsChangesAreTakenOver) {
    Start();
    vantor::SetExitNumber(ei::TimeRemaining, 30);  // changed in memory before the command
    std::uint32_t seenByChild = 0;
    fake.onCommand = [&](std::string_view) {
        vantor::ExitInfoRecord onDisk;
        auto bytes = coretest::ReadText(dirs.nodeDir + "EXITINFO.BBS");
        std::memcpy(onDisk.bytes, bytes.data(), vantor::kExitInfoSize);
        seenByChild = vantor::GetNumber(onDisk.bytes, ei::TimeRemaining);
        vantor::SetNumber(onDisk.bytes, ei::TimeRemaining, 20);  // the door took 10 minutes
        bytes.replace(0, vantor::kExitInfoSize,
                      std::string(reinterpret_cast<char*>(onDisk.bytes), vantor::kExitInfoSize));
        coretest::WriteText(dirs.nodeDir + "EXITINFO.BBS", bytes);
        return 0;
    };
    vantor::RunCommand("door");
    EXPECT_EQ(seenByChild, 30u);
    EXPECT_EQ(ExitNumber(ei::TimeRemaining), 20u);
    vantor::RunCommand("door *!");
    EXPECT_EQ(ExitNumber(ei::TimeRemaining), 20u) << "*! gives the minutes back";
}

// A relayed program's output on the local screen, its colour sequence cut between two reads:
// carried out, not drawn as glyphs, and nothing of it sent to the caller by the door.
TEST_F(RunCommandTest, RelayedOutputIsMirroredWithItsSequencesCarriedOut) {
    Start();
    std::string row;
    std::uint8_t attr = 0;
    fake.onCommand = [&](std::string_view) {
        fake.ClearCallerReceived();
        plat::GotoXY(1, 5);
        vantor::MirrorProgramOutput("\x1b[1;3");
        vantor::MirrorProgramOutput("1mRED\x1b[0m ok");
        row = vantor_test::FakePlatform::ScreenRow(5);
        attr = vantor_test::FakePlatform::AttrAt(1, 5);
        return 0;
    };
    vantor::RunCommand("door");
    EXPECT_EQ(row.substr(0, 7), "RED ok ");
    EXPECT_EQ(attr, 0x0C);
    EXPECT_EQ(fake.CallerReceived(), "");
}

// A sequence that never ends is given up after a bound instead of being held: the text
// of the next read is shown whole, not taken as that sequence's final character.
TEST_F(RunCommandTest, RunOnSequenceOfRelayedOutputIsNotHeldWithoutEnd) {
    Start();
    std::string row;
    fake.onCommand = [&](std::string_view) {
        plat::GotoXY(1, 5);
        vantor::MirrorProgramOutput("\x1b[" + std::string(4096, '1'));
        vantor::MirrorProgramOutput("ok");
        row = vantor_test::FakePlatform::ScreenRow(5);
        return 0;
    };
    vantor::RunCommand("door");
    EXPECT_EQ(row.substr(0, 3), "ok ");
}

TEST_F(RunCommandTest, FossilIsReleasedAroundTheCommandUnlessKept) {
    Start();
    vantor::RemoteActive = true;
    const int deinit = fake.DeinitCalls();
    vantor::RunCommand("door");
    EXPECT_EQ(fake.DeinitCalls(), deinit + 1);
    vantor::RemoteActive = true;
    vantor::RunCommand("door *H");
    EXPECT_EQ(fake.DeinitCalls(), deinit + 1);
    EXPECT_EQ(LastCommand(), "door ");
}

TEST_F(RunCommandTest, NodeStatusShowsTheWordWhileTheCommandRuns) {
    Start();
    ASSERT_TRUE(vantor::TransferUserOn(vantor::Transfer::Read).Ok());
    const std::string before =
        vantor::GetString(vantor::UserOn.bytes, vantor::useron::NodeStatusText);
    std::string during;
    std::uint32_t statusDuring = 0;
    fake.onCommand = [&](std::string_view) {
        (void)vantor::TransferUserOn(vantor::Transfer::Read);
        during = vantor::GetString(vantor::UserOn.bytes, vantor::useron::NodeStatusText);
        statusDuring = vantor::GetNumber(vantor::UserOn.bytes, vantor::useron::NodeStatus);
        return 0;
    };
    vantor::RunCommand("*UGaming door.exe");
    EXPECT_EQ(LastCommand(), "door.exe");
    EXPECT_EQ(during, "Gaming");
    EXPECT_EQ(statusDuring, 255u);
    ASSERT_TRUE(vantor::TransferUserOn(vantor::Transfer::Read).Ok());
    EXPECT_EQ(vantor::GetString(vantor::UserOn.bytes, vantor::useron::NodeStatusText), before);
}

// A node with no record in USERON.BBS yet gets one at its place while the command runs, so
// the other nodes see its status; the records before it stay as they are, a gap is zeros.
TEST_F(RunCommandTest, NodeStatusIsWrittenWhenTheNodeHasNoRecordYet) {
    Start();
    const std::string path = dirs.systemDir + "USERON.BBS";
    const std::string two = std::string(214, '\x11') + std::string(214, '\x22');
    for (const std::string& before : {std::string(), two, two.substr(0, 300)}) {
        coretest::WriteText(path, before);
        std::string during;
        fake.onCommand = [&](std::string_view) {
            during = coretest::ReadText(path);
            return 0;
        };
        vantor::RunCommand("*UGaming door.exe");
        ASSERT_EQ(during.size(), 3u * 214) << before.size();
        const std::string keep = before.substr(0, std::min<std::size_t>(before.size(), 428));
        EXPECT_EQ(during.substr(0, keep.size()), keep);
        EXPECT_EQ(during.substr(keep.size(), 428 - keep.size()), std::string(428 - keep.size(), 0));
        const auto* rec = reinterpret_cast<const std::uint8_t*>(during.data()) + 428;
        EXPECT_EQ(vantor::GetNumber(rec, vantor::useron::NodeStatus), 255u);
        EXPECT_EQ(vantor::GetString(rec, vantor::useron::NodeStatusText), "Gaming");
        // Afterwards the node's record shows the status it had: none.
        const std::string after = coretest::ReadText(path);
        ASSERT_EQ(after.size(), 3u * 214);
        rec = reinterpret_cast<const std::uint8_t*>(after.data()) + 428;
        EXPECT_EQ(vantor::GetNumber(rec, vantor::useron::NodeStatus), 0u);
        EXPECT_EQ(vantor::GetString(rec, vantor::useron::NodeStatusText), "");
        EXPECT_EQ(after.substr(0, keep.size()), keep);
    }
}

TEST_F(RunCommandTest, SwapRequestIsReportedAndAnEmptyLineOpensTheShell) {
    Start();
    std::string screen;
    fake.onCommand = [&](std::string_view) {
        screen = vantor_test::FakePlatform::ScreenRow(1) + vantor_test::FakePlatform::ScreenRow(2);
        return 0;
    };
    vantor::RunCommand("door *m");
    EXPECT_NE(screen.find("\xFE EMS/XMS Swapping not enabled."), std::string::npos) << screen;
    EXPECT_NE(screen.find("\xFE Shelling to DOS, Type EXIT to Return"), std::string::npos);
    const int shells = fake.ShellRuns();
    vantor::RunCommand("");
    EXPECT_EQ(fake.ShellRuns(), shells + 1);
}

TEST(ReplaceMacro, ReplacesEveryOccurrenceWithoutSearchingInsertedText) {
    EXPECT_EQ(vantor::ReplaceMacro("a*n b*N", "*N", "*N*N"), "a*N*N b*N*N");
    EXPECT_EQ(vantor::DeleteMacro("x*hy*H", "*H"), "xy*H");
    EXPECT_EQ(vantor::ReplaceMacro(std::string(250, 'a') + "*T", "*T", "123456789").size(), 255u);
}

}  // namespace
