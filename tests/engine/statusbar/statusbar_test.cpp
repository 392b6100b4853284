// The status bar: the caller page's pieces, paging hours, the fixed pages, hiding the bar,
// and that an interrupted output finds its window, cursor and colour as it left them.
#include "engine/statusbar/statusbar.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "engine/bbsfiles/exitinfo.h"
#include "engine/bbsfiles/records.h"
#include "engine/bbsfiles/sysfiles.h"
#include "engine/state/session.h"
#include "engine/state/settings.h"
#include "platform/platform.h"
#include "tests/support/fake_platform.h"
#include "tests/support/screen_dump.h"

// The bytes behind plat::SettingsBlock(), reached here by their symbol so that SetSettingsByte can
// write them.
extern "C" volatile unsigned char vantor_settings_block[];

namespace {

using namespace vantor;
using vantor_test::FakePlatform;
using vantor_test::FakeTime;

// An attribute byte holds the text colour in its low four bits and the background in the next
// three. These values must match the colours SetUp puts into ConfigRa: text 0 on background 3
// gives 0x30.
constexpr std::uint8_t kStatusAttr = 0x30;  // 0 on 3
constexpr std::uint8_t kWindowAttr = 0x1E;  // 14 on 1
// kWindowAttr with the top bit, the blink bit, set: 0x1E + 0x80 = 0x9E.
constexpr std::uint8_t kBlinkAttr = 0x9E;
constexpr std::uint8_t kFrameAttr = 0x4B;  // 11 on 4

// Writes through the array symbol, not through the pointer SettingsBlock() returns. The index
// counts from that pointer, which need not be the start of the array, so the distance between the
// two is added first.
void SetSettingsByte(int index, std::uint8_t value) {
    const auto offset =
        plat::SettingsBlock() - const_cast<const unsigned char*>(vantor_settings_block);
    vantor_settings_block[offset + index] = value;
}

class StatusBarTest : public ::testing::Test {
  protected:
    void SetUp() override {
        vantor::ResetEngine();
        saved_ = plat::SettingsBlock()[kStartupFiles2Byte];
        SetSettingsByte(kStartupFiles2Byte, saved_ | kAliasInStatusBarBit);
        Config(configra::StatusBarTextColour, 0);
        Config(configra::StatusBarBackColour, 3);
        Config(configra::WindowTextColour, 14);
        Config(configra::WindowBackColour, 1);
        Config(configra::FrameTextColour, 11);
        Config(configra::FrameBackColour, 4);
        PagingHours("00:00", "00:00");
        Engine().Records.PagingMode = '1';
        Engine().Session.NodeNumber = "2";
        plat::SetWindow(1, 1, 80, 23);
        SetExitNumber(exitinfo::StatusPage, 1);
        SetExitString(exitinfo::UserName, "Joe Caller");
        SetExitString(exitinfo::Handle, "Sparky");
        SetExitString(exitinfo::Location, "Springfield");
        SetExitNumber(exitinfo::BaudRate, 28800);
        SetExitBool(exitinfo::ArqConnection, true);
        SetExitNumber(exitinfo::Security, 100);
        SetExitNumber(exitinfo::TimeRemaining, 45);
    }
    void TearDown() override {
        SetSettingsByte(kStartupFiles2Byte, saved_);
        Engine().Session.RemoteActive = false;
    }

    static void Config(const ByteField& f, int v) {
        SetNumber(Engine().Records.ConfigRa.bytes, f, v);
    }
    // The same paging hours on every day but today (Saturday in the fake), which gets
    // `todayStart`..`todayEnd`.
    static void PagingHours(const char* todayStart, const char* todayEnd) {
        for (unsigned day = 0; day < 7; ++day) {
            SetString(Engine().Records.ConfigRa.bytes, ElementOf(configra::PagingStart, day),
                      day == 6 ? todayStart : "00:00");
            SetString(Engine().Records.ConfigRa.bytes, ElementOf(configra::PagingEnd, day),
                      day == 6 ? todayEnd : "23:59");
        }
    }
    void At(int hour, int minute) { fake.SetNow(FakeTime{1996, 12, 21, hour, minute}); }
    static void Page(int page) {
        SetExitNumber(exitinfo::StatusPage, page);
        DrawStatusBar();
    }
    // Columns from..to (1-based) of a screen row.
    static std::string Cols(int row, int from, int to) {
        return FakePlatform::ScreenRow(row).substr(static_cast<std::size_t>(from - 1),
                                                   static_cast<std::size_t>(to - from + 1));
    }
    static void FillRows(int first, int last, char ch) {
        for (int row = first; row <= last; ++row)
            for (int col = 1; col <= 80; ++col) {
                plat::VideoMemory()[((row - 1) * 80 + col - 1) * 2] = static_cast<std::uint8_t>(ch);
                plat::VideoMemory()[((row - 1) * 80 + col - 1) * 2 + 1] = 0x17;
            }
    }

    FakePlatform fake;
    std::uint8_t saved_ = 0;
};

TEST_F(StatusBarTest, CallerPageWithEverythingOn) {
    SetExitBool(exitinfo::IemsiSession, true);
    SetExitNumber(exitinfo::Attributes1, 0x08);
    SetExitNumber(exitinfo::Attributes2, 0x02);
    SetExitBool(exitinfo::SysopNextOn, true);
    SetExitBool(exitinfo::WantsChat, true);
    Engine().Records.PagingMode = '3';
    DrawStatusBar();
    vantor_test::ExpectGolden("statusbar_page1", 24, 25);
    EXPECT_EQ(Cols(24, 1, 59),
              FitToWidth("Joe Caller (Sparky) of Springfield at 28800/ARQ BPS", 59));
    EXPECT_EQ(Cols(24, 60, 80), "(PAGE ON) (Node 2)   ");
    EXPECT_EQ(Cols(25, 1, 80),
              "Security: 100  Time: 45 mins      (IEMSI)(ANSI)(AVT)(SN) (WANTS CHAT)(F9)=Help  ");
    EXPECT_EQ(FakePlatform::AttrAt(60, 24), kWindowAttr);
    EXPECT_EQ(FakePlatform::AttrAt(58, 25), kBlinkAttr);
    EXPECT_EQ(FakePlatform::AttrAt(69, 25), kBlinkAttr);
    EXPECT_EQ(FakePlatform::AttrAt(70, 25), kStatusAttr);
    EXPECT_EQ(FakePlatform::AttrAt(80, 25), kStatusAttr);
}

TEST_F(StatusBarTest, CallerPagePieces) {
    struct Case {
        const char* what;
        std::function<void()> setup;
        int row, from, to;
        std::string shown;
    };
    const Case cases[] = {
        {"alias equal but for case", [] { SetExitString(exitinfo::Handle, "JOE caller"); }, 24, 1,
         59, FitToWidth("Joe Caller of Springfield at 28800/ARQ BPS", 59)},
        {"empty alias", [] { SetExitString(exitinfo::Handle, ""); }, 24, 1, 20,
         "Joe Caller () of Spr"},
        {"alias not wanted",
         [] {
             SetSettingsByte(
                 kStartupFiles2Byte,
                 static_cast<std::uint8_t>(plat::SettingsBlock()[1] & ~kAliasInStatusBarBit));
         },
         24, 1, 16, "Joe Caller of Sp"},
        {"local call",
         [] {
             SetExitNumber(exitinfo::BaudRate, 0);
             SetExitBool(exitinfo::ArqConnection, false);
         },
         24, 21, 59, FitToWidth("of Springfield at 0 BPS", 39)},
        {"long texts are cut at column 59",
         [] {
             SetExitString(exitinfo::UserName, std::string(35, 'N'));
             SetExitString(exitinfo::Location, std::string(25, 'L'));
         },
         24, 1, 69, std::string(35, 'N') + " (Sparky) of " + std::string(11, 'L') + "(PAGE OFF)"},
        {"no flags", [] {}, 25, 1, 69, FitToWidth("Security: 100  Time: 45 mins", 69)},
        {"RIP hides ANSI and AVT",
         [] {
             SetExitBool(exitinfo::RipMode, true);
             SetExitNumber(exitinfo::RipVersion, 1);
             SetExitNumber(exitinfo::Attributes1, 0x08);
             SetExitNumber(exitinfo::Attributes2, 0x02);
             SetExitBool(exitinfo::SysopNextOn, true);
         },
         25, 35, 57, "       (RIP) (SN)      "},
        {"RIP 2",
         [] {
             SetExitBool(exitinfo::RipMode, true);
             SetExitNumber(exitinfo::RipVersion, 2);
         },
         25, 42, 47, "(RIP2)"},
        {"AVATAR alone", [] { SetExitNumber(exitinfo::Attributes2, 0x02); }, 25, 42, 52,
         "      (AVT)"},
        {"big numbers",
         [] {
             SetExitNumber(exitinfo::Security, 65535);
             SetExitNumber(exitinfo::TimeRemaining, 1440);
         },
         25, 1, 34, "Security: 65535  Time: 1440 mins  "},
        {"long node number", [] { Engine().Session.NodeNumber = "123"; }, 24, 70, 80,
         "(Node 123) "},
    };
    for (const Case& c : cases) {
        SetUp();
        c.setup();
        DrawStatusBar();
        EXPECT_EQ(Cols(c.row, c.from, c.to), c.shown) << c.what;
        EXPECT_EQ(FakePlatform::AttrAt(58, 25), kStatusAttr) << c.what;
    }
}

TEST_F(StatusBarTest, PagingState) {
    struct Case {
        std::uint8_t mode;
        int hour, minute;
        const char* shown;
        std::uint8_t attr;
    };
    PagingHours("08:30", "22:00");
    const Case cases[] = {
        {'3', 3, 0, "(PAGE ON) ", kWindowAttr},  {'2', 12, 0, "(PAGE OFF)", kWindowAttr},
        {'1', 12, 0, "(PAGE ON) ", kStatusAttr}, {'1', 23, 0, "(PAGE OFF)", kStatusAttr},
        {0, 12, 0, "(PAGE ON) ", kStatusAttr},   {'9', 7, 0, "(PAGE OFF)", kStatusAttr},
    };
    for (const Case& c : cases) {
        Engine().Records.PagingMode = c.mode;
        At(c.hour, c.minute);
        DrawStatusBar();
        EXPECT_EQ(Cols(24, 60, 69), c.shown) << int(c.mode) << " " << c.hour;
        EXPECT_EQ(FakePlatform::AttrAt(60, 24), c.attr) << int(c.mode) << " " << c.hour;
        EXPECT_EQ(FakePlatform::AttrAt(69, 24), c.attr);
    }
}

// Both ends of the range count: with an end of 22:00, paging is on at 22:00 and off at 22:01. A
// range does not wrap past midnight, so 22:00 to 02:00 is off at both 23:00 and 01:00.
TEST_F(StatusBarTest, WithinPagingHours) {
    struct Case {
        const char* start;
        const char* end;
        int hour, minute;
        bool on;
    };
    const Case cases[] = {
        {"00:00", "23:59", 0, 0, true},
        {"00:00", "23:59", 23, 59, true},
        {"08:30", "22:00", 9, 15, true},
        {"08:30", "22:00", 22, 0, true},
        {"08:30", "22:00", 22, 1, false},
        {"08:30", "22:00", 8, 29, false},
        {"08:30", "22:00", 8, 30, true},
        {"22:00", "02:00", 23, 0, false},
        {"22:00", "02:00", 1, 0, false},
        {"ab:cd", "00:10", 0, 5, true},
        {"", "", 0, 0, true},
        {"", "", 0, 1, false},
        {"9:5", "09:10", 9, 1, true},  // "9:" and ":5" are not numbers: 00:00 start
    };
    // In the "9:5" case the time 09:01 tells the two readings apart: it lies after a start of
    // 00:00 but would lie before one of 09:05.
    for (const Case& c : cases) {
        PagingHours(c.start, c.end);
        At(c.hour, c.minute);
        EXPECT_EQ(WithinPagingHours(), c.on)
            << c.start << "-" << c.end << " at " << c.hour << ":" << c.minute;
    }
}

TEST_F(StatusBarTest, OnlyTodaysHoursCount) {
    // Saturday's hours are off all day while every other day is on all day.
    PagingHours("23:00", "23:30");
    At(12, 0);
    EXPECT_FALSE(WithinPagingHours());
    fake.SetNow(FakeTime{1996, 12, 22, 12, 0});  // Sunday
    EXPECT_TRUE(WithinPagingHours());
}

TEST_F(StatusBarTest, CreditsAndHelpPages) {
    Engine().Session.ProgramBanner =
        FitToWidth("  Lumora Lightbar Menu -- the program's banner line", 80);
    Engine().Session.EngineAuthor = "D. Hollinworth";
    Engine().Session.EngineMaker = "Hollinworth Software";
    Engine().Session.EngineYear = "1996";
    Page(8);
    vantor_test::ExpectGolden("statusbar_page8", 24, 25);
    EXPECT_EQ(FakePlatform::ScreenRow(24), Engine().Session.ProgramBanner);
    EXPECT_NE(Cols(25, 1, 79).find("Vantor"), std::string::npos);
    EXPECT_NE(Cols(25, 1, 79).find("Hollinworth Software"), std::string::npos);

    Page(9);
    vantor_test::ExpectGolden("statusbar_page9", 24, 25);
    EXPECT_EQ(FakePlatform::ScreenRow(24),
              "ALT: (C)hat (R)edraw (H)angup (J)Shell (L)ockOut (G)arbage (E)dit, (N)extOn     ");
    EXPECT_EQ(FakePlatform::ScreenRow(25),
              "     (S)ecurity (O)verride Paging  \x18-Inc Time \x19-Dec Time  (F1)-(F8)=Extra "
              "Stats ");
    for (int col = 1; col <= 80; ++col) {
        ASSERT_EQ(FakePlatform::AttrAt(col, 24), kStatusAttr);
        ASSERT_EQ(FakePlatform::AttrAt(col, 25), kStatusAttr);
    }
    // A program that keeps the cursor keys changes the time with PgUp and PgDn.
    Engine().Session.CursorKeysReserved = true;
    Page(9);
    EXPECT_EQ(FakePlatform::ScreenRow(25),
              " (S)ecurity (O)verride Paging PgUp-Inc Time PgDn-Dec Time (F1)-(F8)=Extra Stats ");
    Engine().Session.CursorKeysReserved = false;
}

TEST_F(StatusBarTest, HidingAndShowingTheBar) {
    DrawStatusBar();
    Page(10);
    EXPECT_EQ(Engine().Session.ScreenLayout, 0);
    EXPECT_EQ(FakePlatform::ScreenRow(24), std::string(80, ' '));
    EXPECT_EQ(FakePlatform::ScreenRow(25), std::string(80, ' '));
    EXPECT_EQ(FakePlatform::AttrAt(40, 24), 7);
    EXPECT_EQ(plat::Window().bottom, 25);

    Page(1);
    EXPECT_EQ(Engine().Session.ScreenLayout, 1);
    EXPECT_EQ(plat::Window().bottom, 23);
    EXPECT_EQ(Cols(24, 1, 10), "Joe Caller");
}

TEST_F(StatusBarTest, HidingTheBarInSplitChat) {
    Engine().Session.ScreenLayout = 2;
    plat::SetWindow(1, 2, 80, 12);
    FillRows(24, 25, '#');
    Page(10);
    vantor_test::ExpectGolden("statusbar_page10_chat", 24, 25);
    EXPECT_EQ(FakePlatform::ScreenRow(24), "\xC0" + std::string(78, '\xC4') + "\xD9");
    EXPECT_EQ(FakePlatform::AttrAt(1, 24), kFrameAttr);
    EXPECT_EQ(FakePlatform::ScreenRow(25), std::string(80, ' '));
    EXPECT_EQ(FakePlatform::AttrAt(80, 25), 7);
    EXPECT_EQ(Engine().Session.ScreenLayout, 2);
    const plat::Rect w = plat::Window();
    EXPECT_EQ(w.top, 2);
    EXPECT_EQ(w.bottom, 12);

    // A page during split chat keeps the chat layout.
    Engine().Session.ScreenLayout = 3;
    Page(9);
    EXPECT_EQ(Engine().Session.ScreenLayout, 3);
    EXPECT_EQ(plat::Window().top, 14);
}

TEST_F(StatusBarTest, PagesOutsideTheRangeDrawNothing) {
    for (int page : {0, 11, 255}) {
        Engine().Session.ScreenLayout = 0;
        plat::SetWindow(1, 1, 80, 25);
        FillRows(24, 25, '#');
        Page(page);
        EXPECT_EQ(Engine().Session.ScreenLayout, 0) << page;
        EXPECT_EQ(FakePlatform::ScreenRow(24), std::string(80, '#')) << page;
        EXPECT_EQ(FakePlatform::CharAt(80, 25), '#') << page;
        EXPECT_EQ(FakePlatform::AttrAt(80, 25), 0x17) << page;
        EXPECT_EQ(plat::Window().bottom, 25);
    }
}

TEST_F(StatusBarTest, InterruptedOutputFindsItsStateAgain) {
    // Control bytes in a record's text are shown as glyphs: no bell, no line feed, no scroll.
    SetExitString(exitinfo::Location, "A\r\nB\a\bC");
    for (int page = 1; page <= 10; ++page) {
        SetUp();
        SetExitString(exitinfo::Location, "A\r\nB\a\bC");
        Engine().Session.RemoteActive = true;
        FillRows(1, 23, '.');
        plat::GotoXY(17, 9);
        plat::SetTextAttr(0x4E);
        Page(page);
        EXPECT_EQ(plat::WhereX(), 17) << page;
        EXPECT_EQ(plat::WhereY(), 9) << page;
        EXPECT_EQ(plat::TextAttr(), 0x4E) << page;
        EXPECT_EQ(plat::Window().top, 1) << page;
        EXPECT_EQ(plat::Window().bottom, page == 10 ? 25 : 23) << page;
        for (int row = 1; row <= 23; ++row)
            ASSERT_EQ(FakePlatform::ScreenRow(row), std::string(80, '.')) << page << " " << row;
    }
    EXPECT_TRUE(fake.Tones().empty());
    EXPECT_EQ(fake.CallerReceived(), "");  // the caller never sees the bar
}

TEST_F(StatusBarTest, CursorStaysInsideAShrunkWindow) {
    Engine().Session.ScreenLayout = 0;
    plat::SetWindow(1, 1, 80, 25);
    plat::GotoXY(5, 25);
    DrawStatusBar();
    EXPECT_EQ(plat::Window().bottom, 23);
    EXPECT_EQ(plat::WhereX(), 5);
    EXPECT_EQ(plat::WhereY(), 23);
}

// FitToWidth cuts or pads to an exact width, and FlagOrBlank gives as many blanks as the flag is
// long, four for "(SN)". An absent flag thus keeps its space, and the ones after it stay in their
// columns.
TEST(StatusBarText, FitToWidthAndFlagOrBlank) {
    EXPECT_EQ(FitToWidth("abcdef", 3), "abc");
    EXPECT_EQ(FitToWidth("ab", 5), "ab   ");
    EXPECT_EQ(FitToWidth("abc", 3), "abc");
    EXPECT_EQ(FitToWidth("abc", 0), "");
    EXPECT_EQ(FlagOrBlank(true, "(SN)"), "(SN)");
    EXPECT_EQ(FlagOrBlank(false, "(SN)"), "    ");
}

}  // namespace
