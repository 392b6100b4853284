// A scratch directory for the file tests, with the engine's directories pointing into it,
// and small helpers to put bytes into files and take them out again.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/state/session.h"

namespace bbstest {

using Bytes = std::vector<std::uint8_t>;

inline void WriteFile(const std::filesystem::path& p, const Bytes& data) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()),
               static_cast<std::streamsize>(data.size()));
}

inline void WriteText(const std::filesystem::path& p, const std::string& text) {
    WriteFile(p, Bytes(text.begin(), text.end()));
}

inline Bytes ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Bytes that differ from position to position, so a shifted or dropped byte shows.
inline Bytes Pattern(std::size_t n, unsigned seed = 7) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>((i * 31 + seed * 17) ^ (i >> 8));
    return b;
}

inline void PutWord(Bytes& b, std::size_t at, unsigned v) {
    b[at] = static_cast<std::uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

class TempBoard : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/bbsfiles-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        std::filesystem::create_directories(root / "sys");
        std::filesystem::create_directories(root / "node");
        vantor::Engine().Session.SystemDir = (root / "sys").string() + "/";
        vantor::Engine().Session.NodeDir = (root / "node").string() + "/";
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    std::filesystem::path Sys(const std::string& name) const { return root / "sys" / name; }
    std::filesystem::path Node(const std::string& name) const { return root / "node" / name; }

    std::filesystem::path root;
};

}  // namespace bbstest
