// Running commands: the star macros, quoting of the caller's texts, DORINFO1.DEF, the
// node status in USERON.BBS, the drop file around the child, and the FOSSIL release.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/bbsfiles/areafiles.h"
#include "engine/bbsfiles/exitinfo.h"
#include "engine/bbsfiles/sysfiles.h"
#include "engine/core/session.h"
#include "engine/shell/runcommand.h"
#include "tests/core/corefixture.h"

namespace {

namespace ei = vantor::exitinfo;
using vantor::ExitNumber;

// Runs commands against a written board and the fake platform, which records each command line and
// does not start it. A test that needs the child to act sets fake.onCommand, which is called at
// the moment the command would run.
class RunCommandTest : public coretest::CoreTest {
  protected:
    // The order matters: Board fills `dirs`, the directories are copied from there, and only then
    // can the two loads find their files. `exitInfo` is appended last in its section, so a
    // UserName given there takes the place of "Jane Caller". The load functions return false on
    // success.
    void Start(const std::string& exitInfo = "") {
        Board(
            "[DOOR.SYS]\nNodeNumber = 3\n[EXITINFO.BBS]\nTimeRemaining = 45\n"
            "UserName = \"Jane Caller\"\nHandle = \"Skywalker\"\n" +
            exitInfo);
        vantor::NodeDir = dirs.nodeDir;
        vantor::SystemDir = dirs.systemDir;
        vantor::NodeNumber = "3";
        vantor::Online = true;
        ASSERT_FALSE(vantor::LoadExitInfo());
        ASSERT_FALSE(vantor::LoadConfig());
    }
    std::string LastCommand() const {
        // The placeholder makes a test fail with a readable text when nothing was run, where
        // back() on an empty list would be undefined.
        return fake.Commands().empty() ? std::string("<none>") : fake.Commands().back();
    }
    vantor_test::FakePlatform fake;
};

// Letters match in either case, as *l shows. In "x *x*Zy" both unknown pairs go, each exactly two
// characters long, so the "y" after them stays.
TEST_F(RunCommandTest, MacrosAreExpandedAndUnknownStarPairsRemoved) {
    Start();
    struct Case {
        const char* line;
        const char* expect;
    } cases[] = {
        {"DOOR.EXE *N *T", "DOOR.EXE 3 45"},
        {"greet *F *l", "greet Jane Caller"},
        {"x *x*Zy", "x y"},
        {"port *P baud *B ansi *G", "port 1 baud 0 ansi 1"},
    };
    for (const Case& c : cases) {
        vantor::RunCommand(c.line);
        EXPECT_EQ(LastCommand(), c.expect) << c.line;
    }
}

TEST_F(RunCommandTest, CallerTextsCanNeverChangeWhatTheCommandDoes) {
    // The name is split at its first space: *F is "Evil" and *L is all the rest, with the command
    // substitution, the semicolon and the unmatched quote in it.
    Start("UserName = \"Evil $(touch pwned); echo 'x\"\n");
    vantor::RunCommand("printf '[%s]' *F *L");
    const std::string expanded = LastCommand();
    // The real shell must print the two names literally, as two words.
    FILE* p = popen(expanded.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[256] = {};
    const std::size_t n = fread(buf, 1, sizeof buf - 1, p);
    pclose(p);
    EXPECT_EQ(std::string(buf, n), "[Evil][$(touch pwned); echo 'x]") << expanded;
}

TEST_F(RunCommandTest, DorinfoGetsTheCallerNamesAndLosesItsMarker) {
    Start();
    coretest::WriteText(dirs.nodeDir + "DORINFO1.DEF",
                        "BOARD\r\nSYSOP\r\nNAME\r\nCOM1\r\n2400 BAUD,N,8,1,-R,\r\n"
                        "0\r\nOLD\r\nNAME\r\nTOWN\r\n");
    vantor::RunCommand("door *D *A");
    EXPECT_EQ(coretest::ReadText(dirs.nodeDir + "DORINFO1.DEF"),
              "BOARD\r\nSYSOP\r\nNAME\r\nCOM1\r\n2400 BAUD,N,8,1,,\r\n"
              "0\r\nSKYWALKER\r\n\r\nTOWN\r\n");
    EXPECT_FALSE(std::filesystem::exists(dirs.nodeDir + "DORINFO0.DEF"));
}

// A name or handle with line breaks and other control bytes in it stays on lines 7 and 8,
// so every later line (the security level, the minutes left) is still the board's.
TEST_F(RunCommandTest, DorinfoLinesStayPutWhateverTheNameHolds) {
    const std::string dorinfo =
        "BOARD\r\nSYSOP\r\nNAME\r\nCOM1\r\n2400 BAUD,N,8,1\r\n0\r\nOLD\r\nNAME\r\n"
        "TOWN\r\n1\r\n10\r\n30\r\n";
    // Every control byte becomes one space before the name is split at the first space. "Eve", CR,
    // LF, "X" is thus "Eve", two spaces, "X": the first space divides the names and the second
    // opens the last name, giving " X". The names are then put in capitals.
    struct Case {
        const char* name;
        const char* line;
        const char* first;
        const char* last;
    } cases[] = {
        {"Eve\\r\\nX\\r\\nY\\r\\n1\\r\\n32000\\r\\n999 Z", "door", "EVE", " X  Y  1  32000  999 Z"},
        {"Bob\\nEvil\\x1a", "door", "BOB", "EVIL "},     // LF alone, and DOS's end-of-file mark
        {"x\\x1b[2J Y\\x0d", "door *A", "X", "[2J Y "},  // through the handle
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same text goes into both fields, so the check holds whether the command takes the
        // name or, with *A, the handle.
        Start(std::string("UserName = \"") + c.name + "\"\nHandle = \"" + c.name + "\"\n");
        coretest::WriteText(dirs.nodeDir + "DORINFO1.DEF", dorinfo);
        vantor::RunCommand(c.line);
        EXPECT_EQ(coretest::ReadText(dirs.nodeDir + "DORINFO1.DEF"),
                  "BOARD\r\nSYSOP\r\nNAME\r\nCOM1\r\n2400 BAUD,N,8,1\r\n0\r\n" +
                      std::string(c.first) + "\r\n" + c.last + "\r\nTOWN\r\n1\r\n10\r\n30\r\n");
    }
    // Every byte there is, in both names: the file keeps its twelve lines.
    for (int b = 0; b < 256; ++b) {
        const std::string odd(1, static_cast<char>(b));
        // The odd byte stands inside the first name, at the start of the last name and at its very
        // end, next to a line feed and a carriage return that are there in every round.
        vantor::SetExitString(ei::UserName, "A" + odd + "n\n\r " + odd + "B" + odd);
        coretest::WriteText(dirs.nodeDir + "DORINFO1.DEF", dorinfo);
        vantor::RunCommand("door");
        const std::string after = coretest::ReadText(dirs.nodeDir + "DORINFO1.DEF");
        std::size_t breaks = 0;
        // Twelve lines with CR LF make 24 break bytes. 0x1A is counted with them because DOS
        // programs take it as the end of a text file, which would hide the lines after it.
        for (char ch : after) breaks += ch == '\n' || ch == '\r' || ch == '\x1a';
        EXPECT_EQ(breaks, 24u) << b;
        EXPECT_TRUE(after.ends_with("\r\nTOWN\r\n1\r\n10\r\n30\r\n")) << b;
    }
}

// Links planted as the drop file or its work file are replaced: the files they point to
// keep their bytes, and both names end up as files of the node's own.
TEST_F(RunCommandTest, DorinfoNeverWritesThroughALink) {
    Start();
    const std::string victim = dirs.nodeDir + "victim";
    const std::string dorinfo = "BOARD\r\nSYSOP\r\nNAME\r\nCOM1\r\n0\r\n0\r\nOLD\r\nNAME\r\n";
    for (const char* planted : {"DORINFO0.DEF", "DORINFO1.DEF"}) {
        SCOPED_TRACE(planted);
        // remove() deletes a link itself and not the file it points to. Both names must be free,
        // because the round before leaves a DORINFO1.DEF and create_symlink fails on a name that
        // exists.
        std::filesystem::remove(dirs.nodeDir + "DORINFO0.DEF");
        std::filesystem::remove(dirs.nodeDir + "DORINFO1.DEF");
        coretest::WriteText(victim, dorinfo);
        // With the link on the work file, the command still needs a real drop file to start from.
        // In the other round the link is the drop file, and its text is read from `victim`.
        if (std::string(planted) == "DORINFO0.DEF")
            coretest::WriteText(dirs.nodeDir + "DORINFO1.DEF", dorinfo);
        std::filesystem::create_symlink(victim, dirs.nodeDir + planted);
        vantor::RunCommand("door");
        EXPECT_EQ(coretest::ReadText(victim), dorinfo);
        // symlink_status does not follow links. Plain status would report a regular file even if
        // the link were still in place.
        const auto st = std::filesystem::symlink_status(dirs.nodeDir + "DORINFO1.DEF");
        EXPECT_TRUE(std::filesystem::is_regular_file(st));
        EXPECT_NE(coretest::ReadText(dirs.nodeDir + "DORINFO1.DEF").find("JANE\r\nCALLER"),
                  std::string::npos);
    }
}

TEST_F(RunCommandTest, ChildSeesTheSavedDropFileAndItsChangesAreTakenOver) {
    Start();
    // The board was written with 45 minutes, so a child that sees 30 proves that the record in
    // memory was saved before the command ran.
    vantor::SetExitNumber(ei::TimeRemaining, 30);  // changed in memory before the command
    std::uint32_t seenByChild = 0;
    // Plays the door: it reads the drop file from disk, notes the minutes, lowers them to 20 and
    // writes the file back. RunCommand must load the file again afterwards for the 20 to reach
    // memory.
    fake.onCommand = [&](std::string_view) {
        vantor::ExitInfoRecord onDisk;
        auto bytes = coretest::ReadText(dirs.nodeDir + "EXITINFO.BBS");
        std::memcpy(onDisk.bytes, bytes.data(), vantor::kExitInfoSize);
        seenByChild = vantor::GetNumber(onDisk.bytes, ei::TimeRemaining);
        vantor::SetNumber(onDisk.bytes, ei::TimeRemaining, 20);  // the door took 10 minutes
        // Only the record at the front is replaced; bytes that follow it in the file are written
        // back unchanged.
        bytes.replace(0, vantor::kExitInfoSize,
                      std::string(reinterpret_cast<char*>(onDisk.bytes), vantor::kExitInfoSize));
        coretest::WriteText(dirs.nodeDir + "EXITINFO.BBS", bytes);
        return 0;
    };
    vantor::RunCommand("door");
    EXPECT_EQ(seenByChild, 30u);
    EXPECT_EQ(ExitNumber(ei::TimeRemaining), 20u);
    vantor::RunCommand("door *!");
    EXPECT_EQ(ExitNumber(ei::TimeRemaining), 20u) << "*! gives the minutes back";
}

TEST_F(RunCommandTest, FossilIsReleasedAroundTheCommandUnlessKept) {
    Start();
    vantor::RemoteActive = true;
    const int deinit = fake.DeinitCalls();
    vantor::RunCommand("door");
    EXPECT_EQ(fake.DeinitCalls(), deinit + 1);
    // Set again so that the second run starts from the same state, whatever the first left.
    // Without *H the driver is released once more; with it the count must not move.
    vantor::RemoteActive = true;
    vantor::RunCommand("door *H");
    EXPECT_EQ(fake.DeinitCalls(), deinit + 1);
    // Only the two characters of *H are removed, so the space before them is still in the command.
    EXPECT_EQ(LastCommand(), "door ");
}

TEST_F(RunCommandTest, NodeStatusShowsTheWordWhileTheCommandRuns) {
    Start();
    ASSERT_FALSE(vantor::TransferUserOn(vantor::Transfer::Read));
    const std::string before =
        vantor::GetString(vantor::UserOn.bytes, vantor::useron::NodeStatusText);
    std::string during;
    std::uint32_t statusDuring = 0;
    // Reads USERON.BBS again while the command runs, which shows that the status was written to
    // the file beforehand and not just kept in memory.
    fake.onCommand = [&](std::string_view) {
        vantor::TransferUserOn(vantor::Transfer::Read);
        during = vantor::GetString(vantor::UserOn.bytes, vantor::useron::NodeStatusText);
        statusDuring = vantor::GetNumber(vantor::UserOn.bytes, vantor::useron::NodeStatus);
        return 0;
    };
    // The word after *U runs up to the space, and both are taken out of the command: "*UGaming
    // door.exe" shows "Gaming" and runs "door.exe".
    vantor::RunCommand("*UGaming door.exe");
    EXPECT_EQ(LastCommand(), "door.exe");
    EXPECT_EQ(during, "Gaming");
    EXPECT_EQ(statusDuring, 255u);
    ASSERT_FALSE(vantor::TransferUserOn(vantor::Transfer::Read));
    EXPECT_EQ(vantor::GetString(vantor::UserOn.bytes, vantor::useron::NodeStatusText), before);
}

TEST_F(RunCommandTest, SwapRequestIsReportedAndAnEmptyLineOpensTheShell) {
    Start();
    std::string screen;
    // The screen is captured during the command, when the two notices must already stand in its
    // first two rows.
    fake.onCommand = [&](std::string_view) {
        screen = vantor_test::FakePlatform::ScreenRow(1) + vantor_test::FakePlatform::ScreenRow(2);
        return 0;
    };
    vantor::RunCommand("door *m");
    EXPECT_NE(screen.find("\xFE EMS/XMS Swapping not enabled."), std::string::npos) << screen;
    EXPECT_NE(screen.find("\xFE Shelling to DOS, Type EXIT to Return"), std::string::npos);
    // The fake counts shells apart from commands, so the difference of one shows that the empty
    // line took the shell path.
    const int shells = fake.ShellRuns();
    vantor::RunCommand("");
    EXPECT_EQ(fake.ShellRuns(), shells + 1);
}

// The inserted "*N*N" contains the macro itself, so a search that went back over it would never
// end. DeleteMacro differs from ReplaceMacro: it takes out the first match only, so the second *H
// stays. The last check is the length limit: 250 characters and 9 more would be 259, and the
// result is cut to 255.
TEST(ReplaceMacro, ReplacesEveryOccurrenceWithoutSearchingInsertedText) {
    EXPECT_EQ(vantor::ReplaceMacro("a*n b*N", "*N", "*N*N"), "a*N*N b*N*N");
    EXPECT_EQ(vantor::DeleteMacro("x*hy*H", "*H"), "xy*H");
    EXPECT_EQ(vantor::ReplaceMacro(std::string(250, 'a') + "*T", "*T", "123456789").size(), 255u);
}

}  // namespace
