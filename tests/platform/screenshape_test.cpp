// The shaping of an xterm-like caller's output: the DOS wrap at the last column, wherever
// the door's codes left the cursor, and glyphs for the control bytes the local screen draws.
#include "platform/screenshape.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using plat::screenshape::Shaper;

// The terminal's bytes for the door's, given in pieces as the line hands them over.
std::string Shaped(const std::vector<std::string>& pieces, bool utf8 = true) {
    Shaper s;
    s.utf8 = utf8;
    std::string out;
    for (const std::string& p : pieces)
        plat::screenshape::Shape(s, reinterpret_cast<const std::uint8_t*>(p.data()), p.size(), out);
    plat::screenshape::Finish(s, out);
    return out;
}

TEST(ScreenShape, WrapsAtOnceAfterTheLastColumnWhereverTheCursorWasPut) {
    const std::string x79(79, 'x');
    const struct {
        const char* what;
        std::vector<std::string> in;
        std::string want;
    } cases[] = {
        {"79 columns", {x79}, x79},
        {"80 columns", {x79 + "y"}, x79 + "y\r\n"},
        {"a return starts the count again", {x79 + "\r" + x79}, x79 + "\r" + x79},
        {"a backspace steps back", {x79 + "\bab"}, x79 + "\bab\r\n"},
        {"a position", {"\x1b[1;80Ha"}, "\x1b[1;80Ha\r\n"},
        {"a position past the edge", {"\x1b[5;999Ha"}, "\x1b[5;999Ha\r\n"},
        {"a move right", {"\x1b[78Cab"}, "\x1b[78Cab\r\n"},
        {"a move left", {x79 + "\x1b[2Dab"}, x79 + "\x1b[2Dab"},
        {"save and restore", {x79 + "\x1b[s\x1b[Hb\x1b[uc"}, x79 + "\x1b[s\x1b[Hb\x1b[uc\r\n"},
        {"a sequence cut between pieces", {"\x1b", "[1;7", "9Hab"}, "\x1b[1;79Hab\r\n"},
        {"an AVATAR position", {"\x16\x08\x05P", "a"}, "\x16\x08\x05Pa\r\n"},
        {"an AVATAR colour is no column",
         {x79 + "\x16\x01\x1e" + "a"},
         x79 + "\x16\x01\x1e" + "a\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(Shaped(c.in), c.want) << c.what;
}

TEST(ScreenShape, ControlBytesTheLocalScreenDrawsArriveAsTheirGlyphs) {
    const struct {
        const char* what;
        std::vector<std::string> in;
        bool utf8;
        std::string want;
    } cases[] = {
        {"a glyph", {"\x10"}, true, "\xe2\x96\xba"},
        {"bell, line feed, return", {"\a\n\r"}, true, "\a\n\r"},
        {"ESC that starts no sequence", {"\x1bx"}, true, "\xe2\x86\x90x"},
        {"a lone ESC at the end", {"a", "\x1b"}, true, "a\xe2\x86\x90"},
        {"Ctrl-V before no AVATAR code", {"\x16z"}, true, "\xe2\x96\xacz"},
        {"a glyph takes its column",
         {std::string(79, 'x') + "\x10"},
         true,
         std::string(79, 'x') + "\xe2\x96\xba\r\n"},
        {"no UTF-8: the byte as it stands", {"\x10\xb0"}, false, "\x10\xb0"},
    };
    for (const auto& c : cases) EXPECT_EQ(Shaped(c.in, c.utf8), c.want) << c.what;
}

}  // namespace
