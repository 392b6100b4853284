// The real program against files planted under the names it writes: a symbolic link to a
// stranger's file, or a second name (hard link) of one, in place of DORINFO1.DEF, its work
// file, USERDOES.<node>, the position file and the key-buffer file. Whatever is planted,
// the stranger's file keeps its bytes. RA.LOG is the exception on purpose: a link there is
// how a sysop shares one log between nodes, so its lines go where the link points.
#include <gtest/gtest.h>

#include <filesystem>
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

}  // namespace
