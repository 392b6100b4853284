// Position files: the 37-byte record, whose position it is, and clearing a node's files.
#include "menu/position.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace lumora {
namespace {

namespace fs = std::filesystem;

// Each test works in a directory named after itself, so tests do not see each other's files.
class PositionFileTest : public ::testing::Test {
  protected:
    fs::path dir;
    void SetUp() override {
        dir = fs::path(VANTOR_BINARY_DIR) / "menu-position-test" /
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Files left by a run that broke off before TearDown would upset the counts and the
        // missing-file checks.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string Path(const std::string& name) const { return (dir / name).string(); }
    std::string NodeDir() const { return dir.string() + "/"; }
    std::vector<std::uint8_t> Bytes(const std::string& name) const {
        std::ifstream in(Path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void Write(const std::string& name, const std::string& bytes) const {
        // The temporary stream closes at the end of this statement, so the bytes are in the file
        // before the test reads it.
        std::ofstream(Path(name), std::ios::binary) << bytes;
    }
};

TEST_F(PositionFileTest, RoundTripOfTheRecord) {
    ASSERT_TRUE(WritePositionFile(Path("MAIN.POS"), 'F', "John Doe").Ok());
    std::vector<std::uint8_t> b = Bytes("MAIN.POS");
    // The record is one key byte, one length byte and 35 bytes for the name, 37 in all; "John Doe"
    // takes bytes 2 to 9.
    ASSERT_EQ(b.size(), kPositionRecordSize);
    EXPECT_EQ(b[0], 'F');
    EXPECT_EQ(b[1], 8);
    EXPECT_EQ(std::string(b.begin() + 2, b.begin() + 10), "John Doe");

    std::uint8_t key = 0;
    EXPECT_EQ(CheckPositionFile(Path("MAIN.POS"), "John Doe", key), PositionCheck::Match);
    EXPECT_EQ(key, 'F');
}

TEST_F(PositionFileTest, NameIsCutTo35AndComparedWithCase) {
    std::string longName(40, 'n');
    ASSERT_TRUE(WritePositionFile(Path("A.POS"), 'q', longName).Ok());
    EXPECT_EQ(Bytes("A.POS")[1], 35);
    std::uint8_t key = 0;
    // The name passed in is the cut one of 35 characters, equal to what the record holds.
    EXPECT_EQ(CheckPositionFile(Path("A.POS"), longName.substr(0, 35), key), PositionCheck::Match);

    ASSERT_TRUE(WritePositionFile(Path("B.POS"), 'q', "John Doe").Ok());
    key = 0;
    EXPECT_EQ(CheckPositionFile(Path("B.POS"), "JOHN DOE", key), PositionCheck::Mismatch);
    // A name that is only the beginning of the stored one does not match either, so the length
    // counts as well as the letters.
    EXPECT_EQ(CheckPositionFile(Path("B.POS"), "John Do", key), PositionCheck::Mismatch);
    EXPECT_EQ(key, 0);  // another caller's position sets nothing
}

TEST_F(PositionFileTest, MissingOrShortFilesHoldNoPosition) {
    // The 7 is a marker: it must still be there after both checks that find no position.
    std::uint8_t key = 7;
    EXPECT_EQ(CheckPositionFile(Path("NONE.POS"), "John Doe", key), PositionCheck::None);
    // These 10 bytes hold a key and a complete name, yet the file counts as no position because it
    // is shorter than a record.
    Write("SHORT.POS", std::string("F\x08John Doe"));
    EXPECT_EQ(CheckPositionFile(Path("SHORT.POS"), "John Doe", key), PositionCheck::None);
    EXPECT_EQ(key, 7);
    // A longer file is read by its first record; a length byte over 35 reads as 35.
    std::string rec(37, 'x');
    rec[0] = 'M';
    // With 200 read as 35, the name is the 35 x's that fill the rest of the record.
    rec[1] = static_cast<char>(200);
    Write("LONG.POS", rec + "trailing bytes");
    EXPECT_EQ(CheckPositionFile(Path("LONG.POS"), std::string(35, 'x'), key), PositionCheck::Match);
    EXPECT_EQ(key, 'M');
    // The writer does not create a missing directory but reports the failure in its result.
    EXPECT_FALSE(WritePositionFile(Path("no-such-dir/X.POS"), 'a', "x").Ok());
}

TEST_F(PositionFileTest, ClearingANodeDeletesOnlyPositionFiles) {
    for (const char* n : {"MAIN.POS", "files.pos", "OTHER.POS"}) Write(n, "x");
    // None of these ends in ".POS": one has another extension, one a letter too many, and the last
    // no dot.
    for (const char* n : {"EXITINFO.BBS", "MAIN.POSX", "POS"}) Write(n, "x");
    fs::create_directory(dir / "DIR.POS");
    // The three files count whatever the case of their extension; DIR.POS has a fitting name but
    // is a directory, so it is neither deleted nor counted.
    EXPECT_EQ(DeletePositionFiles(NodeDir()), 3);
    EXPECT_FALSE(fs::exists(dir / "MAIN.POS"));
    EXPECT_FALSE(fs::exists(dir / "files.pos"));
    EXPECT_FALSE(fs::exists(dir / "OTHER.POS"));
    EXPECT_TRUE(fs::exists(dir / "EXITINFO.BBS"));
    EXPECT_TRUE(fs::exists(dir / "MAIN.POSX"));
    EXPECT_TRUE(fs::exists(dir / "POS"));
    EXPECT_TRUE(fs::exists(dir / "DIR.POS"));
    EXPECT_EQ(DeletePositionFiles(NodeDir()), 0);
}

}  // namespace
}  // namespace lumora
