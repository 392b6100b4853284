// A board that writes only DOOR32.SYS: the door command is the shell form that runs the
// bridge, takes its settings and then the real program, and the caller on the board's
// socket handle gets the menu, in code page 437 or, with the UTF-8 option, on a UTF-8
// terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/platform.h"
#include "tests/support/door_process.h"
#include "tests/support/vterm_screen.h"

namespace {

using vantor_test::DoorOptions;
using vantor_test::DoorProcess;
using vantor_test::ReadFileText;
using vantor_test::VtermScreen;
using vantor_test::WriteFileText;

const char* kScript =
    "CONFIG\r\nANSI = MENU\r\nCOLOURS = 15,1,8,0\r\nHOTKEYS = ON\r\nEXEMPT = !\r\nEND\r\n"
    "ITEM 5,3\r\nTEXT = Alpha\r\nHOTKEY = a\r\nEND\r\n"
    "ITEM 5,4\r\nTEXT = Bravo\r\nHOTKEY = b\r\nEND\r\n";
const char* kScreen =
    "\x1b[2J\x1b[1;1H\xc9\xcd\xbb\x1b[3;5HAlpha\x1b[4;5HBravo\x1b[10;1H\xb0 Choose:";

// A scratch board as a Linux board leaves it: the door's program directory with the
// menu, the node directory with door32.sys, and the bridge's description of the system.
struct LinuxBoard {
    explicit LinuxBoard(const std::string& bridgeOptions) {
        char tmpl[] = "/tmp/lumora-bridge-e2e-XXXXXX";
        root = std::string(mkdtemp(tmpl)) + "/";
        std::filesystem::create_directories(root + "door");
        std::filesystem::create_directories(root + "node1");
        std::filesystem::create_symlink(VANTOR_BINARY_DIR "/lumora", root + "door/lumora");
        WriteFileText(root + "door/MAIN.LUM", kScript);
        WriteFileText(root + "door/MENU.ANS", kScreen);
        WriteFileText(root + "door/bridge.board",
                      "[Board]\nSystemDir = system\n[Bridge]\n" + bridgeOptions);
        // Comm type 2 on handle 3, the socket the test plays the caller on; ANSI.
        WriteFileText(root + "node1/door32.sys",
                      "2\r\n3\r\n115200\r\nLinux BBS\r\n5\r\nJane Caller\r\nJaney\r\n100\r\n"
                      "30\r\n1\r\n1\r\n");
    }
    ~LinuxBoard() { std::filesystem::remove_all(root); }

    // The board's door command: one line of shell.
    DoorOptions Options() const {
        DoorOptions o;
        o.program = "/bin/sh";
        o.args = {"-c", "v=$(" VANTOR_BINARY_DIR "/lumora-bridge " + root + "door/bridge.board " +
                            root + "node1/door32.sys) && eval \"$v\" && exec " + root +
                            "door/lumora MAIN " + root + "node1"};
        o.env["VANTOR_COM1"] = "fd:99";  // only the bridge's value reaches the caller
        o.env["VANTOR_CLOCK"] = "1996-12-21T15:07:00";
        o.env["VANTOR_KEYBUF"] = root + "keys.out";
        return o;
    }
    std::string root;
};

// The menu is up and past the discarding of type-ahead once the bar is on Alpha.
bool WaitForBar(DoorProcess& door) {
    return door.WaitForCaller("Choose:") && door.WaitFor([&] {
        VtermScreen vt;
        vt.Feed(door.CallerReceived());
        return vt.Attr(5, 3) == 0x1F;
    });
}

TEST(BridgeEndToEnd, Door32BoardRunsTheMenuWithTheCallerOnItsSocket) {
    LinuxBoard board("Telnet = no\n");
    DoorProcess door;
    ASSERT_TRUE(door.Start(board.Options())) << door.Error();
    ASSERT_TRUE(WaitForBar(door)) << door.ErrorOutput();
    // Without the UTF-8 option the box goes out as its code page 437 bytes.
    EXPECT_NE(door.CallerReceived().find("\xc9\xcd\xbb"), std::string::npos);
    door.CallerSend("!");
    EXPECT_EQ(door.Wait(), 0) << door.ErrorOutput();
    EXPECT_EQ(ReadFileText(board.root + "keys.out"), "!");
    EXPECT_EQ(ReadFileText(board.root + "node1/EXITINFO.BBS").size(), 2363u);
    EXPECT_TRUE(std::filesystem::exists(board.root + "door/system/CONFIG.RA"));
}

TEST(BridgeEndToEnd, Utf8CallerSeesTheBoxDrawingOfTheMenu) {
    LinuxBoard board("Utf8 = yes\n");
    DoorProcess door;
    ASSERT_TRUE(door.Start(board.Options())) << door.Error();
    ASSERT_TRUE(WaitForBar(door)) << door.ErrorOutput();
    VtermScreen vt(80, 25, true);
    vt.Feed(door.CallerReceived());
    EXPECT_EQ(vt.CodePoint(1, 1), U'\u2554');
    EXPECT_EQ(vt.CodePoint(2, 1), U'\u2550');
    EXPECT_EQ(vt.CodePoint(3, 1), U'\u2557');
    EXPECT_EQ(vt.CodePoint(1, 10), U'\u2591');
    EXPECT_EQ(vt.RowText(3).substr(4, 5), "Alpha");
    door.CallerSend("b");
    EXPECT_EQ(door.Wait(), 0) << door.ErrorOutput();
    EXPECT_EQ(ReadFileText(board.root + "keys.out"), "b");
}

}  // namespace
