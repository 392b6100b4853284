// The setup screen against the fake platform: its fixed image, moving between the
// options, changing them, and what Esc and Ctrl-Enter do to a copy of the program file.
#include "engine/core/setupscreen.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/lifecycle.h"
#include "engine/state/session.h"
#include "engine/state/settings.h"
#include "platform/platform.h"
#include "tests/support/fake_platform.h"
#include "tests/support/screen_dump.h"

namespace {

using vantor_test::FakePlatform;

// Reads the whole file in binary, so bytes compare one to one. A file that cannot be opened gives
// an empty string, not an error, so callers that need content must test for that.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Lets a test tell a file that was replaced from one left alone even when both hold the same
// bytes. If stat fails, the zeroed struct makes this return 0.
ino_t Inode(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_ino;
}

// An extended key is two bytes, a NUL and then the scan code. The NUL is built with a count
// because a plain "\0" literal would convert to an empty string.
std::string Ext(std::uint8_t scan) {
    return std::string(1, '\0') + static_cast<char>(scan);
}
const std::string kUp = Ext(0x48);
const std::string kDown = Ext(0x50);
const std::string kLeft = Ext(0x4B);
const std::string kRight = Ext(0x4D);
const std::string kEnd = Ext(0x4F);
const std::string kDel = Ext(0x53);
const std::string kEsc = "\x1b";
// Ctrl-Enter arrives as a line feed, while plain Enter is "\r"; the screen saves on the first and
// changes an option on the second.
const std::string kCtrlEnter = "\n";

// Where each option's label starts and how long it is, as the screen lays them out.
struct LabelPlace {
    // Columns and rows count from 1, as on the screen.
    int col, row, length;
};
// Option n is entry n - 1: 1 to 7 fill the left column from row 7 down, 8 to 14 the right one.
// Option 12, the delay, is {39, 11, 17}.
const LabelPlace kLabels[14] = {
    {17, 7, 12}, {17, 8, 12}, {17, 9, 12}, {17, 10, 12}, {17, 11, 12}, {17, 12, 12}, {17, 13, 12},
    {39, 7, 12}, {39, 8, 12}, {39, 9, 12}, {39, 10, 12}, {39, 11, 17}, {39, 12, 17}, {39, 13, 17},
};

const std::string kBanner = "[Lumora v0.2Alpha] by [D. Hollinworth/Hollinworth] 1996.";

// The characters of row `row` from column `col` on.
std::string Cells(int col, int row, int length) {
    // Columns count from 1 and string positions from 0, hence the minus one.
    return FakePlatform::ScreenRow(row).substr(static_cast<std::size_t>(col - 1),
                                               static_cast<std::size_t>(length));
}

// Gives each test its own directory with a copy of the running test program, and names that copy
// as the program, so saving patches the copy and never the running file. Tests drive the screen
// through Run and then compare the copy with original_.
class SetupScreen : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/setup-unit-XXXXXX";
        // mkdtemp writes the final name into the array, so it must be writable and dir_ may be set
        // only afterwards.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        // The test program holds the platform's settings block as the door does.
        original_ = Slurp("/proc/self/exe");
        // With an empty original, Changed would have nothing to compare and would report no
        // difference.
        ASSERT_FALSE(original_.empty());
        prog_ = dir_ + "/lumora";
        std::ofstream(prog_, std::ios::binary) << original_;
        ASSERT_EQ(chmod(prog_.c_str(), 0755), 0);
        FakePlatform::SetArgs({prog_, "/SETUP"});
        vantor::ProgramTitle = "Lumora v0.2Alpha";
        vantor::EngineAuthor = vantor::kEngineAuthor;
        vantor::EngineMaker = vantor::kEngineMaker;
        vantor::EngineYear = vantor::kEngineYear;
    }
    void TearDown() override {
        // The immutable flag that one test sets on the directory has to go first, or rm could not
        // empty it. The semicolon lets rm run even when chattr fails or does not exist.
        [[maybe_unused]] const int cleaned =
            std::system(("chattr -i '" + dir_ + "' 2>/dev/null; rm -rf '" + dir_ + "'").c_str());
        FakePlatform::SetArgs({});
    }

    // Types the keys, runs the setup screen, and when the keys are used up calls `atRest`
    // (if given) on the screen as it then stands, then types `last` to leave.
    void Run(const std::string& keys, const std::string& last = kEsc,
             const std::function<void()>& atRest = nullptr) {
        // The idle hook can be called many times; this flag makes sure that atRest runs and `last`
        // is typed just once.
        bool left = false;
        fake_.onIdle = [&] {
            // While typed keys are still unread the screen has not settled, so the hook waits for
            // a later call.
            if (left || fake_.LocalKeysLeft()) return;
            if (atRest) atRest();
            fake_.TypeLocal(last);
            left = true;
        };
        fake_.TypeLocal(keys);
        (void)vantor::EngineSetupScreen();  // the tests look at the lines and the file
        // The hook refers to locals of this call, so it must not outlive it.
        fake_.onIdle = nullptr;
    }

    // The option whose label is highlighted, 0 when none is, -1 when more than one is.
    static int Highlighted() {
        int found = 0;
        for (int n = 1; n <= 14; ++n) {
            const LabelPlace& p = kLabels[n - 1];
            const std::uint8_t a = FakePlatform::AttrAt(p.col, p.row);
            if (a == 0x4F)
                found = found ? -1 : n;
            else
                EXPECT_EQ(a, 0x0F) << "label of option " << n;
        }
        return found;
    }

    // Offsets at which the program file now differs from the program as built.
    std::vector<std::size_t> Changed() const {
        const std::string now = Slurp(prog_);
        std::vector<std::size_t> at;
        EXPECT_EQ(now.size(), original_.size());
        // A difference in size is already reported above; stopping at the shorter length keeps the
        // indexing in range.
        for (std::size_t i = 0; i < now.size() && i < original_.size(); ++i)
            if (now[i] != original_[i]) at.push_back(i);
        return at;
    }

    // The settings block's place in the program file, found by patching a scratch copy.
    std::size_t BlockOffset() const {
        // The zeros overwrite the block, so the first byte that differs from the original marks
        // its start. This needs the block's first byte as built to be other than zero; otherwise
        // the offset found would be too high.
        const std::string scratch = dir_ + "/scratch";
        std::ofstream(scratch, std::ios::binary) << original_;
        const std::uint8_t zero[3] = {0, 0, 0};
        const plat::Status written = plat::PatchSettingsBlock(scratch, zero);
        EXPECT_TRUE(written.Ok()) << written.Text();
        const std::string patched = Slurp(scratch);
        std::remove(scratch.c_str());
        for (std::size_t i = 0; i < patched.size(); ++i)
            if (patched[i] != original_[i]) return i;
        ADD_FAILURE() << "no settings block found";
        return 0;
    }

    // Holds two bytes of option bits and then the delay. The offset comes from original_, so it
    // stays right after the copy has been patched.
    std::string Block() const { return Slurp(prog_).substr(BlockOffset(), 3); }

    FakePlatform fake_;
    std::string dir_, prog_, original_;
};

TEST_F(SetupScreen, FixedImageWithTheSettingsAsBuilt) {
    Run("", kEsc, [] {
        vantor_test::ExpectGolden("setup_screen");
        // Title bar: blue double line, grey brackets, white words.
        EXPECT_EQ(Cells(2, 1, 26), "[Hollinworth Engine Setup]");
        // The text with its brackets takes 23 columns, 57 to 79, and the last cell, column 80, is
        // the double line going on.
        EXPECT_EQ(Cells(57, 1, 24), "[v0.2Alpha August 1996]\xCD");
        EXPECT_EQ(FakePlatform::AttrAt(1, 1), 0x01);
        EXPECT_EQ(FakePlatform::AttrAt(2, 1), 0x07);
        EXPECT_EQ(FakePlatform::AttrAt(3, 1), 0x0F);
        EXPECT_EQ(FakePlatform::AttrAt(79, 1), 0x07);
        // Labels between their brackets, option 1 selected, values in grey.
        EXPECT_EQ(Cells(16, 7, 18), "[MSGINFO .BBS] : Y");
        EXPECT_EQ(Cells(38, 11, 26), "[Ext Char Delay   ] : 30  ");
        EXPECT_EQ(Highlighted(), 1);
        EXPECT_EQ(FakePlatform::AttrAt(33, 7), 0x07);
        EXPECT_EQ(FakePlatform::AttrAt(14, 7), 0x0B);
        for (int n = 1; n <= 14; ++n) {
            const LabelPlace& p = kLabels[n - 1];
            // The value follows the label after the four characters "] : ". Option 1 gives 17 + 12
            // + 4 = 33, option 12 gives 39 + 17 + 4 = 60.
            EXPECT_EQ(Cells(p.col + p.length + 4, p.row, 3), n == 12 ? "30 " : "Yes") << n;
        }
        // Help line from column 7, blanks to column 72, inside the INFO box.
        EXPECT_EQ(Cells(7, 19, 67),
                  "Read MSGINFO.BBS at Door Startup?" + std::string(33, ' ') + " ");
        EXPECT_EQ(FakePlatform::AttrAt(72, 19), 0x07);
        EXPECT_EQ(FakePlatform::AttrAt(73, 19), 0x0B);
        // Shadows: row 16 from column 15 to 67, row 21 from column 6 to 76.
        EXPECT_EQ(FakePlatform::AttrAt(14, 16), 0x07);
        EXPECT_EQ(FakePlatform::AttrAt(15, 16), 0x08);
        EXPECT_EQ(FakePlatform::AttrAt(67, 16), 0x08);
        EXPECT_EQ(FakePlatform::AttrAt(68, 16), 0x07);
        EXPECT_EQ(FakePlatform::AttrAt(6, 21), 0x08);
        EXPECT_EQ(FakePlatform::AttrAt(76, 21), 0x08);
        EXPECT_EQ(FakePlatform::CharAt(15, 16), 0xB1);
        // Bottom line: ESC, CTRL-ENTER and F10 in white.
        EXPECT_EQ(Cells(1, 25, 57), " Press [ESC] to cancel or [CTRL-ENTER] or [F10] to Save. ");
        // Each pair of columns pins an edge: the bracket is at 8 and ESC starts at 9, CTRL-ENTER
        // ends at 37 before the bracket at 38, F10 fills 44 to 46.
        EXPECT_EQ(FakePlatform::AttrAt(8, 25), 0x07);
        EXPECT_EQ(FakePlatform::AttrAt(9, 25), 0x0F);
        EXPECT_EQ(FakePlatform::AttrAt(37, 25), 0x0F);
        EXPECT_EQ(FakePlatform::AttrAt(38, 25), 0x07);
        EXPECT_EQ(FakePlatform::AttrAt(44, 25), 0x0F);
        EXPECT_EQ(FakePlatform::AttrAt(46, 25), 0x0F);
        EXPECT_EQ(FakePlatform::AttrAt(47, 25), 0x07);
    });
}

TEST_F(SetupScreen, MovingBetweenOptions) {
    struct Case {
        const char* what;
        std::string keys;
        int selected;
    };
    // Up and down treat the 14 options as a ring. Left and right both go to the same row of the
    // other column, seven options away: 3 to 10 and back, and from 7, reached by eight ups, to 14.
    const Case cases[] = {
        {"down", kDown, 2},
        {"up from 1 wraps to 14", kUp, 14},
        {"down from 14 wraps to 1", kUp + kDown, 1},
        {"left from 3", kDown + kDown + kLeft, 10},
        {"right from 10", kDown + kDown + kLeft + kRight, 3},
        {"left from 10", kDown + kDown + kLeft + kLeft, 3},
        {"right from 7", kUp + kUp + kUp + kUp + kUp + kUp + kUp + kUp + kRight, 14},
        {"other keys do nothing", "ab" + Ext(0x47), 1},
    };
    const char* help14 = "Init/Close the FOSSIL After loading/Closing the door?";
    for (const Case& c : cases) {
        int selected = 0;
        std::string help;
        // Every run opens a new screen on option 1, so each case's keys count from there.
        Run(c.keys, kEsc, [&] {
            selected = Highlighted();
            help = Cells(7, 19, 66);
        });
        EXPECT_EQ(selected, c.selected) << c.what;
        if (c.selected == 14) {
            EXPECT_EQ(help, help14 + std::string(66 - 53, ' ')) << c.what;
        }
    }
    // A short help line after the long one of option 12 leaves no trace of it.
    std::string help;
    // Three ups lead from 1 to 12 and the down to 13, whose help has 40 characters; 26 blanks must
    // cover the rest of the 66.
    Run(kUp + kUp + kUp + kDown, kEsc, [&] { help = Cells(7, 19, 66); });
    EXPECT_EQ(help, "Display the Users Alias in Status Bar 1?" + std::string(26, ' '));
}

TEST_F(SetupScreen, EnterFlipsAnOptionBackAndForth) {
    std::string once, twice;
    Run("\r", kEsc, [&] { once = Cells(33, 7, 3); });
    // The run before left with Esc, so this one starts from Yes again and two flips bring it back.
    // Had the first flip been kept, this would end at No.
    Run("\r\r", kEsc, [&] { twice = Cells(33, 7, 3); });
    EXPECT_EQ(once, "No ");
    EXPECT_EQ(twice, "Yes");
}

TEST_F(SetupScreen, DelayFieldStoresTheNumberAsAByte) {
    const std::string toDelay = kUp + kUp + kUp;  // 1 -> 14 -> 13 -> 12
    struct Case {
        const char* what;
        std::string typed;
        std::string shown;
        std::uint8_t stored;
    };
    // The number is kept modulo 256: 300 - 256 = 44. Each run starts from the 30 held by the
    // running program, not from what the case before saved: "edited in place" turns 30 into 3 and
    // then 35 although the file holds 0 by then.
    const Case cases[] = {
        {"300 wraps", kDel + kDel + "300\r", "44  ", 44},
        {"nothing", kDel + kDel + "\r", "0   ", 0},
        {"edited in place", kEnd + "\b5\r", "35  ", 35},
        {"blank inside is no number", kDel + kDel + "2 5\r", "0   ", 0},
        {"Esc keeps the old value", "9" + kEsc, "30  ", 30},
    };
    const std::size_t offset = BlockOffset();
    for (const Case& c : cases) {
        std::string shown;
        int selected = 0;
        // The first Enter opens the field. Esc in the last case closes only the field, so
        // Ctrl-Enter afterwards still saves, with 30.
        Run(toDelay + "\r" + c.typed, kCtrlEnter, [&] {
            shown = Cells(60, 11, 4);
            selected = Highlighted();
        });
        EXPECT_EQ(shown, c.shown) << c.what;
        EXPECT_EQ(selected, 12) << c.what;
        // The delay is the block's third byte. The cast avoids a negative value where char is
        // signed.
        EXPECT_EQ(static_cast<std::uint8_t>(Slurp(prog_)[offset + 2]), c.stored) << c.what;
    }
}

TEST_F(SetupScreen, SaveWritesOnlyTheOptionBits) {
    // Every Yes/No option switched off: the unused bits stay as the file holds them.
    std::string keys;
    // Enter on option 12 would open the number field instead of flipping, so that one is only
    // stepped over.
    for (int n = 1; n <= 14; ++n) keys += (n == 12 ? "" : "\r") + kDown;
    Run(keys, kCtrlEnter);
    const std::size_t offset = BlockOffset();
    EXPECT_EQ(Changed(), (std::vector<std::size_t>{offset, offset + 1}));
    // 0x80 has seven bits cleared and 0x90 six, together the 13 Yes/No options; the bits still set
    // belong to no option. The delay stays 0x1e, which is 30.
    EXPECT_EQ(Block(), std::string("\x80\x90\x1e", 3));
    EXPECT_EQ(
        fake_.ConsoleLines(),
        (std::vector<std::string>{kBanner, "", "Engine Setup : Patched EXE with New Settings."}));
    for (int row = 1; row <= 25; ++row) {
        EXPECT_EQ(FakePlatform::ScreenRow(row), std::string(80, ' ')) << row;
        EXPECT_EQ(FakePlatform::AttrAt(1, row), 0x07) << row;
    }
}

TEST_F(SetupScreen, SaveWithoutChangesStillRewritesTheFile) {
    // Ctrl-Enter, and F10 for the terminals that send Ctrl-Enter as Enter.
    for (const std::string& save : {kCtrlEnter, Ext(0x44)}) {
        // Taken anew for each key, since every save puts a new file in place.
        const ino_t before = Inode(prog_);
        Run("", save);
        EXPECT_TRUE(Changed().empty());
        EXPECT_NE(Inode(prog_), before) << "the file was written again";
        EXPECT_EQ(fake_.ConsoleLines().back(), "Engine Setup : Patched EXE with New Settings.");
    }
    // Other function keys do not save.
    const ino_t before = Inode(prog_);
    // These are F9 and F1. Esc then leaves, so an unchanged inode shows that neither of them
    // saved.
    Run(Ext(0x43) + Ext(0x3B), kEsc);
    EXPECT_EQ(Inode(prog_), before);
    EXPECT_EQ(fake_.ConsoleLines().back(), "Engine Setup : No Alterations made.");
}

TEST_F(SetupScreen, ProgramFileOfAPackageIsRefusedBeforeTheScreen) {
    const std::string packaged = "/usr/bin/dash";
    if (std::system("dpkg-query -W dash >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no package database that knows " << packaged;
    // The argument is the system's own file here, not the copy, so its bytes are kept to compare
    // at the end.
    const std::string before = Slurp(packaged);
    FakePlatform::SetArgs({packaged, "/SETUP"});
    fake_.TypeLocal(kCtrlEnter);  // would save at once if the screen opened
    EXPECT_FALSE(vantor::EngineSetupScreen().Ok());
    const std::vector<std::string>& lines = fake_.ConsoleLines();
    // The banner, an empty line, the outcome and the reason.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2], "Engine Setup : EXE NOT patched, settings unchanged.");
    EXPECT_NE(lines[3].find(packaged + " belongs to the package dash"), std::string::npos)
        << lines[3];
    EXPECT_NE(lines[3].find("ln -s " + packaged), std::string::npos) << lines[3];
    EXPECT_EQ(Slurp(packaged), before);
}

TEST_F(SetupScreen, EscLeavesTheFileAlone) {
    const ino_t before = Inode(prog_);
    // Options 1 and 2 are both flipped, so there are changes for Esc to drop.
    Run("\r" + kDown + "\r", kEsc);
    EXPECT_TRUE(Changed().empty());
    EXPECT_EQ(Inode(prog_), before);
    EXPECT_EQ(fake_.ConsoleLines(),
              (std::vector<std::string>{kBanner, "", "Engine Setup : No Alterations made."}));
}

TEST_F(SetupScreen, WithoutALocalConsoleNothingChanges) {
    fake_.SetLocalConsole(false);
    EXPECT_TRUE(vantor::EngineSetupScreen().Ok());
    EXPECT_TRUE(Changed().empty());
    EXPECT_EQ(fake_.ConsoleLines().back(), "Engine Setup : No Alterations made.");
}

TEST_F(SetupScreen, UnwritableProgramFileIsReportedAndLeftAlone) {
    // The flag goes on the directory, so no file can be created or replaced in it, even by root,
    // whom mode bits would not stop. BlockOffset and Block cannot be used from here on, as they
    // need a scratch file there.
    if (std::system(("chattr +i '" + dir_ + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "chattr +i is not available here";
    // The flip makes sure that a save that did get through would show up in Changed.
    fake_.TypeLocal("\r" + kCtrlEnter);
    EXPECT_FALSE(vantor::EngineSetupScreen().Ok());
    EXPECT_TRUE(Changed().empty());
    ASSERT_EQ(fake_.ConsoleLines().size(), 4u);
    EXPECT_EQ(fake_.ConsoleLines()[2], "Engine Setup : EXE NOT patched, settings unchanged.");
    const std::string& line = fake_.ConsoleLines()[3];
    EXPECT_NE(line.find(prog_ + " lies in " + dir_ + ", which this user cannot write"),
              std::string::npos)
        << line;
}

TEST_F(SetupScreen, PatchOwnFileKeepsWhatEarlierCallsWrote) {
    const std::uint8_t delay = 99;
    const std::uint8_t files1 = 0x0F;
    ASSERT_TRUE(vantor::PatchOwnFile(vantor::kExtCharDelayByte, &delay, 1).Ok());
    ASSERT_TRUE(vantor::PatchOwnFile(vantor::kStartupFiles1Byte, &files1, 1).Ok());
    // The second call must build on the file as the first left it: 0x0f is new, 0xff is as built
    // and 0x63 is the 99 written before.
    EXPECT_EQ(Block(), std::string("\x0f\xff\x63", 3));

    // The delay is the last of the three bytes, so the second of these two would fall just past
    // the block.
    const std::uint8_t two[2] = {1, 2};
    const plat::Status outside = vantor::PatchOwnFile(vantor::kExtCharDelayByte, two, 2);
    EXPECT_FALSE(outside.Ok());
    EXPECT_EQ(outside.Code(), vantor::kIoRangeError);
    EXPECT_EQ(outside.Text(), "the bytes lie outside the settings block");
    // The refusal covers the whole write: the first byte would have fitted, yet the delay is still
    // 99 and not 1.
    EXPECT_EQ(Block(), std::string("\x0f\xff\x63", 3));
}

}  // namespace
