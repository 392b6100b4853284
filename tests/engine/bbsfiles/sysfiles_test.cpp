// CONFIG.RA, LIMITS.RA, LANGUAGE.RA, PROTOCOL.RA and PAGESTAT.RA readers, and the rule
// for writing PAGESTAT.RA back.
#include <cstring>

#include "engine/bbsfiles/exitinfo.h"
#include "engine/bbsfiles/sysfiles.h"
#include "tests/support/tempboard.h"

namespace {

using namespace bbstest;
using namespace vantor;

// Builds LIMITS.RA records that carry their level in the first word and the level plus one in the
// second. Level 20 gives a time limit of 21, so a test can see that both fields came from the same
// record.
Bytes LimitsFile(std::initializer_list<unsigned> levels) {
    Bytes f;
    for (unsigned level : levels) {
        Bytes rec(kLimitsSize, 0);
        PutWord(rec, 0, level);
        PutWord(rec, 2, level + 1);  // the time limit tells the records apart
        f.insert(f.end(), rec.begin(), rec.end());
    }
    return f;
}

class SystemFiles : public TempBoard {
  protected:
    void SetUp() override {
        TempBoard::SetUp();
        std::memset(LimitsRa.bytes, 0, kLimitsSize);
        std::memset(LanguageRa.bytes, 0, kLanguageSize);
        std::memset(ExitInfo.bytes, 0, kExitInfoSize);
        // PagingModeKnown decides whether SavePagingMode writes at all, so each test has to start
        // with it false, as if PAGESTAT.RA had never been loaded.
        PagingMode = 0;
        PagingModeKnown = false;
    }
};

TEST_F(SystemFiles, LimitsRecordIsTheLastNotAboveTheLevel) {
    Bytes file = LimitsFile({10, 20, 100});
    // Taken as a record, the 0xEE bytes would have level 0xEEEE = 61166 and would wrongly win for
    // a caller at level 65535.
    file.resize(file.size() + 30, 0xEE);  // a trailing part record is no record
    WriteFile(Sys("LIMITS.RA"), file);
    struct Case {
        unsigned level, recordLevel;
    };
    // Level 50 lies between 20 and 100 and gets the record for 20; an exact match gets its own
    // record. Level 5 is below them all and still gets the first record, 10, instead of a failure.
    for (Case c : {Case{50, 20}, Case{5, 10}, Case{65535, 100}, Case{20, 20}, Case{100, 100}}) {
        ASSERT_TRUE(LoadLimits(static_cast<std::uint16_t>(c.level)).Ok());
        EXPECT_EQ(LimitsNumber(limitsra::LimitSecurity), c.recordLevel) << c.level;
        EXPECT_EQ(LimitsNumber(limitsra::DailyTimeLimit), c.recordLevel + 1) << c.level;
    }
}

TEST_F(SystemFiles, LimitsMissingKeepsRecordEmptyIsReadError) {
    // Offset 2 is the low byte of DailyTimeLimit. The 9 survives a missing file, whereas an empty
    // file has no record to fall back on and ends the process with code 100.
    LimitsRa.bytes[2] = 9;
    EXPECT_FALSE(LoadLimits(10).Ok());
    EXPECT_EQ(LimitsNumber(limitsra::DailyTimeLimit), 9u);
    WriteFile(Sys("LIMITS.RA"), {});
    EXPECT_EXIT((void)LoadLimits(10), ::testing::ExitedWithCode(100), "");
}

TEST(DownloadLimit, FieldByConnectionSpeed) {
    struct Case {
        std::uint32_t baud, offset;
    };
    // Each speed limit is inclusive: 300 still uses offset 4 and 301 moves on to 6. The offsets do
    // not rise with the speed, for example 63 at 28801 but 24 at 33601, so the field has to be
    // chosen by comparison and cannot be calculated. Speed 0 has a field of its own.
    const Case cases[] = {{0, 26},     {1, 4},      {300, 4},    {301, 6},    {2400, 8},
                          {14400, 18}, {19201, 38}, {28800, 44}, {28801, 63}, {33600, 65},
                          {33601, 24}, {38400, 24}, {57600, 46}, {57601, 48}, {115200, 48}};
    for (const Case& c : cases)
        EXPECT_EQ(limitsra::DownloadLimitField(c.baud).offset, c.offset) << c.baud;
}

TEST_F(SystemFiles, ConfigIsReadWholeAndShortIsReadError) {
    Bytes cfg = Pattern(kConfigSize + 5);
    // InactivityLimit is a word at 1479 with the low byte first: 0x2C + 0x01 * 256 = 44 + 256 =
    // 300.
    cfg[1479] = 0x2C;
    cfg[1480] = 0x01;
    WriteFile(Sys("CONFIG.RA"), cfg);
    ASSERT_TRUE(LoadConfig().Ok());
    EXPECT_EQ(0, std::memcmp(ConfigRa.bytes, cfg.data(), kConfigSize));
    EXPECT_EQ(ConfigNumber(configra::InactivityLimit), 300u);

    WriteFile(Sys("CONFIG.RA"), Pattern(kConfigSize - 1));
    EXPECT_EXIT((void)LoadConfig(), ::testing::ExitedWithCode(100), "");
}

TEST_F(SystemFiles, LanguageRecordOfTheCallersLanguage) {
    Bytes file;
    for (int n = 1; n <= 3; ++n) {
        Bytes rec(kLanguageSize, 0);
        // The name is one character long, the record's own number, so record 2 is named "2".
        rec[0] = 1;
        rec[1] = static_cast<std::uint8_t>('0' + n);
        file.insert(file.end(), rec.begin(), rec.end());
    }
    WriteFile(Sys("LANGUAGE.RA"), file);

    ASSERT_TRUE(LoadLanguage().Ok());  // language 0 reads nothing
    EXPECT_EQ(LanguageString(languagera::Name), "");
    // Languages count from 1, so 2 selects the second record. Language 4 below lies past the three
    // records and is a read error, not a returned failure.
    SetExitNumber(exitinfo::Language, 2);
    ASSERT_TRUE(LoadLanguage().Ok());
    EXPECT_EQ(LanguageString(languagera::Name), "2");
    SetExitNumber(exitinfo::Language, 4);
    EXPECT_EXIT((void)LoadLanguage(), ::testing::ExitedWithCode(100), "");
}

TEST_F(SystemFiles, ProtocolNameBuiltInOrFromTheFile) {
    SetExitChar(exitinfo::Protocol, 'z');
    EXPECT_TRUE(FindProtocolName().Ok());  // no file needed
    EXPECT_EQ(ProtocolName, "Zmodem");

    // This letter is not built in, so the missing PROTOCOL.RA now matters. The failure also has to
    // clear the "Zmodem" left by the call before.
    SetExitChar(exitinfo::Protocol, 'k');
    EXPECT_FALSE(FindProtocolName().Ok());
    EXPECT_EQ(ProtocolName, "");

    Bytes file(2 * kProtocolSize, 0);
    for (std::size_t i = 0; i < 2; ++i) {
        const char* name = i == 0 ? "Puma" : "Kermit";
        file[i * kProtocolSize] = static_cast<std::uint8_t>(std::strlen(name));
        std::memcpy(&file[i * kProtocolSize + 1], name, std::strlen(name));
        // The protocol's letter is at offset 16, after the name field. The caller's 'k' finds the
        // record marked 'K', so letter case is ignored here too.
        file[i * kProtocolSize + 16] = i == 0 ? 'P' : 'K';
    }
    WriteFile(Sys("PROTOCOL.RA"), file);
    EXPECT_TRUE(FindProtocolName().Ok());
    EXPECT_EQ(ProtocolName, "Kermit");
    // No record has this letter. The search still succeeds because the file could be read, so a
    // caller has to test for an empty name as well as for a failure.
    SetExitChar(exitinfo::Protocol, 'W');
    EXPECT_TRUE(FindProtocolName().Ok());
    EXPECT_EQ(ProtocolName, "");
}

TEST_F(SystemFiles, PagingModeIsWrittenBackOnlyWhenLoadedOrSet) {
    WriteText(Sys("PAGESTAT.RA"), "2");
    // The mode is the digit as a character, not the number 3. Assigning the variable directly
    // leaves PagingModeKnown false, so the save below succeeds without writing.
    PagingMode = '3';
    EXPECT_TRUE(SavePagingMode().Ok());  // never loaded: the file stays as it is
    EXPECT_EQ(ReadFile(Sys("PAGESTAT.RA")), Bytes{'2'});

    ASSERT_TRUE(LoadPagingMode().Ok());
    EXPECT_EQ(PagingMode, '2');
    PagingMode = '1';
    ASSERT_TRUE(SavePagingMode().Ok());
    EXPECT_EQ(ReadFile(Sys("PAGESTAT.RA")), Bytes{'1'});

    // Clearing the flag undoes the effect of the load above, so the write that follows can only be
    // due to SetPagingMode marking the mode as known.
    PagingModeKnown = false;
    SetPagingMode('3');
    ASSERT_TRUE(SavePagingMode().Ok());
    EXPECT_EQ(ReadFile(Sys("PAGESTAT.RA")), Bytes{'3'});
}

TEST_F(SystemFiles, PagingModeMissingFileIsNotCreated) {
    EXPECT_FALSE(LoadPagingMode().Ok());
    EXPECT_FALSE(PagingModeKnown);
    // The mode counts as known from here on, so the save does try to write. It then fails because
    // the file is absent and must not be created.
    SetPagingMode('2');
    EXPECT_FALSE(SavePagingMode().Ok());
    EXPECT_FALSE(std::filesystem::exists(Sys("PAGESTAT.RA")));
}

}  // namespace
