// "/SETUP" run on a copy of the real program with the sysop's console on a pseudo-terminal:
// the screen as the sysop sees it, the bytes Ctrl-Enter writes into the program file, the
// next start obeying them, and a program file that cannot be rewritten.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/door_process.h"
#include "tests/support/vterm_screen.h"

namespace {

namespace fs = std::filesystem;
using vantor_test::DoorOptions;
using vantor_test::DoorProcess;
using vantor_test::ReadFileText;
using vantor_test::TempBoard;
using vantor_test::VtermScreen;

const char* kRight = "\x1b[C";
const char* kDown = "\x1b[B";
const char* kProtocolWarning = "\u2219 Error Opening PROTOCOL.RA for read";

ino_t Inode(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_ino;
}

// The setup screen on the sysop's terminal, fed from what the program sent it.
struct SetupRun {
    DoorProcess door;
    VtermScreen screen;
    std::size_t fed = 0;

    bool Start(const std::string& program) {
        DoorOptions o;
        o.program = program;
        o.args = {"/SETUP"};
        o.callerLine = false;
        o.localConsole = true;
        return door.Start(o);
    }
    void Feed() {
        const std::string& out = door.LocalReceived();
        screen.Feed(std::string_view(out).substr(fed));
        fed = out.size();
    }
    // Waits until the screen is up with option 1 highlighted.
    bool WaitForScreen() {
        return door.WaitFor([&] {
            Feed();
            return screen.RowText(25).find("CTRL-ENTER") != std::string::npos &&
                   screen.Attr(17, 7) == 0x4F &&
                   screen.RowText(19).find("Read MSGINFO.BBS") != std::string::npos;
        });
    }
    // The characters of `length` cells from (col, row).
    std::string Text(int col, int row, int length) const {
        std::string out;
        for (int c = col; c < col + length; ++c) out += screen.CellUtf8(c, row);
        return out;
    }
    // The keys, then the exit code; the rest of the output is fed to the screen.
    int Keys(const std::string& keys) {
        door.LocalSend(keys);
        const int code = door.Wait();
        Feed();
        return code;
    }
    // The row of the terminal's screen that starts with `text`, after the program ended.
    bool ShowsLine(const std::string& text) {
        for (int row = 1; row <= screen.Rows(); ++row)
            if (screen.RowText(row).starts_with(text)) return true;
        return false;
    }
};

class Setup : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/setup-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        original_ = ReadFileText(VANTOR_BINARY_DIR "/lumora");
        ASSERT_FALSE(original_.empty()) << "the program must be built first";
    }
    void TearDown() override {
        [[maybe_unused]] const int cleaned =
            std::system(("chattr -i '" + dir_ + "' 2>/dev/null; umount '" + dir_ +
                         "' 2>/dev/null; rm -rf '" + dir_ + "'")
                            .c_str());
    }

    // A copy of the program in the test's directory.
    std::string CopyProgram() {
        const std::string path = dir_ + "/lumora";
        std::ofstream(path, std::ios::binary) << original_;
        EXPECT_EQ(chmod(path.c_str(), 0755), 0);
        return path;
    }

    // Offsets at which the file differs from the program as built.
    std::vector<std::size_t> Changed(const std::string& path) const {
        const std::string now = ReadFileText(path);
        std::vector<std::size_t> at;
        EXPECT_EQ(now.size(), original_.size());
        for (std::size_t i = 0; i < now.size() && i < original_.size(); ++i)
            if (now[i] != original_[i]) at.push_back(i);
        return at;
    }

    // What the program prints on its console when started on a board that has no
    // PROTOCOL.RA for the caller's protocol (nor DOOR.SYS, so the start ends after loading).
    std::string StartOnBoard(const std::string& program) {
        TempBoard board(
            "[Board]\nSystemDir = system\nNodeDir = node1\nOmit = DOOR.SYS, PROTOCOL.RA\n"
            "[EXITINFO.BBS]\nProtocol = A\n");  // not built in: looked up in PROTOCOL.RA
        EXPECT_TRUE(board.ok) << board.error;
        DoorProcess door;
        DoorOptions o;
        o.program = program;
        o.args = {"MAIN", board.nodeDir};
        o.env["RA"] = board.systemDir;
        o.env["VANTOR_CLOCK"] = "1996-12-21T15:07:00";
        EXPECT_TRUE(door.Start(o)) << door.Error();
        EXPECT_EQ(door.Wait(), 0);
        return door.ErrorOutput();
    }

    std::string dir_, original_;
};

TEST_F(Setup, ScreenAsTheSysopSeesIt) {
    const std::string program = CopyProgram();
    SetupRun run;
    ASSERT_TRUE(run.Start(program)) << run.door.Error();
    ASSERT_TRUE(run.WaitForScreen()) << run.screen.Dump();

    // The same image as the golden screen of the video memory.
    std::istringstream golden(ReadFileText(VANTOR_SOURCE_DIR "/tests/golden/setup_screen.txt"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(golden, line);) lines.push_back(line.substr(3));
    ASSERT_EQ(lines.size(), 50u);
    static const char kHex[] = "0123456789ABCDEF";
    for (int row = 1; row <= 25; ++row) {
        EXPECT_EQ(run.screen.RowText(row), lines[static_cast<std::size_t>(row - 1)])
            << "row " << row;
        std::string attrs;
        for (int col = 1; col <= 80; ++col) {
            const std::uint8_t a = run.screen.Attr(col, row);
            attrs += kHex[a >> 4];
            attrs += kHex[a & 15];
        }
        EXPECT_EQ(attrs, lines[static_cast<std::size_t>(25 + row - 1)])
            << "attributes of row " << row;
    }
}

TEST_F(Setup, SavedOptionTakesEffectAtTheNextStart) {
    const std::string program = CopyProgram();
    EXPECT_NE(StartOnBoard(program).find(kProtocolWarning), std::string::npos);

    // PROTOCOL.RA is option 9: Right to option 8, Down to 9, Enter, Ctrl-Enter.
    SetupRun run;
    ASSERT_TRUE(run.Start(program)) << run.door.Error();
    ASSERT_TRUE(run.WaitForScreen()) << run.screen.Dump();
    EXPECT_EQ(run.Keys(std::string(kRight) + kDown + "\r\n"), 0);
    EXPECT_TRUE(run.ShowsLine("Engine Setup : Patched EXE with New Settings."))
        << run.screen.Dump();

    const std::vector<std::size_t> changed = Changed(program);
    ASSERT_EQ(changed.size(), 1u) << "only StartupFiles2 changes";
    EXPECT_EQ(static_cast<std::uint8_t>(original_[changed[0]]), 0xFF);
    EXPECT_EQ(static_cast<std::uint8_t>(ReadFileText(program)[changed[0]]), 0xFD);

    const std::string console = StartOnBoard(program);
    EXPECT_EQ(console.find(kProtocolWarning), std::string::npos) << console;
    EXPECT_NE(console.find("\u25a0 Error Opening DOOR.SYS"), std::string::npos) << console;

    // The setup screen of the patched file shows the option off; Esc leaves it so.
    SetupRun again;
    ASSERT_TRUE(again.Start(program)) << again.door.Error();
    ASSERT_TRUE(again.WaitForScreen()) << again.screen.Dump();
    EXPECT_EQ(again.Text(38, 8, 21), "[PROTOCOL.RA ] : No  ");
    EXPECT_EQ(again.Text(38, 7, 21), "[TAGLIST .RA ] : Yes ");
    EXPECT_EQ(again.Keys("\x1b"), 0);
    EXPECT_EQ(Changed(program), changed);
}

// The README's install, a link beside the menus to a shared build: F10 (which every
// terminal sends, unlike Ctrl-Enter) saves into the board's own copy, which takes the
// link's place; the shared build stays as it was.
TEST_F(Setup, ThroughALinkTheBoardGetsItsOwnCopy) {
    const std::string shared = CopyProgram();
    const std::string board = dir_ + "/board";
    fs::create_directories(board);
    const std::string link = board + "/lumora";
    fs::create_symlink(shared, link);

    SetupRun run;
    ASSERT_TRUE(run.Start(link)) << run.door.Error();
    ASSERT_TRUE(run.WaitForScreen()) << run.screen.Dump();
    EXPECT_NE(run.screen.RowText(25).find("[F10] to Save."), std::string::npos);
    EXPECT_EQ(run.Keys(std::string(kRight) + kDown + "\r" + "\x1b[21~"), 0);
    EXPECT_TRUE(run.ShowsLine("Engine Setup : Patched EXE with New Settings."))
        << run.screen.Dump();

    EXPECT_TRUE(Changed(shared).empty()) << "the link's target is never changed";
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_EQ(Changed(link).size(), 1u);
    EXPECT_EQ(StartOnBoard(link).find(kProtocolWarning), std::string::npos);
    EXPECT_NE(StartOnBoard(shared).find(kProtocolWarning), std::string::npos);
}

TEST_F(Setup, EscChangesNothing) {
    const std::string program = CopyProgram();
    const ino_t before = Inode(program);
    SetupRun run;
    ASSERT_TRUE(run.Start(program)) << run.door.Error();
    ASSERT_TRUE(run.WaitForScreen()) << run.screen.Dump();
    run.door.LocalSend(std::string("\r") + kDown + "\r");  // changes to throw away
    ASSERT_TRUE(run.door.WaitFor([&] {
        run.Feed();
        return run.Text(16, 8, 21) == "[USERSXI .BBS] : No  ";
    })) << run.screen.Dump();
    EXPECT_EQ(run.Keys("\x1b"), 0);
    EXPECT_TRUE(run.ShowsLine("Engine Setup : No Alterations made.")) << run.screen.Dump();
    EXPECT_TRUE(run.ShowsLine("[Lumora v0.2Alpha] by [D. Hollinworth/Hollinworth] 1996."));
    EXPECT_TRUE(Changed(program).empty());
    EXPECT_EQ(Inode(program), before);
}

TEST_F(Setup, HangUpWhileWaitingEndsAsEsc) {
    // The wait on the list of options, and the wait inside the delay's number field.
    struct Case {
        const char* what;
        std::string keys;
        int col, row, cells;
        const char* shown;  // what the screen shows then, from (col, row)
    };
    const Case cases[] = {
        {"options", "\r", 16, 7, 21, "[MSGINFO .BBS] : No  "},
        {"number field", std::string(kRight) + kDown + kDown + kDown + kDown + "\r", 38, 11, 25,
         "[Ext Char Delay   ] : 30\u2591"},
    };
    for (const Case& c : cases) {
        const std::string program = CopyProgram();
        SetupRun run;
        ASSERT_TRUE(run.Start(program)) << run.door.Error();
        ASSERT_TRUE(run.WaitForScreen()) << run.screen.Dump();
        run.door.LocalSend(c.keys);  // a change that must not be saved
        ASSERT_TRUE(run.door.WaitFor([&] {
            run.Feed();
            return run.Text(c.col, c.row, c.cells) == c.shown;
        })) << c.what
            << "\n"
            << run.screen.Dump();
        run.door.Signal(SIGHUP);
        EXPECT_EQ(run.door.Wait(), 0) << c.what;
        run.Feed();
        EXPECT_TRUE(run.ShowsLine("Engine Setup : No Alterations made.")) << c.what << "\n"
                                                                          << run.screen.Dump();
        EXPECT_EQ(ReadFileText(program), original_) << c.what;
    }
}

// A program file that cannot be replaced: refused before the screen opens when that can be
// seen at once (a directory that takes no new file), else at Ctrl-Enter; a line says so,
// the file stays as it was, no copy is left beside it, and the exit code is not 0.
void ExpectPatchRefused(const std::string& dir, const std::string& program,
                        const std::string& original, bool screenOpens) {
    SetupRun run;
    ASSERT_TRUE(run.Start(program)) << run.door.Error();
    if (screenOpens) {
        ASSERT_TRUE(run.WaitForScreen()) << run.screen.Dump();
    }
    EXPECT_EQ(run.Keys("\r\n"), 1);
    EXPECT_TRUE(run.ShowsLine("Engine Setup : EXE NOT patched, settings unchanged."))
        << run.screen.Dump();
    EXPECT_EQ(ReadFileText(program), original);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++entries;
    EXPECT_EQ(entries, 1u) << "no temporary copy is left behind";
}

TEST_F(Setup, ReadOnlyDirectory) {
    const std::string program = CopyProgram();
    if (std::system(("chattr +i '" + dir_ + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "chattr +i needs root and a file system that supports it";
    ExpectPatchRefused(dir_, program, original_, false);
}

TEST_F(Setup, FullDisk) {
    // Room for the program but not for the copy that would replace it.
    const std::string mount =
        "mount -t tmpfs -o size=" + std::to_string(original_.size() + (1 << 20)) + " tmpfs '" +
        dir_ + "' 2>/dev/null";
    if (std::system(mount.c_str()) != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
    const std::string program = CopyProgram();
    ExpectPatchRefused(dir_, program, original_, true);
}

}  // namespace
