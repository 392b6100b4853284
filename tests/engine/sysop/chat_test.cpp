// The sysop's chat against the fake platform: the choice of mode, the line-by-line chat
// with its word wrap and capture log, the split screen with its IEMSI strings, and the
// frame around every chat.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/bbsfiles/exitinfo.h"
#include "engine/bbsfiles/records.h"
#include "engine/bbsfiles/sysfiles.h"
#include "engine/state/session.h"
#include "engine/sysop/chat.h"
#include "platform/platform.h"
#include "tests/engine/sysop/sysop_fixture.h"
#include "tests/support/fake_platform.h"
#include "tests/support/session_end.h"

namespace {

using namespace vantor;
namespace fs = std::filesystem;

constexpr char kEsc[] = "\x1b";

using sysoptest::ReadText;

std::string Trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

class ChatTest : public ::testing::Test {
  protected:
    void SetUp() override {
        vantor::ResetEngine();
        char tmpl[] = "/tmp/chat-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        fs::create_directories(root / "node");
        Engine().Session.NodeDir = (root / "node").string() + "/";
        Engine().Session.SystemDir = Engine().Session.NodeDir;
        Engine().Session.ProgramDir = Engine().Session.NodeDir;
        std::ofstream(root / "node" / "RA.LOG").flush();

        SetExitString(exitinfo::UserName, "John Doe");
        SetExitString(exitinfo::Location, "Springfield");
        SetExitNumber(exitinfo::TimeRemaining, 60);
        SetExitNumber(exitinfo::BaudRate, 9600);
        SetExitNumber(exitinfo::StatusPage, 1);
        SetExitBool(exitinfo::WantsChat, true);
        SetNumber(Engine().Records.ConfigRa.bytes, configra::WindowTextColour, 0);
        SetNumber(Engine().Records.ConfigRa.bytes, configra::WindowBackColour, 7);
        SetNumber(Engine().Records.ConfigRa.bytes, configra::FrameTextColour, 15);
        SetNumber(Engine().Records.ConfigRa.bytes, configra::FrameBackColour, 1);
        Engine().Session.Online = true;
        Engine().Session.RemoteActive = true;
        plat::SetWindow(1, 1, 80, 23);
        plat::SetTextAttr(0x07);
        const plat::DateTime now = plat::Now();
        Engine().Session.LastMinute = static_cast<std::uint16_t>(now.minute);
        Engine().Session.LastSecond = static_cast<std::uint16_t>(now.second);
    }
    void TearDown() override { fs::remove_all(root); }

    void Local(const std::string& keys) {
        steps.push_back([this, keys] { fake.TypeLocal(keys); });
    }
    void Caller(const std::string& bytes) {
        steps.push_back([this, bytes] { fake.CallerSends(bytes); });
    }
    void Then(std::function<void()> f) { steps.push_back(std::move(f)); }

    std::string Log() const { return ReadText(root / "node" / "CHAT.LOG"); }
    std::string Header() const {
        return "** Capture log file opened at 3:07pm on Sat 21-Dec-96\r\n"
               "** Chatting with John Doe of Springfield\r\n\r\n";
    }

    vantor_test::FakePlatform fake;
    fs::path root;
    sysoptest::IdleSteps steps{fake};
};

TEST(ChatText, LastBlankAndBackspaces) {
    EXPECT_EQ(LastBlank(""), 0);
    EXPECT_EQ(LastBlank("word"), 0);
    EXPECT_EQ(LastBlank("a b c"), 4);
    EXPECT_EQ(LastBlank("end "), 4);
    EXPECT_EQ(LastBlank(" x"), 1);

    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"ab\bc", "ac"}, {"\bx", "x"}, {"abc\b\b", "a"}, {"a\b\b\bb", "b"}, {"", ""}};
    for (const auto& c : cases) EXPECT_EQ(ApplyBackspaces(c.in), c.out) << c.in;
}

// The whole frame: prompts, log lines, both sides in the log once each with backspaces
// applied, the Escape neither echoed nor logged, the request cleared, the screen put back.
TEST_F(ChatTest, LineByLineChatIsLoggedAndFramed) {
    plat::ConsoleWrite("menu text");
    fake.TypeLocal("\r\r");  // the default mode, then the proposed log name
    Caller("hi\r");
    Local("hello\r");
    Caller("ab\bc");
    Then([this] {
        EXPECT_EQ(Engine().Session.TimerFrozen, false);  // FreezeChatTimer is off
        fake.TypeLocal(kEsc);
    });
    Local("\r");  // the closing "press Enter"
    SysopChat();

    EXPECT_EQ(Log(), Header() + "hi\r\nhello\r\nac\r\n\r\n");
    EXPECT_EQ(Engine().Session.ChatLogName, Engine().Session.NodeDir + "CHAT.LOG");
    EXPECT_FALSE(ExitBool(exitinfo::WantsChat));
    EXPECT_FALSE(Engine().Session.TimerFrozen);
    const std::string ralog = ReadText(root / "node" / "RA.LOG");
    const auto started = ralog.find("Sysop initiated chat with user.");
    ASSERT_NE(started, std::string::npos);
    EXPECT_NE(ralog.find("Sysop ended chat with user.", started), std::string::npos);

    const std::string sent = fake.CallerReceived();
    EXPECT_NE(sent.find("hi\r\n"), std::string::npos);  // the caller's own text echoed
    EXPECT_NE(sent.find("hello\r\n"), std::string::npos);
    EXPECT_NE(sent.find("ab\b \bc"), std::string::npos);  // a rub-out erases on the screen
    EXPECT_EQ(sent.find('\x1b'), std::string::npos);
    EXPECT_EQ(fake.ScreenRow(1).substr(0, 9), "menu text");
}

// Control characters from the caller are not text: they neither pause the chat, nor switch
// the caller's page pausing, nor reach the log.
TEST_F(ChatTest, CallerControlCodesAreDropped) {
    SetNumber(Engine().Records.ConfigRa.bytes, configra::AllowRunCode, 1);
    fake.TypeLocal("\r\r");
    Caller("\x04\x01o\x0bXk\x18\r");
    Local(kEsc);
    Local("\r");
    SysopChat();
    EXPECT_EQ(ExitNumber(exitinfo::Attributes1), 0u);
    EXPECT_TRUE(fake.Commands().empty());
    EXPECT_EQ(Log(), Header() + "oXk\r\n\r\n\r\n");
    EXPECT_NE(fake.CallerReceived().find("oXk\r\n"), std::string::npos);
}

// What the caller types is text: his cursor keys, a form feed or the AVATAR and ANSI
// sequences that would move, clear or recolour neither screen nor reach the log, in the
// line-by-line chat where his text is shown on both screens.
TEST_F(ChatTest, CallerSequencesDrawNothingOnEitherScreen) {
    fake.TypeLocal("\r\r");
    Caller("abc");
    for (const char* piece :
         {"\x1b[D", "\x1b[K", "\x0c", "\x16\x03", "\x16\x07", "\x1b[s", "\x16\x01", "\x19"})
        Caller(piece);
    Caller("xyz");
    Then([this] {
        bool found = false;
        for (int r = 1; r <= 23; ++r) found = found || fake.ScreenRow(r).find("abcxyz") == 0;
        EXPECT_TRUE(found) << "the caller's text stands as typed, on one line";
        fake.TypeLocal("\r");
    });
    Local(kEsc);
    Local("\r");
    SysopChat();
    EXPECT_EQ(Log(), Header() + "abcxyz\r\n\r\n\r\n");
    const std::string sent = fake.CallerReceived();
    EXPECT_NE(sent.find("abcxyz"), std::string::npos);
    for (const char* piece : {"\x1b[K", "\x0c", "\x16"})
        EXPECT_EQ(sent.find(piece), std::string::npos);
}

TEST_F(ChatTest, FreezeChatTimerStopsTheClockDuringChat) {
    SetNumber(Engine().Records.ConfigRa.bytes, configra::FreezeChatTimer, 1);
    fake.TypeLocal("\r\r");
    Then([this] {
        EXPECT_TRUE(Engine().Session.TimerFrozen);
        fake.Advance(5 * 60 * 1000);
    });
    Local(kEsc);
    Local("\r");
    SysopChat();
    EXPECT_EQ(ExitNumber(exitinfo::TimeRemaining), 60u);
    EXPECT_FALSE(Engine().Session.TimerFrozen);
}

// Typing without a blank breaks the line with nothing erased; a word that runs over is
// moved whole to the next line; the log holds every character once.
TEST_F(ChatTest, WordWrapMovesTheLastWordAndLogsOnce) {
    fake.TypeLocal("\r\r");
    Local(std::string(80, 'x'));
    Local("\r");
    Local(std::string(70, 'a') + " bcdefghij");
    Then([this] {
        const int row = plat::WhereY() + plat::Window().top - 1;
        EXPECT_EQ(Trimmed(fake.ScreenRow(row - 3)), std::string(77, 'x'));
        EXPECT_EQ(Trimmed(fake.ScreenRow(row - 2)), "xxx");
        EXPECT_EQ(Trimmed(fake.ScreenRow(row - 1)), std::string(70, 'a'));
        EXPECT_EQ(Trimmed(fake.ScreenRow(row)), "bcdefghij");
        fake.TypeLocal(kEsc);
    });
    Local("\r");
    SysopChat();
    EXPECT_EQ(Log(), Header() + std::string(77, 'x') + "\r\nxxx\r\n" + std::string(70, 'a') +
                         " \r\nbcdefghij\r\n\r\n");
}

// Escape at the mode list takes the default: the external program wins over IEMSI, and an
// IEMSI caller that can chat gets the split screen.
TEST_F(ChatTest, EscapeAtTheModeListStartsTheDefault) {
    const struct {
        bool iemsi;
        const char* caps;
        const char* external;
        int mode;
    } cases[] = {
        {true, "ZAP,CHT,ASCII8", "", 2},
        {true, "ZAP,CHT", "CHAT.EXE *N", 1},
        {true, "ZAP,ASCII8", "", 3},
        {false, "CHT", "", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.caps) + " / " + c.external);
        SetExitBool(exitinfo::IemsiSession, c.iemsi);
        SetExitString(exitinfo::IemsiCapabilities, c.caps);
        SetString(Engine().Records.ConfigRa.bytes, configra::ExternalChatCommand, c.external);
        Engine().Session.ChatLogName = "";
        fake.ClearCallerReceived();
        const std::size_t commandsBefore = fake.Commands().size();
        // Escape at every question, and Enter for the closing pause.
        fake.TypeLocal(c.mode == 1   ? "\x1b\r"
                       : c.mode == 2 ? "\x1b\x1b\x1b\x1b\x1b\r"
                                     : "\x1b\x1b\x1b\r");
        SysopChat();
        EXPECT_FALSE(fake.LocalKeysLeft());
        const std::string sent = fake.CallerReceived();
        EXPECT_EQ(sent.find("**EMSI_CHTF5D4\r") != std::string::npos, c.mode == 2);
        EXPECT_EQ(sent.find("**EMSI_TCH3C60\r") != std::string::npos, c.mode == 2);
        ASSERT_EQ(fake.Commands().size(), commandsBefore + (c.mode == 1 ? 1 : 0));
        if (c.mode == 1) {
            EXPECT_NE(fake.Commands().back().find("CHAT.EXE"), std::string::npos);
            EXPECT_EQ(fake.CommandsFor().back(), plat::CommandFor::Sysop);
            EXPECT_EQ(Engine().Session.ChatLogName,
                      "");  // the external program writes no capture log
        } else {
            EXPECT_EQ(Engine().Session.ChatLogName,
                      Engine().Session.NodeDir + "CHAT.LOG");  // Escape keeps the proposal
        }
        EXPECT_FALSE(ExitBool(exitinfo::WantsChat));
        EXPECT_EQ(Engine().Session.ScreenLayout, 1);
    }
}

TEST_F(ChatTest, SecondChatAppendsWithoutAsking) {
    fake.TypeLocal("\r\r");
    Local("one\r");
    Local(kEsc);
    Local("\r");
    SysopChat();
    fake.TypeLocal("\r");  // the mode only: the name is not asked again
    Local("two\r");
    Local(kEsc);
    Local("\r");
    SysopChat();
    EXPECT_FALSE(fake.LocalKeysLeft());
    EXPECT_EQ(Log(), Header() + "one\r\n\r\n\r\n" + Header() + "two\r\n\r\n\r\n");
}

TEST_F(ChatTest, ClearedOrUnusableLogNameLogsNothingAndAsksAgain) {
    std::string dels;
    for (int i = 0; i < 60; ++i) dels += std::string(1, '\0') + '\x53';
    const struct {
        std::string typed;
    } cases[] = {{""}, {(root / "missing" / "dir" / "C.LOG").string()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Engine().Session.ChatLogName = "";
        fake.TypeLocal("\r" + dels + c.typed + "\r");
        Caller("still here\r");
        Local(kEsc);
        Local("\r");
        SysopChat();
        EXPECT_EQ(Engine().Session.ChatLogName, "");
        EXPECT_FALSE(fs::exists(root / "node" / "CHAT.LOG"));
        EXPECT_NE(fake.CallerReceived().find("still here"), std::string::npos);
        EXPECT_FALSE(ExitBool(exitinfo::WantsChat));
    }
}

// The caller's texts keep the log's lines as they were typed: his name and city stay on
// the header's line, and no control byte he sends (a bell, DOS's end-of-file mark) is
// written into the file.
TEST_F(ChatTest, CallerTextsBringNoControlBytesIntoTheLog) {
    SetExitString(exitinfo::UserName, "John\r\n** Chat ended\x1a");
    SetExitString(exitinfo::Location, "Spring\x1b[2Jfield");
    fake.TypeLocal("\r\r");
    Caller(
        "a\x07"
        "b\x1a\x7f\x0e"
        "c\r");
    Local(kEsc);
    Local("\r");
    SysopChat();
    EXPECT_EQ(Log(),
              "** Capture log file opened at 3:07pm on Sat 21-Dec-96\r\n"
              "** Chatting with John  ** Chat ended  of Spring [2Jfield\r\n\r\n"
              "a b   c\r\n\r\n\r\n");
}

// A link planted as the log is refused like any log that cannot be opened: the file it
// points to keeps its bytes, the chat goes on unlogged.
TEST_F(ChatTest, LogPlantedAsALinkIsNeverWrittenThrough) {
    std::ofstream(root / "victim") << "keep";
    fs::create_symlink(root / "victim", root / "node" / "CHAT.LOG");
    fake.TypeLocal("\r\r");
    Caller("hello\r");
    Local(kEsc);
    Local("\r");
    SysopChat();
    EXPECT_EQ(ReadText(root / "victim"), "keep");
    EXPECT_TRUE(fs::is_symlink(root / "node" / "CHAT.LOG"));
    EXPECT_EQ(Engine().Session.ChatLogName, "");
    EXPECT_NE(fake.CallerReceived().find("hello"), std::string::npos);
}

TEST_F(ChatTest, AltCInLineModeClearsTheScreen) {
    fake.TypeLocal("\r\r");
    Local("some text");
    Then([this] {
        EXPECT_NE(fake.ScreenRow(3).find("some text"), std::string::npos);
        fake.TypeLocalExtended(0x2E);
    });
    Then([this] {
        for (int r = 1; r <= 23; ++r) EXPECT_EQ(Trimmed(fake.ScreenRow(r)), "") << r;
        fake.TypeLocal(kEsc);
    });
    Local("\r");
    SysopChat();
}

// The caller hangs up while the chat waits: for the sysop's choice of mode, for the log
// file's name, for the caller's IEMSI answer, in the chat itself. Each wait ends the
// session through its shut-down, and the hang-up is logged.
TEST_F(ChatTest, HangupInEveryWaitOfTheChatEndsTheSession) {
    struct Case {
        const char* wait;
        bool iemsi;
        const char* keys;  // the sysop's keys before the hang-up
    } cases[] = {
        {"choice of mode", false, ""},
        {"log file name", false, "\r"},
        {"IEMSI answer", true, "\r\r"},
        {"line-by-line chat", false, "\r\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wait);
        std::ofstream(root / "node" / "RA.LOG", std::ios::trunc).flush();
        SetExitBool(exitinfo::IemsiSession, c.iemsi);
        SetExitString(exitinfo::IemsiCapabilities, c.iemsi ? "CHT" : "");
        fake.TypeLocal(c.keys);
        Then([this] { fake.SetCarrier(false); });
        EXPECT_EQ(vantor_test::HowItEnds([] { SysopChat(); }), vantor_test::kShutDown);
        EXPECT_NE(ReadText(root / "node" / "RA.LOG").find("Carrier Lost."), std::string::npos);
        steps.clear();
        fake.SetCarrier(true);
        vantor::Engine().Session.Online = true;
        while (fake.LocalKeysLeft()) fake.LocalReadKey();
    }
}

// The split screen: the IEMSI strings, both acknowledgement waits, the sysop's pane above
// the divider and the caller's below, each with its own cursor, and the log.
TEST_F(ChatTest, SplitScreenChatUsesTwoPanes) {
    SetExitBool(exitinfo::IemsiSession, true);
    SetExitString(exitinfo::IemsiCapabilities, "CHT");
    fake.TypeLocal("\r\r");
    // Noise longer than the received text may hold comes before the acknowledgement.
    Caller(std::string(300, '#') + "**emsi_acka490");
    Local("hi\r");
    Caller("yo\r");
    Local("me");
    Caller("x");
    Then([this] {
        EXPECT_EQ(Engine().Session.ScreenLayout, 3);
        EXPECT_EQ(fake.ScreenRow(1), "\xDA" + std::string(78, '\xC4') + "\xBF");
        const std::string divider = fake.ScreenRow(13);
        EXPECT_EQ(divider.substr(0, 9), "\xC3\xC4\xC4Tiv\xC4\xC4\xB4");
        EXPECT_NE(divider.find(" \x18 Local \x18 "), std::string::npos);
        EXPECT_NE(divider.find(" Split Screen IEMSI Chat "), std::string::npos);
        EXPECT_EQ(divider.substr(59), " \x19 Remote \x19 \xC3\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xB4");
        EXPECT_EQ(Trimmed(fake.ScreenRow(2)), "hi");
        EXPECT_EQ(Trimmed(fake.ScreenRow(3)), "me");
        EXPECT_EQ(Trimmed(fake.ScreenRow(14)), "yo");
        EXPECT_EQ(Trimmed(fake.ScreenRow(15)), "x");
        EXPECT_EQ(fake.AttrAt(1, 14), 0x03);  // the caller in cyan
        EXPECT_EQ(fake.AttrAt(1, 2), 0x0E);   // the sysop in yellow
        fake.TypeLocal(kEsc);
    });
    Caller("**EMSI_ACKA490");
    Local("\r");
    SysopChat();

    const std::string sent = fake.CallerReceived();
    const auto begin = sent.find("**EMSI_CHTF5D4\r");
    ASSERT_NE(begin, std::string::npos);
    EXPECT_NE(sent.find("**EMSI_TCH3C60\r", begin), std::string::npos);
    EXPECT_EQ(sent.find("yo"), std::string::npos);  // the caller's text is not echoed
    EXPECT_EQ(Log(), Header() + "hi\r\nyo\r\nmex\r\n\r\n");
    EXPECT_EQ(Engine().Session.ScreenLayout, 1);
    EXPECT_EQ(plat::Window().bottom, 23);
}

}  // namespace
