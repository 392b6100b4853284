// The UTF-8 option of the caller line: code page 437 out as UTF-8 and UTF-8 in as code
// page 437, with control bytes, ANSI sequences and AVATAR parameter bytes untouched; on a
// real socket, checked through a UTF-8 terminal emulator, alone and under telnet.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/internal.h"
#include "platform/platform.h"
#include "platform/utf8line.h"
#include "tests/platform/line_helpers.h"
#include "tests/support/vterm_screen.h"

namespace {

using line_test::Drain;
using line_test::ReceiveAll;
using line_test::Send;
using plat::line::Transmit;

std::string Encoded(const std::string& bytes) {
    plat::utf8line::Encoder e;
    std::string out;
    for (char c : bytes) plat::utf8line::Encode(e, static_cast<std::uint8_t>(c), out);
    return out;
}

TEST(Utf8Encode, TextBecomesGlyphsWhileCodesAndParametersPassUnchanged) {
    const std::string shade = "\xe2\x96\x91";  // U+2591, CP437 0xB0
    struct Case {
        const char* what;
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"box drawing", "\xc9\xcd\xbb", "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97"},
        {"ASCII and controls", "A\x07\x08\r\n\x1b[1;33m\x7f", "A\x07\x08\r\n\x1b[1;33m\x7f"},
        {"colour code: its attribute stays a byte", "\x16\x01\xb0\xb0", "\x16\x01\xb0" + shade},
        {"an attribute that looks like Ctrl-V starts nothing", "\x16\x01\x16\xb0",
         "\x16\x01\x16" + shade},
        {"cursor position: row and column", "\x16\x08\xb0\xb1\xb0", "\x16\x08\xb0\xb1" + shade},
        {"code without parameters", "\x16\x02\xb0", "\x16\x02" + shade},
        {"repeat: character and count", "\x19\xb0\xc8\xb0", "\x19\xb0\xc8" + shade},
        {"pattern: length, pattern, count", "\x16\x19\x02\xb0\xb1\x05\xb0",
         "\x16\x19\x02\xb0\xb1\x05" + shade},
        {"fill area: attribute, character, lines, columns", "\x16\x0d\x9f\xb0\x02\x03\xb0",
         "\x16\x0d\x9f\xb0\x02\x03" + shade},
        {"byte 255 is a no-break space", "\xff", "\xc2\xa0"},
    };
    for (const Case& c : cases) EXPECT_EQ(Encoded(c.in), c.out) << c.what;
}

TEST(Utf8Decode, SequencesBecomeTheirBytesAndAPartialOneWaits) {
    std::string pending = "a\xc3\xa9\xc3\xb6\x1b[A\xe2\x82\xac\xc3";  // é ö ESC[A € and half
    std::string out;
    plat::utf8line::Decode(pending, out);
    EXPECT_EQ(out, "a\x82\x94\x1b[A?");
    EXPECT_EQ(pending, "\xc3") << "the first half of a character waits for the second";
    pending += "\xa9\xff";
    plat::utf8line::Decode(pending, out);
    EXPECT_EQ(out, "a\x82\x94\x1b[A?\x82?");
    EXPECT_TRUE(pending.empty());
}

void TransmitAll(std::uint16_t port, const std::string& bytes) {
    for (char c : bytes) Transmit(port, static_cast<std::uint8_t>(c));
    plat::line::Flush();
}

// Takes the telnet commands out of what the door sent: the opening negotiation and
// doubled 0xFF bytes.
std::string WithoutTelnet(const std::string& wire) {
    std::string out;
    for (std::size_t i = 0; i < wire.size(); ++i) {
        const auto c = static_cast<std::uint8_t>(wire[i]);
        if (c != 0xFF || i + 1 >= wire.size()) {
            out.push_back(wire[i]);
        } else if (static_cast<std::uint8_t>(wire[i + 1]) == 0xFF) {
            out.push_back(wire[i++]);
        } else {
            i += 2;  // IAC WILL/WONT/DO/DONT option
        }
    }
    return out;
}

class Utf8Line : public testing::Test {
  protected:
    // A line on one end of a socket pair with the given options after "fd:N".
    std::uint16_t Open(const std::string& options) {
        int sv[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
        caller_ = sv[0];
        static std::uint16_t next = 120;  // ports of this file only: lines stay open
        const std::uint16_t port = next++;
        const std::string value = "fd:" + std::to_string(sv[1]) + options;
        setenv(("VANTOR_COM" + std::to_string(port + 1)).c_str(), value.c_str(), 1);
        std::vector<std::string> problems;
        EXPECT_TRUE(plat::line::Open(port, &problems)) << value;
        EXPECT_TRUE(problems.empty());
        return port;
    }
    void TearDown() override {
        if (caller_ >= 0) close(caller_);
    }
    int caller_ = -1;
};

// A framed, shaded box with an ANSI colour, as a board's menu screen draws it.
const std::string kScreen =
    "\x1b[2J\x1b[1;1H\xc9\xcd\xcd\xbb\r\n\xba\x1b[1;33m\xb0\xb1\x1b[0m\xba\r\n\xc8\xcd\xcd\xbc";
const char32_t kExpected[3][4] = {
    {0x2554, 0x2550, 0x2550, 0x2557},
    {0x2551, 0x2591, 0x2592, 0x2551},
    {0x255A, 0x2550, 0x2550, 0x255D},
};

void ExpectBox(const std::string& received) {
    vantor_test::VtermScreen vt(80, 25, true);
    vt.Feed(received);
    for (int row = 1; row <= 3; ++row)
        for (int col = 1; col <= 4; ++col)
            EXPECT_EQ(vt.CodePoint(col, row), kExpected[row - 1][col - 1])
                << "column " << col << " row " << row;
    EXPECT_EQ(vt.Attr(2, 2), 0x0E) << "the ANSI colour arrived as sent";
}

TEST_F(Utf8Line, CallerOnAUtf8TerminalSeesTheBoxAndTypesInCp437) {
    const std::uint16_t port = Open(",utf8");
    TransmitAll(port, kScreen);
    const std::string received = Drain(caller_);
    EXPECT_NE(received.find("\x1b[2J\x1b[1;1H"), std::string::npos) << "ANSI unchanged";
    EXPECT_NE(received.find("\x1b[1;33m"), std::string::npos);
    ExpectBox(received);

    // "é" split between two reads, "ö", a cursor key and a character with no CP437 glyph.
    Send(caller_, "\xc3");
    EXPECT_EQ(ReceiveAll(port, 1), "") << "half a character is not a key";
    Send(caller_, "\xa9\xc3\xb6\x1b[B\xf0\x9f\x98\x80");
    EXPECT_EQ(ReceiveAll(port, 6), "\x82\x94\x1b[B?");
}

TEST_F(Utf8Line, TelnetAndUtf8TogetherInEitherOrder) {
    for (const char* options : {",telnet,utf8", ",utf8,telnet"}) {
        SCOPED_TRACE(options);
        const std::uint16_t port = Open(options);
        Drain(caller_);  // the opening negotiation
        // An AVATAR colour of 0xFF is a parameter byte: raw, and so doubled by telnet.
        TransmitAll(port, kScreen + "\x16\x01\xff\xff");
        const std::string wire = Drain(caller_);
        EXPECT_NE(wire.find("\x16\x01\xff\xff\xc2\xa0"), std::string::npos);
        ExpectBox(WithoutTelnet(wire));

        // "é" with a telnet command between its two bytes, then Enter as CR NUL.
        Send(caller_, std::string("\xc3\xff\xf1\xa9\xc3\xb6\r\0", 8));
        EXPECT_EQ(ReceiveAll(port, 3), "\x82\x94\r");
        close(caller_);
        caller_ = -1;
    }
}

}  // namespace
