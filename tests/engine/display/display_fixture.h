// Shared set-up of the display tests: the fake platform, a clean session (records zeroed,
// the normal text window, light grey on black, on line with a remote caller) and a
// temporary directory for display and prompt files.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "engine/bbsfiles/areafiles.h"
#include "engine/bbsfiles/exitinfo.h"
#include "engine/bbsfiles/promptfile.h"
#include "engine/bbsfiles/records.h"
#include "engine/bbsfiles/sysfiles.h"
#include "engine/display/ansi.h"
#include "engine/state/session.h"
#include "engine/term/fossil.h"
#include "platform/platform.h"
#include "tests/support/fake_platform.h"

namespace vantor_test {

class DisplayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        vantor::ResetEngine();
        plat::SetWindow(1, 1, 80, 23);
        plat::SetTextAttr(0x07);
        plat::GotoXY(1, 1);
        vantor::Engine().Session.Online = true;
        vantor::Engine().Session.RemoteActive = true;
        // Time left and a generous inactivity limit, so that waits under the watchdog go on.
        vantor::SetExitNumber(vantor::exitinfo::TimeRemaining, 60);
        vantor::SetNumber(vantor::Engine().Records.ConfigRa.bytes,
                          vantor::configra::InactivityLimit, 3600);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Short, since the board's path fields hold 60 characters; the process id keeps two
        // runs of the same test (other checkouts on the same machine) out of each other's
        // files.
        const std::size_t h =
            std::hash<std::string>{}(std::string(info->test_suite_name()) + "." + info->name());
        dir_ = std::filesystem::path("/tmp") /
               ("vd" + std::to_string(h % 1000000007u) + "-" + std::to_string(getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        vantor::Engine().Session.ProgramDir = Dir("prog");
        std::filesystem::create_directories(dir_ / "prog");
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Graphics flags: ANSI is Attributes1 bit 3, AVATAR Attributes2 bit 1.
    static void SetFlags(bool ansi, bool avatar) {
        vantor::SetExitNumber(vantor::exitinfo::Attributes1, ansi ? 0x08 : 0);
        vantor::SetExitNumber(vantor::exitinfo::Attributes2, avatar ? 0x02 : 0);
    }
    static void SetMode(vantor::GraphicsMode mode) {
        SetFlags(mode == vantor::GraphicsMode::Ansi, mode == vantor::GraphicsMode::Avatar);
    }

    // A directory below the temporary one, as an engine path ending in its separator.
    std::string Dir(std::string_view sub) const { return (dir_ / sub).string() + "/"; }
    // Writes a file below the temporary directory; returns its full path.
    std::string WriteFile(std::string_view relative, std::string_view bytes) const {
        const std::filesystem::path p = dir_ / relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream out(p, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return p.string();
    }
    // A prompt file holding prompts 1 to `last`, each a colour byte and its text (prompts
    // not given are empty), made the caller's language prompt file.
    std::string WritePromptFile(
        std::uint16_t last, const std::map<int, std::pair<std::uint8_t, std::string>>& prompts) {
        std::string index(2 + 2 * std::size_t{last}, '\0');
        std::string data;
        const std::size_t base = index.size();
        auto put = [&](std::size_t at, std::uint16_t w) {
            index[at] = static_cast<char>(w & 0xFF);
            index[at + 1] = static_cast<char>(w >> 8);
        };
        put(0, last);
        for (int n = 1; n <= last; ++n) {
            put(2 * static_cast<std::size_t>(n),
                vantor::PromptStoredStartFor(static_cast<std::uint32_t>(base + data.size())));
            auto it = prompts.find(n);
            data += it == prompts.end() ? std::string(1, '\0')
                                        : static_cast<char>(it->second.first) + it->second.second;
        }
        const std::string path = WriteFile("prompts.ral", index + data);
        vantor::SetString(vantor::Engine().Records.LanguageRa.bytes,
                          vantor::languagera::LanguageDefFile, path);
        return path;
    }

    std::string Caller() const { return fake_.CallerReceived(); }

    // Row text of the local screen, trailing blanks removed.
    static std::string Row(int row) {
        std::string r = FakePlatform::ScreenRow(row);
        while (!r.empty() && r.back() == ' ') r.pop_back();
        return r;
    }

    FakePlatform fake_;
    std::filesystem::path dir_;
};

}  // namespace vantor_test
