// Engine start-up (command line, directories, loaders and their problem lines) and
// shut-down (log lines, the session written back, exit code).
#include "engine/core/lifecycle.h"

#include "engine/bbsfiles/records.h"
#include "engine/state/session.h"
#include "engine/state/settings.h"
#include "engine/util/text.h"
#include "tests/support/corefixture.h"
#include "tests/support/session_end.h"

namespace {

using namespace vantor;
using coretest::ReadText;

// These prefixes tell the two kinds of console line apart: the first marks fatal problems and the
// closing "Engine down" line, the second marks warnings about optional files.
const std::string kFatal = "\xfe ";
const std::string kWarn = "\xf9 ";
constexpr std::size_t npos = std::string::npos;
const std::string kTitleLine = "Lumora v0.2Alpha by D. Hollinworth/Hollinworth Software 1996.";

TEST(Paths, AddBackslash) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Either kind of slash counts as a closing separator, so "/bbs/node1/" stays as it is. An
    // empty path becomes "\", which names the root and not the current directory, so callers have
    // to deal with an empty path themselves.
    for (Case c :
         {Case{"c:\\ra\\node1", "c:\\ra\\node1\\"}, Case{"c:\\ra\\node1\\", "c:\\ra\\node1\\"},
          Case{"", "\\"}, Case{"C:", "C:\\"}, Case{"/bbs/node1/", "/bbs/node1/"}}) {
        EXPECT_EQ(AddBackslash(c.in), c.out) << c.in;
    }
}

class Lifecycle : public coretest::CoreTest {
  protected:
    void SetUp() override {
        CoreTest::SetUp();
        // The fake is created after the base set-up and released before the base tear-down, so it
        // exists only while the base fixture is in place.
        backend = std::make_unique<vantor_test::OwnFake>();
        Engine().Session.ProgramTitle = "Lumora v0.2Alpha";
        // The line break inside the text makes it two console lines, which the usage test expects
        // as separate entries.
        Engine().Session.UsageText =
            "     LUMORA.EXE [Config File] \r\n  or LUMORA.EXE /SETUP For Engine Setup";
    }
    void TearDown() override {
        backend.reset();
        CoreTest::TearDown();
    }
    // How a start that does not get as far as a session ends it: the exit code, and whether
    // the ordinary shut-down is to run.
    std::pair<int, bool> StartupEnd() {
        try {
            // A start that cannot lead to a session leaves EngineStartup by throwing SessionEnd,
            // which carries the exit code and the shut-down flag.
            EngineStartup();
        } catch (const SessionEnd& end) {
            return {end.code, end.shutDown};
        }
        ADD_FAILURE() << "the start-up went on to a session";
        // No test expects this pair, so the caller's comparison fails as well as the ADD_FAILURE
        // above.
        return {-1, true};
    }
    // The console lines printed so far.
    std::vector<std::string> Lines() const { return backend->fake.ConsoleLines(); }
    // Starts with a full board and node directory `dirs.nodeDir`, the caller's log in place.
    void StartOnBoard(const std::string& description = "") {
        Board(description);
        // The log starts out empty, so a test can compare the whole file with the lines it
        // expects.
        coretest::WriteText(dirs.nodeDir + "RA.LOG", "");
        Args({"MAIN", dirs.nodeDir});
        EngineStartup();
    }
    std::unique_ptr<vantor_test::OwnFake> backend;
};

// An unset variable and an empty one are both failures. The last step follows a successful read on
// purpose: the earlier directory must be cleared and not kept, and it must not become a lone "\"
// through AddBackslash.
TEST_F(Lifecycle, ReadSystemDirVariable) {
    EXPECT_FALSE(ReadSystemDirVariable().Ok());
    EXPECT_EQ(Engine().Session.SystemDir, "");
    setenv("RA", "C:\\RA", 1);
    EXPECT_TRUE(ReadSystemDirVariable().Ok());
    EXPECT_EQ(Engine().Session.SystemDir, "C:\\RA\\");
    setenv("RA", "", 1);
    EXPECT_FALSE(ReadSystemDirVariable().Ok());
    EXPECT_EQ(Engine().Session.SystemDir, "");
}

TEST_F(Lifecycle, UsageForMissingOrQuestionedFirstParameter) {
    // The cases are no parameter at all, a question mark at the end of a name, a question mark
    // alone, and an empty parameter. The usage text goes with exit code 255, while a start that
    // fails on its files ends with 0.
    const std::vector<std::vector<std::string>> commandLines = {{}, {"MAIN?"}, {"?"}, {""}};
    for (const auto& params : commandLines) {
        backend->fake.ClearConsoleLines();
        Board();
        // The board is complete in each round, so the parameter alone is the reason for the early
        // end.
        Args(params);
        EXPECT_EQ(StartupEnd(), std::make_pair(255, false));
        EXPECT_EQ(Lines(), (std::vector<std::string>{kTitleLine, "",
                                                     "Usage:", "     LUMORA.EXE [Config File] ",
                                                     "  or LUMORA.EXE /SETUP For Engine Setup"}));
    }
}

TEST_F(Lifecycle, SetupSwitchInAnyCaseEndsWithZero) {
    for (const char* sw : {"/SETUP", "/setup", "/SeTuP"}) {
        backend->fake.ClearConsoleLines();
        Args({sw});
        // The setup screen opens; Esc leaves it without changes.
        backend->fake.TypeLocal("\x1b");
        EXPECT_EQ(StartupEnd(), std::make_pair(0, false)) << sw;
        // Only the first and last lines are compared, so the test does not depend on what the
        // setup screen prints in between.
        const std::vector<std::string> lines = Lines();
        ASSERT_FALSE(lines.empty()) << sw;
        EXPECT_EQ(lines.front(), kTitleLine) << sw;
        EXPECT_EQ(lines.back(), "Engine Setup : No Alterations made.") << sw;
    }
}

TEST_F(Lifecycle, EveryProblemIsReportedThenTheEngineGoesDown) {
    // No RA variable, an empty node directory: "/SETUPX" is an ordinary menu name.
    std::filesystem::create_directories(root / "node");
    Args({"/SETUPX", (root / "node").string()});
    // Fatal problems still give exit code 0, but the ordinary shut-down must not run, because
    // there is no loaded session to write back.
    EXPECT_EQ(StartupEnd(), std::make_pair(0, false));
    // The list follows the order in which start-up tries its files. A fatal problem does not stop
    // the later readers; the engine goes down only after the last of them, so one run shows the
    // sysop everything that is wrong. The texts are compared exactly, spelling included.
    const std::vector<std::string> expected = {
        kTitleLine,
        kFatal + "RemoteAccess Varible not set",
        kFatal + "Error Opening DOOR.SYS",
        kFatal + "Error Opening EXITINFO.BBS for read",
        kFatal + "Error Opening LIMITS.RA for read",
        kFatal + "Error Opening CONFIG.RA for read",
        kWarn + "Error Opening MSGINFO.BBS for read",
        kWarn + "Error Opening USERSXI.BBS for read",
        kWarn + "Error Opening USERON.BBS for read",
        kWarn + "Error Opening MESSAGES.RA/MESSAGES.RDX for read",
        kWarn + "Error Opening FILES.RA/FILES.RDX for read",
        kWarn + "Error Opening MGROUPS.RA/MGROUPS.RDX for read",
        kWarn + "Error Opening FGROUPS.RA/FGROUPS.RDX for read",
        kWarn + "Error Opening TAGLIST.RA for read",
        kWarn + "Error Opening PROTOCOL.RA for read",
        kWarn + "Error Opening PAGESTAT.RA for read",
        kWarn + "Error Opening LANUAGE.RA for read",
        kFatal + "Hollinworth Engine down at 3:07pm on Sat 21-Dec-96.",
    };
    // Every problem line stands as it is, followed by one indented line of the reason.
    std::vector<std::string> problems;
    const std::vector<std::string> lines = Lines();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Reason lines are recognised by their indent of two blanks and left out of the
        // comparison, since they contain host paths and system messages.
        if (lines[i].starts_with("  ")) continue;
        problems.push_back(lines[i]);
        // The title and the closing line have no reason below them. The closing line shares the
        // fatal prefix, so the test looks for "Error" after it or for the line about the variable.
        const bool reasoned = lines[i].starts_with(kFatal + "Error") ||
                              lines[i].starts_with(kWarn) || lines[i].find("Varible") != npos;
        if (reasoned) {
            // This has to be an ASSERT, because the next statement reads the element after this
            // one.
            ASSERT_LT(i + 1, lines.size()) << lines[i];
            EXPECT_TRUE(lines[i + 1].starts_with("  ")) << lines[i];
        }
    }
    EXPECT_EQ(problems, expected);
}

TEST_F(Lifecycle, ProblemLinesAreFollowedByTheHostPathAndTheReason) {
    // The board is whole, with one thing wrong at a time.
    struct Case {
        const char* name;
        const char* problem;
        std::vector<std::string> reasonHas;
    };
    const std::string missingNode = root.string() + "/gone";
    // The node directory ends with a separator, so parent_path() removes just that: "/x/node1/"
    // becomes "/x/node1".
    const std::string hostNode = std::filesystem::path(dirs.nodeDir).parent_path().string();
    for (const Case& c : {
             Case{"ra", "RemoteAccess Varible not set", {"variable RA", "not set"}},
             Case{"node",
                  "Error Opening DOOR.SYS",
                  {root.string() + "/GONE/DOOR.SYS", "No such file or directory",
                   "there is no GONE in " + root.string()}},
             Case{"dir",
                  "Error Opening EXITINFO.BBS for read",
                  {hostNode + "/EXITINFO.BBS (opened for reading and writing): Is a directory"}},
         }) {
        // The board is built anew for each case, so the damage done for one case is not carried
        // into the next.
        Board("");
        std::string node = dirs.nodeDir;
        if (std::string(c.name) == "ra") unsetenv("RA");
        // The node directory is put in upper case at start-up, which is why the expected reason
        // speaks of GONE although the parameter says "gone". It names the missing directory as
        // well as the file.
        if (std::string(c.name) == "node") node = missingNode;
        if (std::string(c.name) == "dir") {
            std::filesystem::remove(dirs.nodeDir + "EXITINFO.BBS");
            // A directory under the file's name exists but cannot be opened for writing. The
            // system's reason is then "Is a directory", which shows that the reason comes from the
            // failed open and is not a fixed text.
            std::filesystem::create_directory(dirs.nodeDir + "EXITINFO.BBS");
        }
        backend->fake.ClearConsoleLines();
        Args({"MAIN", node});
        EXPECT_EQ(StartupEnd(), std::make_pair(0, false)) << c.name;
        const std::vector<std::string> lines = Lines();
        const auto at = std::find(lines.begin(), lines.end(), kFatal + c.problem);
        ASSERT_NE(at, lines.end()) << c.name;
        // The iterator is checked before at[1] is read below; a problem printed as the last line
        // would otherwise be read past the end.
        ASSERT_NE(at + 1, lines.end()) << c.name;
        for (const std::string& part : c.reasonHas)
            EXPECT_NE(at[1].find(part), npos) << c.name << ": " << at[1];
    }
}

TEST_F(Lifecycle, MissingDropFileWithBoardPresent) {
    Board("[Board]\nOmit = DOOR.SYS\n");
    Args({"MAIN", dirs.nodeDir});
    EXPECT_EQ(StartupEnd(), std::make_pair(0, false));
    const std::vector<std::string> lines = Lines();
    // The five lines are the title, the problem, its reason, the closing line and a summary of the
    // first problem.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1], kFatal + "Error Opening DOOR.SYS");
    EXPECT_NE(lines[2].find("/DOOR.SYS (opened for reading): No such file"), npos) << lines[2];
    EXPECT_EQ(lines[3], kFatal + "Hollinworth Engine down at 3:07pm on Sat 21-Dec-96.");
    // The summary joins the problem and its reason in one line, so the reason's indent of two
    // characters is cut off before comparing.
    EXPECT_EQ(lines[4], "  First problem: Error Opening DOOR.SYS: " + lines[2].substr(2));
}

TEST_F(Lifecycle, FossilThatFailsIsFatalAndNothingIsWritten) {
    Board("[EXITINFO.BBS]\nBaudRate = 2400\n");  // a caller on COM1
    coretest::WriteText(dirs.nodeDir + "RA.LOG", "");
    const std::string exitInfoBefore = ReadText(dirs.nodeDir + "EXITINFO.BBS");
    // With a caller on a port, start-up has to initialise the FOSSIL driver, and the fake now
    // refuses. All the files were readable, so this is the only problem reported, and its summary
    // ends without a reason from the system.
    backend->fake.SetInitResult(false);
    Args({"MAIN", dirs.nodeDir});
    EXPECT_EQ(StartupEnd(), std::make_pair(0, false));
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           kTitleLine, kFatal + "Error initilizing the FOSSIL",
                           kFatal + "Hollinworth Engine down at 3:07pm on Sat 21-Dec-96.",
                           "  First problem: Error initilizing the FOSSIL"}));
    // RA.LOG and EXITINFO.BBS stay as they were, because the ordinary shut-down does not run after
    // a failed start.
    EXPECT_EQ(ReadText(dirs.nodeDir + "RA.LOG"), "");
    EXPECT_EQ(ReadText(dirs.nodeDir + "EXITINFO.BBS"), exitInfoBefore);
}

TEST_F(Lifecycle, ClosingBanner) {
    StartOnBoard();
    // The cursor is moved away first, so a banner on row 1 shows that the screen was cleared and
    // the cursor sent home.
    plat::GotoXY(5, 5);
    ShowClosingBanner();
    const std::string text = "[Lumora v0.2Alpha] by [D. Hollinworth/Hollinworth] 1996.";
    EXPECT_EQ(vantor_test::FakePlatform::ScreenRow(1).substr(0, text.size()), text);
    EXPECT_EQ(vantor_test::FakePlatform::ScreenRow(5), std::string(80, ' '));  // cleared first
    // The 16 characters of the title fill columns 2 to 17, so "] by [" starts at 18 and the author
    // at 24. A title of another length would move the later columns.
    EXPECT_EQ(vantor_test::FakePlatform::AttrAt(1, 1), 7);                     // "["
    EXPECT_EQ(vantor_test::FakePlatform::AttrAt(2, 1), 15);                    // the title
    EXPECT_EQ(vantor_test::FakePlatform::AttrAt(18, 1), 7);                    // "] by ["
    EXPECT_EQ(vantor_test::FakePlatform::AttrAt(24, 1), 15);                   // the author
    EXPECT_EQ(vantor_test::FakePlatform::AttrAt(52, 1), 7);                    // "] 1996."
    EXPECT_EQ(plat::WhereY(), 2);
}

TEST_F(Lifecycle, ReadySessionState) {
    // No loader bit is set in either byte, so the two files left out below must not cause a
    // warning. The second byte keeps only the FOSSIL bit.
    coretest::SetSettingsByte(kStartupFiles1Byte, 0);
    coretest::SetSettingsByte(kStartupFiles2Byte, kInitCloseFossilBit);
    // The minute and second of this time must turn up in LastMinute and LastSecond below, which
    // shows that the session clock starts from the time of the start-up and not from 0.
    backend->fake.SetNow(vantor_test::FakeTime{1996, 12, 21, 15, 42, 17, 0});
    StartOnBoard("[Board]\nOmit = MSGINFO.BBS, TAGLIST.RA\n");
    EXPECT_EQ(Lines(), std::vector<std::string>{kTitleLine});  // no optional file was wanted
    std::string node = dirs.nodeDir;
    // The expected node directory is put in upper case by hand, ASCII letters only. SystemDir is
    // compared as it was given.
    for (char& c : node)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    EXPECT_EQ(Engine().Session.NodeDir, node);
    EXPECT_EQ(Engine().Session.SystemDir, dirs.systemDir);
    EXPECT_EQ(Engine().Session.ProgramDir, "/opt/door/");
    EXPECT_EQ(Engine().Session.EngineMaker.substr(0, 11), "Hollinworth");
    EXPECT_EQ(Engine().Session.EngineYear, "1996");
    EXPECT_TRUE(Engine().Session.Online);
    EXPECT_FALSE(Engine().Session.TimerFrozen);
    EXPECT_EQ(Engine().Session.ScreenLayout, 1);
    EXPECT_EQ(Engine().Session.WatchFlags, 0);
    EXPECT_EQ(Engine().Session.LastMinute, 42);
    EXPECT_EQ(Engine().Session.LastSecond, 17);
    EXPECT_EQ(Engine().Session.IdleSeconds, 0);
    EXPECT_EQ(ExitString(exitinfo::UserName), "Sample Caller");
    EXPECT_EQ(plat::Window().bottom, 23);
}

TEST_F(Lifecycle, MissingOptionalFileIsOnlyAWarning) {
    // Two loaders are switched on but only TAGLIST.RA is missing, so MSGINFO.BBS has to load
    // without a line of its own. That leaves the title, one warning and its reason, and the
    // session still goes online.
    coretest::SetSettingsByte(kStartupFiles1Byte, kLoadMsgInfo);
    coretest::SetSettingsByte(kStartupFiles2Byte, kInitCloseFossilBit | kLoadTagList);
    StartOnBoard("[Board]\nOmit = TAGLIST.RA\n");
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], kTitleLine);
    EXPECT_EQ(lines[1], kWarn + "Error Opening TAGLIST.RA for read");
    EXPECT_NE(lines[2].find("/TAGLIST.RA (opened for reading): No such file"), npos) << lines[2];
    EXPECT_TRUE(Engine().Session.Online);
}

// A file that opens but holds no record for the caller (an area the index does not list)
// says so under its warning, in place of a reason from the system.
TEST_F(Lifecycle, AnOptionalFileWithoutTheCallersRecordSaysSo) {
    coretest::SetSettingsByte(kStartupFiles1Byte, kLoadMessages);
    coretest::SetSettingsByte(kStartupFiles2Byte, kInitCloseFossilBit);
    StartOnBoard("[EXITINFO.BBS]\nLastMsgArea = 99\n");
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], kWarn + "Error Opening MESSAGES.RA/MESSAGES.RDX for read");
    EXPECT_EQ(lines[2], "  the file opened but holds no record that this call needs");
    EXPECT_TRUE(Engine().Session.Online);
}

// Each optional file is read by its own reader under its own bit: with only that bit set
// and only that file missing, start-up warns about that file and no other.
struct OptionalCase {
    // Which of the two start-up bytes the bit belongs to; the test leaves every loader bit of the
    // other byte clear.
    int settingsByte;
    std::uint8_t bit;
    const char* omitted;
    // Null where leaving the file out must pass without a warning.
    const char* warning;
};

// The case by the file it leaves out: test names are then the same from run to run, where
// gtest's default print of the raw bytes would hold pointers and padding.
void PrintTo(const OptionalCase& c, std::ostream* out) {
    *out << c.omitted;
}

// Joins the Lifecycle fixture with a parameter, so each case gets a fresh fake and a fresh engine
// start.
class OptionalFiles : public Lifecycle, public ::testing::WithParamInterface<OptionalCase> {};

TEST_P(OptionalFiles, EachBitReadsItsOwnFile) {
    const OptionalCase& c = GetParam();
    coretest::SetSettingsByte(kStartupFiles1Byte, c.settingsByte == kStartupFiles1Byte ? c.bit : 0);
    // The FOSSIL bit shares this byte with loader bits, so it is kept in each case, even when the
    // bit under test is in the other byte.
    coretest::SetSettingsByte(
        kStartupFiles2Byte,
        kInitCloseFossilBit | (c.settingsByte == kStartupFiles2Byte ? c.bit : 0));
    StartOnBoard(std::string("[Board]\nOmit = ") + c.omitted + "\n");
    const std::vector<std::string> lines = Lines();
    if (c.warning == nullptr) {
        // The title is then the only line.
        EXPECT_EQ(lines.size(), 1u);
        return;
    }
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], kWarn + c.warning);
    for (std::size_t i = 2; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].find("Error Opening"), npos) << lines[i];
}

// A loader without a row here is not covered by EachBitReadsItsOwnFile. Where a reader needs an
// .RA and an .RDX file, the row leaves out just the .RA file, and the expected warning names both.
INSTANTIATE_TEST_SUITE_P(
    Lifecycle, OptionalFiles,
    ::testing::Values(OptionalCase{kStartupFiles1Byte, kLoadMsgInfo, "MSGINFO.BBS",
                                   "Error Opening MSGINFO.BBS for read"},
                      OptionalCase{kStartupFiles1Byte, kLoadUsersXi, "USERSXI.BBS",
                                   "Error Opening USERSXI.BBS for read"},
                      OptionalCase{kStartupFiles1Byte, kLoadUserOn, "USERON.BBS",
                                   "Error Opening USERON.BBS for read"},
                      OptionalCase{kStartupFiles1Byte, kLoadMessages, "MESSAGES.RA",
                                   "Error Opening MESSAGES.RA/MESSAGES.RDX for read"},
                      OptionalCase{kStartupFiles1Byte, kLoadFiles, "FILES.RA",
                                   "Error Opening FILES.RA/FILES.RDX for read"},
                      OptionalCase{kStartupFiles1Byte, kLoadMsgGroups, "MGROUPS.RA",
                                   "Error Opening MGROUPS.RA/MGROUPS.RDX for read"},
                      OptionalCase{kStartupFiles1Byte, kLoadFileGroups, "FGROUPS.RA",
                                   "Error Opening FGROUPS.RA/FGROUPS.RDX for read"},
                      OptionalCase{kStartupFiles2Byte, kLoadTagList, "TAGLIST.RA",
                                   "Error Opening TAGLIST.RA for read"},
                      // The sample caller's protocol is a built-in one, which needs no PROTOCOL.RA.
                      OptionalCase{kStartupFiles2Byte, kLoadProtocol, "PROTOCOL.RA", nullptr},
                      OptionalCase{kStartupFiles2Byte, kLoadPageStat, "PAGESTAT.RA",
                                   "Error Opening PAGESTAT.RA for read"},
                      OptionalCase{kStartupFiles2Byte, kLoadLanguage, "LANGUAGE.RA",
                                   "Error Opening LANUAGE.RA for read"}));

TEST_F(Lifecycle, WithoutSecondParameterTheCurrentDirectoryIsTheNodeDir) {
    Board();
    // The current directory belongs to the whole process, so it is put back straight after the
    // start; later tests with relative paths would otherwise run in this board's directory.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dirs.nodeDir);
    // The parameters are set directly because this test needs an empty parameter 0 and no second
    // parameter.
    vantor_test::FakePlatform::SetArgs({"", "MAIN"});
    EngineStartup();
    std::filesystem::current_path(before);
    // The expected value is not put in upper case, unlike the one for a directory given as a
    // parameter in ReadySessionState. The separator added at the end is a backslash.
    EXPECT_EQ(Engine().Session.NodeDir,
              AddBackslash(std::filesystem::path(dirs.nodeDir).parent_path().string()));
    EXPECT_EQ(Engine().Session.ProgramDir, "");  // an empty parameter 0 gives no program directory
    EXPECT_EQ(ExitString(exitinfo::UserName), "Sample Caller");
}

TEST_F(Lifecycle, ShutdownLogsAndWritesTheSessionBack) {
    // A baud rate other than 0 makes this a remote session, so the port is in use and has to be
    // released at the end.
    StartOnBoard("[EXITINFO.BBS]\nBaudRate = 2400\n");
    ASSERT_TRUE(Engine().Session.RemoteActive);
    backend->fake.SetCarrier(false);  // the caller has gone: the shut-down still runs in full
    // The change is made in memory after the load, so it can reach the file only if the shut-down
    // writes the record back.
    SetExitNumber(exitinfo::StatusPage, 4);
    // The copy is taken before the shut-down. Comparing the whole file with it also shows that the
    // shut-down changes no field of its own before saving.
    std::vector<std::uint8_t> expected(Engine().Records.ExitInfo.bytes,
                                       Engine().Records.ExitInfo.bytes + kExitInfoSize);
    // The clock moves on from the start-up time, so the log line has to carry the time of the
    // shut-down.
    backend->fake.SetNow(vantor_test::FakeTime{1996, 12, 21, 16, 0, 1, 0});
    EXPECT_EQ(vantor_test::ExitCodeOf([] { EndSession(); }), 0);
    EXPECT_EQ(backend->fake.ReleaseCount(), 1);
    EXPECT_EQ(ReadText(dirs.nodeDir + "RA.LOG"),
              "> 21-Dec 16:00:01 RA01 Hollinworth Engine terminated.\r\n");
    const std::string written = ReadText(dirs.nodeDir + "EXITINFO.BBS");
    EXPECT_EQ(std::vector<std::uint8_t>(written.begin(), written.end()), expected);
}

TEST_F(Lifecycle, TimeLimitLineOnlyWhenTheTimerRuns) {
    StartOnBoard();
    SetExitNumber(exitinfo::TimeRemaining, 0);
    Engine().Session.TimerFrozen = true;  // e.g. carrier lost during chat
    // No time is left, but a frozen timer means that the limit did not end the session. There must
    // be no limit line and no change to DTR, the signal whose drop makes a modem hang up.
    EXPECT_EQ(EngineShutdown(), 0);
    EXPECT_EQ(ReadText(dirs.nodeDir + "RA.LOG").find("Time limit"), std::string::npos);
    EXPECT_TRUE(backend->fake.DtrChanges().empty());
    Engine().Session.TimerFrozen = false;
    // The same session is shut down again with the timer running. DTR now drops once, and the
    // limit line is written ahead of the closing line.
    EXPECT_EQ(EngineShutdown(), 0);
    EXPECT_EQ(backend->fake.DtrChanges(), std::vector<bool>{false});
    // The log is added to and not replaced: the first line is from the first shut-down, the other
    // two are from the second.
    EXPECT_EQ(ReadText(dirs.nodeDir + "RA.LOG"),
              "> 21-Dec 15:07:00 RA01 Hollinworth Engine terminated.\r\n"
              "! 21-Dec 15:07:00 RA01 Time limit exceeded.\r\n"
              "> 21-Dec 15:07:00 RA01 Hollinworth Engine terminated.\r\n");
}

// The time-up prompt is the board's text: a hang-up code in it ends that text, and the
// shut-down goes on to its end, the session written back.
TEST_F(Lifecycle, AHangUpCodeInTheTimeUpPromptStillWritesTheSessionBack) {
    StartOnBoard("[LANGUAGE.RA]\nPrompt 64 = \"Time is up\\x0bX and gone\"\n");
    SetExitNumber(exitinfo::TimeRemaining, 0);
    // The status page serves as a marker. Finding 4 in the file afterwards shows that the record
    // was saved even though the prompt was cut short.
    SetExitNumber(exitinfo::StatusPage, 4);
    EXPECT_EQ(vantor_test::ExitCodeOf([] { EndSession(); }), 0);
    const std::string written = ReadText(dirs.nodeDir + "EXITINFO.BBS");
    // The size has to be certain before GetNumber reads a field through a bare pointer into the
    // string.
    ASSERT_EQ(written.size(), kExitInfoSize);
    EXPECT_EQ(
        GetNumber(reinterpret_cast<const std::uint8_t*>(written.data()), exitinfo::StatusPage), 4u);
    // The limit line comes before the closing line, so the shut-down went through its steps in the
    // usual order after the prompt ended.
    EXPECT_EQ(ReadText(dirs.nodeDir + "RA.LOG"),
              "! 21-Dec 15:07:00 RA01 Time limit exceeded.\r\n"
              "> 21-Dec 15:07:00 RA01 Hollinworth Engine terminated.\r\n");
}

}  // namespace
