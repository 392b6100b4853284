// RA.LOG lines in both styles, the node tag, a log that is missing, and USERDOES.<node>.
#include "engine/bbsfiles/activitylog.h"

#include "engine/bbsfiles/records.h"
#include "engine/bbsfiles/sysfiles.h"
#include "engine/state/session.h"
#include "tests/support/corefixture.h"

namespace {

using namespace vantor;
using coretest::ReadText;
using coretest::WriteText;

// Each test gets its own node and sys directories under root, points the session at them and stops
// the clock at 5 March 1996, 14:03:22, so whole lines can be compared byte for byte. RA.LOG is
// deliberately not made here: WriteLogLine adds to an existing log only, so a test that expects
// lines must write the file first.
class ActivityLog : public coretest::CoreTest {
  protected:
    void SetUp() override {
        CoreTest::SetUp();
        std::filesystem::create_directories(root / "node");
        std::filesystem::create_directories(root / "sys");
        // A host path closed with a DOS backslash; the tests open the same files by plain host
        // paths.
        Engine().Session.NodeDir = (root / "node").string() + "\\";
        Engine().Session.SystemDir = (root / "sys").string() + "\\";
        fake.SetNow(vantor_test::FakeTime{1996, 3, 5, 14, 3, 22, 0});
    }
    std::filesystem::path Log() const { return root / "node" / "RA.LOG"; }
    vantor_test::FakePlatform fake;
};

TEST_F(ActivityLog, LongStyleHasDateAndNodeTag) {
    // The earlier line must survive, which shows that the log is appended to.
    WriteText(Log(), "earlier line\r\n");
    Engine().Session.NodeNumber = "1";
    EXPECT_EQ(WriteLogLine('>', "SysOp Jumped to DOS."), 0);
    EXPECT_EQ(WriteLogLine('!', "Carrier Lost."), 0);
    EXPECT_EQ(ReadText(Log()),
              "earlier line\r\n"
              "> 05-Mar 14:03:22 RA01 SysOp Jumped to DOS.\r\n"
              "! 05-Mar 14:03:22 RA01 Carrier Lost.\r\n");
}

TEST_F(ActivityLog, NodeTagFromTheNodeNumber) {
    struct Case {
        const char* node;
        const char* tag;
    };
    // The number is padded to two digits, so 3 gives RA03, while 123 keeps all three. An empty or
    // non-numeric node counts as 0.
    for (Case c : {Case{"12", "RA12"}, Case{"3", "RA03"}, Case{"", "RA00"}, Case{"x", "RA00"},
                   Case{"123", "RA123"}}) {
        WriteText(Log(), "");
        Engine().Session.NodeNumber = c.node;
        WriteLogLine('>', "t");
        EXPECT_EQ(ReadText(Log()), std::string("> 05-Mar 14:03:22 ") + c.tag + " t\r\n") << c.node;
    }
}

TEST_F(ActivityLog, OtherStylesHaveTimeOnly) {
    WriteText(Log(), "");
    Engine().Session.NodeNumber = "7";
    // Style 2 drops the date and the node tag and puts two spaces after the time.
    SetNumber(Engine().Records.ConfigRa.bytes, configra::LogStyle, 2);
    fake.SetNow(vantor_test::FakeTime{1996, 11, 30, 9, 5, 7, 0});
    WriteLogLine('>', "Sysop ended chat with user.");
    EXPECT_EQ(ReadText(Log()), "> 09:05:07  Sysop ended chat with user.\r\n");
}

TEST_F(ActivityLog, MissingLogIsNeverCreated) {
    Engine().Session.NodeNumber = "1";
    EXPECT_NE(WriteLogLine('>', "nothing to log to"), 0);
    EXPECT_FALSE(std::filesystem::exists(Log()));
}

TEST_F(ActivityLog, UserDoesIsReplacedEachTime) {
    Engine().Session.NodeNumber = "4";
    WriteUserDoes("Reading menus");
    // Shorter than the first text, so bytes left over from it would show.
    WriteUserDoes("Browsing");
    EXPECT_EQ(ReadText(root / "sys" / "USERDOES.4"), "Browsing\r\n");
    Engine().Session.NodeNumber = "";
    WriteUserDoes("No node");
    EXPECT_EQ(ReadText(root / "sys" / "USERDOES."), "No node\r\n");
}

TEST_F(ActivityLog, LinesStayOneLineWhateverTheTextHolds) {
    WriteText(Log(), "");
    Engine().Session.NodeNumber = "1";
    // CR, LF and ESC each become one space, hence the two spaces before the second "!". Otherwise
    // the text could pass for an entry of its own.
    WriteLogLine('>', "DOS Shell : door Eve\r\n! 05-Mar 14:03:22 RA01 Forged\x1b[2J");
    WriteUserDoes("Playing\r\nX\x1a");
    EXPECT_EQ(ReadText(Log()),
              "> 05-Mar 14:03:22 RA01 DOS Shell : door Eve  ! 05-Mar 14:03:22 RA01 Forged [2J\r\n");
    EXPECT_EQ(ReadText(root / "sys" / "USERDOES.1"), "Playing  X \r\n");
}

// A link in the log's place is the sysop's shared log: its lines go to the file it names,
// and a link to nowhere creates nothing. A link planted in place of the activity file is
// replaced, and the file it points to is never written.
TEST_F(ActivityLog, LinksInTheirPlace) {
    Engine().Session.NodeNumber = "2";
    const auto victim = root / "victim";
    for (const char* target : {"victim", "missing"}) {
        SCOPED_TRACE(target);
        const bool dangling = std::string(target) == "missing";
        // Written afresh each round, because the first round appends to it through the log link.
        WriteText(victim, "keep me\r\n");
        // create_symlink fails on a name that exists, so both names from the previous round go
        // first.
        std::filesystem::remove(Log());
        std::filesystem::remove(root / "sys" / "USERDOES.2");
        std::filesystem::create_symlink(root / target, Log());
        std::filesystem::create_symlink(root / target, root / "sys" / "USERDOES.2");
        EXPECT_EQ(WriteLogLine('>', "an event"), dangling ? kDosFileNotFound : 0);
        WriteUserDoes("Browsing");
        const std::string text = ReadText(victim);
        // The first 9 bytes are "keep me" with its CR and LF.
        EXPECT_EQ(text.substr(0, 9), "keep me\r\n");
        EXPECT_EQ(text.find("an event") != std::string::npos, !dangling) << text;
        EXPECT_EQ(text.find("Browsing"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(root / "missing"));
        EXPECT_TRUE(std::filesystem::is_symlink(Log()));
        // symlink_status looks at the name itself; a check that followed links would also accept a
        // link to victim.
        EXPECT_TRUE(std::filesystem::is_regular_file(
            std::filesystem::symlink_status(root / "sys" / "USERDOES.2")));
        EXPECT_EQ(ReadText(root / "sys" / "USERDOES.2"), "Browsing\r\n");
    }
    // A second name of a stranger's file is replaced, not truncated.
    WriteText(victim, "keep me\r\n");
    std::filesystem::remove(root / "sys" / "USERDOES.2");
    // Both names share one file's contents, so truncating in place would empty victim too.
    std::filesystem::create_hard_link(victim, root / "sys" / "USERDOES.2");
    WriteUserDoes("Reading");
    EXPECT_EQ(ReadText(victim), "keep me\r\n");
    EXPECT_EQ(ReadText(root / "sys" / "USERDOES.2"), "Reading\r\n");
}

TEST_F(ActivityLog, UserDoesInAMissingDirectoryStopsTheProgram) {
    Engine().Session.SystemDir = (root / "no-such-dir").string() + "\\";
    Engine().Session.NodeNumber = "1";
    // The failure ends the process, so EXPECT_EXIT runs the call in a child and checks its exit
    // code and that its error output names USERDOES. A missing log, by contrast, is just a
    // returned error.
    EXPECT_EXIT(WriteUserDoes("x"), ::testing::ExitedWithCode(kDosPathNotFound), "USERDOES");
}

// The node number is a drop file's line: a separator, a drive colon, NUL or another
// control byte in it leaves the activity file in the system directory under one name.
TEST_F(ActivityLog, UserDoesNameStaysInTheSystemDirectory) {
    struct Case {
        // std::string, since one case holds a NUL that would end a C string early.
        std::string node, name;
    };
    // Each offending byte becomes one underscore and dots stay, so "../" gives "..._" after
    // "USERDOES.".
    const Case cases[] = {
        {"../", "USERDOES..._"},
        {"/..", "USERDOES._.."},
        {"\\..", "USERDOES._.."},
        {"C:x", "USERDOES.C_x"},
        {std::string("1\0x", 3), "USERDOES.1_x"},
        {"\x1b[2", "USERDOES._[2"},
        {"12", "USERDOES.12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case, so the listing below holds this case's output alone.
        std::filesystem::remove_all(root / "sys");
        std::filesystem::create_directories(root / "sys");
        Engine().Session.NodeNumber = c.node;
        WriteUserDoes("Browsing");
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::recursive_directory_iterator(root / "sys"))
            names.push_back(e.path().lexically_relative(root / "sys").string());
        // Comparing the whole list also catches a stray subdirectory or a leftover second file.
        EXPECT_EQ(names, std::vector<std::string>{c.name});
    }
}

}  // namespace
