// The bridge: DOOR32.SYS and DOOR.SYS of boards without RemoteAccess files, turned into
// the files the engine reads, checked through the engine's own readers.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/bbsfiles/doorsys.h"
#include "engine/bbsfiles/exitinfo.h"
#include "engine/bbsfiles/sysfiles.h"
#include "engine/display/prompts.h"
#include "platform/platform.h"
#include "tests/support/tempboard.h"
#include "tools/bridge.h"

namespace {

using namespace bbstest;
using namespace vantor;

// The caller is filled from the lines by position. A second parse into the same object then checks
// that optional values are set afresh and not left from the first.
TEST(Door32Sys, TheElevenLinesAndWhatIsMissingOrWrong) {
    BridgeCaller c;
    const plat::Status parsed = ParseDoor32Sys(
        "2\r\n7\r\n115200\r\nSome BBS\r\n42\r\nJane Caller\r\nJaney\r\n50\r\n25\r\n2\r\n3\r\n", c);
    ASSERT_TRUE(parsed.Ok()) << parsed.Text();
    EXPECT_EQ(c.commType, 2);
    EXPECT_EQ(c.handle, 7);
    EXPECT_EQ(c.baud, 115200u);
    EXPECT_EQ(c.userRecord, 42);
    EXPECT_EQ(c.realName, "Jane Caller");
    EXPECT_EQ(c.alias, "Janey");
    EXPECT_EQ(c.security, 50);
    EXPECT_EQ(c.minutesLeft, 25);
    EXPECT_EQ(c.emulation, 2);
    EXPECT_EQ(c.node, "3");

    // Line endings of a Linux board, a local call without a handle, no node line.
    ASSERT_TRUE(ParseDoor32Sys("0\n\n0\nBBS\n1\n\nSysop\n255\n60\n1\n", c).Ok());
    EXPECT_EQ(c.commType, 0);
    EXPECT_EQ(c.realName, "Sysop") << "a caller without a real name goes by the handle";
    // This text has ten lines, so the node falls back to 1. The 3 of the previous parse must not
    // linger.
    EXPECT_EQ(c.node, "1");

    struct Bad {
        const char* text;
        const char* mentions;
    };
    const Bad bad[] = {
        {"", "line 1"},
        {"3\n5\n", "line 1"},
        {"2\n5\n38400\nB\n1\nN\nN\nhigh\n30\n", "line 8"},
        {"2\n5\n38400\nB\n1\nN\nN\n10\n", "line 9"},
    };
    for (const Bad& b : bad) {
        const plat::Status refused = ParseDoor32Sys(b.text, c);
        EXPECT_FALSE(refused.Ok()) << b.text;
        EXPECT_NE(refused.Text().find(b.mentions), std::string::npos) << refused.Text();
    }
}

// Standard input and output as the test runner has them would decide some cases; each
// test says how they look instead.
const BridgeCall kNoStdio{"", BridgeStdio{}};

// Fixture that runs the bridge on a drop file under the temporary root and lets the engine's
// readers check what it wrote.
class Bridge : public TempBoard {
  protected:
    // The sysop's description, kept short: the bridge adds the caller.
    std::string Description(const std::string& extra = "") {
        // Each call rewrites the same file, so only the latest description exists. Since the text
        // ends inside LANGUAGE.RA, extra has to open with its own section header or its lines
        // would count as language values.
        const std::string path = (root / "bridge.board").string();
        WriteText(path,
                  "[Board]\nSystemDir = system\n[EXITINFO.BBS]\nAttributes2 = 0x01\n"
                  "[LANGUAGE.RA]\nName = English\nPrompt 40 = \"minutes left\"\n" +
                      extra);
        return path;
    }
    // For runs that should succeed: it points the readers at the directories the bridge reports.
    // Tests that expect a refusal call RunBridge directly.
    BridgeResult Run(const std::string& description, const std::string& drop,
                     const std::string& nodeDir = "", const BridgeCall& call = kNoStdio) {
        BridgeResult r;
        const plat::Status bridged = RunBridge(description, drop, nodeDir, r, call);
        EXPECT_TRUE(bridged.Ok()) << bridged.Text();
        NodeDir = r.nodeDir;
        SystemDir = r.systemDir;
        return r;
    }
};

TEST_F(Bridge, Door32CallerReachesTheEngineThroughItsOwnReaders) {
    const std::string drop = (root / "node7" / "door32.sys").string();
    // Forty characters, five more than the name field takes.
    const std::string longName(40, 'N');
    WriteText(drop, "2\r\n9\r\n115200\r\nSome BBS\r\n42\r\n" + longName +
                        "\r\nJaney%SYSTEM%\r\n50\r\n25\r\n2\r\n7\r\n");
    BridgeResult r = Run(Description("[Bridge]\nTelnet = yes\nUtf8 = yes\n"), drop);
    // With no node directory given, the drop file's own folder serves as one. The relative
    // SystemDir lands beside the description, not in the folder the test was started from.
    EXPECT_EQ(r.nodeDir, (root / "node7").string() + "/");
    EXPECT_EQ(r.systemDir, (root / "system").string() + "/");
    EXPECT_EQ(r.comName, "VANTOR_COM1");
    EXPECT_EQ(r.comValue, "fd:9,telnet,utf8");

    ASSERT_TRUE(ReadDoorSys().Ok());
    // VANTOR_COM1 pairs with port 0, since the engine counts its ports from 0.
    EXPECT_EQ(FossilPort, 0);
    EXPECT_EQ(NodeNumber, "7");
    ASSERT_TRUE(LoadExitInfo().Ok());
    EXPECT_EQ(ExitString(exitinfo::UserName), std::string(35, 'N')) << "cut to the field";
    // %SYSTEM% is replaced in a sysop's description, so a caller's name holding it must be kept
    // from that expansion.
    EXPECT_EQ(ExitString(exitinfo::Handle), "Janey%SYSTEM%") << "the caller's text is literal";
    EXPECT_EQ(ExitNumber(exitinfo::Security), 50u);
    EXPECT_EQ(ExitNumber(exitinfo::TimeRemaining), 25u);
    EXPECT_EQ(ExitSigned(exitinfo::UserRecordNumber), 42);
    // The field holds at most 65535, so the bridge stores a lower rate that fits.
    EXPECT_EQ(ExitNumber(exitinfo::BaudRate), 57600u) << "115200 does not fit the field";
    EXPECT_EQ(CallerGraphicsMode(), GraphicsMode::Avatar);
    // Only the lowest bit is compared, because the bridge may set others in the same byte for this
    // caller.
    EXPECT_EQ(ExitNumber(exitinfo::Attributes2) & 0x01, 0x01u) << "the sysop's hot-keys stay";
    EXPECT_EQ(ExitString(exitinfo::Location), "") << "no sample caller's history";
    EXPECT_EQ(ExitSigned(exitinfo::NumberOfCalls), 0);

    EXPECT_TRUE(LoadConfig().Ok());
    EXPECT_TRUE(LoadLimits(50).Ok());
    EXPECT_TRUE(LoadLanguage().Ok());
    // Searched for rather than compared, as the reader puts its colour prefix in front of the
    // text.
    EXPECT_NE(LanguagePrompt(40).find("minutes left"), std::string::npos);
    // The bridge writes only part of a board. Files it has no data for must stay absent instead of
    // appearing with default contents.
    for (const char* absent :
         {"MSGINFO.BBS", "USERON.BBS", "PAGESTAT.RA", "PROTOCOL.RA", "MESSAGES.RA", "TAGLIST.RA"})
        EXPECT_FALSE(std::filesystem::exists(root / "system" / absent)) << absent;
}

// Comm type 0 means there is no line to the caller. The drop file still says 38400, but the engine
// must see a baud rate of 0 and the local port.
TEST_F(Bridge, LocalCallHasNoLineAndBaudZero) {
    const std::string drop = (root / "node1" / "DOOR32.SYS").string();
    WriteText(drop, "0\r\n0\r\n38400\r\nBBS\r\n1\r\nSysop\r\nSysop\r\n255\r\n60\r\n0\r\n1\r\n");
    BridgeResult r = Run(Description(), drop);
    EXPECT_TRUE(r.comName.empty());
    ASSERT_TRUE(ReadDoorSys().Ok());
    EXPECT_EQ(FossilPort, plat::kLocalPort);
    ASSERT_TRUE(LoadExitInfo().Ok());
    EXPECT_EQ(ExitNumber(exitinfo::BaudRate), 0u);
    EXPECT_EQ(CallerGraphicsMode(), GraphicsMode::Ascii);
    // Without a port name the shell lines must not set a port variable at all, not even an empty
    // one.
    EXPECT_EQ(BridgeShellLines(r).find("VANTOR_COM"), std::string::npos);
}

TEST_F(Bridge, BoardsOwnDoorSysIsReadAndLeftAsItWas) {
    const std::string drop = (root / "node2" / "door.sys").string();
    std::string text =
        "COM2:\r\n19200\r\n8\r\n2\r\n19200\r\nY\r\nN\r\nY\r\nY\r\nJohn Doe\r\n"
        "Old Town\r\n555-1\r\n555-2\r\n\r\n20\r\n5\r\n12-01-96\r\n600\r\n10\r\n"
        "GR\r\n23\r\n";
    for (int line = 22; line <= 52; ++line)
        text += line == 26 ? "12\r\n" : line == 36 ? "JD\r\n" : "\r\n";
    WriteText(drop, text);
    BridgeResult r = Run(Description(), drop, "", BridgeCall{"", BridgeStdio{true, true}});
    EXPECT_EQ(r.comName, "VANTOR_COM2");
    // DOOR.SYS names no descriptor, so the caller is reached through standard input and output.
    // The variable follows the COM2: of its first line.
    EXPECT_EQ(r.comValue, "stdio");
    const Bytes after = ReadFile(drop);
    EXPECT_EQ(std::string(after.begin(), after.end()), text);
    // The board's file has a lower-case name. An upper-case copy next to it would leave two drop
    // files in the folder.
    EXPECT_FALSE(std::filesystem::exists(root / "node2" / "DOOR.SYS"));
    // The reader has to find the file under its lower-case name, since no other exists.
    ASSERT_TRUE(ReadDoorSys().Ok());
    EXPECT_EQ(FossilPort, 1);
    ASSERT_TRUE(LoadExitInfo().Ok());
    EXPECT_EQ(ExitString(exitinfo::UserName), "John Doe");
    EXPECT_EQ(ExitString(exitinfo::Handle), "JD");
    EXPECT_EQ(ExitString(exitinfo::Location), "Old Town");
    EXPECT_EQ(ExitNumber(exitinfo::Security), 20u);
    EXPECT_EQ(ExitNumber(exitinfo::TimeRemaining), 10u);
    EXPECT_EQ(ExitNumber(exitinfo::BaudRate), 19200u);
    EXPECT_EQ(ExitNumber(exitinfo::ScreenLength), 23u);
    EXPECT_EQ(ExitSigned(exitinfo::UserRecordNumber), 12);
    EXPECT_EQ(CallerGraphicsMode(), GraphicsMode::Ansi);
}

// A refusal must fit on one line, name its cause and come before any file is written.
TEST_F(Bridge, ProblemsAreOneLineAndWriteNothing) {
    const std::string drop = (root / "node1" / "door32.sys").string();
    WriteText(drop, "2\r\n5\r\n");
    const std::string good = Description();
    const std::string bad = (root / "bad.board").string();
    WriteText(bad, "[Bridge]\nTelnet = maybe\n");
    const std::string unclosed = (root / "unclosed.board").string();
    WriteText(unclosed, "[Bridge]\nLine = \"fd:7\n");
    struct Case {
        std::string description, drop, mentions;
    };
    // The last two cases use the short drop file as well, yet the description's own error is the
    // one expected, so the options are checked first.
    const Case cases[] = {
        {good, drop, "line 8"},
        {good, (root / "nowhere" / "door32.sys").string(),
         (root / "nowhere" / "door32.sys").string() +
             " (opened for reading): No such file or directory"},
        {bad, drop, "Telnet: yes or no"},
        {unclosed, drop, "Line: missing closing quote"},
    };
    for (const Case& c : cases) {
        BridgeResult r;
        const plat::Status refused = RunBridge(c.description, c.drop, "", r, kNoStdio);
        EXPECT_FALSE(refused.Ok());
        EXPECT_NE(refused.Text().find(c.mentions), std::string::npos) << refused.Text();
        EXPECT_EQ(refused.Text().find('\n'), std::string::npos);
    }
    // Looks in the drop file's folder, where a successful run would have put EXITINFO.BBS.
    EXPECT_FALSE(std::filesystem::exists(root / "node1" / "EXITINFO.BBS"));
}

// The [Bridge] values are read as every other value of a description: quoted with escapes
// or bare.
TEST_F(Bridge, OptionsReadAsTheRestOfTheDescription) {
    const std::string drop = (root / "node1" / "door32.sys").string();
    WriteText(drop, "2\r\n9\r\n38400\r\nBBS\r\n1\r\nEve\r\nEve\r\n50\r\n25\r\n1\r\n1\r\n");
    // The parser sees \x2Fdev, where d and e are hex digits too, so an escape must take exactly
    // two digits to give /dev. The quoted "on" counts as yes, and the comment after the closing
    // quote is dropped.
    BridgeResult r =
        Run(Description("[Bridge]\nTelnet = \"on\"\nLine = \"\\x2Fdev\\x2FttyS1\" ; the modem\n"),
            drop);
    // Line takes the place of handle 9, and the telnet option is still appended to it.
    EXPECT_EQ(r.comValue, "/dev/ttyS1,telnet");
}

// A caller's texts with a lone CR and other control bytes in them: each stays in its own
// line of the DOOR.SYS the bridge writes and reaches the engine without them.
TEST_F(Bridge, CallerTextsKeepDoorSysToItsLines) {
    // The drop file lies in a folder of its own and the node directory is passed separately, so
    // the DOOR.SYS read below can only be the bridge's.
    const std::string drop = (root / "in" / "door32.sys").string();
    WriteText(drop,
              "2\r\n9\r\n38400\r\nBBS\r\n1\r\nEve\r32000\r999\x1a\r\nAl\x1b[2J\r\n"
              "50\r\n25\r\n1\r\n3\r\n");
    Run(Description(), drop, (root / "node3").string());
    const Bytes written = ReadFile(root / "node3" / "DOOR.SYS");
    const std::string text(written.begin(), written.end());
    std::vector<std::string> lines;
    // Splits at CR LF pairs alone, stepping two past each one. A lone CR therefore stays in its
    // line for the check below, and the assertion also demands that the last line is terminated.
    for (std::size_t at = 0, end; at < text.size(); at = end + 2) {
        end = text.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        lines.push_back(text.substr(at, end - at));
    }
    // An extra line break in a name would raise this count and push the later values down.
    ASSERT_EQ(lines.size(), 52u);
    // The cast keeps bytes above 127 from comparing as negative numbers where char is signed.
    for (const std::string& l : lines)
        for (char c : l) EXPECT_GE(static_cast<unsigned char>(c), 32u) << l;
    EXPECT_EQ(lines[9], "Eve 32000 999 ");
    EXPECT_EQ(lines[14], "50");
    EXPECT_EQ(lines[18], "25");
    EXPECT_EQ(lines[35], "Al [2J");
    ASSERT_TRUE(LoadExitInfo().Ok());
    EXPECT_EQ(ExitString(exitinfo::UserName), "Eve 32000 999 ");
    EXPECT_EQ(ExitNumber(exitinfo::Security), 50u);
}

// Every file the bridge writes, with a link to a stranger's file planted under its name
// (and a second name of one under another): the stranger's files keep their bytes, and
// each name ends up as a regular file of its own.
TEST_F(Bridge, LinksPlantedUnderItsFilesAreReplacedNotWrittenThrough) {
    const std::string drop = (root / "in" / "door32.sys").string();
    WriteText(drop, "2\r\n9\r\n38400\r\nBBS\r\n1\r\nEve\r\nEve\r\n50\r\n25\r\n1\r\n3\r\n");
    const std::string description = Description();
    // The first run only shows which files the bridge writes, so the list need not be kept by
    // hand.
    Run(description, drop, (root / "node3").string());
    std::vector<std::filesystem::path> outputs;
    // Leaves out the test's own inputs, the drop file in its folder and the description, so what
    // remains was written by the bridge.
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        if (e.is_regular_file() && e.path().parent_path().filename() != "in" &&
            e.path() != description)
            outputs.push_back(e.path());
    ASSERT_GE(outputs.size(), 5u);  // the two drop files, CONFIG, LIMITS, LANGUAGE, prompts
    const Bytes stranger = {'k', 'e', 'e', 'p'};
    WriteFile(root / "victim", stranger);
    WriteFile(root / "victim2", stranger);
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        // The name must be free first, since creating a link fails when something already exists
        // there.
        std::filesystem::remove(outputs[i]);
        if (i == 0) {
            // The first output becomes a second name of victim2 and the rest symbolic links to
            // victim. Opening either kind for writing would change the victim's bytes.
            std::filesystem::create_hard_link(root / "victim2", outputs[i]);
        } else {
            std::filesystem::create_symlink(root / "victim", outputs[i]);
        }
    }
    // Reuses the description path, because Description() would rewrite the file without need.
    Run(description, drop, (root / "node3").string());
    EXPECT_EQ(ReadFile(root / "victim"), stranger);
    EXPECT_EQ(ReadFile(root / "victim2"), stranger);
    for (const auto& p : outputs) {
        // symlink_status looks at the name itself. Plain is_regular_file would follow a link and
        // accept one that was still in place.
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(p))) << p;
        // A count of 1 shows the hard link was replaced by a new file and not just filled with new
        // bytes.
        EXPECT_EQ(std::filesystem::hard_link_count(p), 1u) << p;
    }
}

// Where the caller is, from the drop file's comm type and handle, the sysop's Line (in the
// description or on the command line) and how standard input and output look: the four
// ways Synchronet hands a door its caller, ENiGMA's handle of -1, and a sysop's local call.
TEST_F(Bridge, CallerLineFromHandleLineAndStandardInputAndOutput) {
    const BridgeStdio none{};
    const BridgeStdio shellTerminal{true, false};  // a terminal of the sysop's own session
    const BridgeStdio boardsPty{true, true};       // a pseudo-terminal the board made for us
    struct Case {
        const char* what;
        const char* lines12;  // the drop file's first two lines
        const char* bridgeLine;
        const char* callLine;
        BridgeStdio stdio;
        const char* comValue;  // "" for a local call
    };
    // The order of choice is the command line, then Line, then the handle, then standard input and
    // output. With comm type 0 the handle decides: -1 can still lead to a caller through Line or
    // the board's pseudo-terminal, while 0 is a local call even when Line is set. The last case
    // sets the third flag, which makes the bridge check that the handle is open, so 999 gives way
    // to stdio.
    const Case cases[] = {
        {"socket handle", "2\n14\n", "", "", none, "fd:14"},
        {"handle -1 on the board's pty", "2\n-1\n", "", "", boardsPty, "stdio"},
        {"handle -1 on a terminal", "2\n-1\n", "", "", shellTerminal, "stdio"},
        {"comm type 0, -1, board's pty", "0\n-1\n", "", "", boardsPty, "stdio"},
        {"comm type 0, -1, sysop's shell", "0\n-1\n", "", "", shellTerminal, ""},
        {"comm type 0, -1, Line says so", "0\n-1\n", "stdio", "", shellTerminal, "stdio"},
        {"comm type 0, handle 0", "0\n0\n", "stdio", "", boardsPty, ""},
        {"Line beats the handle", "2\n14\n", "fd:3", "", none, "fd:3"},
        {"Line beats a bad handle", "2\nnone\n", "stdio", "", none, "stdio"},
        {"command line beats Line", "2\n-1\n", "stdio", "connect:127.0.0.1:2000", none,
         "connect:127.0.0.1:2000"},
        {"a handle not open here", "2\n999\n", "", "", BridgeStdio{true, true, true}, "stdio"},
    };
    const std::string drop = (root / "node1" / "door32.sys").string();
    for (const Case& c : cases) {
        // The two varying lines and these nine make up the eleven of the format.
        WriteText(drop, std::string(c.lines12) + "38400\nBBS\n3\nEve\nEve\n50\n25\n1\n1\n");
        // An empty entry leaves the section out altogether, so the case runs without any Line
        // rather than with a blank one.
        const std::string extra =
            *c.bridgeLine ? std::string("[Bridge]\nLine = ") + c.bridgeLine + "\n" : "";
        BridgeResult r = Run(Description(extra), drop, "", BridgeCall{c.callLine, c.stdio});
        EXPECT_EQ(r.comValue, c.comValue) << c.what;
        ASSERT_TRUE(ReadDoorSys().Ok()) << c.what;
        // A value of any kind means port 0; an empty one must come with the local port, or the
        // engine would look for a caller who is not there.
        EXPECT_EQ(FossilPort, *c.comValue ? 0 : plat::kLocalPort) << c.what;
    }

    // No descriptor and nothing to reach the caller through: refused, naming the way out.
    struct Refused {
        const char* lines12;
        BridgeStdio stdio;
        const char* mentions;
    };
    // Only -1 or a handle that is not open falls back to standard input and output. The "socket"
    // case has the board's pseudo-terminal at hand and is refused all the same, because the line
    // is no number.
    const Refused refused[] = {
        {"2\n-1\n", none, "DOOR32.SYS hands over no descriptor"},
        {"2\n\n", none, "DOOR32.SYS line 2"},
        {"2\nsocket\n", boardsPty, "DOOR32.SYS line 2"},
        {"2\n999\n", BridgeStdio{false, false, true},
         "DOOR32.SYS line 2 names descriptor 999, which is not open here"},
    };
    for (const Refused& c : refused) {
        WriteText(drop, std::string(c.lines12) + "38400\nBBS\n3\nEve\nEve\n50\n25\n1\n1\n");
        BridgeResult r;
        const plat::Status bridged = RunBridge(Description(), drop, "", r, BridgeCall{"", c.stdio});
        EXPECT_FALSE(bridged.Ok());
        EXPECT_NE(bridged.Text().find(c.mentions), std::string::npos) << bridged.Text();
        // Whatever the cause, the message must point to the setting that lets the sysop name the
        // line.
        EXPECT_NE(bridged.Text().find("[Bridge] Line"), std::string::npos) << bridged.Text();
    }
}

// The kind of a drop file is what its first line says, whatever the board named it, and
// its problems name that kind.
TEST_F(Bridge, DropFileKindFromItsContent) {
    const std::string drop = (root / "node1" / "dropfile.txt").string();
    WriteText(drop, "2\n9\n38400\nBBS\n3\nEve\nEve\nhigh\n25\n1\n1\n");
    BridgeResult r;
    const plat::Status refused = RunBridge(Description(), drop, "", r, kNoStdio);
    EXPECT_FALSE(refused.Ok());
    EXPECT_NE(refused.Text().find("DOOR32.SYS line 8"), std::string::npos) << refused.Text();
    // Content outweighs the name in both directions. Only an empty file is judged by its name, and
    // there the letter case does not matter.
    EXPECT_TRUE(LooksLikeDoor32Sys("0\r\n-1\r\n", "DOOR.SYS"));
    EXPECT_FALSE(LooksLikeDoor32Sys("COM1:\r\n57600\r\n", "door32.sys"));
    EXPECT_TRUE(LooksLikeDoor32Sys("", "Door32.Sys"));
    EXPECT_FALSE(LooksLikeDoor32Sys("", "DOOR.SYS"));
}

// A board that writes DOOR.SYS leaves the DOOR32.SYS of an earlier set-up lying beside it:
// the one the command names is read, and the other is named when it is not this call's.
TEST_F(Bridge, StaleDoor32SysBesideDoorSysIsNamedNotRead) {
    std::string doorSys =
        "COM1:\n38400\n8\n2\n38400\nY\nY\nY\nY\nFresh Caller\nTown\n1\n2\n\n60\n1\n"
        "01-01-27\n600\n30\nGR\n24\n";
    for (int line = 22; line <= 52; ++line) doorSys += line == 26 ? "8\n" : "\n";
    const std::string drop = (root / "node2" / "DOOR.SYS").string();
    WriteText(drop, doorSys);
    struct Case {
        const char* door32;
        bool named;
    };
    // The first neighbour differs in name, record and node and must be mentioned. The second
    // describes the same caller, so a note about it would only be noise.
    const Case cases[] = {
        {"2\n14\n38400\nBBS\n5\nOld Caller\nOld\n90\n10\n1\n1\n", true},
        {"2\n14\n38400\nBBS\n8\nFresh Caller\nFresh\n60\n30\n1\n2\n", false},
    };
    for (const Case& c : cases) {
        WriteText(root / "node2" / "door32.sys", c.door32);
        BridgeResult r;
        std::vector<std::string> notes;
        // Called directly because Run has no way to collect the notes.
        const plat::Status bridged =
            RunBridge(Description(), drop, "", r, BridgeCall{"", {{true, true}}}, &notes);
        ASSERT_TRUE(bridged.Ok()) << bridged.Text();
        NodeDir = r.nodeDir;
        SystemDir = r.systemDir;
        ASSERT_TRUE(LoadExitInfo().Ok());
        EXPECT_EQ(ExitString(exitinfo::UserName), "Fresh Caller");
        // The neighbour says 90 in the first case, so 60 shows that nothing was taken from it. The
        // same goes for stdio below, where its handle would have given fd:14.
        EXPECT_EQ(ExitNumber(exitinfo::Security), 60u);
        EXPECT_EQ(r.comValue, "stdio");
        // An assertion, so that notes[0] is not touched when the list is empty.
        ASSERT_EQ(notes.size(), c.named ? 1u : 0u);
        if (c.named) {
            EXPECT_NE(notes[0].find("another caller (Old Caller) node 1"), std::string::npos)
                << notes[0];
            EXPECT_NE(notes[0].find("is not read"), std::string::npos) << notes[0];
        }
    }
}

// The path holds a single quote, a variable and backticks, which a shell would otherwise
// interpret. Running the lines in a real one shows that they arrive as plain text.
TEST(BridgeShell, LinesSurviveEvalWhateverThePathHolds) {
    BridgeResult r;
    r.systemDir = "/tmp/it's $HOME `x`/";
    r.comName = "VANTOR_COM1";
    r.comValue = "fd:5,telnet";
    // The script prints both variables after the bridge's lines have set them; RA carries the
    // system directory.
    const std::string script = BridgeShellLines(r) + "printf '%s|%s' \"$RA\" \"$VANTOR_COM1\"\n";
    // popen starts a shell of its own, so the whole script is quoted once more to reach the inner
    // sh unchanged.
    FILE* sh = popen(("sh -c " + plat::ShellQuote(script)).c_str(), "r");
    ASSERT_NE(sh, nullptr);
    char buf[256] = {};
    // The byte count is kept to build the string below, so the result does not depend on a
    // terminator.
    std::size_t n = fread(buf, 1, sizeof buf - 1, sh);
    pclose(sh);
    EXPECT_EQ(std::string(buf, n), "/tmp/it's $HOME `x`/|fd:5,telnet");
}

}  // namespace
