// The status bar's statistics pages 2 to 7: each page drawn from a written board, the
// fixed columns of its pieces, the optional tag list, the event line and the IEMSI page.
#include "engine/statusbar/statspages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "engine/bbsfiles/areafiles.h"
#include "engine/bbsfiles/exitinfo.h"
#include "engine/bbsfiles/sysfiles.h"
#include "engine/state/session.h"
#include "engine/statusbar/statusbar.h"
#include "platform/platform.h"
#include "tests/support/fake_platform.h"
#include "tests/support/screen_dump.h"
#include "tools/boardwriter.h"

namespace {

using namespace vantor;
using vantor_test::FakePlatform;
using vantor_test::FakeTime;

// A caller with something in every field the pages show.
constexpr const char* kBoard = R"(
[EXITINFO.BBS]
UserName = "Jane Caller"
Handle = "Sparky"
HomePhone = "(555) 010-0199"
DataPhone = "(555) 010-0100"
LastTime = "18:30"
LastDate = "12-20-96"
FirstDate = "01-15-95"
Birthdate = "07-04-70"
NumberOfCalls = 10
UploadsK = 1234
Uploads = 12
DownloadsK = 5678
Downloads = 34
FlagSets = 0x81, 0, 0xFF, 0x0A
LastCaller = "Previous Caller"
TotalCalls = 1234
EventStatus = 1
EventTime = "16:30"
EventErrorLevel = 5
MessagesPosted = 42
HighMsgRead = 1500
Group = 3
Credit = -250
Comment = "Knows the sysop, give extra time"
WantsChat = 1
ChatReason = "Need help with the file areas"
IemsiSession = 1
IemsiSoftware = "Terminate,5.00,TE123456"
IemsiCapabilities = "ASCII8,CHT,TAB"
[LANGUAGE.RA]
Name = Deutsch
[TAGLIST.RA]
FileSize = 1536
[TAGLIST.RA]
FileSize = 1000
)";

class StatsPages : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the directory's final name over the X's, so this has to be a writable
        // array and not a pointer to a literal.
        char tmpl[] = "/tmp/statspages-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        Load(kBoard);
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

    // Writes a board from `description` and loads the caller, the configuration, the
    // language and the tag list from it, as start-up would.
    void Load(const std::string& description) {
        std::memset(ExitInfo.bytes, 0, kExitInfoSize);
        std::memset(ConfigRa.bytes, 0, kConfigSize);
        std::memset(LanguageRa.bytes, 0, kLanguageSize);
        BoardDescription d;
        BoardDirs dirs;
        const plat::Status parsed = ParseBoardDescription(description, d);
        ASSERT_TRUE(parsed.Ok()) << parsed.Text();
        const plat::Status written = WriteBoard(d, root_.string(), dirs);
        ASSERT_TRUE(written.Ok()) << written.Text();
        SystemDir = dirs.systemDir;
        NodeDir = dirs.nodeDir;
        ASSERT_TRUE(LoadExitInfo().Ok());
        ASSERT_TRUE(LoadConfig().Ok());
        ASSERT_TRUE(LoadLanguage().Ok());
        (void)ReadTagList();
        ScreenLayout = 1;
        plat::SetWindow(1, 1, plat::kScreenCols, 23);
    }

    static const std::string& Line(int page, int line) {
        return StatsPageLines[page - kFirstStatsPage][line - 1];
    }
    // Columns from..to (1-based) of a freshly built line.
    static std::string Cols(int page, int line, int from, int to) {
        BuildStatsPage(page);
        return Line(page, line)
            .substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(to - from + 1));
    }
    static void Show(int page) {
        SetExitNumber(exitinfo::StatusPage, page);
        DrawStatusBar();
    }
    void At(int hour, int minute) { fake.SetNow(FakeTime{1996, 12, 21, hour, minute}); }

    FakePlatform fake;  // Saturday 21 December 1996, 15:07
    std::filesystem::path root_;
};

TEST_F(StatsPages, EachPageOnTheBar) {
    // Line 1 on row 24, the first 79 characters of line 2 on row 25, all in the status
    // colours (0 on 7 on this board).
    for (int page = kFirstStatsPage; page <= kLastStatsPage; ++page) {
        Show(page);
        vantor_test::ExpectGolden("statspage" + std::to_string(page), 24, 25);
    }
}

TEST_F(StatsPages, PiecesStartAtTheirColumns) {
    // One piece of one line: setup changes the freshly loaded board, then columns from to to, both
    // counted from 1 and both included, must equal shown. The text in shown therefore needs
    // exactly to - from + 1 characters, blanks included.
    struct Case {
        const char* what;
        std::function<void()> setup;
        int page, line, from, to;
        std::string shown;
    };
    // Some values are worked out from kBoard. The tagged sizes are added before dividing, 1536 +
    // 1000 = 2536 bytes or 2k; flags show the lowest bit first, so 0x0A gives -X-X----; an event
    // at 14:00 seen at 15:07 is -67 minutes away. The backslashes in the unknown month keep two
    // question marks and a dash from being read as a trigraph.
    const Case cases[] = {
        {"whole first line of page 2", [] {}, 2, 1, 1, 80,
         "Voice#: (555) 010-0199   Last Call: 18:30 on 20-Dec-96    First Call: "
         "15-Jan-95 "},
        {"whole second line of page 2", [] {}, 2, 2, 1, 80,
         "Data #: (555) 010-0100Times Called: 10         Age: 26     Birthdate: 04-Jul-70 "},
        {"empty last date", [] { SetExitString(exitinfo::LastDate, ""); }, 2, 1, 23, 59,
         "   Last Call: 18:30 on              F"},
        {"no date at all keeps its blanks", [] { SetExitString(exitinfo::FirstDate, "  -  -  "); },
         2, 1, 59, 80, "First Call:   -\?\?\?-   "},
        {"long phone number is cut at column 22",
         [] { SetExitString(exitinfo::HomePhone, "+1-555-010-0199"); }, 2, 1, 1, 26,
         "Voice#: +1-555-010-019   L"},
        {"empty birth date", [] { SetExitString(exitinfo::Birthdate, ""); }, 2, 2, 48, 80,
         "Age: 0      Birthdate:           "},
        {"tagged files after the downloads", [] {}, 3, 1, 1, 80,
         "Uploads: 1234k (12)     Downloads: 5678k (34)    Tagged: 2k (2)                 "},
        {"no tag list", [] { TagListRead = false; }, 3, 1, 25, 80,
         "Downloads: 5678k (34)" + std::string(35, ' ')},
        {"negative transfer counts are signed", [] { SetExitNumber(exitinfo::UploadsK, -5); }, 3, 1,
         1, 24, "Uploads: -5k (12)       "},
        {"flag sets", [] {}, 3, 2, 1, 63,
         "Flags: (A):X------X  (B):--------  (C):XXXXXXXX  (D):-X-X----  "},
        {"all flags clear", [] { std::memset(ExitInfo.bytes + exitinfo::FlagSets.offset, 0, 4); },
         3, 2, 1, 80,
         "Flags: (A):--------  (B):--------  (C):--------  (D):--------" + std::string(19, ' ')},
        {"last caller and the clock ending in column 79", [] {}, 4, 1, 1, 80,
         "Last Caller: Previous Caller    Total System Calls: 1234               (3:07pm) "},
        {"long last caller is cut at column 32",
         [] { SetExitString(exitinfo::LastCaller, std::string(35, 'P')); }, 4, 1, 1, 40,
         "Last Caller: " + std::string(19, 'P') + "Total Sy"},
        {"no pending event", [] { SetExitNumber(exitinfo::EventStatus, 0); }, 4, 2, 1, 79,
         "Next Event : None." + std::string(61, ' ')},
        {"event status other than 1 is none", [] { SetExitNumber(exitinfo::EventStatus, 2); }, 4, 2,
         1, 18, "Next Event : None."},
        {"event already past", [] { SetExitString(exitinfo::EventTime, "14:00"); }, 4, 2, 1, 60,
         "Next Event : 14:00 in -67 Minute(s), with Errorlevel 5.     "},
        {"message figures and language", [] {}, 5, 1, 1, 80,
         "Msgs Posted    : 42        Highread : 1500                Deutsch    Group 3    "},
        {"credit is signed", [] {}, 5, 2, 1, 80,
         "Credit         : -250      Handle   : Sparky" + std::string(36, ' ')},
        {"no language record", [] { std::memset(LanguageRa.bytes, 0, kLanguageSize); }, 5, 1, 59,
         75, "           Group "},
        {"biggest word figures",
         [] {
             // 65535 is the largest 16-bit value. Its five digits fill columns 76 to 80 after
             // "Group ", so the line is full without growing past 80.
             SetExitNumber(exitinfo::MessagesPosted, 65535);
             SetExitNumber(exitinfo::Group, 65535);
         },
         5, 1, 1, 80,
         "Msgs Posted    : 65535     Highread : 1500                Deutsch    Group 65535"},
        {"comment", [] {}, 6, 1, 1, 40, "Knows the sysop, give extra time        "},
        {"chat request", [] {}, 6, 2, 1, 80,
         "Chat (Jane Caller): Need help with the file areas" + std::string(31, ' ')},
        {"no chat request", [] { SetExitBool(exitinfo::WantsChat, false); }, 6, 2, 1, 80,
         std::string(80, ' ')},
        {"long chat reason is cut at column 80",
         [] { SetExitString(exitinfo::ChatReason, std::string(80, 'r')); }, 6, 2, 75, 80, "rrrrrr"},
        {"terminal name and version", [] {}, 7, 1, 1, 80,
         "Remote is using Terminate 5.00" + std::string(50, ' ')},
        {"serial number and capabilities ending in column 79", [] {}, 7, 2, 1, 80,
         "Serial number TE123456" + std::string(43, ' ') + "ASCII8,CHT,TAB "},
        {"software without commas", [] { SetExitString(exitinfo::IemsiSoftware, "Telix"); }, 7, 1,
         1, 80, "Remote is using " + std::string(64, ' ')},
        {"software without commas goes to the serial number",
         [] { SetExitString(exitinfo::IemsiSoftware, "Telix"); }, 7, 2, 1, 20,
         "Serial number Telix "},
        {"name alone, version without serial",
         [] { SetExitString(exitinfo::IemsiSoftware, "Qmodem,4.6"); }, 7, 1, 1, 25,
         "Remote is using Qmodem   "},
        {"longest capability list",
         [] {
             // The capabilities win over the serial number: 40 of them ending in column 79 start
             // in column 40, and after the 14 characters of "Serial number " that leaves room for
             // 25 of the 36 S's.
             SetExitString(exitinfo::IemsiCapabilities, std::string(40, 'C'));
             SetExitString(exitinfo::IemsiSoftware, "A,B," + std::string(36, 'S'));
         },
         7, 2, 1, 80, "Serial number " + std::string(25, 'S') + std::string(40, 'C') + " "},
    };
    for (const Case& c : cases) {
        // Every case starts from the full board again, so its changes do not reach the next one.
        // The setup has to come after the load, which would overwrite it.
        Load(kBoard);
        c.setup();
        EXPECT_EQ(Cols(c.page, c.line, c.from, c.to), c.shown) << c.what;
    }
}

TEST_F(StatsPages, LinesFillTheirWidths) {
    // Whatever the fields hold, line 1 is exactly 80 characters and line 2 at least the 79
    // the bar shows, so the bar's pieces never shift.
    for (std::uint8_t fill : std::initializer_list<std::uint8_t>{0x00, 0xFF}) {
        std::memset(ExitInfo.bytes, fill, kExitInfoSize);
        std::memset(LanguageRa.bytes, fill, kLanguageSize);
        for (int page = kFirstStatsPage; page <= kLastStatsPage; ++page) {
            BuildStatsPage(page);
            EXPECT_EQ(Line(page, 1).size(), 80u) << page << " fill " << int(fill);
            EXPECT_GE(Line(page, 2).size(), 79u) << page << " fill " << int(fill);
            EXPECT_LE(Line(page, 2).size(), 80u) << page << " fill " << int(fill);
        }
    }
}

TEST_F(StatsPages, EventLine) {
    At(13, 5);
    SetExitString(exitinfo::EventTime, "13:30");
    BuildStatsPage(4);
    const std::string text = "Next Event : 13:30 in 25 Minute(s), with Errorlevel 5.";
    const std::string date = "(Sat 21-Dec-96)";
    // The text is 54 characters and the date 15, so 10 blanks between them make the date end in
    // column 79.
    EXPECT_EQ(Line(4, 2), text + std::string(79 - date.size() - text.size(), ' ') + date);

    // An event just after midnight, seen late in the evening, lies ahead.
    fake.SetNow(FakeTime{1996, 3, 5, 23, 50});
    // Taken within one day, 00:15 would be 1425 minutes before 23:50; a day of 1440 minutes added
    // gives the 25 expected here.
    SetExitString(exitinfo::EventTime, "00:15");
    EXPECT_EQ(Cols(4, 2, 1, 28), "Next Event : 00:15 in 25 Min");
    // A one-digit day is not padded, so the date is one character shorter and starts in column 66
    // instead of 65, still ending in column 79.
    EXPECT_EQ(Cols(4, 2, 66, 79), "(Tue 5-Mar-96)");
}

TEST_F(StatsPages, RedrawFollowsTheClockAndTheData) {
    Show(4);
    // substr counts from 0, so index 71 is column 72. The closing bracket of the time stands in
    // column 79 and column 80 is blank.
    EXPECT_EQ(FakePlatform::ScreenRow(24).substr(71, 9), "(3:07pm) ");
    EXPECT_EQ(FakePlatform::ScreenRow(25).substr(13, 12), "16:30 in 83 ");

    // Advances the fake clock by 60000 ms, one minute: the time goes to 3:08pm and the wait for
    // 16:30 from 83 to 82 minutes.
    fake.Advance(60 * 1000);
    SetExitNumber(exitinfo::TotalCalls, 1235);
    DrawStatusBar();
    EXPECT_EQ(FakePlatform::ScreenRow(24).substr(71, 9), "(3:08pm) ");
    EXPECT_EQ(FakePlatform::ScreenRow(24).substr(32, 24), "Total System Calls: 1235");
    EXPECT_EQ(FakePlatform::ScreenRow(25).substr(13, 12), "16:30 in 82 ");

    // The hour after midnight is shown as 12. The time is then one character longer and starts one
    // column further left, so its end stays in place.
    At(0, 5);
    DrawStatusBar();
    EXPECT_EQ(FakePlatform::ScreenRow(24).substr(70, 10), "(12:05am) ");
}

TEST_F(StatsPages, NonIemsiSessionIsBlank) {
    SetExitBool(exitinfo::IemsiSession, false);
    BuildStatsPage(7);
    EXPECT_EQ(Line(7, 1), std::string(80, ' '));
    EXPECT_EQ(Line(7, 2), std::string(79, ' '));
    Show(7);
    EXPECT_EQ(FakePlatform::ScreenRow(24), std::string(80, ' '));
    EXPECT_EQ(FakePlatform::ScreenRow(25), std::string(80, ' '));
}

TEST_F(StatsPages, FullCommentFillsTheTopRow) {
    // Exactly 80 characters, with a different one at the end, so a comment cut or shifted by a
    // single column would show.
    const std::string comment = std::string(79, 'c') + "!";
    SetExitString(exitinfo::Comment, comment);
    Show(6);
    EXPECT_EQ(FakePlatform::ScreenRow(24), comment);
}

TEST_F(StatsPages, BuildTouchesOnlyItsOwnPage) {
    for (int page = kFirstStatsPage; page <= kLastStatsPage; ++page) BuildStatsPage(page);
    // A copy, since Line returns a reference that would change along with the page and make both
    // comparisons below meaningless.
    const std::string page3 = Line(3, 1);
    SetExitNumber(exitinfo::Uploads, 99);
    BuildStatsPage(5);
    EXPECT_EQ(Line(3, 1), page3);  // page 3 keeps its last build until it is built again
    BuildStatsPage(3);
    EXPECT_NE(Line(3, 1), page3);

    // Element [0][0] belongs to page 2, the first statistics page; a rebuild would replace this
    // short marker with an 80-character line.
    StatsPageLines[0][0] = "kept";
    // Numbers on both sides of the valid range 2 to 7, with 1 and 8 right at its edges. Used as an
    // index, page 1 would give -1, so such pages must be ignored.
    for (int page : {-1, 0, 1, 8, 10, 255}) BuildStatsPage(page);
    EXPECT_EQ(Line(2, 1), "kept");
}

}  // namespace
