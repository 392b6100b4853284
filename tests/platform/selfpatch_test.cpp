// The settings block inside the program file: its values as built, and patching a copy
// of a program file (the test program's own) through one rename.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/platform.h"

namespace {

// Whether the call succeeded, with its reason (empty on success) in `error`.
bool Succeeded(const plat::Status& status, std::string* error) {
    *error = status.Text();
    return status.Ok();
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void Spit(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
}

class SelfPatch : public testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vantor-patch-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        // The test program holds the platform's settings block as the door does.
        original_ = Slurp("/proc/self/exe");
        ASSERT_FALSE(original_.empty());
        prog_ = dir_ + "/lumora";
        Spit(prog_, original_);
        ASSERT_EQ(chmod(prog_.c_str(), 0751), 0);
    }
    void TearDown() override {
        ASSERT_EQ(system(("chattr -i '" + dir_ + "' 2>/dev/null; rm -rf '" + dir_ + "'").c_str()),
                  0);
    }
    // Offsets at which the file now differs from the program as built.
    std::vector<std::size_t> Changed(const std::string& now) const {
        std::vector<std::size_t> at;
        EXPECT_EQ(now.size(), original_.size());
        for (std::size_t i = 0; i < now.size() && i < original_.size(); ++i)
            if (now[i] != original_[i]) at.push_back(i);
        return at;
    }
    std::string dir_, prog_, original_;
};

TEST(SettingsBlock, HoldsTheValuesAsBuilt) {
    const std::uint8_t* b = plat::SettingsBlock();
    EXPECT_EQ(b[0], 255);
    EXPECT_EQ(b[1], 255);
    EXPECT_EQ(b[2], 30);
}

TEST_F(SelfPatch, WritesTheThreeBytesAndNothingElse) {
    ino_t before;
    struct stat st;
    ASSERT_EQ(stat(prog_.c_str(), &st), 0);
    before = st.st_ino;
    const std::uint8_t bytes[3] = {0x7f, 0x3b, 44};
    std::string error;
    ASSERT_TRUE(Succeeded(plat::PatchSettingsBlock(prog_, bytes), &error)) << error;
    std::string now = Slurp(prog_);
    std::vector<std::size_t> at = Changed(now);
    ASSERT_EQ(at.size(), 3u);
    EXPECT_EQ(at[1], at[0] + 1);
    EXPECT_EQ(at[2], at[0] + 2);
    EXPECT_EQ(original_.substr(at[0], 3), "\xff\xff\x1e");
    EXPECT_EQ(now.substr(at[0], 3), "\x7f\x3b\x2c");
    ASSERT_EQ(stat(prog_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0751u);
    EXPECT_NE(st.st_ino, before) << "the file is replaced, not written in place";

    // Patching again finds the block by its marker, whatever the bytes now hold.
    const std::uint8_t back[3] = {255, 255, 30};
    ASSERT_TRUE(Succeeded(plat::PatchSettingsBlock(prog_, back), &error)) << error;
    EXPECT_TRUE(Changed(Slurp(prog_)).empty());
    EXPECT_EQ(system(("test $(ls -A '" + dir_ + "' | wc -l) -eq 1").c_str()), 0)
        << "no temporary file is left";
}

// A board that runs the program through a link gets its own patched copy in place of the
// link; the file the link names (a shared build, a packaged program) stays as it was.
TEST_F(SelfPatch, ALinkIsReplacedByThePatchedCopy) {
    std::string link = dir_ + "/door";
    ASSERT_EQ(symlink(prog_.c_str(), link.c_str()), 0);
    const std::string before = Slurp(prog_);
    const std::uint8_t bytes[3] = {1, 2, 3};
    std::string error;
    ASSERT_TRUE(Succeeded(plat::SelfPatchAllowed(link), &error)) << error;
    ASSERT_TRUE(Succeeded(plat::PatchSettingsBlock(link, bytes), &error)) << error;
    EXPECT_EQ(Slurp(prog_), before);
    struct stat st;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0751u) << "the copy keeps the program's permissions";
    EXPECT_EQ(Changed(Slurp(link)).size(), 3u);
}

TEST_F(SelfPatch, WhichProgramFilesMayBePatched) {
    const std::string packaged = "/usr/bin/dash";
    const bool haveDpkg = std::system("dpkg-query -W dash >/dev/null 2>&1") == 0;
    const std::string link = dir_ + "/linked";
    ASSERT_EQ(symlink(packaged.c_str(), link.c_str()), 0);
    struct Case {
        std::string path;
        bool allowed;
        const char* reasonHas;
    };
    for (const Case& c : {
             Case{prog_, true, ""},
             Case{link, true, ""},  // the package's file is never touched through a link
             Case{packaged, !haveDpkg, "belongs to the package dash"},
             Case{dir_ + "/missing", false, "cannot find"},
         }) {
        std::string why;
        EXPECT_EQ(Succeeded(plat::SelfPatchAllowed(c.path), &why), c.allowed)
            << c.path << ": " << why;
        if (!c.allowed) {
            EXPECT_NE(why.find(c.reasonHas), std::string::npos) << why;
        }
    }
}

// The program file is replaced by a new one: another name of the old file (a copy of the
// program hard-linked elsewhere) keeps the bytes it had.
TEST_F(SelfPatch, ASecondNameOfTheProgramKeepsItsBytes) {
    const std::string other = dir_ + "/other";
    ASSERT_EQ(link(prog_.c_str(), other.c_str()), 0);
    const std::uint8_t bytes[3] = {4, 5, 6};
    std::string error;
    ASSERT_TRUE(Succeeded(plat::PatchSettingsBlock(prog_, bytes), &error)) << error;
    EXPECT_EQ(Changed(Slurp(prog_)).size(), 3u);
    EXPECT_TRUE(Changed(Slurp(other)).empty());
}

TEST_F(SelfPatch, FailuresLeaveTheFileUnchangedWithAReason) {
    const std::uint8_t bytes[3] = {1, 2, 3};
    std::string error;
    EXPECT_FALSE(Succeeded(plat::PatchSettingsBlock(dir_ + "/missing/lumora", bytes), &error));
    EXPECT_FALSE(error.empty());

    std::string text = dir_ + "/notes.txt";  // no settings block in it
    Spit(text, "just text");
    error.clear();
    EXPECT_FALSE(Succeeded(plat::PatchSettingsBlock(text, bytes), &error));
    EXPECT_NE(error.find("not found"), std::string::npos) << error;
    EXPECT_EQ(Slurp(text), "just text");

    std::string twice = dir_ + "/twice";  // two blocks: which one is meant is unknown
    Spit(twice, original_ + original_);
    EXPECT_FALSE(Succeeded(plat::PatchSettingsBlock(twice, bytes), &error));
    EXPECT_NE(error.find("not unique"), std::string::npos) << error;
    EXPECT_EQ(Slurp(twice), original_ + original_);
    EXPECT_EQ(error.find('\n'), std::string::npos);
}

// Tests run as root, whom a read-only mode does not stop; an immutable directory does.
TEST_F(SelfPatch, ADirectoryThatTakesNoNewFileFailsCleanly) {
    if (system(("chattr +i '" + dir_ + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "this file system cannot make a directory immutable";
    const std::uint8_t bytes[3] = {1, 2, 3};
    std::string error;
    EXPECT_FALSE(Succeeded(plat::PatchSettingsBlock(prog_, bytes), &error));
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    ASSERT_EQ(system(("chattr -i '" + dir_ + "'").c_str()), 0);
    EXPECT_TRUE(Changed(Slurp(prog_)).empty());
    EXPECT_EQ(system(("test $(ls -A '" + dir_ + "' | wc -l) -eq 1").c_str()), 0);
}

}  // namespace
