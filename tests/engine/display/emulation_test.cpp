// The local emulations together: which bytes start a handler's code, and the pipeline
// that carries sequences out the same way however often it meets them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/display/ansi.h"
#include "engine/display/avatar.h"
#include "engine/display/displayfile.h"
#include "engine/display/sequences.h"
#include "engine/state/session.h"
#include "engine/term/output.h"
#include "tests/engine/display/display_fixture.h"

namespace vantor_test {
namespace {

using vantor::Engine;
using vantor::GraphicsMode;
using vantor::OutputText;

// A std::string rather than a literal, so that kEsc + "[5C" joins the two; two plain literals
// cannot be added.
const std::string kEsc = "\x1b";

class Emulation : public DisplayTest {};

// The display pipeline passes over text sixteen bytes at a time while none of them is a
// control byte: no handler may take any other byte.
TEST_F(Emulation, OnlyControlBytesStartAHandlersCode) {
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would not
    // end.
    for (int b = 32; b < 256; ++b) {
        const auto c = static_cast<std::uint8_t>(b);
        EXPECT_FALSE(vantor::AvatarLeadByte(c) || vantor::AnsiLeadByte(c) ||
                     vantor::ControlCodeLeadByte(c))
            << b;
    }
}

// Display art is full of sequences met over and over, and many different ones fight for
// the places where the pipeline remembers them. Every colour a sequence can name (and a
// few moves and unusual forms) in one long text, twice over, must give what the same
// pieces give one by one, each too short to be remembered: the same screen, colour,
// cursor and bytes to the caller, in all three graphics modes.
TEST_F(Emulation, RecognisedSequencesActAsTheyDoReadAfresh) {
    std::vector<std::string> pieces;
    for (const char* intensity : {"0;", "1;", "5;", ""}) {
        for (int fg = 30; fg <= 37; ++fg) {
            for (int bg = 40; bg <= 47; ++bg) {
                pieces.push_back(kEsc + "[" + intensity + std::to_string(fg) + ";" +
                                 std::to_string(bg) + "m" + static_cast<char>('A' + fg % 26));
            }
        }
    }
    for (const char* odd : {"m",
                            ";m",
                            "1;;5m",
                            "70000m",
                            "1:2m",
                            "?7m",
                            "\x1b[31m",
                            "[1m",
                            "3C",
                            "2D",
                            "B",
                            "A",
                            "1;2C",
                            "79C",
                            "5;10H",
                            "H",
                            "K",
                            "s",
                            "u",
                            "1z",
                            "0;1;5;31;42;7m",
                            "0;1;5;31;42;17m"}) {
        pieces.push_back(kEsc + "[" + odd + "#");
    }
    std::string whole;
    for (int round = 0; round < 2; ++round) {
        for (const std::string& p : pieces) whole += p;
    }
    for (GraphicsMode mode : {GraphicsMode::Ansi, GraphicsMode::Avatar, GraphicsMode::Ascii}) {
        SCOPED_TRACE(static_cast<int>(mode));
        SetMode(mode);
        auto fresh = [&] {
            plat::SetTextAttr(0x07);
            plat::ClrScr();
            Engine().Display.SavedColumn = Engine().Display.SavedRow = 0;
            fake_.ClearCallerReceived();
        };
        fresh();
        for (int round = 0; round < 2; ++round) {
            for (const std::string& p : pieces) OutputText(p);
        }
        const std::string wantCaller = Caller();
        const std::string wantScreen(reinterpret_cast<const char*>(plat::VideoMemory()),
                                     plat::kVideoBytes);
        const int wantX = plat::WhereX(), wantY = plat::WhereY();
        const std::uint8_t wantAttr = plat::TextAttr();

        fresh();
        OutputText(whole);
        EXPECT_EQ(Caller(), wantCaller);
        EXPECT_EQ(
            std::string(reinterpret_cast<const char*>(plat::VideoMemory()), plat::kVideoBytes),
            wantScreen);
        EXPECT_EQ(plat::WhereX(), wantX);
        EXPECT_EQ(plat::WhereY(), wantY);
        EXPECT_EQ(plat::TextAttr(), wantAttr);
    }
}

}  // namespace
}  // namespace vantor_test
