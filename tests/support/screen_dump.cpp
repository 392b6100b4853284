// Golden screens: the dump format and the compare-or-write step.
#include "tests/support/screen_dump.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>

#include "platform/cp437.h"
#include "platform/platform.h"

namespace vantor_test {

namespace {

// Turns text-mode video memory into a fixed text form and holds text against files kept in the
// source tree. ExpectGolden passes the dump from ScreenDump to ExpectGoldenText, which asks the
// environment on each call whether to write the file or compare with it. The dump takes video
// memory as it stands, so a test must finish drawing before it calls.
std::string RowLabel(int row) {
    char label[8];
    std::snprintf(label, sizeof label, "%02d ", row);
    return label;
}

std::string GoldenPath(const std::string& name) {
    return std::string(VANTOR_SOURCE_DIR) + "/tests/golden/" + name + ".txt";
}

bool Updating() {
    const char* v = std::getenv("VANTOR_UPDATE_GOLDEN");
    return v != nullptr && std::string_view(v) == "1";
}

}  // namespace

std::string ScreenDump(int firstRow, int lastRow) {
    const std::uint8_t* video = plat::VideoMemory();
    std::string out;
    for (int row = firstRow; row <= lastRow; ++row) {
        out += RowLabel(row);
        for (int col = 0; col < plat::kScreenCols; ++col) {
            // A cell is two bytes, character then attribute: with 80 columns, the first cell of
            // row 2 starts at ((2 - 1) * 80 + 0) * 2 = 160.
            plat::cp437::AppendUtf8(
                out, plat::cp437::ToUnicode(video[((row - 1) * plat::kScreenCols + col) * 2]));
        }
        out += '\n';
    }
    static const char kHex[] = "0123456789ABCDEF";
    for (int row = firstRow; row <= lastRow; ++row) {
        out += RowLabel(row);
        for (int col = 0; col < plat::kScreenCols; ++col) {
            // The attribute is the odd byte of the cell; 0x1F is written as "1F".
            const std::uint8_t a = video[((row - 1) * plat::kScreenCols + col) * 2 + 1];
            out += kHex[a >> 4];
            out += kHex[a & 15];
        }
        out += '\n';
    }
    return out;
}

void ExpectGolden(const std::string& name, int firstRow, int lastRow) {
    ExpectGoldenText(name, ScreenDump(firstRow, lastRow));
}

void ExpectGoldenText(const std::string& name, const std::string& text) {
    const std::string path = GoldenPath(name);
    if (Updating()) {
        std::ofstream(path, std::ios::binary) << text;
        std::printf("golden file written: %s\n", path.c_str());
        // Nothing is compared in this mode, so the call passes whatever the text holds.
        return;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ADD_FAILURE() << "no golden file " << path
                      << "; run with VANTOR_UPDATE_GOLDEN=1 to write it";
        return;
    }
    std::ostringstream want;
    want << in.rdbuf();
    EXPECT_EQ(want.str(), text) << "text differs from " << path;
}

}  // namespace vantor_test
