// The real program from start-up to shut-down: a board made by the board writer, a
// headless console, a fixed clock; what it prints, its exit code and the files it leaves.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A file that can't be opened gives an empty string instead of an error, so a program that left no
// output shows up as a failed comparison in the test.
std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct ProgramRun {
    // -1 means the shell did not exit normally. Real exit codes run from 0 to 255, so it can never
    // match an expected one.
    int exitCode;
    std::string console;  // what the program printed on its (headless) console
};

class Startup : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/e2e-startup-XXXXXX";
        // mkdtemp writes the final name over the X's, so the template has to be a writable array,
        // and root is taken from it only afterwards.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
    }
    void TearDown() override { fs::remove_all(root); }

    // Writes a board from `description` (its directories are "system" and "node1").
    void Board(const std::string& description) {
        // The stream is a temporary, closed at the end of this statement, so the text is on disk
        // before lumora-board reads it. The description lands directly below the two directory
        // lines, still inside [Board], unless it opens a section itself.
        std::ofstream(root / "board.txt") << "[Board]\nSystemDir = system\nNodeDir = node1\n"
                                          << description;
        const std::string cmd = std::string(VANTOR_BINARY_DIR "/lumora-board ") +
                                (root / "board.txt").string() + " " + root.string() + " >/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }

    // Runs the program with `args` and the variable RA set to `ra` (unset when empty).
    ProgramRun Lumora(const std::string& args, const std::string& ra) {
        std::string cmd = "cd " + root.string() + " && " + runAs +
                          "env -i PATH=/usr/bin:/bin LANG=C.UTF-8 VANTOR_CONSOLE=none"
                          " VANTOR_KEYBUF=none VANTOR_CLOCK=1996-12-21T15:07:00";
        if (!ra.empty()) cmd += " RA=" + ra;
        cmd += " " + program + " " + args + " 2>" + (root / "console.txt").string() +
               " >/dev/null </dev/null";
        const int status = std::system(cmd.c_str());
        return ProgramRun{WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                          ReadText(root / "console.txt")};
    }

    std::string Node() const { return (root / "node1").string(); }
    std::string System() const { return (root / "system").string(); }

    // Runs the program as an account that owns none of the files: root reads and writes
    // whatever it likes, so as root the program runs as nobody. The board must then be
    // open to that account as a board's own files are to the board's user.
    void AsStranger() {
        if (geteuid() != 0) return;
        runAs = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
        fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        for (const auto& e : fs::recursive_directory_iterator(root))
            if (chown(e.path().c_str(), 65534, 65534) != 0) ADD_FAILURE() << e.path();
        if (chown(root.c_str(), 65534, 65534) != 0) ADD_FAILURE() << root;
        // The build tree may sit in a folder that account cannot enter (a private clone),
        // so it runs a copy of the program from the board.
        program = (root / "lumora").string();
        fs::copy_file(VANTOR_BINARY_DIR "/lumora", program, fs::copy_options::overwrite_existing);
        if (chown(program.c_str(), 65534, 65534) != 0) ADD_FAILURE() << program;
    }

    fs::path root;
    std::string runAs;
    std::string program = VANTOR_BINARY_DIR "/lumora";
};

const std::string kTitle = "Lumora v0.2Alpha by D. Hollinworth/Hollinworth Software 1996.\n";
const std::string kDown = "\u25a0 Hollinworth Engine down at 3:07pm on Sat 21-Dec-96.\n";

TEST_F(Startup, UsageForAQuestionOrNoParameter) {
    const std::string usage = kTitle +
                              "\nUsage:\n     lumora MENU [NODEDIR]\n"
                              "  or lumora /SETUP For Engine Setup\n"
                              "  or lumora /CHECK MENU, lumora /VIEW MENU [options]; "
                              "lumora --help says more\n";
    for (const std::string args : {"MAIN?", ""}) {
        const ProgramRun run = Lumora(args, System());
        EXPECT_EQ(run.exitCode, 255) << args;
        EXPECT_EQ(run.console, usage) << args;
    }
}

// An option of the GNU kind that the program does not have is a usage error, before any
// start-up; the board's DOS-style switches are not options in that sense.
TEST_F(Startup, UnknownDashOptionIsAUsageError) {
    for (const std::string args : {"--anything", "-x", "MAIN --node=3", "--help MAIN"}) {
        const ProgramRun run = Lumora(args, System());
        EXPECT_EQ(run.exitCode, 2) << args;
        EXPECT_NE(run.console.find("lumora: unrecognized option '"), std::string::npos) << args;
        EXPECT_NE(run.console.find("\nUsage: lumora MENU [NODEDIR]\n"), std::string::npos) << args;
        EXPECT_EQ(run.console.find("Hollinworth"), std::string::npos) << args;
    }
    EXPECT_EQ(Lumora("/SETUP?", System()).exitCode, 255);
}

TEST_F(Startup, MissingVariableAndDropFilesReportedTogether) {
    Board("[Board]\nOmit = DOOR.SYS, EXITINFO.BBS\n");
    const ProgramRun run = Lumora("MAIN " + Node(), "");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.console.substr(0, kTitle.size()), kTitle);
    for (const char* line :
         {"\u25a0 RemoteAccess Varible not set\n", "\u25a0 Error Opening DOOR.SYS\n",
          "\u25a0 Error Opening EXITINFO.BBS for read\n",
          "\u25a0 Error Opening LIMITS.RA for read\n", "\u25a0 Error Opening CONFIG.RA for read\n"})
        EXPECT_NE(run.console.find(line), std::string::npos) << line;
    // The last line repeats the first problem, so the last screen names the cause.
    const std::string last =
        kDown +
        "  First problem: RemoteAccess Varible not set: the environment variable RA, "
        "the RemoteAccess system directory that holds CONFIG.RA, is not set or is empty\n";
    ASSERT_GE(run.console.size(), last.size());
    EXPECT_EQ(run.console.substr(run.console.size() - last.size()), last);
}

// The system files the door only reads may be read-only; the one it is refused names who
// the door runs as and whose file it is, once.
TEST_F(Startup, ReadOnlySystemFilesAndARefusedOneNameTheOwner) {
    Board("");
    AsStranger();
    const fs::path sys = root / "system";
    for (const char* name : {"CONFIG.RA", "LIMITS.RA", "LANGUAGE.RA", "PROTOCOL.RA"})
        fs::permissions(sys / name,
                        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    ProgramRun run = Lumora("MAIN " + Node(), System());
    EXPECT_EQ(run.console.find("Error Opening"), std::string::npos) << run.console;
    EXPECT_NE(run.console.find("Configuration file not found"), std::string::npos) << run.console;

    // Refused outright: no one but root may read them now.
    for (const char* name : {"CONFIG.RA", "LIMITS.RA"})
        fs::permissions(sys / name, fs::perms::none);
    if (geteuid() == 0) {
        for (const char* name : {"CONFIG.RA", "LIMITS.RA"})
            ASSERT_EQ(chown((sys / name).c_str(), 0, 0), 0);
    }
    run = Lumora("MAIN " + Node(), System());
    const std::string hint = "  the door runs as user ";
    const std::size_t at = run.console.find(hint);
    ASSERT_NE(at, std::string::npos) << run.console;
    EXPECT_EQ(run.console.find(hint, at + 1), std::string::npos) << "given twice";
    EXPECT_NE(run.console.find((sys / "LIMITS.RA").string() + " belongs to user ", at),
              std::string::npos)
        << run.console;
    EXPECT_NE(run.console.find("(mode 0000)", at), std::string::npos) << run.console;
    if (geteuid() == 0) {
        EXPECT_NE(run.console.find("runs as user nobody; "), std::string::npos) << run.console;
        EXPECT_NE(run.console.find("belongs to user root, group root"), std::string::npos);
    }
    EXPECT_NE(run.console.find("  First problem: Error Opening LIMITS.RA for read: " +
                               (sys / "LIMITS.RA").string() +
                               " (opened for reading): Permission denied\n"),
              std::string::npos)
        << run.console;
}

TEST_F(Startup, EveryProgramAnswersHelpAndVersion) {
    // What each --help must show: every form of the command line.
    struct Case {
        const char* program;
        std::vector<std::string> forms;
    };
    for (const Case& c : {
             Case{"lumora",
                  {"lumora MENU [NODEDIR]", "lumora /SETUP", "lumora /CHECK MENU",
                   "lumora /VIEW MENU [/SEC=", "--help | --version"}},
             Case{"lumora-board", {"lumora-board DESCRIPTION OUTDIR", "--help | --version"}},
             Case{"lumora-attach",
                  {"lumora-attach PATH", "lumora-attach --list DIR", "--help | --version"}},
             Case{"lumora-bridge",
                  {"lumora-bridge [--line=LINE] DESCRIPTION DROPFILE [NODEDIR] -- PROGRAM",
                   "lumora-bridge [--line=LINE] DESCRIPTION DROPFILE [NODEDIR]\n",
                   "--help | --version"}},
             Case{"lumora-door", {"lumora-door DIR DROPFILE [MENU", "--help | --version"}},
             Case{"lumora-inspect",
                  {"lumora-inspect FILE...", "lumora-inspect prompts FILE",
                   "lumora-inspect set FILE", "--help | --version"}},
         }) {
        for (const std::string option : {"--help", "--version"}) {
            const std::string out = (root / "out.txt").string();
            const std::string cmd = "env -i VANTOR_CONSOLE=none " VANTOR_BINARY_DIR "/" +
                                    std::string(c.program) + " " + option + " >" + out +
                                    " 2>&1 </dev/null";
            const int status = std::system(cmd.c_str());
            ASSERT_TRUE(WIFEXITED(status)) << c.program << option;
            EXPECT_EQ(WEXITSTATUS(status), 0) << c.program << option;
            const std::string text = ReadText(out);
            if (option == "--version") {
                EXPECT_EQ(text.rfind(std::string(c.program) + " (Lumora) 0.", 0), 0u) << text;
                continue;
            }
            for (const std::string& form : c.forms)
                EXPECT_NE(text.find(form), std::string::npos) << c.program << ": " << form;
        }
    }
}

TEST_F(Startup, MissingScriptNamesTheHostFileAndTheReason) {
    Board("");
    const ProgramRun run = Lumora("NOSUCH " + Node(), System());
    EXPECT_EQ(run.exitCode, 0);
    // The text begins at the slash before the file name, so the directory in front of it, which
    // differs on each run, is not compared.
    const std::string reason = "/NOSUCH.LUM (opened for reading): No such file or directory";
    EXPECT_NE(run.console.find("\u25a0 Configuration file not found.\n> /"), std::string::npos)
        << run.console;
    EXPECT_NE(run.console.find(".LUM\n  /"), std::string::npos) << run.console;
    EXPECT_NE(run.console.find(reason), std::string::npos) << run.console;
}

TEST_F(Startup, SetupSwitchEndsWithZero) {
    // Headless, the setup screen ends as Esc does.
    const ProgramRun run = Lumora("/setup", "");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.console.substr(0, kTitle.size()), kTitle);
    EXPECT_NE(run.console.find("Engine Setup : No Alterations made.\n"), std::string::npos)
        << run.console;
}

}  // namespace
