// The real program against files planted under the names it writes: a symbolic link to a
// stranger's file, or a second name (hard link) of one, in place of DORINFO1.DEF, its work
// file, USERDOES.<node>, the position file and the key-buffer file. Whatever is planted,
// the stranger's file keeps its bytes. RA.LOG is the exception on purpose: a link there is
// how a sysop shares one log between nodes, so its lines go where the link points.
// The sweeps then plant a link of another account's, and a FIFO, under every name that a
// traced run of the door or of a tool looked at: nothing is followed, held up or deleted,
// and the console says which name was refused and why.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/door_process.h"

namespace {

namespace fs = std::filesystem;
using vantor_test::DoorProcess;
using vantor_test::ReadFileText;
using vantor_test::WriteFileText;

// Alpha runs a command (so DORINFO1.DEF is brought up to date), Bravo leaves with its
// position saved and its key handed to the board; the menu writes USERDOES at start.
const char* kScript =
    "CONFIG\r\nANSI = MENU\r\nCOLOURS = 15,1,8,0\r\nHOTKEYS = ON\r\nUSERDOES = In the menu\r\n"
    "END\r\n"
    "ITEM 5,3\r\nTEXT = Alpha\r\nHOTKEY = a\r\nSPAWN = /bin/true\r\nEND\r\n"
    "ITEM 5,4\r\nTEXT = Bravo\r\nHOTKEY = b\r\nSAVEPOS = ON\r\nEND\r\n";
const char* kScreen = "\x1b[2J\x1b[3;5HAlpha\x1b[4;5HBravo\x1b[10;1HChoose:";
const char* kDorinfo = "BOARD\r\nSYSOP\r\nNAME\r\nCOM1\r\n2400 BAUD,N,8,1\r\n0\r\nOLD\r\nNAME\r\n";

struct LinkBoard : vantor_test::DoorBoard {
    LinkBoard()
        : DoorBoard(
              "[Board]\nSystemDir = system\nNodeDir = node1\n[DOOR.SYS]\nComPort = COM1:\n"
              "NodeNumber = 1\n[EXITINFO.BBS]\nBaudRate = 2400\nSecurity = 100\n"
              "UserName = \"Test Caller\"\nTimeRemaining = 30\nAttributes1 = 0x08\n",
              {{"MAIN.LUM", kScript}, {"MENU.ANS", kScreen}}) {}
};

// One name the program writes: where it is, whether the program replaces it (a new file
// under the name) or appends to it in place (a link is refused), and when it is planted.
struct Target {
    std::string path;
    bool replaced;
    bool duringSession;   // planted once the menu is up: the start clears a position file
    bool stays = true;    // false: a work file, renamed on to another name
    bool shared = false;  // a symbolic link here is followed: the log nodes share
};

void Plant(const std::string& victim, const std::string& name, bool hard) {
    fs::remove(name);
    if (hard) {
        fs::create_hard_link(victim, name);
    } else {
        fs::create_symlink(victim, name);
    }
}

TEST(LinksEndToEnd, NothingPlantedUnderAWrittenNameIsWrittenThrough) {
    for (bool hard : {false, true}) {
        SCOPED_TRACE(hard ? "hard links" : "symbolic links");
        LinkBoard b;
        ASSERT_TRUE(b.board.ok) << b.board.error;
        const std::string node = b.board.nodeDir;
        WriteFileText(node + "DORINFO1.DEF", kDorinfo);
        const std::vector<Target> targets = {
            {node + "DORINFO1.DEF", true, false},
            {node + "DORINFO0.DEF", true, false, false},
            {b.board.systemDir + "USERDOES.1", true, false},
            {node + "MAIN.POS", true, true},
            {node + "RA.LOG", false, false, true, true},
            {b.keyFile, false, false},
        };
        const std::string victims = b.board.root + "victims/";
        fs::create_directories(victims);
        auto victimOf = [&](std::size_t i) { return victims + std::to_string(i); };
        auto stranger = [&](std::size_t i) {
            return i == 0 ? std::string(kDorinfo) : "stranger's file " + std::to_string(i);
        };
        for (std::size_t i = 0; i < targets.size(); ++i) {
            WriteFileText(victimOf(i), stranger(i));
            // A second name in the same place is written where it stands, as any log is.
            const bool plant = targets[i].replaced || !hard;
            if (plant && !targets[i].duringSession) Plant(victimOf(i), targets[i].path, hard);
        }

        DoorProcess door;
        ASSERT_TRUE(door.Start(b.Options(false))) << door.Error();
        ASSERT_TRUE(vantor_test::WaitForAlphaMenu(door)) << door.ErrorOutput();
        door.CallerSend("a");  // the command, then the menu again
        ASSERT_TRUE(door.WaitFor([&] {
            return ReadFileText(node + "DORINFO1.DEF").find("TEST\r\nCALLER") != std::string::npos;
        })) << door.ErrorOutput();
        for (std::size_t i = 0; i < targets.size(); ++i)
            if (targets[i].duringSession) Plant(victimOf(i), targets[i].path, hard);
        door.CallerSend("b");
        EXPECT_EQ(door.Wait(), 0) << door.ErrorOutput();

        for (std::size_t i = 0; i < targets.size(); ++i) {
            const Target& t = targets[i];
            SCOPED_TRACE(t.path);
            const std::string now = ReadFileText(victimOf(i));
            if (t.shared && !hard) {
                EXPECT_EQ(now.substr(0, stranger(i).size()), stranger(i));
                EXPECT_NE(now.find("Engine terminated."), std::string::npos) << now;
            } else {
                EXPECT_EQ(now, stranger(i));
            }
            if (hard && !t.replaced) continue;
            const fs::file_status st = fs::symlink_status(t.path);
            if (!t.stays) {
                EXPECT_FALSE(fs::exists(st));
            } else if (t.replaced) {
                EXPECT_TRUE(fs::is_regular_file(st));
                EXPECT_EQ(fs::hard_link_count(t.path), 1u);
            } else {
                EXPECT_TRUE(fs::is_symlink(st));
            }
        }
        EXPECT_EQ(ReadFileText(b.board.systemDir + "USERDOES.1"), "In the menu\r\n");
        EXPECT_EQ(ReadFileText(node + "MAIN.POS").substr(0, 1), "b");
        if (!hard) {
            EXPECT_NE(door.ErrorOutput().find("keyboard buffer in " + b.keyFile +
                                              ": it is a symbolic link"),
                      std::string::npos)
                << door.ErrorOutput();
        } else {
            EXPECT_EQ(ReadFileText(b.keyFile), "b");
        }
        // No fresh file is left behind in either directory.
        for (const std::string& dir : {node, b.board.systemDir})
            for (const auto& e : fs::directory_iterator(dir))
                EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
    }
}

// ---- the sweep: a stranger's link and a FIFO under every name the program looks at ----

// Every name under `root` that the traced run passed to a file call (open, stat, unlink,
// rename ...), as strace logged it: the list comes from what the program does, so a file
// it begins to open is swept too. The program's own fresh files (".NAME.XXXXXX") and
// names in folders that do not exist are left out.
// Runs the program of `o` under strace, which logs its file calls to `trace`. The leak
// checker cannot run in a traced process (it stops the threads with ptrace, which strace
// already holds), so it is off for this run alone.
void UnderStrace(vantor_test::DoorOptions& o, const std::string& trace) {
    o.args.insert(o.args.begin(), {"-f", "-qq", "-o", trace, "-e", "trace=%file", o.program});
    o.program = "/usr/bin/strace";
    o.env["ASAN_OPTIONS"] = "detect_leaks=0";
}

std::set<std::string> NamesLookedAt(const std::string& traceLog, const std::string& root) {
    std::set<std::string> seen;
    std::istringstream in(ReadFileText(traceLog));
    for (std::string line; std::getline(in, line);) {
        if (line.find("execve(") != std::string::npos) continue;
        for (std::size_t at = line.find('"' + root); at != std::string::npos;
             at = line.find('"' + root, at + 1)) {
            const std::size_t end = line.find('"', at + 1);
            if (end == std::string::npos) break;
            seen.insert(fs::path(line.substr(at + 1, end - at - 1)).lexically_normal().string());
        }
    }
    std::set<std::string> names;
    for (auto it = seen.begin(); it != seen.end(); ++it) {
        // A name that was only a folder on the way to another is no file looked at.
        const auto next = std::next(it);
        if (next != seen.end() && next->starts_with(*it + "/")) continue;
        const fs::path p(*it);
        const std::string name = p.filename().string();
        if (name.empty() || name[0] == '.' || !fs::is_directory(p.parent_path())) continue;
        if (fs::is_directory(fs::symlink_status(p))) continue;
        names.insert(*it);
    }
    return names;
}

constexpr const char* kFastClock = "1996-12-21T15:07:00x20";

// One run of the session the sweep plants under: the menu, its command, then the way out.
// The run may end at the start when the planted name was one it needs; it must end.
struct SweepRun {
    int code = -2;
    std::string said;    // console lines (headless: standard error)
    std::string caller;  // what the caller was sent
};

SweepRun RunSession(const LinkBoard& b, vantor_test::DoorOptions o, std::string_view waitFor = {}) {
    DoorProcess door;
    SweepRun run;
    if (!door.Start(o)) return run;
    auto shown = [&](std::string_view text, int ms) {
        return door.WaitFor(
            [&] {
                return door.CallerReceived().find(text) != std::string::npos || !door.Running();
            },
            ms);
    };
    // The menu works without its screen, too: the keys go whether it showed or not. Time
    // runs fast, so the watchdog looks at the node message file meanwhile.
    shown("Choose:", 3000);
    if (!waitFor.empty()) shown(waitFor, 5000);
    door.WaitFor([] { return false; }, 300);
    door.CallerSend("a");
    // The test reads only regular files: a FIFO planted here would hold it up instead.
    const std::string dorinfo = b.board.nodeDir + "DORINFO1.DEF";
    door.WaitFor(
        [&] {
            return !door.Running() ||
                   (fs::is_regular_file(fs::symlink_status(dorinfo)) &&
                    ReadFileText(dorinfo).find("TEST\r\nCALLER") != std::string::npos);
        },
        2000);
    door.CallerSend("b");
    // A door still there is asked to end: one held in a call it cannot leave stays.
    if (!door.WaitFor([&] { return !door.Running(); }, 3000)) door.Signal(SIGTERM);
    run.code = door.Wait(5000);
    run.said = door.ErrorOutput();
    run.caller = door.CallerReceived();
    return run;
}

// A message from another node, so the names the door looks at to show one are swept too.
// Puts a FIFO, or a link to `victim` (which holds `secret`) owned by another account, where
// `name` stands; false when the plant could not be made.
bool PlantInTheWay(const std::string& name, const std::string& victim, const std::string& secret,
                   bool fifo) {
    WriteFileText(victim, secret);
    fs::create_directories(fs::path(name).parent_path());
    fs::remove(name);
    if (fifo) return mkfifo(name.c_str(), 0666) == 0;
    fs::create_symlink(victim, name);
    return lchown(name.c_str(), 65534, 65534) == 0;
}

void WriteNodeMessage(const LinkBoard& b) {
    WriteFileText(b.board.systemDir + "SEMA/NODE1.RA", "A message from node 2.\r\n");
}

TEST(LinksSweep, EveryNameTheDoorLooksAtRefusesAStrangersLinkAndAFifo) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give a link to another account";
    if (!fs::exists("/usr/bin/strace")) GTEST_SKIP() << "needs strace to list the names";
    std::set<std::string> relative;  // the names, below the board's root
    {
        LinkBoard b;
        ASSERT_TRUE(b.board.ok) << b.board.error;
        WriteNodeMessage(b);
        const std::string trace = b.board.root + "trace.log";
        vantor_test::DoorOptions o = b.Options(false, kFastClock);
        UnderStrace(o, trace);
        const SweepRun run = RunSession(b, o, "A message from node 2.");
        ASSERT_EQ(run.code, 0) << run.said;
        EXPECT_NE(run.caller.find("A message from node 2."), std::string::npos);
        for (const std::string& name : NamesLookedAt(trace, b.board.root))
            if (name.find("/victims/") == std::string::npos && !name.ends_with("trace.log"))
                relative.insert(name.substr(b.board.root.size()));
    }
    // The files a session must reach are all among them.
    for (const char* needed : {"node1/EXITINFO.BBS", "node1/DOOR.SYS", "node1/RA.LOG",
                               "system/CONFIG.RA", "system/SEMA/NODE1.RA", "program/MAIN.LUM",
                               "program/MENU.ANS", "node1/DORINFO1.DEF", "keys.out"})
        EXPECT_TRUE(relative.count(needed)) << needed;
    ASSERT_GE(relative.size(), 15u);

    const std::string secret = "the board user's private file";
    for (const std::string& rel : relative) {
        for (const bool fifo : {false, true}) {
            SCOPED_TRACE(rel + (fifo ? " as a FIFO" : " as a stranger's link"));
            LinkBoard b;
            ASSERT_TRUE(b.board.ok) << b.board.error;
            WriteFileText(b.board.nodeDir + "DORINFO1.DEF", kDorinfo);
            WriteNodeMessage(b);
            const std::string name = b.board.root + rel;
            const std::string victim = b.board.root + "private";
            ASSERT_TRUE(PlantInTheWay(name, victim, secret, fifo));
            const SweepRun run = RunSession(b, b.Options(false, kFastClock));
            EXPECT_NE(run.code, -1) << "the door was held up\n" << run.said;
            EXPECT_EQ(ReadFileText(victim), secret) << "written through";
            EXPECT_EQ(run.caller.find(secret), std::string::npos) << "shown to the caller";
            struct stat st;
            ASSERT_EQ(lstat(name.c_str(), &st), 0) << "deleted";
            if (S_ISREG(st.st_mode)) continue;  // replaced by a file of the door's own
            EXPECT_EQ(fifo ? S_ISFIFO(st.st_mode) : S_ISLNK(st.st_mode), true) << "changed";
            const std::string says =
                fifo ? " is a FIFO, not a file" : " is a symbolic link of nobody (uid 65534)";
            EXPECT_NE(run.said.find(name), std::string::npos) << run.said;
            EXPECT_NE(run.said.find(says), std::string::npos) << run.said;
        }
    }
}

// The tools on the board's files: each run once traced, then once for every name it
// looked at with a stranger's link there, and once with a FIFO. A tool ends, neither
// writes through nor prints the file behind the link, leaves the plant where it stands
// (or replaces it with a file of its own) and names the plant and its reason.
struct ToolRun {
    std::string tool;               // in the build directory
    std::vector<std::string> args;  // "@" stands for the scratch directory
};

void MakeToolBoard(const std::string& root) {
    fs::create_directories(root + "node1");
    WriteFileText(root + "bridge.board", "[Board]\nSystemDir = system\n[Bridge]\n");
    WriteFileText(root + "node1/door32.sys",
                  "2\r\n3\r\n115200\r\nLinux BBS\r\n5\r\nJane Caller\r\nJaney\r\n100\r\n30\r\n1\r\n"
                  "1\r\n");
    WriteFileText(root + "board.txt",
                  "[Board]\nSystemDir = system\nNodeDir = node1\n[EXITINFO.BBS]\nUserName = "
                  "\"Jane Caller\"\n");
}

SweepRun RunTool(const ToolRun& t, const std::string& root, bool traced,
                 const std::string& trace = {}) {
    vantor_test::DoorOptions o;
    o.program = VANTOR_BINARY_DIR "/" + t.tool;
    for (const std::string& a : t.args) o.args.push_back(a[0] == '@' ? root + a.substr(1) : a);
    if (traced) UnderStrace(o, trace);
    o.callerLine = false;
    o.localConsole = true;  // standard output is read from the terminal
    DoorProcess tool;
    SweepRun run;
    if (!tool.Start(o)) return run;
    if (!tool.WaitFor([&] { return !tool.Running(); }, 5000)) tool.Signal(SIGTERM);
    run.code = tool.Wait(5000);
    run.said = tool.ErrorOutput();
    run.caller = tool.LocalReceived();
    return run;
}

TEST(LinksSweep, EveryNameTheToolsLookAtRefusesAStrangersLinkAndAFifo) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give a link to another account";
    if (!fs::exists("/usr/bin/strace")) GTEST_SKIP() << "needs strace to list the names";
    const std::vector<ToolRun> tools = {
        {"lumora-board", {"@board.txt", "@"}},
        {"lumora-bridge", {"@bridge.board", "@node1/door32.sys", "@node1"}},
        {"lumora-inspect",
         {"@node1/EXITINFO.BBS", "@node1/DOOR.SYS", "@system/CONFIG.RA", "@system/LIMITS.RA",
          "@system/USERON.BBS"}},
        {"lumora-inspect", {"set", "@node1/EXITINFO.BBS", "TimeRemaining=30"}},
    };
    const std::string secret = "the board user's private file";
    for (const ToolRun& t : tools) {
        SCOPED_TRACE(t.tool + " " + t.args[0]);
        std::set<std::string> relative;
        {
            char tmpl[] = "/tmp/lumora-sweep-XXXXXX";
            const std::string root = std::string(mkdtemp(tmpl)) + "/";
            MakeToolBoard(root);
            // The board the inspector reads is there before it runs.
            ASSERT_EQ(RunTool(tools[0], root, false).code, 0);
            const SweepRun run = RunTool(t, root, true, root + "trace.log");
            EXPECT_EQ(run.code, 0) << run.said;
            for (const std::string& name : NamesLookedAt(root + "trace.log", root))
                if (!name.ends_with("trace.log")) relative.insert(name.substr(root.size()));
            fs::remove_all(root);
        }
        EXPECT_FALSE(relative.empty());
        for (const std::string& rel : relative) {
            for (const bool fifo : {false, true}) {
                SCOPED_TRACE(rel + (fifo ? " as a FIFO" : " as a stranger's link"));
                char tmpl[] = "/tmp/lumora-sweep-XXXXXX";
                const std::string root = std::string(mkdtemp(tmpl)) + "/";
                MakeToolBoard(root);
                if (t.tool != "lumora-board") {
                    ASSERT_EQ(RunTool(tools[0], root, false).code, 0);
                }
                const std::string name = root + rel;
                const std::string victim = root + "private";
                ASSERT_TRUE(PlantInTheWay(name, victim, secret, fifo));
                const SweepRun run = RunTool(t, root, false);
                EXPECT_NE(run.code, -1) << "the tool was held up\n" << run.said;
                EXPECT_EQ(ReadFileText(victim), secret) << "written through";
                EXPECT_EQ(run.caller.find(secret), std::string::npos) << "printed";
                struct stat st;
                ASSERT_EQ(lstat(name.c_str(), &st), 0) << "deleted";
                if (!S_ISREG(st.st_mode)) {
                    EXPECT_EQ(fifo ? S_ISFIFO(st.st_mode) : S_ISLNK(st.st_mode), true);
                    const std::string says = fifo ? " is a FIFO, not a file"
                                                  : " is a symbolic link of nobody (uid 65534)";
                    EXPECT_NE(run.said.find(name + " "), std::string::npos) << run.said;
                    EXPECT_NE(run.said.find(says), std::string::npos) << run.said;
                }
                fs::remove_all(root);
            }
        }
    }
}

}  // namespace
