// The sysop's user editor against the fake platform: the form and its movement rules,
// storing each kind of field, the flag editor, the password rules and the choice between
// keeping and throwing away the changes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/bbsfiles/exitinfo.h"
#include "engine/bbsfiles/sysfiles.h"
#include "engine/state/session.h"
#include "engine/sysop/usereditor.h"
#include "platform/platform.h"
#include "tests/engine/sysop/sysop_fixture.h"
#include "tests/support/fake_platform.h"
#include "tests/support/screen_dump.h"

namespace {

using namespace vantor;
namespace fs = std::filesystem;

// An attribute holds the background in the high four bits and the text colour in the low four.
// Both values follow from the colours SetUp stores: the highlight pairs the input text colour 11
// with the window background 7, not with the input background 0.
constexpr std::uint8_t kWindowAttr = 0x70;     // 0 on 7
constexpr std::uint8_t kHighlightAttr = 0x7B;  // 11 on 7

// The items that exist, in the order Cursor down visits them.
const std::vector<int> kItems = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                 17, 18, 19, 20, 21, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35,
                                 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57};

// The form has three columns of labels, but the middle one starts at 28 for items up to 30 and at
// 25 from 31 on. The numbers missing from kItems fall into these ranges too and have no label
// there.
int LabelCol(int n) {
    return n <= 21 ? 2 : n <= 30 ? 28 : n <= 42 ? 25 : 53;
}
int LabelRow(int n) {
    // Each column holds 21 numbers from row 2 down: item 21 is on row 22, item 43 is back on row
    // 2, and items 14, 35 and 56 share row 15.
    return (n - 1) % 21 + 2;
}

std::string Ext(std::uint8_t scan) {
    // The zero byte is built by count because a string made from the literal "\0" would be empty.
    return std::string(1, '\0') + char(scan);
}
const std::string kDown = Ext(0x50), kUp = Ext(0x48), kLeft = Ext(0x4B), kRight = Ext(0x4D);
const std::string kDel = Ext(0x53), kEnd = Ext(0x4F);

// Keys that move the highlight from item 1 to item n with Cursor down.
std::string To(int n) {
    // Steps are counted along kItems, not by number: To(17) is 15 presses, as there is no item 16.
    // The highlight must stand on item 1 when the keys are read. A number not in the list yields a
    // full lap, which ends on item 1 again.
    std::string keys;
    for (int i : kItems) {
        if (i == n) break;
        keys += kDown;
    }
    return keys;
}

// Empties a field when n is at least the length of its text; surplus Deletes do nothing, so tests
// pass the field's width or more, such as 7 for the credit 1234.
std::string Dels(int n) {
    std::string k;
    for (int i = 0; i < n; ++i) k += kDel;
    return k;
}

// Runs the editor on a record built directly in the global ExitInfo and saved to a temporary
// directory, without the board writer. `original` is that record as saved, which tests copy back
// between runs. Keys come in two ways: queued in advance through Edit, or typed by `steps`, one
// step per idle wait, when the screen has to be looked at in between.
class UserEditorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so the template has to be a writable array.
        char tmpl[] = "/tmp/usereditor-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        // The trailing slash belongs to the value, as file names are appended to it directly.
        NodeDir = root.string() + "/";
        SystemDir = NodeDir;

        // These records are globals that outlive a test, so they are zeroed before the fields are
        // set; without that, an earlier test's edits would show up here.
        std::memset(ExitInfo.bytes, 0, sizeof ExitInfo.bytes);
        std::memset(ConfigRa.bytes, 0, sizeof ConfigRa.bytes);
        SetNumber(ConfigRa.bytes, configra::FrameTextColour, 15);
        SetNumber(ConfigRa.bytes, configra::FrameBackColour, 1);
        SetNumber(ConfigRa.bytes, configra::WindowTextColour, 0);
        SetNumber(ConfigRa.bytes, configra::WindowBackColour, 7);
        SetNumber(ConfigRa.bytes, configra::InputTextColour, 11);
        SetNumber(ConfigRa.bytes, configra::InputBackColour, 0);
        SetExitString(exitinfo::UserName, "John Doe");
        SetExitString(exitinfo::Location, "Springfield");
        // Longer than the 66 characters the editor lets into the comment, so the limit can be
        // tested against a stored value that exceeds it.
        SetExitString(exitinfo::Comment, std::string(80, 'c'));
        SetExitString(exitinfo::LastTime, "10:30");
        SetExitString(exitinfo::LastDate, "12-21-96");
        SetExitString(exitinfo::Password, "OLDPW");
        // The checksum has to match the plain password, or the editor would treat the plain text
        // as stale and ask before changing it.
        SetExitNumber(exitinfo::PasswordCrc, static_cast<std::int32_t>(PasswordCrcOf("OLDPW")));
        SetExitNumber(exitinfo::Security, 100);
        SetExitNumber(exitinfo::Credit, 1234);
        SetExitNumber(exitinfo::TimeRemaining, 45);
        // 4 is the last date format, so one Enter on the item wraps to 1.
        SetExitNumber(exitinfo::DateFormat, 4);
        SetExitChar(exitinfo::Protocol, 'Z');
        SetExitNumber(exitinfo::StatusPage, 1);
        // All eight flags of the first set start on, so a test can see the ones it leaves out
        // being cleared.
        ExitInfo.bytes[exitinfo::FlagSets.offset] = 0xFF;
        std::ofstream(root / "EXITINFO.BBS").flush();  // the record is written only over a file
        ASSERT_TRUE(SaveExitInfo().Ok());
        // Copied right after the save, so memory, file and `original` agree; the tests that throw
        // edits away compare against this.
        original = ExitInfo;

        RemoteActive = false;
        Online = true;
        ScreenLayout = 1;
        plat::SetWindow(1, 1, 80, 23);
        plat::SetTextAttr(0x07);
    }
    void TearDown() override { fs::remove_all(root); }

    // The item whose label is drawn highlighted; 0 when none or more than one is.
    static int Highlighted() {
        int found = 0;
        for (int n : kItems) {
            // Reads one cell per label, and its attribute alone counts, since the cell itself may
            // be a padding blank. Answering 0 for two highlights makes a test fail when the old
            // label was not redrawn after a move.
            if (vantor_test::FakePlatform::AttrAt(LabelCol(n), LabelRow(n)) != kHighlightAttr)
                continue;
            if (found != 0) return 0;
            found = n;
        }
        return found;
    }

    // Runs the editor on the keys; true when every key was used.
    bool Edit(const std::string& keys) {
        fake.TypeLocal(keys);
        UserEditor();
        // False means the editor ended before the script did, which is how the tests detect that a
        // question was not asked.
        return !fake.LocalKeysLeft();
    }

    vantor_test::FakePlatform fake;
    fs::path root;
    ExitInfoRecord original;
    sysoptest::IdleSteps steps{fake};
};

// The first step types nothing, so the editor falls idle again and takes the second one, which
// leaves with Escape. No question follows, as nothing was changed.
TEST_F(UserEditorTest, FormShowsEveryItem) {
    steps.push_back([] {
        vantor_test::ExpectGolden("usereditor_form", 1, 23);
        EXPECT_EQ(Highlighted(), 1);
    });
    steps.push_back([this] { fake.TypeLocal("\x1b"); });
    UserEditor();
    EXPECT_EQ(std::memcmp(ExitInfo.bytes, original.bytes, kExitInfoSize), 0);
}

// A shorter value overwrites a longer one; the toggles wrap.
TEST_F(UserEditorTest, TogglesRedrawInPlace) {
    auto row = [](int r) { return vantor_test::FakePlatform::ScreenRow(r); };
    steps.push_back([&] {
        // Positions count from 0 while columns count from 1: 1 is column 2, the label column of
        // item 15, and 24 is column 25, that of item 35. The blanks after "Male" further down show
        // that the rest of "Unknown" is wiped.
        EXPECT_EQ(row(16).substr(1, 18), "     Sex : Unknown");
        EXPECT_EQ(row(15).substr(24, 28), "     Date format : DD-Mmm-YY");
    });
    steps.push_back([this] { fake.TypeLocal(To(15) + "\r"); });
    steps.push_back([&] { EXPECT_EQ(row(16).substr(1, 18), "     Sex : Male   "); });
    steps.push_back([this] { fake.TypeLocal("\r"); });
    steps.push_back([&] { EXPECT_EQ(row(16).substr(1, 18), "     Sex : Female "); });
    // Up from 15 goes to 14 on row 15, and Right from there to 35 on the same row.
    steps.push_back([this] { fake.TypeLocal(kUp + kRight + "\r"); });
    steps.push_back([&] { EXPECT_EQ(row(15).substr(24, 28), "     Date format : DD-MM-YY "); });
    // A hex escape takes in every hex digit that follows. "\x1by" is Escape and y, but a letter
    // from a to f or a digit after it would need a split literal.
    steps.push_back([this] { fake.TypeLocal("\x1by"); });
    UserEditor();
    EXPECT_EQ(ExitNumber(exitinfo::Sex), 2u);
    EXPECT_EQ(ExitNumber(exitinfo::DateFormat), 1u);
}

// Left and Right look for an item on the same row and pass over a column that has none. Item 15 on
// row 16 goes straight to 57 because the middle column is empty there, and 17 on row 18 has no
// neighbour, so it stays. Up and Down follow kItems and wrap between 1 and 57. Each row starts
// from where the previous one ended, so the order matters.
TEST_F(UserEditorTest, CursorKeysFollowTheColumns) {
    const struct {
        std::string key;
        int expect;
    } walk[] = {
        {kRight, 43}, {kLeft, 1},   {kUp, 57},    {kDown, 1},  {kLeft, 1},   {To(15), 15},
        {kRight, 57}, {kRight, 57}, {kLeft, 15},  {kDown, 17}, {kRight, 17}, {kUp, 15},
        {kUp, 14},    {kRight, 35}, {kRight, 56}, {kLeft, 35}, {kLeft, 14},
    };
    for (const auto& w : walk) {
        steps.push_back([this, w] { fake.TypeLocal(w.key); });
        // The check is a step of its own, run at the next wait, when the editor has dealt with the
        // key.
        steps.push_back([w] { EXPECT_EQ(Highlighted(), w.expect); });
    }
    steps.push_back([this] { fake.TypeLocal("\x1b"); });
    UserEditor();
}

// Each kind of field, edited and kept with "y".
TEST_F(UserEditorTest, EditedFieldsAreStored) {
    // Enter opens the item's field, a second Enter stores it. In "flag set cut short" the first
    // character is bit 0, so X-X sets bits 0 and 2, 0x05, and the five positions not typed are
    // cleared. The time and date fields take digits alone and keep their separators. Three Enters
    // on the sex go 0, 1, 2, 1: Unknown is not reached again.
    const struct {
        const char* what;
        std::string keys;
        std::function<void()> check;
    } cases[] = {
        {"text", "\r" + kEnd + " Jr\r",
         [] { EXPECT_EQ(ExitString(exitinfo::UserName), "John Doe Jr"); }},
        {"cleared number", To(12) + "\r" + Dels(7) + "\r",
         [] { EXPECT_EQ(ExitSigned(exitinfo::Credit), 0); }},
        {"number with a blank inside", To(12) + "\r" + Dels(7) + "1 2\r",
         [] { EXPECT_EQ(ExitSigned(exitinfo::Credit), 0); }},
        {"number past the field", To(31) + "\r" + Dels(6) + "999999\r",
         [] { EXPECT_EQ(ExitNumber(exitinfo::TimeRemaining), 65535u); }},
        {"flag set cut short", To(8) + "\r" + Dels(8) + "X-X\r",
         [] { EXPECT_EQ(ExitInfo.bytes[exitinfo::FlagSets.offset], 0x05); }},
        {"comment held to 66", To(21) + "\r" + Dels(80) + std::string(70, 'k') + "\r",
         [] { EXPECT_EQ(ExitString(exitinfo::Comment), std::string(66, 'k')); }},
        {"time", To(26) + "\r1145\r", [] { EXPECT_EQ(ExitString(exitinfo::LastTime), "11:45"); }},
        {"date", To(27) + "\r010297\r",
         [] { EXPECT_EQ(ExitString(exitinfo::LastDate), "01-02-97"); }},
        {"protocol", To(56) + "\r" + kDel + "x\r",
         [] { EXPECT_EQ(ExitChar(exitinfo::Protocol), 'x'); }},
        {"protocol emptied", To(56) + "\r" + kDel + "\r",
         [] { EXPECT_EQ(ExitChar(exitinfo::Protocol), '\0'); }},
        {"sex toggles", To(15) + "\r\r\r\r", [] { EXPECT_EQ(ExitNumber(exitinfo::Sex), 1u); }},
        {"date format wraps", To(35) + "\r\r",
         [] { EXPECT_EQ(ExitNumber(exitinfo::DateFormat), 2u); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Undoes the previous row in memory, so a row can count on the values of SetUp.
        ExitInfo = original;
        EXPECT_TRUE(Edit(c.keys + "\x1by"));
        c.check();
    }
}

TEST_F(UserEditorTest, LeavingAsksOnlyAfterAChange) {
    EXPECT_FALSE(Edit("\x1bn"));  // nothing changed: no question, the "n" is left over
    // Takes the leftover "n" off the queue, or the next run would read it as its first key.
    fake.LocalReadKey();
    // Escape in a field changes nothing either.
    EXPECT_FALSE(Edit("\rXYZ\x1b\x1bn"));
    fake.LocalReadKey();
    // Enter on a negative number, which the number field cannot type, keeps it.
    SetExitNumber(exitinfo::Credit, -5);
    // The final comparison needs a copy that includes the -5.
    original = ExitInfo;
    EXPECT_FALSE(Edit(To(12) + "\r\r\x1bn"));
    fake.LocalReadKey();
    EXPECT_EQ(ExitSigned(exitinfo::Credit), -5);
    // A flag toggled twice still counts as a change; the first Escape closes only the
    // flag editor.
    EXPECT_TRUE(Edit(To(43) + "\r\r\r\x1b\x1by"));
    EXPECT_EQ(std::memcmp(ExitInfo.bytes, original.bytes, kExitInfoSize), 0);
}

// Any answer tried here, Escape included, discards the name and the time. With the file removed
// the reload cannot bring the name back, yet the time returns to 45, so it does not depend on the
// file.
TEST_F(UserEditorTest, ThrowingAwayReadsTheRecordAgain) {
    for (const char* answer : {"n", "N", "\x1b"}) {
        SCOPED_TRACE(int(answer[0]));
        ExitInfo = original;
        EXPECT_TRUE(Edit("\r" + Dels(35) + "Someone Else\r" + To(31) + "\r" + Dels(6) + "500\r" +
                         "\x1b" + answer));
        EXPECT_EQ(std::memcmp(ExitInfo.bytes, original.bytes, kExitInfoSize), 0);
    }
    // Without the file the edits stay, but the remaining time still goes back.
    ExitInfo = original;
    fs::remove(root / "EXITINFO.BBS");
    EXPECT_TRUE(Edit("\r" + Dels(35) + "Someone\r" + To(31) + "\r" + Dels(6) + "500\r\x1bn"));
    EXPECT_EQ(ExitString(exitinfo::UserName), "Someone");
    EXPECT_EQ(ExitNumber(exitinfo::TimeRemaining), 45u);
}

// The security dialog writes the record at once, so what was edited before it survives a
// later "n"; the remaining time never does.
TEST_F(UserEditorTest, SecurityDialogWritesEditsBeforeIt) {
    SetNumber(LimitsRa.bytes, limitsra::DailyTimeLimit, 60);
    // Item 31 is on row 11 beside item 10, so Left leads there, and five Ups reach item 5, which
    // opens the security dialog.
    std::string keys = "\r" + kEnd + "X\r" + To(31) + "\r" + Dels(6) + "500\r" + kLeft;
    keys += kUp + kUp + kUp + kUp + kUp + "\r" + Dels(5) + "200\r";  // item 10 up to 5
    for (int i = 0; i < 9; ++i) keys += kDown;                       // on to item 14
    EXPECT_TRUE(Edit(keys + "\r" + Dels(5) + "7\r\x1bn"));
    EXPECT_EQ(ExitString(exitinfo::UserName), "John DoeX");
    EXPECT_EQ(ExitNumber(exitinfo::Security), 200u);
    EXPECT_EQ(ExitNumber(exitinfo::Group), 0u);  // edited after the dialog: thrown away
    // The 500 was typed before the dialog, like the name, but unlike the name it does not survive.
    EXPECT_EQ(ExitNumber(exitinfo::TimeRemaining), 45u);
}

// The keys queued before the call open the flag editor, so the first step already finds it on the
// screen. Its rows start at 3; four Downs reach row 7. \xFA marks a flag that is off, \xFB one
// that is on. Five Ups then go back to row 3 and once round to the last row. Bit 1 and bit 7
// together make the 0x82 checked at the end.
TEST_F(UserEditorTest, FlagEditorTogglesAttributeBits) {
    steps.push_back([] {
        EXPECT_EQ(vantor_test::FakePlatform::ScreenRow(7).substr(52, 22),
                  "   AVATAR graphics : \xFA");
        EXPECT_EQ(vantor_test::FakePlatform::AttrAt(53, 3), kHighlightAttr);
    });
    steps.push_back([this] { fake.TypeLocal(kDown + kDown + kDown + kDown + "\r"); });
    steps.push_back([] {
        EXPECT_EQ(vantor_test::FakePlatform::ScreenRow(7).substr(52, 22),
                  "   AVATAR graphics : \xFB");
        EXPECT_EQ(vantor_test::FakePlatform::AttrAt(53, 7), kHighlightAttr);
        // The row the highlight left must be back in the window colours.
        EXPECT_EQ(vantor_test::FakePlatform::AttrAt(53, 3), kWindowAttr);
    });
    // Up from the first row wraps to the last: Post bill, Attributes2 bit 7.
    steps.push_back([this] { fake.TypeLocal(kUp + kUp + kUp + kUp + kUp + "\r\x1b\x1by"); });
    fake.TypeLocal(To(43) + "\r");
    UserEditor();
    EXPECT_EQ(ExitNumber(exitinfo::Attributes2), 0x82u);
    EXPECT_EQ(ExitNumber(exitinfo::Attributes1), 0u);
}

TEST_F(UserEditorTest, PasswordRules) {
    const std::uint32_t oldCrc = PasswordCrcOf("OLDPW");
    // With plain passwords not kept, or kept but not matching the checksum, the editor asks before
    // it opens an empty field; otherwise the field opens at once with the old text. New text is
    // stored in upper case, so "OldPw" is no change. When nothing is kept, a new password changes
    // the checksum and leaves the plain field as it was.
    const struct {
        const char* what;
        int keepPlain;
        bool validPlain;
        std::string keys;  // after Enter on the item
        bool asks;         // "Change Pwd (y/N)?" is shown
        const char* password;
        std::uint32_t crc;
        bool changed;
    } cases[] = {
        {"not kept: only the checksum", 0, true, "ynewpw\r", true, "OLDPW", PasswordCrcOf("NEWPW"),
         true},
        {"not kept: refused", 0, true, "n", true, "OLDPW", oldCrc, false},
        {"not kept: empty", 0, true, "y\r", true, "OLDPW", oldCrc, false},
        {"kept and known", 1, true, Dels(5) + "newpw\r", false, "NEWPW", PasswordCrcOf("NEWPW"),
         true},
        {"kept: added to", 1, true, kEnd + "2\r", false, "OLDPW2", PasswordCrcOf("OLDPW2"), true},
        {"kept: taken as it is", 1, true, "\r", false, "OLDPW", oldCrc, false},
        {"kept: escaped", 1, true, "x\x1b", false, "OLDPW", oldCrc, false},
        {"kept: same in another case", 1, true, Dels(5) + "OldPw\r", false, "OLDPW", oldCrc, false},
        {"kept but stale", 1, false, "Yfresh\r", true, "FRESH", PasswordCrcOf("FRESH"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExitInfo = original;
        // 1234 stands for a checksum that does not belong to OLDPW, which makes the plain text
        // stale.
        if (!c.validPlain) SetExitNumber(exitinfo::PasswordCrc, 1234);
        const std::uint32_t crcBefore =
            static_cast<std::uint32_t>(ExitSigned(exitinfo::PasswordCrc));
        SetNumber(ConfigRa.bytes, configra::KeepPlainPasswords, c.keepPlain);
        ASSERT_TRUE(SaveExitInfo().Ok());
        bool asked = false;
        bool shown = false;
        std::string field;  // the item's row while the sysop edits
        // With the caller connected, output sent down the line would be recorded, so the empty
        // CallerReceived at the end means something.
        RemoteActive = true;
        fake.ClearCallerReceived();
        fake.TypeLocal(To(4) + "\r");
        // Runs at the first wait after Enter on item 4, with either the question or the open field
        // on row 5. The screen is read before the keys are typed, as they would change it.
        steps.push_back([&] {
            asked = vantor_test::FakePlatform::ScreenRow(5).find("Change Pwd (y/N)?") !=
                    std::string::npos;
            for (int r = 1; r <= 25; ++r)
                shown = shown ||
                        vantor_test::FakePlatform::ScreenRow(r).find("OLDPW") != std::string::npos;
            field = vantor_test::FakePlatform::ScreenRow(5);
            fake.TypeLocal(c.keys);
        });
        steps.push_back([&] {
            EXPECT_NE(vantor_test::FakePlatform::ScreenRow(5).find("PassWord : Not Visible"),
                      std::string::npos);
            // The "y" is sent in the rows that expect a change, because without one the editor
            // leaves without asking and the key would be left over.
            fake.TypeLocal(c.changed ? "\x1by" : "\x1b");
        });
        UserEditor();
        // Drops steps that never ran; they refer to locals of this pass and must not reach the
        // next one.
        steps.clear();
        EXPECT_FALSE(fake.LocalKeysLeft());
        EXPECT_EQ(asked, c.asks);
        // A known plain password is the field's starting text on the sysop's screen, and
        // nothing of the editor ever goes down the caller's line.
        EXPECT_EQ(shown, !c.asks);
        if (!c.asks) {
            // The five letters and ten filler characters show a field 15 wide.
            EXPECT_NE(field.find("PassWord : OLDPW" + std::string(10, '\xb0') + "  "),
                      std::string::npos)
                << field;
        }
        EXPECT_EQ(fake.CallerReceived(), "");
        RemoteActive = false;
        EXPECT_EQ(ExitString(exitinfo::Password), c.password);
        EXPECT_EQ(static_cast<std::uint32_t>(ExitSigned(exitinfo::PasswordCrc)),
                  c.validPlain || c.changed ? c.crc : crcBefore);
    }
}

}  // namespace
