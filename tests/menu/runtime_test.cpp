// The menu's run time against the fake platform: drawing and undoing the bar, keys,
// actions, the saved position and the keyboard buffer.
#include "menu/runtime.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/bbsfiles/records.h"
#include "engine/bbsfiles/sysfiles.h"
#include "engine/state/session.h"
#include "engine/vantor.h"
#include "menu/navigation.h"
#include "menu/position.h"
#include "menu/script.h"
#include "menu/state.h"
#include "platform/platform.h"
#include "tests/support/fake_platform.h"
#include "tests/support/forwarding_backend.h"
#include "tests/support/session_end.h"

namespace lumora {
namespace {

namespace fs = std::filesystem;
using vantor_test::FakePlatform;

const char kScript[] =
    "CONFIG\n"
    "INFOSET = 5,20,14,0,30\n"
    "COLOURS = 15,1,8,1\n"
    "HOTKEYS = ON\n"
    "EXEMPT = !\n"
    "END\n"
    "ITEM 5,7\nTEXT = Messages\nHOTKEY = M\nINFO = Read mail\nSAVEPOS = ON\nEND\n"
    "ITEM 5,8\nTEXT = Bulletin\nHOTKEY = B\nINFO = News\nDISPLAY = NEWS\nSPAWN = door.sh\nEND\n"
    "ITEM 40,7\nTEXT = Sysop\nHOTKEY = s\nINFO = Sysops only\nMINSEC = 100\nEND\n"
    "ITEM 40,8\nTEXT = Leave\nHOTKEY = !\nEND\n";

class MenuRuntime : public ::testing::Test {
  protected:
    MenuState state;
    FakePlatform fake;
    fs::path dir;

    void SetUp() override {
        vantor::ResetEngine();
        vantor::SetExitString(vantor::exitinfo::UserName, "John Doe");
        vantor::SetExitNumber(vantor::exitinfo::Security, 20);
        vantor::SetExitNumber(vantor::exitinfo::Attributes1, 0x08);  // ANSI
        vantor::SetExitNumber(vantor::exitinfo::TimeRemaining, 60);
        vantor::Engine().Session.Online = true;
        vantor::Engine().Session.RemoteActive = true;
        vantor::Engine().Session.TimerFrozen = true;
        plat::SetWindow(1, 1, 80, 23);
        plat::SetTextAttr(0x07);

        // The process id keeps two runs of the same test (other checkouts on the same
        // machine) out of each other's files.
        dir = fs::path("/tmp") /
              ("lumora-rt-" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
               std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "prog");
        fs::create_directories(dir / "node");
        vantor::Engine().Session.ProgramDir = (dir / "prog").string() + "/";
        vantor::Engine().Session.NodeDir = (dir / "node").string() + "/";
        state.PositionFile = vantor::Engine().Session.NodeDir + "TEST.POS";

        ParseMenuScriptText(kScript, state.Menu, nullptr);
        state.Current = 0;
        state.Previous = -1;
        state.SavedBarText.clear();
        state.CurrentAllowed = false;
        state.Navigating = true;
        state.MenuActive = true;
        state.ExemptExit = false;
        state.Key = 0;
        state.ExtKey = 0;
        // The menu screen: row 7 and 8 in cyan dots.
        for (int row : {7, 8})
            for (int col = 1; col <= 80; ++col) Put(col, row, '.', 0x03);
    }
    void TearDown() override { fs::remove_all(dir); }

    static void Put(int col, int row, char c, std::uint8_t attr) {
        std::uint8_t* v = plat::VideoMemory() + 2 * ((row - 1) * 80 + col - 1);
        v[0] = static_cast<std::uint8_t>(c);
        v[1] = attr;
    }
    static std::string Cells(int col, int row, int n) {
        return FakePlatform::ScreenRow(row).substr(static_cast<std::size_t>(col - 1),
                                                   static_cast<std::size_t>(n));
    }
    void WriteFile(const fs::path& p, const std::string& text) const {
        std::ofstream(p, std::ios::binary) << text;
    }
    std::string ReadFile(const fs::path& p) const {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

TEST_F(MenuRuntime, BarIsDrawnAndUndoneFromTheSavedScreenText) {
    RedrawMenu(state);
    EXPECT_EQ(Cells(5, 7, 8), "Messages");
    EXPECT_EQ(FakePlatform::AttrAt(5, 7), 0x1F);  // white on blue: the item may be chosen
    EXPECT_TRUE(state.CurrentAllowed);
    // The info area: the text in yellow, padded with blanks to its width of 30.
    EXPECT_EQ(Cells(5, 20, 30), "Read mail" + std::string(21, ' '));
    EXPECT_EQ(FakePlatform::AttrAt(34, 20), 0x0E);
    EXPECT_EQ(FakePlatform::AttrAt(35, 20), 0x07);
    EXPECT_NE(fake.CallerReceived().find("\x1b[7;5H"), std::string::npos);

    state.Current = 2;  // above the caller's level
    RedrawMenu(state);
    EXPECT_EQ(Cells(1, 7, 20), std::string(20, '.'));
    for (int col = 5; col <= 13; ++col) EXPECT_EQ(FakePlatform::AttrAt(col, 7), 0x03) << col;
    EXPECT_EQ(Cells(40, 7, 5), "Sysop");
    EXPECT_EQ(FakePlatform::AttrAt(40, 7), 0x18);  // dark grey on blue: not allowed
    EXPECT_FALSE(state.CurrentAllowed);
    EXPECT_EQ(Cells(5, 20, 30), "Sysops only" + std::string(19, ' '));
    EXPECT_EQ(state.Previous, 2);
    EXPECT_EQ(state.SavedBarText, "\x0b[03......");
}

TEST_F(MenuRuntime, KeysMoveChooseOrLeave) {
    RedrawMenu(state);
    // A hotkey of an item above the caller's level moves the bar there, nothing more.
    state.Key = 'S';
    HandleMenuKey(state);
    EXPECT_EQ(state.Current, 2);
    EXPECT_TRUE(state.Navigating);
    // Enter on it does nothing.
    state.Key = vantor::key::kEnter;
    HandleMenuKey(state);
    EXPECT_TRUE(state.Navigating);
    // The cursor keys move the bar.
    state.Key = 0;
    state.ExtKey = vantor::scan::kDown;
    HandleMenuKey(state);
    EXPECT_EQ(state.Current, 3);
    state.ExtKey = 0;
    // The hotkey of an allowed item chooses it.
    state.Key = 'b';
    HandleMenuKey(state);
    EXPECT_EQ(state.Current, 1);
    EXPECT_FALSE(state.Navigating);
    EXPECT_TRUE(state.CurrentAllowed);
    EXPECT_EQ(state.Key, vantor::key::kEnter);
    EXPECT_EQ(Cells(5, 8, 8), "Bulletin");
}

TEST_F(MenuRuntime, ExemptKeyLeavesAsItselfEvenWhenItIsAHotkey) {
    RedrawMenu(state);
    state.Key = '!';
    HandleMenuKey(state);
    EXPECT_TRUE(state.ExemptExit);
    EXPECT_FALSE(state.Navigating);
    EXPECT_FALSE(state.CurrentAllowed);
    EXPECT_EQ(state.Key, '!');
    EXPECT_EQ(state.Current, 0);
}

TEST_F(MenuRuntime, DisplayAndCommandItemShowsRunsAndComesBack) {
    WriteFile(dir / "prog" / "NEWS.ASC", "Today's bulletin");
    state.Current = 1;
    RedrawMenu(state);
    std::vector<std::uint8_t> before(plat::VideoMemory(), plat::VideoMemory() + 4000);
    fake.ClearCallerReceived();
    ActOnItem(state);
    EXPECT_NE(fake.CallerReceived().find("Today's bulletin"), std::string::npos);
    ASSERT_EQ(fake.Commands().size(), 1u);
    EXPECT_NE(fake.Commands()[0].find("door.sh"), std::string::npos);
    EXPECT_EQ(fake.CommandsFor()[0], plat::CommandFor::Caller) << "a door talks to the caller";
    std::vector<std::uint8_t> after(plat::VideoMemory(), plat::VideoMemory() + 4000);
    // The menu screen, bar and all, is back (rows 24 and 25 belong to the status bar).
    before.resize(23 * 160);
    after.resize(23 * 160);
    EXPECT_EQ(after, before);
    EXPECT_TRUE(state.Navigating);
    EXPECT_TRUE(state.MenuActive);
    EXPECT_EQ(state.Key, 0);
    EXPECT_EQ(state.Previous, 1);
}

TEST_F(MenuRuntime, ExitItemSavesThePositionOnlyWhenAsked) {
    state.Current = 0;
    EXPECT_EQ(vantor_test::HowItEnds([&] { ActOnItem(state); }), vantor_test::kShutDown);
    std::string pos = ReadFile(state.PositionFile);
    ASSERT_EQ(pos.size(), kPositionRecordSize);
    EXPECT_EQ(pos[0], 'M');
    EXPECT_EQ(pos.substr(1, 9), "\x08John Doe");

    fs::remove(state.PositionFile);
    state.Current = 3;
    EXPECT_EQ(vantor_test::HowItEnds([&] { ActOnItem(state); }), vantor_test::kShutDown);
    EXPECT_FALSE(fs::exists(state.PositionFile));
}

// A position that cannot be saved (here a folder stands under its name) still ends the
// door as the item says, and the log says why the next start will not find it.
TEST_F(MenuRuntime, APositionThatCannotBeSavedIsLogged) {
    WriteFile(dir / "node" / "RA.LOG", "");
    fs::create_directory(state.PositionFile);
    state.Current = 0;
    EXPECT_EQ(vantor_test::HowItEnds([&] { ActOnItem(state); }), vantor_test::kShutDown);
    EXPECT_TRUE(fs::is_directory(state.PositionFile));
    const std::string log = ReadFile(dir / "node" / "RA.LOG");
    EXPECT_NE(log.find("Position file not written: " + plat::ResolvePath(state.PositionFile) +
                       " (opened to be written): " + std::strerror(EISDIR)),
              std::string::npos)
        << log;
}

TEST_F(MenuRuntime, OwnPositionPicksTheStartItemAndIsUsedOnce) {
    ASSERT_TRUE(WritePositionFile(state.PositionFile, 'B', "John Doe").Ok());
    TakeStartPosition(state);
    EXPECT_EQ(state.Menu.StartKey, 'B');
    EXPECT_EQ(StartingItem(state.Menu, state.Menu.StartKey), 1);
    EXPECT_FALSE(fs::exists(state.PositionFile));
}

TEST_F(MenuRuntime, AnotherCallersPositionClearsTheNode) {
    WriteFile(dir / "node" / "RA.LOG", "");
    ASSERT_TRUE(WritePositionFile(state.PositionFile, 'B', "Jane Roe").Ok());
    WriteFile(dir / "node" / "FILES.POS", "x");
    WriteFile(dir / "node" / "EXITINFO.BBS", "keep");
    state.Menu.StartKey = 's';
    plat::GotoXY(1, 1);
    TakeStartPosition(state);
    EXPECT_EQ(state.Menu.StartKey, 's');  // the script's start key stays
    EXPECT_FALSE(fs::exists(state.PositionFile));
    EXPECT_FALSE(fs::exists(dir / "node" / "FILES.POS"));
    EXPECT_TRUE(fs::exists(dir / "node" / "EXITINFO.BBS"));
    EXPECT_NE(ReadFile(dir / "node" / "RA.LOG")
                  .find("Position Files deleted as User Name did not match."),
              std::string::npos);
    EXPECT_NE(FakePlatform::ScreenRow(1).find("User Name in Position file does not Match."),
              std::string::npos);
    EXPECT_NE(FakePlatform::ScreenRow(2).find("Attempting to delete Position files in /tmp/"),
              std::string::npos);
}

TEST_F(MenuRuntime, StuffKeysStoresEachKeyOnceAndNeverHangs) {
    StuffKeys("abc");
    EXPECT_EQ(fake.Stuffed(), "abc");

    FakePlatform other;  // a key already waiting: the first key is lost
    other.TypeLocal("z");
    StuffKeys("xy");
    EXPECT_EQ(other.Stuffed(), "y");
}

TEST_F(MenuRuntime, StuffKeysToAFileOrARefusingTerminalDoesNotRepeat) {
    fake.SetStuffReachesKeyboard(false);  // as with a keyboard buffer file
    StuffKeys("Q");
    EXPECT_EQ(fake.Stuffed(), "Q");
    fake.SetStuffRefused(true);
    StuffKeys("R");
    EXPECT_EQ(fake.Stuffed(), "Q");
}

// The whole run: start, a move, a display item and back, then an exit item by hotkey.
TEST_F(MenuRuntime, RunFromStartToExit) {
    std::string script = kScript;
    script.insert(0, "CONFIG\nANSI = START\nSTARTAT = B\nEND\n");
    WriteFile(dir / "prog" / "TEST.LUM", script);
    WriteFile(dir / "prog" / "START.ASC", "The menu screen");
    WriteFile(dir / "prog" / "NEWS.ASC", "Bulletin");
    WriteFile(dir / "node" / "RA.LOG", "");
    FakePlatform::SetArgs({"lumora", "TEST", vantor::Engine().Session.NodeDir});
    fake.CallerSends("mmm");  // typed ahead: dropped before the menu reads keys
    const fs::path ran = dir / "node" / "command-ran";
    fake.onCommand = [ran](std::string_view line) {
        std::ofstream(ran) << line;
        return 0;
    };
    fake.onIdle = [this, step = 0]() mutable {
        // Each time the menu waits for a key, the caller sends the next one.
        const char* keys[] = {"\x1b[A", "\x1b[B", "\r", "m"};
        if (step < 4 && !fake.CallerBytesLeft()) fake.CallerSends(keys[step++]);
    };
    EXPECT_EQ(vantor_test::ExitCodeOf(RunMenu), 0);
    EXPECT_EQ(fake.ReleaseCount(), 1);
    std::string pos = ReadFile(dir / "node" / "TEST.POS");
    ASSERT_EQ(pos.size(), kPositionRecordSize);
    EXPECT_EQ(pos[0], 'M');
    EXPECT_NE(ReadFile(ran).find("door.sh"), std::string::npos);
    std::string log = ReadFile(dir / "node" / "RA.LOG");
    EXPECT_NE(log.find("Fired Up."), std::string::npos);
    // The shut-down ran once, after the exit item had handed its key on.
    const auto terminated = log.find("Engine terminated.");
    ASSERT_NE(terminated, std::string::npos) << log;
    EXPECT_EQ(log.find("Engine terminated.", terminated + 1), std::string::npos) << log;
    EXPECT_EQ(fake.Stuffed(), "M");
}

// The caller typed ahead and hung up while the start screen was shown: the discard of what
// was typed ends at the hang-up, whatever the line still holds.
TEST_F(MenuRuntime, TypeAheadDiscardEndsAtAHangup) {
    WriteFile(dir / "prog" / "TEST.LUM", kScript);
    WriteFile(dir / "node" / "RA.LOG", "");
    FakePlatform::SetArgs({"lumora", "TEST", vantor::Engine().Session.NodeDir});
    vantor_test::LingeringLine line(fake, "mm\x1b[Am", 1);
    StartMenu(state);
    EXPECT_LT(line.vainPeeks, 10) << "the line was asked again and again";
    EXPECT_EQ(state.Current, 0);
}

}  // namespace
}  // namespace lumora
