// The README's walk through a first menu, run as printed: its shell steps are taken out
// of the README and run in an empty folder with the built programs on PATH, then the menu
// they made is tried as the README's last steps try it, in the view and in a local call.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/door_process.h"
#include "tests/support/vterm_screen.h"

namespace {

namespace fs = std::filesystem;
using vantor_test::DoorOptions;
using vantor_test::DoorProcess;
using vantor_test::ReadFileText;
using vantor_test::VtermScreen;

constexpr const char* kChapter = "## Writing a menu";
constexpr const char* kInteractive = "<!-- The steps above are run as printed";

// The indented code blocks of a piece of the README, each without the indentation its
// lines share.
std::vector<std::string> CodeBlocks(const std::string& text) {
    std::vector<std::string> blocks;
    std::vector<std::string> lines;
    auto flush = [&] {
        while (!lines.empty() && lines.back().empty()) lines.pop_back();
        if (lines.empty()) return;
        std::size_t indent = std::string::npos;
        for (const std::string& l : lines)
            if (!l.empty()) indent = std::min(indent, l.find_first_not_of(' '));
        std::string block;
        for (const std::string& l : lines) block += (l.empty() ? l : l.substr(indent)) + "\n";
        blocks.push_back(block);
        lines.clear();
    };
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.starts_with("        ") || (!lines.empty() && line.empty()))
            lines.push_back(line);
        else
            flush();
    }
    flush();
    return blocks;
}

std::string Between(const std::string& text, const std::string& from, const std::string& to) {
    const std::size_t a = text.find(from);
    const std::size_t b = text.find(to, a == std::string::npos ? 0 : a);
    if (a == std::string::npos || b == std::string::npos) return {};
    return text.substr(a, b - a);
}

bool ScreenHas(DoorProcess& door, int row, const std::string& text) {
    return door.WaitFor([&] {
        VtermScreen vt;
        vt.Feed(door.LocalReceived());
        return vt.RowText(row).find(text) != std::string::npos;
    });
}

class ReadmeWalk : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/lr-XXXXXX";  // the sample board's paths must fit their fields
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = std::string(tmpl) + "/";
        fs::create_directory(root + "bin");
        for (const char* program : {"lumora", "lumora-board"})
            fs::create_symlink(std::string(VANTOR_BINARY_DIR "/") + program,
                               root + "bin/" + program);
        readme = ReadFileText(VANTOR_SOURCE_DIR "/README.md");
    }
    void TearDown() override { fs::remove_all(root); }

    // Runs shell steps from the README in `dir` with the built programs first on PATH.
    int Run(const std::string& steps, const std::string& dir) {
        vantor_test::WriteFileText(root + "steps.sh", "set -e\n" + steps);
        const std::string cmd = "cd " + dir + " && env -i PATH=" + root +
                                "bin:/usr/bin:/bin HOME=" + root + " sh " + root + "steps.sh > " +
                                root + "steps.out 2>&1";
        const int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    DoorOptions Door(std::vector<std::string> args) const {
        DoorOptions o;
        o.program = root + "menus/lumora";
        o.args = std::move(args);
        o.callerLine = false;
        o.localConsole = true;
        o.cwd = root + "menus";
        o.env["TERM"] = "xterm";
        o.env["PATH"] = "/usr/bin:/bin";
        o.env["VANTOR_KEYBUF"] = "none";
        o.env["VANTOR_CLOCK"] = "1996-12-21T15:07:00";
        return o;
    }

    std::string root;
    std::string readme;
};

TEST_F(ReadmeWalk, TheFirstMenuWorksAsPrinted) {
    const std::vector<std::string> steps = CodeBlocks(Between(readme, kChapter, kInteractive));
    ASSERT_GE(steps.size(), 5u) << "the walk's steps are not where the test looks";
    std::string script;
    for (const std::string& s : steps) script += s;
    // The last step is the check: the script stops with its exit code, 0 for a clean menu.
    ASSERT_EQ(Run(script, root), 0) << ReadFileText(root + "steps.out");
    EXPECT_EQ(ReadFileText(root + "steps.out"), "") << "the check found something";
    const std::string lum = ReadFileText(root + "menus/MAIN.LUM");
    const std::size_t spawn = lum.find("SPAWN = ");
    ASSERT_NE(spawn, std::string::npos);
    const std::string command = lum.substr(spawn + 8, lum.find('\n', spawn) - spawn - 8);

    // Step 6: the view opens with its page, shows the menu and the command it would run.
    {
        DoorProcess view;
        ASSERT_TRUE(view.Start(Door({"/VIEW", "MAIN", "/SEC=10"}))) << view.Error();
        ASSERT_TRUE(ScreenHas(view, 1, "Esc leaves")) << view.LocalReceived();
        EXPECT_TRUE(ScreenHas(view, 3, "The menu check finds nothing to report."));
        view.LocalSend(" ");
        ASSERT_TRUE(ScreenHas(view, 5, "G  Goodbye")) << view.LocalReceived();
        view.LocalSend("t");
        ASSERT_TRUE(ScreenHas(view, 3, command.substr(0, 60))) << view.LocalReceived();
        view.LocalSend("\x1b");
        EXPECT_EQ(view.Wait(), 0);
    }

    // Step 7: a test board from the sample description, and a local call on it.
    const std::vector<std::string> call = CodeBlocks(readme.substr(
        readme.find(kInteractive), readme.find("## Tools for sysops") - readme.find(kInteractive)));
    ASSERT_EQ(call.size(), 1u);
    const std::size_t newline = call[0].find('\n');
    std::string board = call[0].substr(0, newline + 1);
    const std::string installed = "/usr/share/lumora/";
    ASSERT_NE(board.find(installed), std::string::npos) << board;
    board.replace(board.find(installed), installed.size(), VANTOR_SOURCE_DIR "/board/");
    ASSERT_EQ(Run(board, root + "menus"), 0) << ReadFileText(root + "steps.out");
    EXPECT_NE(call[0].find("RA=../try/system VANTOR_KEYBUF=none ./lumora MAIN ../try/node1"),
              std::string::npos)
        << call[0];
    DoorOptions local = Door({"MAIN", "../try/node1"});
    local.env["RA"] = "../try/system";
    DoorProcess door;
    ASSERT_TRUE(door.Start(local)) << door.Error();
    ASSERT_TRUE(ScreenHas(door, 8, "Shows the news")) << door.LocalReceived();
    door.LocalSend("\x1b[B\x1b[B");  // the bar to Goodbye: the items it left stay drawn
    ASSERT_TRUE(ScreenHas(door, 8, "Leaves the menu"));
    EXPECT_TRUE(ScreenHas(door, 3, "    N  News of the board"));
    EXPECT_TRUE(ScreenHas(door, 4, "    T  Time and date"));
    door.LocalSend("n");
    ASSERT_TRUE(ScreenHas(door, 3, "The board is open every night")) << door.LocalReceived();
    EXPECT_TRUE(door.Running()) << "the news waits for Enter";
    door.LocalSend("\r");
    ASSERT_TRUE(ScreenHas(door, 5, "G  Goodbye"));
    door.LocalSend("t");
    ASSERT_TRUE(door.WaitForLocal("Press a key. ")) << door.LocalReceived();
    door.LocalSend("x");
    ASSERT_TRUE(ScreenHas(door, 8, "Shows the time"));
    door.LocalSend("g");
    EXPECT_EQ(door.Wait(), 0);
}

}  // namespace
