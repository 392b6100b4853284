// The board writer: boards written from descriptions and read back through the engine's
// own readers, the prompt file, the description errors, and the command-line front with
// the bundled sample board.
#include <cstring>

#include "engine/bbsfiles/areafiles.h"
#include "engine/bbsfiles/doorsys.h"
#include "engine/bbsfiles/exitinfo.h"
#include "engine/bbsfiles/sysfiles.h"
#include "engine/display/prompts.h"
#include "platform/platform.h"
#include "tests/support/tempboard.h"
#include "tools/boardwriter.h"

namespace {

using namespace bbstest;
using namespace vantor;

// Joins two bytes with the low one first, so E7 03 reads as 0x03E7, which is 999.
unsigned Word(const Bytes& b, std::size_t at) {
    return static_cast<unsigned>(b.at(at) | (b.at(at + 1) << 8));
}

// Fixture for the tests that write a board under the temporary root and then read it back. The
// engine's readers look in SystemDir and NodeDir, so a test must have those two set before it
// calls a reader.
class BoardWriter : public TempBoard {
  protected:
    // Parses and writes a description, then points the readers at the result. It uses EXPECT
    // because a gtest ASSERT cannot return from a function that yields a value, so after a failure
    // the calling test still runs on.
    BoardDirs Write(const std::string& text) {
        BoardDescription d;
        const plat::Status parsed = ParseBoardDescription(text, d);
        EXPECT_TRUE(parsed.Ok()) << parsed.Text();
        BoardDirs dirs;
        const plat::Status written = WriteBoard(d, root.string(), dirs);
        EXPECT_TRUE(written.Ok()) << written.Text();
        // Both paths come back ending in a slash, which lets a test append a bare file name such
        // as DOOR.SYS.
        SystemDir = dirs.systemDir;
        NodeDir = dirs.nodeDir;
        return dirs;
    }
};

// An empty description leaves the whole board to the writer's defaults. The order matters:
// EXITINFO has to be loaded before its security can pick the limits record.
TEST_F(BoardWriter, DefaultBoardLoadsThroughEveryReader) {
    BoardDirs dirs = Write("");
    EXPECT_EQ(dirs.systemDir, root.string() + "/system/");
    EXPECT_EQ(dirs.nodeDir, root.string() + "/node1/");
    EXPECT_TRUE(ReadDoorSys().Ok());
    EXPECT_EQ(FossilPort, plat::kLocalPort);
    EXPECT_EQ(NodeNumber, "1");
    EXPECT_TRUE(LoadExitInfo().Ok());
    EXPECT_TRUE(LoadLimits(static_cast<std::uint16_t>(ExitNumber(exitinfo::Security))).Ok());
    EXPECT_EQ(LimitsNumber(limitsra::LimitSecurity), 100u);
    EXPECT_TRUE(LoadConfig().Ok());
    EXPECT_TRUE(LoadMsgInfo().Ok());
    EXPECT_TRUE(CountUsersXi().Ok());
    EXPECT_TRUE(TransferUserOn(Transfer::Read).Ok());
    EXPECT_EQ(GetString(UserOn.bytes, useron::Name), ExitString(exitinfo::UserName));
    EXPECT_TRUE(LoadMsgArea().Ok());
    EXPECT_TRUE(LoadFileArea().Ok());
    EXPECT_TRUE(LoadMsgGroup().Ok());
    EXPECT_TRUE(LoadFileGroup().Ok());
    EXPECT_TRUE(ReadTagList().Ok());
    // A tag list without entries still reads as success, so the count is what tells the two cases
    // apart.
    EXPECT_EQ(TaggedCount, 0);
    EXPECT_TRUE(FindProtocolName().Ok());
    EXPECT_TRUE(LoadPagingMode().Ok());
    EXPECT_EQ(PagingMode, '1');
    EXPECT_TRUE(LoadLanguage().Ok());
    EXPECT_EQ(LanguageString(languagera::Name), "English");
    Bytes prompts = ReadFile(LanguageString(languagera::LanguageDefFile));
    // The prompt file opens with the number of its last prompt: 999 by default, or whatever
    // LastPrompt asks for.
    EXPECT_EQ(Word(prompts, 0), 999u);
    // The reader puts a four-character colour prefix before the text. In the literal the hex
    // escape ends at the bracket, which is not a hex digit.
    EXPECT_EQ(LanguagePrompt(117), "\x0B[0EYes");
    EXPECT_EQ(LanguagePrompt(478), "\x0B[0EMM-DD-YY");  // stored with a "*" the reader drops
    EXPECT_TRUE(std::filesystem::is_directory(ConfigString(configra::SystemTextPath)));
}

// One description covers the syntax: bare and quoted values, escapes, lists, comments after
// values, indexed fields and repeated sections. A repeated section adds a record, and an index in
// brackets counts from 1. The text is a raw string, so \x41 reaches the parser undecoded and
// becomes the A of Aller there.
TEST_F(BoardWriter, DescribedValuesComeBackThroughTheReaders) {
    Write(R"(
        [Board]
        SystemDir = ra
        NodeDir = "nodes/n3"   ; a comment after a value
        Omit = FGROUPS.RDX
        [EXITINFO.BBS]
        Fill = 0xA5
        UserName = "Jane \x41ller"
        Location = Dover, Kent
        Security = 50
        BaudRate = 28800
        FlagSets = 0x81, 0, 0x10, 0xFF
        WantsChat = yes
        LastMsgArea = 2
        Language = 2
        Protocol = k
        [DOOR.SYS]   ; the drop file
        ComPort = COM2:
        Line 11 = "Dover"
        NodeNumber = 3
        LineEnding = LF
        [CONFIG.RA]
        InactivityLimit = 120
        PagingStart = "09:00"
        PagingEnd = "17:00", "18:00"
        SysopFunctionKeys[2] = "echo two"
        [LIMITS.RA]
        LimitSecurity = 10
        [LIMITS.RA]
        LimitSecurity = 40
        Download28800 = 777
        [LIMITS.RA]
        LimitSecurity = 100
        [LANGUAGE.RA]
        Name = English
        [LANGUAGE.RA]
        Name = Deutsch
        LanguageDefFile = "%SYSTEM%lang/DEUTSCH.RAL"
        Prompt 64 = 0x1E "Zeit ist um"
        Prompt 300 = "Ende"
        LastPrompt = 300
        [PROTOCOL.RA]
        Name = Kermit
        HotKey = K
        [PAGESTAT.RA]
        PagingMode = 3
        [MSGINFO.BBS]
        ActiveMsgs[2] = 42
        [USERSXI.BBS]
        Records = 4
        [USERON.BBS]
        Node = 3
        NodeStatusText = Browsing
        [MESSAGES.RA]
        Number = 2
        Name = Two
        [MESSAGES.RA]
        Number = 1
        Name = One
        [TAGLIST.RA]
        FileSize = 2048
        [TAGLIST.RA]
        FileSize = 1024
    )");
    EXPECT_EQ(SystemDir, root.string() + "/ra/");
    ASSERT_TRUE(ReadDoorSys().Ok());
    // Ports count from 0 in the engine, so COM2: is 1.
    EXPECT_EQ(FossilPort, 1);
    EXPECT_EQ(NodeNumber, "3");
    Bytes doorSys = ReadFile(NodeDir + "DOOR.SYS");
    std::string doorText(doorSys.begin(), doorSys.end());
    // "COM2:" and "28800" with one LF after each make exactly 12 characters. The second line
    // repeats the BaudRate given under EXITINFO.BBS, which the DOOR.SYS section never mentions.
    EXPECT_EQ(doorText.substr(0, 12), "COM2:\n28800\n");
    EXPECT_NE(doorText.find("\nJane Aller\nDover\n"), std::string::npos);

    ASSERT_TRUE(LoadExitInfo().Ok());
    EXPECT_EQ(ExitString(exitinfo::UserName), "Jane Aller");
    EXPECT_EQ(ExitString(exitinfo::Location), "Dover, Kent");
    EXPECT_EQ(ExitNumber(exitinfo::BaudRate), 28800u);
    // The flags contain a zero byte, which would end a string comparison early, so the four raw
    // bytes are compared.
    EXPECT_EQ(0, std::memcmp(ExitInfo.bytes + 677, "\x81\x00\x10\xFF", 4));
    EXPECT_EQ(ExitInfo.bytes[1317], 1);
    EXPECT_EQ(ExitInfo.bytes[78], 0xA5);                  // reserved bytes take the fill
    EXPECT_EQ(ExitNumber(exitinfo::TimeRemaining), 60u);  // defaults still apply

    ASSERT_TRUE(LoadLimits(static_cast<std::uint16_t>(ExitNumber(exitinfo::Security))).Ok());
    // The caller has security 50 and the records stand at 10, 40 and 100, so the reader must
    // settle on 40, the highest that does not exceed the caller's.
    EXPECT_EQ(LimitsNumber(limitsra::LimitSecurity), 40u);
    EXPECT_EQ(LimitsNumber(limitsra::DownloadLimitField(28800)), 777u);
    // The chosen record sets no DailyTimeLimit, so the default of 60 shows through beside the
    // described 777.
    EXPECT_EQ(LimitsNumber(limitsra::DailyTimeLimit), 60u);

    ASSERT_TRUE(LoadConfig().Ok());
    EXPECT_EQ(ConfigNumber(configra::InactivityLimit), 120u);
    // Index 6 is the seventh entry, and it must read 09:00 although the description gives
    // PagingStart a single value.
    EXPECT_EQ(ConfigString(configra::PagingStart, 6), "09:00");
    EXPECT_EQ(ConfigString(configra::PagingEnd, 1), "18:00");
    // Two values were listed for PagingEnd and they fill entries 0 and 1. Entry 2 lies past the
    // list and keeps its default.
    EXPECT_EQ(ConfigString(configra::PagingEnd, 2), "22:00");
    // Entry [2] of the description is index 1 here, because the engine's accessor counts from 0.
    EXPECT_EQ(ConfigString(configra::SysopFunctionKeys, 1), "echo two");

    ASSERT_TRUE(LoadLanguage().Ok());
    // Language = 2 in EXITINFO selects the second LANGUAGE.RA section.
    EXPECT_EQ(LanguageString(languagera::Name), "Deutsch");
    Bytes prompts = ReadFile(LanguageString(languagera::LanguageDefFile));
    EXPECT_EQ(Word(prompts, 0), 300u);
    // The leading byte 0x1E comes back as the digits 1E in the prefix. Prompts described without
    // such a byte read back with 0E.
    EXPECT_EQ(LanguagePrompt(64), "\x0B[1EZeit ist um");
    // Prompt 258 is not described, so even the Deutsch file carries the default English text for
    // it.
    EXPECT_EQ(LanguagePrompt(258), "\x0B[0EPress ENTER to continue");
    EXPECT_EQ(LanguagePrompt(300), "\x0B[0EEnde");  // the last runs to the end of the file
    // A prompt number without a text still yields the prefix, so an empty prompt is four
    // characters long, not zero.
    EXPECT_EQ(LanguagePrompt(299), "\x0B[0E");
    EXPECT_GT(prompts.size(), 600u);  // stored starts past 255 are in use

    ASSERT_TRUE(FindProtocolName().Ok());
    // The caller's protocol is a lower-case k and the record's HotKey an upper-case K; the lookup
    // has to match them regardless of case.
    EXPECT_EQ(ProtocolName, "Kermit");
    ASSERT_TRUE(LoadPagingMode().Ok());
    EXPECT_EQ(PagingMode, '3');
    ASSERT_TRUE(LoadMsgInfo().Ok());
    // ActiveMsgs[2] in the description is element 1 for ElementOf.
    EXPECT_EQ(GetNumber(MsgInfo.bytes, ElementOf(msginfo::ActiveMsgs, 1)), 42u);
    ASSERT_TRUE(CountUsersXi().Ok());
    EXPECT_EQ(UserRecordCount, 4u);
    ASSERT_TRUE(TransferUserOn(Transfer::Read).Ok());
    // The drop file and the USERON.BBS section both name node 3, so the record read back is the
    // described one.
    EXPECT_EQ(GetString(UserOn.bytes, useron::NodeStatusText), "Browsing");
    ASSERT_TRUE(LoadMsgArea().Ok());
    // Area 2 is described first and area 1 second. Taking LastMsgArea = 2 as a position would give
    // "One", so this shows the area is found by its number.
    EXPECT_EQ(GetString(MsgArea.bytes, msgarea::Name), "Two");
    EXPECT_FALSE(LoadFileGroup().Ok());  // its index was omitted
    ASSERT_TRUE(ReadTagList().Ok());
    EXPECT_EQ(TaggedCount, 2);
    // The two sizes add up to 2048 + 1024 = 3072 bytes, which is 3 K.
    EXPECT_EQ(TaggedK, 3);
}

// Each description must be refused with a message containing the given fragment. Matching
// fragments leaves the rest of the wording free to change.
TEST(BoardDescriptionErrors, NameTheLineAndTheProblem) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"[NOPE.RA]\n", "line 1: unknown section [NOPE.RA]"},
        {"[MESSAGES.RDX]\n", "unknown section"},
        {"[EXITINFO.BBS]\nNoField = 1\n", "line 2: EXITINFO.BBS has no field \"NoField\""},
        {"[EXITINFO.BBS]\nUserName = \"123456789012345678901234567890123456\"\n",
         "UserName: text longer than 35 characters"},
        {"[EXITINFO.BBS]\n\nSecurity = 70000\n",
         "line 3: EXITINFO.BBS Security: number out of range"},
        {"[EXITINFO.BBS]\nUserName = \"abc\n", "missing closing quote"},
        {"[LIMITS.RA]\nDailyTimeLimit = x\n", "DailyTimeLimit: number expected"},
        {"[CONFIG.RA]\nPagingStart[8] = \"01:00\"\n", "index beyond the array"},
        {"[EXITINFO.BBS]\nProtocol = ZZ\n", "one character expected"},
        {"[DOOR.SYS]\nPort = COM1:\n", "DOOR.SYS has no key \"Port\""},
        {"[LANGUAGE.RA]\nPrompt x = \"a\"\n", "bad prompt number"},
        {"[Board]\nSystem = a\n", "[Board] has no key"},
        {"Security = 5\n", "line 1: a value before the first [section]"},
        {"[LANGUAGE.RA]\nPrompt 500 = x\nLastPrompt = 400\n", "lies beyond LastPrompt"},
        {"[USERON.BBS]\nNode = 0\n", "Node takes a number from 1"},
    };
    // mkdtemp overwrites the X characters with the name it picks, so this has to be a writable
    // array and not a pointer to a literal.
    char tmpl[] = "/tmp/bbsfiles-err-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    for (const Case& c : cases) {
        BoardDescription d;
        BoardDirs dirs;
        plat::Status written = ParseBoardDescription(c.text, d);
        // Some mistakes may surface only while writing, so a description that parses goes on to
        // WriteBoard. The status then holds the error of whichever stage refused it.
        if (written.Ok()) written = WriteBoard(d, tmpl, dirs);
        EXPECT_FALSE(written.Ok()) << c.text;
        EXPECT_NE(written.Text().find(c.message), std::string::npos)
            << c.text << " gave: " << written.Text();
    }
    std::filesystem::remove_all(tmpl);
}

TEST_F(BoardWriter, CreatesDirectoriesOnlyInsideTheBoard) {
    // Built from the unique name of the temporary root, so a directory left by something else is
    // unlikely to exist under it.
    std::string elsewhere = root.filename().string() + "-elsewhere";
    // %OUT% stands for the target directory, so with a root of /tmp/x the text path resolves to
    // /tmp/x-elsewhere, a sibling of the board. The semaphore path is two levels deep inside it
    // and must be created whole.
    Write("[CONFIG.RA]\nSystemTextPath = \"%OUT%../" + elsewhere + "/\"\n" +
          "SemaphorePath = \"%SYSTEM%SEMA/NODES/\"\n");
    EXPECT_FALSE(std::filesystem::exists(root.parent_path() / elsewhere));
    EXPECT_TRUE(std::filesystem::is_directory(root / "system" / "SEMA" / "NODES"));
}

TEST_F(BoardWriter, ApiBuildsTheSameDescriptions) {
    BoardDescription d;
    // Quoting has to escape the quote, the backslash and the control byte, so that parsing the
    // value gives back the same text.
    SetBoardValue(d, "EXITINFO.BBS", "UserName", QuoteBoardString("Quote \" and \\ and \x01"));
    SetBoardValue(d, "EXITINFO.BBS", "Security", "7");
    SetBoardValue(d, "EXITINFO.BBS", "Security", "8");  // replaces
    AddBoardSection(d, "LIMITS.RA");
    SetBoardValue(d, "LIMITS.RA", "LimitSecurity", "5");
    // Starts a second LIMITS.RA record, and the next SetBoardValue applies to it. Without this
    // call the 8 would replace the 5.
    AddBoardSection(d, "LIMITS.RA");
    SetBoardValue(d, "LIMITS.RA", "LimitSecurity", "8");
    BoardDirs dirs;
    const plat::Status written = WriteBoard(d, root.string(), dirs);
    ASSERT_TRUE(written.Ok()) << written.Text();
    // This test calls WriteBoard itself, so it must also do what Write does for the readers.
    NodeDir = dirs.nodeDir;
    SystemDir = dirs.systemDir;
    ASSERT_TRUE(LoadExitInfo().Ok());
    EXPECT_EQ(ExitString(exitinfo::UserName), "Quote \" and \\ and \x01");
    ASSERT_TRUE(LoadLimits(static_cast<std::uint16_t>(ExitNumber(exitinfo::Security))).Ok());
    // Security 8 picks the record at 8. Had the earlier value 7 survived, the record at 5 would
    // have been chosen.
    EXPECT_EQ(LimitsNumber(limitsra::LimitSecurity), 8u);
    // Describing any limits replaces the default ones: the file holds just the two records added
    // above.
    EXPECT_EQ(ReadFile(SystemDir + "LIMITS.RA").size(), 2 * kLimitsSize);
}

// A target named relative to the current folder, as a sysop types it in an empty one.
TEST_F(BoardWriter, CommandLineFrontTakesARelativeTarget) {
    // An empty description is enough, since the defaults make a whole board.
    WriteFile(root / "default.board", Bytes{});
    for (const char* target : {".", "./b4", "c/"}) {
        // The cd makes the target relative to the temporary root, and joining with && makes a
        // failed cd fail the command too.
        const std::string cmd = "cd " + root.string() +
                                " && " VANTOR_BINARY_DIR "/lumora-board default.board " + target +
                                " > out.txt";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << target;
        EXPECT_TRUE(std::filesystem::is_regular_file(root / target / "node1" / "EXITINFO.BBS"))
            << target;
        const Bytes printed = ReadFile((root / "out.txt").string());
        // A target of "." or "./b4" must not leave a "/./" inside the printed paths.
        EXPECT_EQ(std::string(printed.begin(), printed.end()).find("/./"), std::string::npos)
            << target;
    }
}

// Runs the program on the sample, then writes the same board again through the API, because a
// separate process cannot set this one's SystemDir and NodeDir. The prompt loop asks for more than
// four characters, as a prompt without text already reads back as a prefix of that length.
TEST_F(BoardWriter, SampleBoardThroughTheCommandLineFront) {
    std::string out = root.string();  // paths in the board must fit their fields
    std::string cmd = std::string(VANTOR_BINARY_DIR "/lumora-board ") +
                      VANTOR_SOURCE_DIR "/board/sample.board " + out + " > " + out + "/printed.txt";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    Bytes printed = ReadFile(out + "/printed.txt");
    EXPECT_NE(std::string(printed.begin(), printed.end()).find("NodeDir=" + out + "/"),
              std::string::npos);

    BoardDescription d;
    ASSERT_TRUE(ReadBoardDescription(VANTOR_SOURCE_DIR "/board/sample.board", d).Ok());
    BoardDirs dirs;
    // Writes over the board the program has just made in the same directory, so WriteBoard has to
    // accept files that already exist.
    const plat::Status written = WriteBoard(d, out, dirs);
    ASSERT_TRUE(written.Ok()) << written.Text();
    SystemDir = dirs.systemDir;
    NodeDir = dirs.nodeDir;
    ASSERT_TRUE(ReadDoorSys().Ok());
    EXPECT_EQ(FossilPort, plat::kLocalPort);
    ASSERT_TRUE(LoadExitInfo().Ok());
    ASSERT_TRUE(LoadLanguage().Ok());
    ASSERT_TRUE(LoadConfig().Ok());
    // Every prompt the engine asks for has a text, once the reader has taken its markers.
    for (unsigned n : {40u,  64u,  65u,  66u,  67u,  69u,  71u,  72u,  73u,  74u,  75u,
                       117u, 118u, 258u, 476u, 477u, 478u, 479u, 480u, 651u, 652u, 653u})
        EXPECT_GT(LanguagePrompt(static_cast<std::uint16_t>(n)).size(), 4u) << n;
    EXPECT_EQ(LanguagePrompt(480), "\x0B[0EDD-Mmm-YY");
    EXPECT_GE(ReadFile(SystemDir + "LIMITS.RA").size() / kLimitsSize, 3u);
}

}  // namespace
