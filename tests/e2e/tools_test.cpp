// The sysop's tools on boards made by the board writer, run as the real programs: the
// menu check's report and exit code, the menu view as a chosen caller with nothing of the
// board written, and the inspector showing and mending a real EXITINFO.BBS.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <map>
#include <string>

#include "engine/bbsfiles/exitinfo.h"
#include "tests/support/door_process.h"
#include "tests/support/vterm_screen.h"

namespace {

namespace fs = std::filesystem;
using vantor_test::DoorOptions;
using vantor_test::DoorProcess;
using vantor_test::ReadFileText;
using vantor_test::TempBoard;
using vantor_test::VtermScreen;
using vantor_test::WriteFileText;

const char* kScript =
    "CONFIG\r\nANSI = MENU\r\nCOLOURS = 15,1,8,0\r\nHOTKEYS = ON\r\nEXEMPT = !\r\nEND\r\n"
    "ITEM 5,3\r\nTEXT = Alpha\r\nHOTKEY = a\r\nSAVEPOS = ON\r\nEND\r\n"
    "ITEM 5,4\r\nTEXT = Bravo\r\nHOTKEY = b\r\nFLAGS = B3\r\nEND\r\n"
    "ITEM 40,3\r\nTEXT = Secret\r\nHOTKEY = s\r\nMINSEC = 5000\r\nEND\r\n";

// A board with the menu beside a link to the program, and a log to stay empty.
struct ToolBoard {
    explicit ToolBoard(const std::string& more = "")
        : board(
              "[Board]\nSystemDir = system\nNodeDir = node1\n[EXITINFO.BBS]\n"
              "UserName = \"Test Caller\"\nSecurity = 10\n" +
              more) {
        program = board.root + "program/";
        fs::create_directories(program);
        fs::create_symlink(VANTOR_BINARY_DIR "/lumora", program + "lumora");
        WriteFileText(program + "MAIN.LUM", kScript);
        // Each graphics mode has a start screen of its own, so the view shows which it used.
        const std::string items = "\x1b[3;5HAlpha\x1b[4;5HBravo\x1b[3;40HSecret\x1b[10;1H";
        WriteFileText(program + "MENU.ANS", "\x1b[2J" + items + "ANSI screen");
        WriteFileText(program + "MENU.ASC", "\x0c\r\n\r\n    Alpha\r\n    Bravo\r\nASCII screen");
        WriteFileText(board.nodeDir + "RA.LOG", "");
        keyFile = board.root + "keys.out";
    }

    DoorOptions View(const std::vector<std::string>& options) const {
        DoorOptions o;
        o.program = program + "lumora";
        o.args = {"/VIEW", "MAIN"};
        o.args.insert(o.args.end(), options.begin(), options.end());
        o.callerLine = false;
        o.localConsole = true;
        o.cwd = board.nodeDir;  // where a sysop might well stand
        o.env["VANTOR_CLOCK"] = "1996-12-21T15:07:00";
        o.env["VANTOR_KEYBUF"] = keyFile;
        o.env["TERM"] = "xterm";
        return o;
    }

    // Everything of the board that a view must leave alone, file by file.
    std::map<std::string, std::string> Snapshot() const {
        std::map<std::string, std::string> files;
        for (const auto& e : fs::recursive_directory_iterator(board.root)) {
            if (e.is_symlink() || !e.is_regular_file()) continue;
            files[e.path().string()] = ReadFileText(e.path().string());
        }
        return files;
    }

    TempBoard board;
    std::string program;
    std::string keyFile;
};

std::uint8_t LocalAttr(DoorProcess& door, int col, int row) {
    VtermScreen vt;
    vt.Feed(door.LocalReceived());
    return vt.Attr(col, row);
}

// A view opens with a page that says how to leave and what the check finds; a key other
// than Esc goes on to the menu.
bool PassIntro(DoorProcess& door) {
    if (!door.WaitForLocal("Press a key for the menu, Esc to leave.")) return false;
    door.LocalSend(" ");
    return true;
}

bool WaitForLocalAttr(DoorProcess& door, int col, int row, std::uint8_t attr) {
    return door.WaitFor([&] { return LocalAttr(door, col, row) == attr; });
}

constexpr std::uint8_t kBar = 0x1F;         // 15 on 1: an item the caller may choose
constexpr std::uint8_t kDisallowed = 0x08;  // 8 on 0: one the caller may not

TEST(ViewEndToEnd, RunsTheMenuAsTheCallerAndWritesNothing) {
    ToolBoard b;
    ASSERT_TRUE(b.board.ok) << b.board.error;
    const auto before = b.Snapshot();
    DoorProcess door;
    ASSERT_TRUE(door.Start(b.View({"/SEC=10", "/FLAGS=B3", "/MODE=ANSI"}))) << door.Error();
    ASSERT_TRUE(PassIntro(door)) << door.LocalReceived();
    ASSERT_TRUE(door.WaitForLocal("ANSI screen")) << door.LocalReceived();
    ASSERT_TRUE(WaitForLocalAttr(door, 5, 3, kBar)) << "the bar starts on Alpha";
    door.LocalSend("\x1b[B");
    EXPECT_TRUE(WaitForLocalAttr(door, 5, 4, kBar)) << "B3 is set: Bravo may be chosen";
    door.LocalSend("s");
    EXPECT_TRUE(WaitForLocalAttr(door, 40, 3, kDisallowed)) << "security 10 is below 5000";
    EXPECT_TRUE(door.Running()) << "a disallowed hotkey only moves the bar";
    door.LocalSend("a");  // an exit item that saves the position in a real session
    EXPECT_EQ(door.Wait(), 0);
    const auto after = b.Snapshot();
    for (const auto& [path, text] : after) {
        auto was = before.find(path);
        EXPECT_TRUE(was != before.end() && was->second == text) << path << " was written";
    }
    EXPECT_EQ(after.size(), before.size()) << "no log line, position, drop or system file";
    EXPECT_FALSE(fs::exists(b.keyFile)) << "a view hands no key to the board";
}

TEST(ViewEndToEnd, OptionsChooseTheModeAndWhatMayBeChosen) {
    ToolBoard b;
    ASSERT_TRUE(b.board.ok) << b.board.error;
    {
        DoorProcess door;
        ASSERT_TRUE(door.Start(b.View({"/mode=ascii", "/SEC=10"}))) << door.Error();
        ASSERT_TRUE(PassIntro(door)) << door.LocalReceived();
        ASSERT_TRUE(door.WaitForLocal("ASCII screen")) << door.LocalReceived();
        ASSERT_TRUE(WaitForLocalAttr(door, 5, 3, kBar));
        door.LocalSend("\x1b[B");
        EXPECT_TRUE(WaitForLocalAttr(door, 5, 4, kDisallowed)) << "no flags: Bravo is barred";
        door.LocalSend("!");  // an exempt key ends the view too
        EXPECT_EQ(door.Wait(), 0);
    }
    {
        DoorProcess door;
        ASSERT_TRUE(door.Start(b.View({"/SEC=5000"}))) << door.Error();
        ASSERT_TRUE(PassIntro(door)) << door.LocalReceived();
        ASSERT_TRUE(door.WaitForLocal("ANSI screen")) << door.LocalReceived();
        door.LocalSend("s");  // now allowed: the exit item ends the view
        EXPECT_EQ(door.Wait(), 0);
    }
    DoorOptions bad = b.View({"/SEC=lots"});
    bad.localConsole = false;
    DoorProcess door;
    ASSERT_TRUE(door.Start(bad)) << door.Error();
    EXPECT_EQ(door.Wait(), 255);
    EXPECT_NE(door.ErrorOutput().find("bad security level: /SEC=lots"), std::string::npos)
        << door.ErrorOutput();
    DoorProcess headless;
    bad.args = {"/VIEW", "MAIN"};
    ASSERT_TRUE(headless.Start(bad)) << headless.Error();
    EXPECT_EQ(headless.Wait(), 255) << "with no console to show it on, a view cannot run";
    EXPECT_NE(headless.ErrorOutput().find("needs the local console"), std::string::npos);
}

// A view shows the check's findings first, a command item's expanded command instead of
// running it, and Esc leaves it at any point.
TEST(ViewEndToEnd, StartsWithTheFindingsAndShowsCommandsInsteadOfRunningThem) {
    ToolBoard b;
    ASSERT_TRUE(b.board.ok) << b.board.error;
    const std::string marker = b.board.root + "ran";
    WriteFileText(b.program + "MAIN.LUM", std::string(kScript) +
                                              "ITEM 5,6\r\nTEXT = Run\r\nHOTKEY = r\r\n"
                                              "SPAWN = touch " +
                                              marker + " *N\r\nEND\r\n");
    const auto before = b.Snapshot();
    DoorProcess door;
    ASSERT_TRUE(door.Start(b.View({"/SEC=10"}))) << door.Error();
    ASSERT_TRUE(door.WaitForLocal("Press a key for the menu, Esc to leave."))
        << door.LocalReceived();
    VtermScreen intro;
    intro.Feed(door.LocalReceived());
    EXPECT_EQ(intro.RowText(1).substr(0, 68),
              "Viewing MAIN.LUM: Esc leaves at any time; command items run nothing.");
    std::string page;  // the rows joined, so that a wrapped finding reads whole
    for (int row = 1; row <= 23; ++row) page += intro.RowText(row);
    EXPECT_NE(page.find("MAIN.LUM:23: item 4: its TEXT is not on the start screen"),
              std::string::npos)
        << page;
    door.LocalSend(" ");
    ASSERT_TRUE(door.WaitForLocal("ANSI screen")) << door.LocalReceived();
    door.LocalSend("r");
    ASSERT_TRUE(door.WaitForLocal("touch " + marker + " 1")) << door.LocalReceived();
    EXPECT_FALSE(fs::exists(marker)) << "the view ran the command";
    door.LocalSend(" ");  // back to the menu, where the bar still is on Run
    ASSERT_TRUE(WaitForLocalAttr(door, 5, 6, kBar));
    door.LocalSend("\x1b");
    EXPECT_EQ(door.Wait(), 0);
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_EQ(b.Snapshot(), before);

    // Esc on the first page leaves too.
    DoorProcess early;
    ASSERT_TRUE(early.Start(b.View({}))) << early.Error();
    ASSERT_TRUE(early.WaitForLocal("Esc to leave."));
    early.LocalSend("\x1b");
    EXPECT_EQ(early.Wait(), 0);
}

// A display's run code in a view shows its command, expanded, and runs nothing, even on a
// board that lets run codes run.
TEST(ViewEndToEnd, ADisplaysRunCodeIsShownNotRun) {
    ToolBoard b("[CONFIG.RA]\nAllowRunCode = 1\n");
    ASSERT_TRUE(b.board.ok) << b.board.error;
    const std::string marker = b.board.root + "ran";
    WriteFileText(b.program + "MAIN.LUM", std::string(kScript) +
                                              "ITEM 5,6\r\nTEXT = News\r\nHOTKEY = n\r\n"
                                              "DISPLAY = NEWS\r\nEND\r\n");
    WriteFileText(b.program + "NEWS.ANS", "News\x18touch " + marker + " *N|after\x01");
    DoorOptions o = b.View({"/SEC=10"});
    o.env["RA"] = b.board.systemDir;  // the board's CONFIG.RA, which lets run codes run
    DoorProcess door;
    ASSERT_TRUE(door.Start(o)) << door.Error();
    ASSERT_TRUE(PassIntro(door)) << door.LocalReceived();
    ASSERT_TRUE(door.WaitForLocal("ANSI screen")) << door.LocalReceived();
    door.LocalSend("n");
    ASSERT_TRUE(door.WaitForLocal("fter")) << door.LocalReceived();
    VtermScreen vt;
    vt.Feed(door.LocalReceived());
    std::string rows;  // joined, so that the wrapped command reads whole
    for (int row = 1; row <= 23; ++row) rows += vt.RowText(row);
    EXPECT_NE(rows.find("[run code, not run in a view: touch " + marker + " 1]after"),
              std::string::npos)
        << rows;
    EXPECT_FALSE(fs::exists(marker)) << "the view ran the run code";
    door.LocalSend("\r");  // the display's own wait, then the menu again
    ASSERT_TRUE(WaitForLocalAttr(door, 5, 6, kBar));
    door.LocalSend("\x1b");
    EXPECT_EQ(door.Wait(), 0);
    EXPECT_FALSE(fs::exists(marker));
}

// Runs "lumora /CHECK name" from `dir`, with the program linked there; the report arrives
// on the terminal the check was started from.
int RunCheck(const std::string& dir, const std::string& name, std::string& report,
             const std::map<std::string, std::string>& env = {}) {
    if (!fs::exists(dir + "lumora"))
        fs::create_symlink(VANTOR_BINARY_DIR "/lumora", dir + "lumora");
    DoorOptions o;
    o.program = dir + "lumora";
    o.args = {"/check", name};
    o.env = env;
    o.callerLine = false;
    o.localConsole = true;
    o.cwd = dir;
    DoorProcess door;
    if (!door.Start(o)) return -100;
    const int code = door.Wait();
    report = door.LocalReceived();
    return code;
}

// A hang-up or termination signal ends a view as it ends a call, at once and writing
// nothing.
TEST(ViewEndToEnd, HangupAndTerminationSignalsEndTheView) {
    for (int sig : {SIGHUP, SIGTERM}) {
        SCOPED_TRACE(sig);
        ToolBoard b;
        ASSERT_TRUE(b.board.ok) << b.board.error;
        const auto before = b.Snapshot();
        DoorProcess door;
        ASSERT_TRUE(door.Start(b.View({"/SEC=10"}))) << door.Error();
        ASSERT_TRUE(PassIntro(door)) << door.LocalReceived();
        ASSERT_TRUE(door.WaitForLocal("ANSI screen")) << door.LocalReceived();
        ASSERT_TRUE(WaitForLocalAttr(door, 5, 3, kBar));
        door.Signal(sig);
        EXPECT_EQ(door.Wait(5000), 0);
        EXPECT_EQ(b.Snapshot(), before) << "a view writes nothing, however it ends";
    }
}

TEST(CheckEndToEnd, SampleMenuIsCleanAndAFaultyOneIsReported) {
    TempBoard tmp("[Board]\nSystemDir = system\nNodeDir = node1\n");
    ASSERT_TRUE(tmp.ok) << tmp.error;
    const std::string dir = tmp.root + "menus/";
    fs::create_directories(dir);
    for (const auto& e : fs::directory_iterator(VANTOR_SOURCE_DIR "/board/menus"))
        fs::copy_file(e.path(), dir + e.path().filename().string());
    std::string report;
    EXPECT_EQ(RunCheck(dir, "MAIN", report), 0) << report;
    EXPECT_EQ(report.find("MAIN.LUM:"), std::string::npos) << report;

    WriteFileText(dir + "BAD.LUM",
                  "CONFIG\r\nSTARTAT = q\r\nEND\r\nITEM 5,3\r\nTEXT = One\r\nHOTKEY = o\r\n"
                  "DISPLAY = MISSING\r\nEND\r\nITEM 5,4\r\nTEXT = Two\r\nHOTKEY = O\r\nEND\r\n");
    const std::string before = ReadFileText(dir + "BAD.LUM");
    EXPECT_EQ(RunCheck(dir, "BAD", report), 1);
    EXPECT_NE(report.find("BAD.LUM:2: STARTAT key \"q\" matches no item's hotkey"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("BAD.LUM:7: item 1: display file \"MISSING\""), std::string::npos)
        << report;
    EXPECT_NE(report.find("BAD.LUM:11: item 2: hotkey \"O\" is also the hotkey of item 1"),
              std::string::npos)
        << report;
    EXPECT_EQ(ReadFileText(dir + "BAD.LUM"), before);
    EXPECT_EQ(report.find("\x1b[2J"), std::string::npos) << "plain lines, no screen drawn";

    EXPECT_EQ(RunCheck(dir, "NONE", report), 1);
    EXPECT_NE(report.find("NONE.LUM: cannot be opened"), std::string::npos) << report;
}

// With RA set, both tools find display files through the board's own CONFIG.RA, and a view
// leaves the node's messages for the node's caller.
TEST(ToolsEndToEnd, FindTheBoardsTextDirectoryThroughRa) {
    ToolBoard b;
    ASSERT_TRUE(b.board.ok) << b.board.error;
    fs::create_directories(b.board.systemDir + "TEXT");
    fs::create_directories(b.board.systemDir + "SEMA");
    WriteFileText(b.board.systemDir + "TEXT/BOARD.ANS",
                  "\x1b[2JOut\x1b[12;1HFrom the board's text");
    WriteFileText(b.board.systemDir + "SEMA/NODE1.RA", "A message for node 1");
    WriteFileText(
        b.program + "TEXTS.LUM",
        "CONFIG\r\nANSI = BOARD\r\nEND\r\nITEM 1,1\r\nTEXT = Out\r\nHOTKEY = o\r\nEND\r\n");
    std::string report;
    EXPECT_EQ(RunCheck(b.program, "TEXTS", report), 1) << "without RA the file is not found";
    EXPECT_NE(report.find("TEXTS.LUM:2: start file \"BOARD\""), std::string::npos) << report;
    EXPECT_EQ(RunCheck(b.program, "TEXTS", report, {{"RA", b.board.systemDir}}), 0) << report;

    DoorOptions o = b.View({"/SEC=10"});
    o.args[1] = "TEXTS";
    o.env["RA"] = b.board.systemDir;
    o.env["VANTOR_CLOCK"] = "1996-12-21T15:07:00x60";  // the watchdog's checks come quickly
    DoorProcess door;
    ASSERT_TRUE(door.Start(o)) << door.Error();
    ASSERT_TRUE(PassIntro(door)) << door.LocalReceived();
    EXPECT_TRUE(door.WaitForLocal("From the board's text")) << door.LocalReceived();
    EXPECT_FALSE(door.WaitForLocal("A message for node 1", 1000));
    door.LocalSend("\r");  // Enter on the only item, an exit item
    EXPECT_EQ(door.Wait(), 0);
    EXPECT_TRUE(fs::exists(b.board.systemDir + "SEMA/NODE1.RA"));
}

// Runs lumora-inspect and returns what it printed on its terminal.
int Inspect(const std::vector<std::string>& args, std::string& output) {
    DoorOptions o;
    o.program = VANTOR_BINARY_DIR "/lumora-inspect";
    o.args = args;
    o.callerLine = false;
    o.localConsole = true;
    DoorProcess door;
    if (!door.Start(o)) return -100;
    const int code = door.Wait();
    output = door.LocalReceived() + door.ErrorOutput();
    return code;
}

TEST(InspectEndToEnd, ShowsTheBoardsFilesAndMendsExitInfo) {
    TempBoard b(
        "[Board]\nSystemDir = system\nNodeDir = node1\n[DOOR.SYS]\nComPort = COM2:\n"
        "NodeNumber = 3\n[EXITINFO.BBS]\nUserName = \"Jane Caller\"\nTimeRemaining = 45\n"
        "[LANGUAGE.RA]\nName = English\nPrompt 64 = 0x1E \"Out of time.\"\n");
    ASSERT_TRUE(b.ok) << b.error;
    std::string out;
    ASSERT_EQ(Inspect({b.nodeDir + "EXITINFO.BBS", b.nodeDir + "DOOR.SYS",
                       b.systemDir + "CONFIG.RA", b.systemDir + "LIMITS.RA",
                       b.systemDir + "LANGUAGE.RA", b.systemDir + "USERON.BBS"},
                      out),
              0)
        << out;
    for (const char* want :
         {"UserName = \"Jane Caller\"", "TimeRemaining = 45", "ComPort: FOSSIL port 1",
          "NodeNumber \"3\"", "[CONFIG.RA]", "SysopFunctionKeys[10] = ", "[LIMITS.RA",
          "Name = \"English\"", "[USERON.BBS", "NodeStatusText = "})
        EXPECT_NE(out.find(want), std::string::npos) << want;
    ASSERT_EQ(Inspect({"prompts", b.systemDir + "ENGLISH.RAL"}, out), 0) << out;
    EXPECT_NE(out.find("Prompt 64 = 0x1E \"Out of time.\""), std::string::npos) << out;

    std::string before = ReadFileText(b.nodeDir + "EXITINFO.BBS");
    ASSERT_EQ(before.size(), 2363u);
    ASSERT_EQ(Inspect({"set", b.nodeDir + "EXITINFO.BBS", "TimeRemaining=30"}, out), 0) << out;
    const std::string after = ReadFileText(b.nodeDir + "EXITINFO.BBS");
    before[vantor::exitinfo::TimeRemaining.offset] = 30;
    before[vantor::exitinfo::TimeRemaining.offset + 1] = 0;
    EXPECT_EQ(after, before) << "only the two bytes of TimeRemaining change";
    ASSERT_EQ(Inspect({b.nodeDir + "EXITINFO.BBS"}, out), 0);
    EXPECT_NE(out.find("TimeRemaining = 30"), std::string::npos);
    EXPECT_EQ(Inspect({"set", b.nodeDir + "EXITINFO.BBS", "TimeRemaining=99999"}, out), 1);
    EXPECT_EQ(ReadFileText(b.nodeDir + "EXITINFO.BBS"), after);
}

// The demo on the sysop's terminal: an exit item's key does not land in that terminal
// (where the shell would take it as typed) but is shown with what else a board would get,
// and the temporary board is gone when the demo ends.
TEST(DemoEndToEnd, ExitItemKeyIsShownAndTheBoardRemoved) {
    DoorOptions o;
    o.program = VANTOR_SOURCE_DIR "/board/run-sample.sh";
    o.args = {VANTOR_BINARY_DIR};
    o.callerLine = false;
    o.localConsole = true;
    o.env["TERM"] = "xterm";
    o.env["TMPDIR"] = "/tmp";
    DoorProcess door;
    ASSERT_TRUE(door.Start(o)) << door.Error();
    ASSERT_TRUE(door.WaitForLocal("(F9)=Help", 10000)) << door.LocalReceived();
    door.LocalSend("G");
    EXPECT_EQ(door.Wait(), 0) << door.LocalReceived();
    const std::string& out = door.LocalReceived();
    EXPECT_NE(out.find("the key \"G\" of the exit item"), std::string::npos) << out;
    EXPECT_NE(out.find("Engine terminated."), std::string::npos) << out;
    const std::size_t at = out.find("Sample board in ");
    ASSERT_NE(at, std::string::npos) << out;
    const std::string dir = out.substr(at + 16, out.find(' ', at + 16) - at - 16);
    EXPECT_TRUE(dir.starts_with("/tmp/lumora-sample.")) << dir;
    EXPECT_FALSE(fs::exists(dir)) << dir;
}

}  // namespace
