// Shared set-up of the start-up and shut-down tests: a temporary board made by the board
// writer, and a way to change the settings block of this test program.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "engine/bbsfiles/exitinfo.h"
#include "engine/bbsfiles/records.h"
#include "engine/bbsfiles/sysfiles.h"
#include "engine/state/session.h"
#include "platform/backend.h"
#include "platform/platform.h"
#include "tests/support/fake_platform.h"
#include "tests/support/forwarding_backend.h"
#include "tools/boardwriter.h"

extern "C" volatile unsigned char vantor_settings_block[];

namespace coretest {

// Byte `index` of the settings block this program reads.
inline void SetSettingsByte(int index, std::uint8_t value) {
    const auto offset =
        plat::SettingsBlock() - const_cast<const unsigned char*>(vantor_settings_block);
    vantor_settings_block[offset + index] = value;
}

inline std::string ReadText(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteText(const std::filesystem::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

// A temporary board written by the board writer from `description`, the variable RA
// naming its system directory, and the engine's state reset as at program start.
class CoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        vantor::ResetEngine();
        char tmpl[] = "/tmp/core-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        // The engine's state as at program start, whatever an earlier test left.
        plat::SetWindow(1, 1, plat::kScreenCols, plat::kScreenRows);
        saved[0] = plat::SettingsBlock()[0];
        saved[1] = plat::SettingsBlock()[1];
        saved[2] = plat::SettingsBlock()[2];
        unsetenv("RA");
    }
    void TearDown() override {
        for (int i = 0; i < 3; ++i) SetSettingsByte(i, saved[i]);
        unsetenv("RA");
        std::filesystem::remove_all(root);
    }

    // Writes the board; RA names its system directory.
    void Board(const std::string& description = "") {
        vantor::BoardDescription d;
        const plat::Status parsed = vantor::ParseBoardDescription(description, d);
        ASSERT_TRUE(parsed.Ok()) << parsed.Text();
        const plat::Status written = vantor::WriteBoard(d, root.string(), dirs);
        ASSERT_TRUE(written.Ok()) << written.Text();
        setenv("RA", dirs.systemDir.c_str(), 1);
    }

    // The command line: the program path, then `params`.
    static void Args(const std::vector<std::string>& params) {
        std::vector<std::string> all{"/opt/door/lumora"};
        all.insert(all.end(), params.begin(), params.end());
        vantor_test::FakePlatform::SetArgs(all);
    }

    std::filesystem::path root;
    vantor::BoardDirs dirs;
    std::uint8_t saved[3];
};

}  // namespace coretest
