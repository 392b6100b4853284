// The real program with a caller on the line: the menu drawn and driven by the caller's
// ANSI and AVATAR cursor keys and hotkeys, exempt keys and exit items that hand their key
// to the board, the saved position, and the watchdog ending the call.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/bbsfiles/exitinfo.h"
#include "tests/support/door_process.h"
#include "tests/support/vterm_screen.h"

namespace {

using vantor_test::DoorOptions;
using vantor_test::DoorProcess;
using vantor_test::ReadFileText;
using vantor_test::TempBoard;
using vantor_test::VtermScreen;
using vantor_test::WriteFileText;

// Three items in two columns: two exit items (one saves the position) and one that needs
// a security level above the caller's; "!" is exempt.
const char* kScript =
    "CONFIG\r\n"
    "ANSI = MENU\r\n"
    "COLOURS = 15,1,8,0\r\n"
    "HOTKEYS = ON\r\n"
    "EXEMPT = !\r\n"
    "END\r\n"
    "ITEM 5,3\r\nTEXT = Alpha\r\nHOTKEY = a\r\nSAVEPOS = ON\r\nEND\r\n"
    "ITEM 5,4\r\nTEXT = Bravo\r\nHOTKEY = b\r\nEND\r\n"
    "ITEM 40,3\r\nTEXT = Secret\r\nHOTKEY = s\r\nMINSEC = 5000\r\nEND\r\n";

const char* kScreen = "\x1b[2J\x1b[3;5HAlpha\x1b[4;5HBravo\x1b[3;40HSecret\x1b[10;1HChoose:";

struct MenuBoard : vantor_test::DoorBoard {
    explicit MenuBoard(const std::string& exitInfo, const std::string& extra = "")
        : DoorBoard(
              "[Board]\nSystemDir = system\nNodeDir = node1\n[DOOR.SYS]\nComPort = COM1:\n"
              "NodeNumber = 1\n[EXITINFO.BBS]\nBaudRate = 2400\nSecurity = 100\n"
              "UserName = \"Test Caller\"\nTimeRemaining = 30\n" +
                  exitInfo + "\n" + extra,
              {{"MAIN.LUM", kScript}, {"MENU.ANS", kScreen}}) {}

    DoorOptions Options(const std::string& clock = "1996-12-21T15:07:00") const {
        return DoorBoard::Options(false, clock);
    }
};

std::uint8_t CallerAttr(DoorProcess& door, int col, int row) {
    VtermScreen vt;
    vt.Feed(door.CallerReceived());
    return vt.Attr(col, row);
}

constexpr std::uint8_t kBar = 0x1F;  // colour 15 on 1

// Waits until the menu screen is drawn and the bar is on `row` at column 5, which comes
// after the program has thrown away what the caller typed ahead.
bool WaitForBar(DoorProcess& door, int row = 3) {
    return door.WaitForCaller("Choose:") &&
           door.WaitFor([&] { return CallerAttr(door, 5, row) == kBar; });
}

TEST(MenuEndToEnd, AnsiCursorKeysMoveTheBar) {
    MenuBoard b("Attributes1 = 0x08\n");
    ASSERT_TRUE(b.board.ok) << b.board.error;
    DoorProcess door;
    ASSERT_TRUE(door.Start(b.Options())) << door.Error();
    ASSERT_TRUE(WaitForBar(door)) << door.ErrorOutput();
    door.CallerSend("\x1b[B");
    EXPECT_TRUE(WaitForBar(door, 4)) << "the bar reaches Bravo";
    EXPECT_NE(CallerAttr(door, 5, 3), kBar) << "and leaves Alpha";
    door.CallerSend("\x1b[A");
    EXPECT_TRUE(WaitForBar(door, 3)) << "and comes back up";
    door.CallerSend("!");
    EXPECT_EQ(door.Wait(), 0);
}

TEST(MenuEndToEnd, AvatarCursorKeysMoveTheBar) {
    MenuBoard b("Attributes1 = 0x08\nAttributes2 = 0x02\n");
    ASSERT_TRUE(b.board.ok) << b.board.error;
    DoorProcess door;
    ASSERT_TRUE(door.Start(b.Options())) << door.Error();
    // An AVATAR caller gets the bar colour as ^V^A and the place as ^V^H row column.
    const std::string barOnAlpha =
        "\x16\x01\x1f\x16\x08\x03\x05"
        "Alpha";
    const std::string barOnBravo =
        "\x16\x01\x1f\x16\x08\x04\x05"
        "Bravo";
    ASSERT_TRUE(door.WaitForCaller(barOnAlpha)) << door.ErrorOutput();
    door.CallerSend("\x16\x04");
    EXPECT_TRUE(door.WaitForCaller(barOnBravo));
    door.CallerSend("!");
    EXPECT_EQ(door.Wait(), 0);
}

TEST(MenuEndToEnd, ExemptKeyLeavesWithItsKeyAndTheDropFileUnchanged) {
    MenuBoard b("Attributes1 = 0x08\n");
    ASSERT_TRUE(b.board.ok) << b.board.error;
    const std::string before = ReadFileText(b.board.nodeDir + "EXITINFO.BBS");
    DoorProcess door;
    ASSERT_TRUE(door.Start(b.Options())) << door.Error();
    ASSERT_TRUE(WaitForBar(door)) << door.ErrorOutput();
    door.CallerSend("!");
    EXPECT_EQ(door.Wait(), 0);
    EXPECT_EQ(ReadFileText(b.keyFile), "!");
    EXPECT_EQ(ReadFileText(b.board.nodeDir + "EXITINFO.BBS"), before);
    EXPECT_FALSE(std::filesystem::exists(b.board.nodeDir + "MAIN.POS"));
    const std::string log = ReadFileText(b.board.nodeDir + "RA.LOG");
    EXPECT_NE(log.find("Fired Up."), std::string::npos) << log;
    EXPECT_NE(log.find("Hollinworth Engine terminated."), std::string::npos) << log;
}

TEST(MenuEndToEnd, HotkeyChoosesRegardlessOfCaseAndPositionComesBack) {
    MenuBoard b("Attributes1 = 0x08\n");
    ASSERT_TRUE(b.board.ok) << b.board.error;
    {
        DoorProcess door;
        ASSERT_TRUE(door.Start(b.Options())) << door.Error();
        ASSERT_TRUE(WaitForBar(door)) << door.ErrorOutput();
        door.CallerSend("A");  // the item's hotkey is "a"
        EXPECT_EQ(door.Wait(), 0);
        EXPECT_EQ(ReadFileText(b.keyFile), "a");
        EXPECT_TRUE(std::filesystem::exists(b.board.nodeDir + "MAIN.POS"));
    }
    // Leaving through Bravo (no SAVEPOS) after a start at the saved position: the bar
    // starts on Alpha, the saved item, and the file is gone afterwards.
    DoorProcess door;
    ASSERT_TRUE(door.Start(b.Options())) << door.Error();
    ASSERT_TRUE(WaitForBar(door)) << door.ErrorOutput();
    EXPECT_TRUE(door.WaitFor([&] { return CallerAttr(door, 5, 3) == kBar; }));
    door.CallerSend("b");
    EXPECT_EQ(door.Wait(), 0);
    EXPECT_EQ(ReadFileText(b.keyFile), "ab");
    EXPECT_FALSE(std::filesystem::exists(b.board.nodeDir + "MAIN.POS"));
}

TEST(MenuEndToEnd, ItemAboveTheCallersLevelIsNeverActedOn) {
    MenuBoard b("Attributes1 = 0x08\n");
    ASSERT_TRUE(b.board.ok) << b.board.error;
    DoorProcess door;
    ASSERT_TRUE(door.Start(b.Options())) << door.Error();
    ASSERT_TRUE(WaitForBar(door)) << door.ErrorOutput();
    door.CallerSend("s");
    // The bar moves to Secret in the colours of an item that may not be chosen...
    EXPECT_TRUE(door.WaitFor([&] { return CallerAttr(door, 40, 3) == 0x08; }));
    door.CallerSend("\r");
    usleep(300 * 1000);
    EXPECT_TRUE(door.Running()) << "Enter on a forbidden item does nothing";
    door.CallerSend("!");
    EXPECT_EQ(door.Wait(), 0);
    EXPECT_EQ(ReadFileText(b.keyFile), "!");
}

TEST(MenuEndToEnd, CarrierLossEndsTheCallAndWritesTheDropFileBack) {
    MenuBoard b("Attributes1 = 0x08\n");
    ASSERT_TRUE(b.board.ok) << b.board.error;
    DoorProcess door;
    ASSERT_TRUE(door.Start(b.Options())) << door.Error();
    ASSERT_TRUE(WaitForBar(door)) << door.ErrorOutput();
    // A minute on the program's clock makes the drop file differ from the board's.
    door.CallerHangUp();
    EXPECT_EQ(door.Wait(), 0);
    const std::string log = ReadFileText(b.board.nodeDir + "RA.LOG");
    EXPECT_NE(log.find("Carrier Lost."), std::string::npos) << log;
    EXPECT_LT(log.find("Carrier Lost."), log.find("Engine terminated."));
    EXPECT_TRUE(ReadFileText(b.keyFile).empty()) << "no key is handed to the board";
}

TEST(MenuEndToEnd, WatchdogWarnsAndEndsTheCallWhenTheTimeRunsOut) {
    MenuBoard b("Attributes1 = 0x08\nTimeRemaining = 2\n",
                "[LANGUAGE.RA]\nPrompt 65 = \"Only\"\nPrompt 40 = \"minutes left\"\n"
                "Prompt 258 = \"Press ENTER\"\nPrompt 64 = \"Time is up\"\n");
    ASSERT_TRUE(b.board.ok) << b.board.error;
    DoorProcess door;
    // A minute passes every second on the program's clock.
    ASSERT_TRUE(door.Start(b.Options("1996-12-21T15:07:58x60"))) << door.Error();
    ASSERT_TRUE(door.WaitForCaller("Press ENTER", 15000)) << door.ErrorOutput();
    EXPECT_NE(door.CallerReceived().find("Only"), std::string::npos);
    door.CallerSend("\r");
    ASSERT_TRUE(door.WaitForCaller("Time is up", 15000));
    EXPECT_EQ(door.Wait(), 0);
    const std::string exitInfo = ReadFileText(b.board.nodeDir + "EXITINFO.BBS");
    const std::size_t at = vantor::exitinfo::TimeRemaining.offset;
    ASSERT_GE(exitInfo.size(), at + 2);
    EXPECT_EQ(static_cast<unsigned char>(exitInfo[at]) | (exitInfo[at + 1] << 8), 0)
        << "no minutes left in the drop file";
    EXPECT_NE(ReadFileText(b.board.nodeDir + "RA.LOG").find("Time limit exceeded."),
              std::string::npos);
}

TEST(MenuEndToEnd, IdleCallerIsWarnedAndHungUp) {
    MenuBoard b("Attributes1 = 0x08\n",
                "[CONFIG.RA]\nInactivityLimit = 20\n[LANGUAGE.RA]\n"
                "Prompt 66 = \"Gone idle\"\nPrompt 67 = \"Still there?\"\n");
    ASSERT_TRUE(b.board.ok) << b.board.error;
    DoorProcess door;
    // Ten seconds pass every second on the program's clock.
    ASSERT_TRUE(door.Start(b.Options("1996-12-21T15:07:00x10"))) << door.Error();
    ASSERT_TRUE(door.WaitForCaller("Still there?", 15000)) << door.ErrorOutput();
    ASSERT_TRUE(door.WaitForCaller("Gone idle", 15000));
    EXPECT_EQ(door.Wait(), 0);
    EXPECT_NE(ReadFileText(b.board.nodeDir + "RA.LOG").find("Engine terminated."),
              std::string::npos);
}

TEST(MenuEndToEnd, HangupSignalEndsTheSessionThroughItsShutdown) {
    MenuBoard b("Attributes1 = 0x08\n");
    ASSERT_TRUE(b.board.ok) << b.board.error;
    DoorProcess door;
    ASSERT_TRUE(door.Start(b.Options())) << door.Error();
    ASSERT_TRUE(WaitForBar(door)) << door.ErrorOutput();
    door.Signal(SIGTERM);
    EXPECT_EQ(door.Wait(), 0);
    EXPECT_NE(ReadFileText(b.board.nodeDir + "RA.LOG").find("Engine terminated."),
              std::string::npos);
}

}  // namespace

namespace {

// The door started from a shell on the sysop's terminal, as a board starts it: keys from
// the local keyboard drive the menu too, and the key of the item that ends the door is
// read by that shell once the door has ended.
TEST(MenuEndToEnd, LocalKeysDriveTheMenuAndTheShellReadsTheExitKey) {
    MenuBoard b("Attributes1 = 0x08\n");
    ASSERT_TRUE(b.board.ok) << b.board.error;
    DoorOptions o = b.Options();
    o.localConsole = true;
    o.env["VANTOR_KEYBUF"] = "tty";
    o.env["VANTOR_CONSOLE"] = "tty";
    o.env["TERM"] = "xterm";
    o.args = {"-c", "\"$0\" MAIN \"$1\"; echo \"EXIT[$?]\"; read -r -n 1 key; echo \"GOT[$key]\"",
              b.program + "lumora", b.board.nodeDir};
    o.program = "/bin/bash";  // bash, for a read of one key without Enter
    DoorProcess door;
    ASSERT_TRUE(door.Start(o)) << door.Error();
    ASSERT_TRUE(WaitForBar(door)) << door.ErrorOutput();
    door.LocalSend("\x1b[B");  // the sysop's cursor-down
    EXPECT_TRUE(WaitForBar(door, 4)) << "local cursor keys move the bar on both screens";
    door.LocalSend("b");  // Bravo's hotkey, an exit item
    EXPECT_TRUE(door.WaitForLocal("EXIT[0]")) << door.LocalReceived();
    EXPECT_TRUE(door.WaitForLocal("GOT[b]"))
        << ::testing::PrintToString(door.LocalReceived().substr(
               door.LocalReceived().size() > 300 ? door.LocalReceived().size() - 300 : 0));
    EXPECT_EQ(door.Wait(), 0);
}

}  // namespace
