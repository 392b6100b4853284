// EXITINFO.BBS load and save: byte-for-byte transfer, the tail of a longer file, missing
// and short files.
#include <cstring>

#include "engine/bbsfiles/exitinfo.h"
#include "tests/support/tempboard.h"

namespace {

using namespace bbstest;
using vantor::ExitInfo;
using vantor::kExitInfoSize;

class ExitInfoFile : public TempBoard {};

TEST_F(ExitInfoFile, LoadsAndSavesEveryByteAndKeepsTheTail) {
    // The 40 extra bytes stand for a longer file than the record covers. Saving has to overwrite
    // the front of the file in place; creating the file anew would lose them.
    Bytes original = Pattern(kExitInfoSize + 40);
    WriteFile(Node("EXITINFO.BBS"), original);

    ASSERT_TRUE(vantor::LoadExitInfo().Ok());
    EXPECT_EQ(0, std::memcmp(ExitInfo.bytes, original.data(), kExitInfoSize));

    vantor::SetExitNumber(vantor::exitinfo::TimeRemaining, 57600);
    ASSERT_TRUE(vantor::SaveExitInfo().Ok());

    Bytes expected = original;
    // TimeRemaining is a word at offset 1293, and 57600 fits it only as an unsigned value. These
    // two bytes are the only ones that may differ.
    PutWord(expected, 1293, 57600);
    EXPECT_EQ(ReadFile(Node("EXITINFO.BBS")), expected);
}

TEST_F(ExitInfoFile, MissingFileFailsAndIsNeverCreated) {
    // With the buffer filled beforehand, its first and last bytes show that a failed load did not
    // clear or partly fill it.
    std::memset(ExitInfo.bytes, 0x5A, kExitInfoSize);
    EXPECT_FALSE(vantor::LoadExitInfo().Ok());
    EXPECT_EQ(ExitInfo.bytes[0], 0x5A);
    EXPECT_EQ(ExitInfo.bytes[kExitInfoSize - 1], 0x5A);

    EXPECT_FALSE(vantor::SaveExitInfo().Ok());
    EXPECT_FALSE(std::filesystem::exists(Node("EXITINFO.BBS")));
}

TEST_F(ExitInfoFile, ShortFileIsReadError100) {
    // A file that is there but one byte short ends the process, unlike a missing file, which is
    // reported through the return value.
    WriteFile(Node("EXITINFO.BBS"), Pattern(kExitInfoSize - 1));
    EXPECT_EXIT((void)vantor::LoadExitInfo(), ::testing::ExitedWithCode(100), "");
}

TEST_F(ExitInfoFile, FileNameIsFoundWhateverItsCase) {
    WriteFile(Node("exitinfo.bbs"), Pattern(kExitInfoSize, 3));
    ASSERT_TRUE(vantor::LoadExitInfo().Ok());
    EXPECT_EQ(ExitInfo.bytes[100], Pattern(kExitInfoSize, 3)[100]);
}

TEST(ExitInfoFields, OverlongStringLengthReadsAsCapacity) {
    std::memset(ExitInfo.bytes, 'A', kExitInfoSize);
    // The length byte claims 200 characters in a field that holds 35. Every other byte is 'A', so
    // a reader that trusted the length would run into the following fields and return a longer
    // string.
    ExitInfo.bytes[vantor::exitinfo::UserName.offset] = 200;
    EXPECT_EQ(vantor::ExitString(vantor::exitinfo::UserName), std::string(35, 'A'));
}

TEST(ExitInfoFields, PasswordCrcHasNoFinalInversion) {
    // The standard CRC-32 of "123456789" is 0xCBF43926; without the final inversion its
    // complement.
    EXPECT_EQ(vantor::PasswordCrcOf("123456789"), ~0xCBF43926u);
    // With no input the start value 0xFFFFFFFF comes back unchanged; a final inversion would turn
    // it into 0.
    EXPECT_EQ(vantor::PasswordCrcOf(""), 0xFFFFFFFFu);
}

}  // namespace
