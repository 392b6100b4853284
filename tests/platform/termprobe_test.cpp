// Asking the caller's terminal what it is: the filter that takes the answers out of the
// caller's keys, the reading of the answers, and the probe on a real line against a
// scripted terminal that answers, answers late or never answers.
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core.h"
#include "platform/internal.h"
#include "platform/termprobe.h"
#include "tests/platform/line_helpers.h"

namespace {

using line_test::Drain;
using line_test::ReceiveAll;
using line_test::Send;
using plat::CallerTerminal;
using plat::termprobe::Filter;

// One run of the filter. The strings in `reads` go in one after another through the same Filter,
// and `keys`, `got` and `held` are what must be there after the last of them, not after each.
struct FilterCase {
    const char* what;
    int owed;
    std::vector<std::string> reads;  // as the bytes arrive
    std::string keys;
    int got;
    // Bytes kept back because they may be the start of an answer. They are neither keys nor an
    // answer until a later read settles it: "x\x1b[12;" gives the key "x" and leaves "\x1b[12;"
    // here.
    std::string held;
};

TEST(TermProbeFilter, AnswersComeOutOfTheKeysWheneverTheyArrive) {
    const FilterCase cases[] = {
        {"answers among keys", 2, {"a\x1b[3;2Rb\x1b[3;80Rc"}, "abc", 2, ""},
        {"an answer cut between reads", 1, {"x\x1b[", "3;", "2", "Ry"}, "xy", 1, ""},
        {"an answer still on its way", 1, {"x\x1b[12;"}, "x", 0, "\x1b[12;"},
        {"a cursor key is a key", 2, {"\x1b[A\x1b[B"}, "\x1b[A\x1b[B", 0, ""},
        {"a lone ESC, then an answer", 1, {"\x1b\x1b[1;2R"}, "\x1b", 1, ""},
        {"Shift-F3 without a column", 1, {"\x1b[2R"}, "\x1b[2R", 0, ""},
        {"nothing owed: an answer is keys", 0, {"\x1b[3;2R"}, "\x1b[3;2R", 0, ""},
        {"only what is owed", 1, {"\x1b[1;2R\x1b[1;3R"}, "\x1b[1;3R", 1, ""},
        {"digits without end",
         1,
         {"\x1b[1;" + std::string(20, '9') + "x"},
         "\x1b[1;" + std::string(20, '9') + "x",
         0,
         ""},
        {"an ESC inside a false start starts again", 1, {"\x1b[1\x1b[4;5R!"}, "\x1b[1!", 1, ""},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.what);
        Filter f;
        f.owed = c.owed;
        std::string keys;
        for (std::string in : c.reads) plat::termprobe::Take(f, in, keys, 0);
        EXPECT_EQ(keys, c.keys);
        EXPECT_EQ(f.got, c.got);
        EXPECT_EQ(f.held, c.held);
    }
    Filter f;
    f.owed = 2;
    std::string in = "\x1b[7;2Rk\x1b[7;80R";
    std::string keys;
    plat::termprobe::Take(f, in, keys, 0);
    EXPECT_EQ(f.answers[0].row, 7);
    EXPECT_EQ(f.answers[0].col, 2);
    EXPECT_EQ(f.answers[1].col, 80);
    in = "\x1b[12";
    f.owed = 3;
    plat::termprobe::Take(f, in, keys, 0);
    plat::termprobe::GiveUp(f, keys);
    EXPECT_EQ(keys, "k\x1b[12") << "what was held back is the caller's";
    in = "\x1b[1;1R";
    plat::termprobe::Take(f, in, keys, 0);
    EXPECT_EQ(keys, "k\x1b[12\x1b[1;1R") << "after giving up nothing is owed";
}

// Once the probe has stopped waiting, what is owed comes out only whole, and nothing is
// held longer than the sequence wait: each arrival is (milliseconds after the stop, bytes),
// and the line looks again at every moment it is told to.
TEST(TermProbeFilter, LateAnswersComeOutOnlyWholeAndNoKeyWaitsLong) {
    struct Arrival {
        std::uint64_t at;
        std::string bytes;
    };
    struct Case {
        const char* what;
        std::vector<Arrival> arrivals;
        std::string keys;
        int got;
    };
    const std::string a1 = "\x1b[5;3R", a2 = "\x1b[5;80R", a3 = "\x1b[6;1R";
    const Case cases[] = {
        {"a lone ESC is the Escape key", {{0, "\x1b"}}, "\x1b", 0},
        {"Esc, then G a second later", {{0, "\x1b"}, {1000, "G"}}, "\x1bG", 0},
        {"Shift-F3 is a key", {{10, "\x1b[1;2R"}}, "\x1b[1;2R", 0},
        {"Shift-F3, then a key", {{10, "\x1b[1;2R"}, {20, "x"}}, "\x1b[1;2Rx", 0},
        {"the answers whole", {{100, a1 + a2 + a3}, {101, "k"}}, "k", 3},
        {"the answers in quick pieces", {{100, a1 + "\x1b[5"}, {120, ";80R" + a3}}, "", 3},
        {"the answers too slow", {{100, a1}, {160, a2 + a3}}, a1 + a2 + a3, 0},
        {"a key between them", {{100, a1 + "k" + a2 + a3}}, a1 + "k" + a2 + a3, 0},
        {"after the late time", {{6000, a1 + a2 + a3}}, a1 + a2 + a3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Filter f;
        f.owed = 3;
        plat::termprobe::StopWaiting(f, 1000, 5000);
        std::string keys;
        for (const Arrival& a : c.arrivals) {
            const std::uint64_t at = 1000 + a.at;
            while (const std::uint64_t due = plat::termprobe::HeldUntil(f)) {
                if (due > at) break;
                ASSERT_TRUE(plat::termprobe::Expire(f, keys, due)) << "held bytes are due";
            }
            std::string in = a.bytes;
            plat::termprobe::Take(f, in, keys, at);
        }
        const std::uint64_t due = plat::termprobe::HeldUntil(f);
        EXPECT_LE(due, 1000 + c.arrivals.back().at + plat::termprobe::kHoldMs);
        plat::termprobe::Expire(f, keys, due);
        EXPECT_EQ(keys, c.keys);
        EXPECT_EQ(f.got, c.got);
        EXPECT_EQ(f.held, "");
    }
}

// Decide works from the columns alone here, as the row is 5 throughout. A first answer at column 2
// means UTF-8 and at 3 it does not; the second gives the width. The third shows the wrap: 80 or 81
// after an edge of 80 is deferred, while 1 means the cursor has already moved to the next line.
TEST(TermProbeDecide, TheAnswersSayCharacterSetAndWrap) {
    struct Case {
        const char* what;
        int answers;
        int firstCol, edgeCol, afterCol;
        bool answered, utf8, deferred;
        int columns;
    };
    const Case cases[] = {
        {"xterm", 3, 2, 80, 80, true, true, true, 80},
        {"a wide xterm", 3, 2, 132, 132, true, true, true, 132},
        {"tmux, one past the edge", 3, 2, 80, 81, true, true, true, 80},
        {"a DOS terminal", 3, 3, 80, 1, true, false, false, 80},
        {"UTF-8 with the DOS wrap", 3, 2, 80, 1, true, true, false, 80},
        {"code page 437 with a deferred wrap", 3, 3, 80, 80, true, false, true, 80},
        {"the last answer missing", 2, 2, 80, 0, true, true, false, 80},
        {"only the first answer", 1, 2, 0, 0, true, true, false, 0},
        {"no answer", 0, 0, 0, 0, false, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Filter f;
        // `got` tells Decide how many entries count. Answers that never came have column 0 in the
        // table, and that must not pass for a wrap: with two answers the width is still 80 but the
        // wrap is not deferred, and with one the width stays 0.
        f.owed = f.got = c.answers;
        f.answers[0] = {5, c.firstCol};
        f.answers[1] = {5, c.edgeCol};
        f.answers[2] = {5, c.afterCol};
        const plat::termprobe::Verdict v = plat::termprobe::Decide(f);
        EXPECT_EQ(v.answered, c.answered);
        EXPECT_EQ(v.utf8, c.utf8);
        EXPECT_EQ(v.deferredWrap, c.deferred);
        EXPECT_EQ(v.columns, c.columns);
    }
}

// The probe on a real line, the caller's terminal scripted by the test. The clock seam runs
// ten times fast, so the wait for a terminal that never answers is short.
class TermProbeLine : public testing::Test {
  protected:
    void SetUp() override {
        std::vector<std::string> problems;
        plat::clock::Configure("2026-12-25T03:00:00x10", problems);
        ASSERT_TRUE(problems.empty());
        int sv[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
        caller_ = sv[0];
        lineFd_ = sv[1];
    }
    void TearDown() override {
        std::vector<std::string> problems;
        plat::clock::Configure("", problems);
        if (caller_ >= 0) close(caller_);
    }
    // Opens the line with the options after "fd:N" and asks the terminal as the start of a
    // session does for a caller who takes ANSI (or not); `problems` gets what it reported.
    std::uint16_t Open(const std::string& options, bool expectOpen = true, bool ansi = true) {
        static std::uint16_t next = 160;  // ports of this file only: lines stay open
        const std::uint16_t port = next++;
        const std::string value = "fd:" + std::to_string(lineFd_) + options;
        setenv(("VANTOR_COM" + std::to_string(port + 1)).c_str(), value.c_str(), 1);
        problems_.clear();
        const std::uint64_t start = plat::clock::MonotonicMs();
        EXPECT_EQ(plat::line::Open(port, &problems_), expectOpen) << value;
        if (expectOpen) plat::line::AskTerminal(port, ansi);
        openMs_ = plat::clock::MonotonicMs() - start;
        return port;
    }
    void Transmit(std::uint16_t port, const std::string& bytes) {
        plat::line::TransmitBlock(port, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                  bytes.size());
        plat::line::Flush();
    }
    int caller_ = -1;
    int lineFd_ = -1;
    std::vector<std::string> problems_;
    std::uint64_t openMs_ = 0;
};

TEST_F(TermProbeLine, AnXtermThatAnswersAtOnceKeepsTheKeysTypedMeanwhile) {
    // The terminal's answers with keys typed around them: a letter, a cursor key, "é".
    Send(caller_, "k\x1b[9;2R\x1b[A\x1b[9;80R\x1b[9;80R\xc3\xa9");
    // The answers are already in the socket when the line opens. Their columns 2, 80 and 80 read
    // as UTF-8 with a deferred wrap, which makes the terminal xterm-like. The five key bytes left
    // over are "k", the three of the cursor key, and one for "é".
    const std::uint16_t port = Open("");
    EXPECT_LT(openMs_, 300u) << "the answers end the wait";
    const CallerTerminal t = plat::line::Terminal(port);
    EXPECT_EQ(t.how, CallerTerminal::How::Detected);
    EXPECT_TRUE(t.utf8);
    EXPECT_TRUE(t.xtermLike);
    EXPECT_EQ(t.columns, 80);
    EXPECT_EQ(ReceiveAll(port, 5), "k\x1b[A\x82") << "keys in order, é in code page 437";
    const std::string wire = Drain(caller_, 50);
    EXPECT_EQ(wire, plat::termprobe::Probe());

    // Its output is shaped: the DOS wrap after the 80th column, glyphs for control bytes.
    Transmit(port, std::string(80, '\xb0') + "\x10");
    // Each 0xB0 becomes the three bytes of U+2591, so 80 of them make 240 bytes. The CR LF has to
    // come before the next glyph, because this terminal would otherwise hold its cursor at the
    // edge.
    std::string want;
    for (int i = 0; i < 80; ++i) want += "\xe2\x96\x91";
    EXPECT_EQ(Drain(caller_, 50), want + "\r\n\xe2\x96\xba");
}

TEST_F(TermProbeLine, TelnetNamesTheTerminalTypeAsPrintableText) {
    const std::string iac = "\xff";
    // WILL TERMINAL-TYPE, then its name with a planted escape sequence, then the answers.
    Send(caller_, iac + "\xfb\x18" + iac + "\xfa\x18" + std::string(1, '\0') +
                      "XTERM-256\x1b[2J\nCOLOR" + iac + "\xf0" + "\x1b[1;3R\x1b[1;80R\x1b[2;1R");
    // The columns 3, 80 and 1 describe a code page 437 terminal that wraps at once. The answers
    // decide, not the name: a type beginning with XTERM still leaves utf8 and xtermLike false. The
    // ESC, the "[" and the line feed are dropped from the name, and the other characters stay.
    const std::uint16_t port = Open(",telnet");
    const CallerTerminal t = plat::line::Terminal(port);
    EXPECT_EQ(t.type, "XTERM-2562JCOLOR");
    EXPECT_EQ(t.how, CallerTerminal::How::Detected);
    EXPECT_FALSE(t.utf8);
    EXPECT_FALSE(t.xtermLike);
    const std::string wire = Drain(caller_, 50);
    EXPECT_NE(wire.find(iac + "\xfd\x18"), std::string::npos) << "DO TERMINAL-TYPE";
    EXPECT_EQ(ReceiveAll(port, 1), "") << "neither the name nor the answers are keys";
}

TEST_F(TermProbeLine, ATerminalThatAnswersLateStaysDosStyleAndItsAnswersAreNoKeys) {
    const std::uint16_t port = Open("");
    EXPECT_GE(openMs_, 300u);
    EXPECT_LT(openMs_, 600u) << "the wait is bounded";
    const CallerTerminal t = plat::line::Terminal(port);
    EXPECT_EQ(t.how, CallerTerminal::How::NoAnswer);
    EXPECT_FALSE(t.utf8);
    EXPECT_FALSE(t.xtermLike);
    EXPECT_EQ(Drain(caller_, 50), plat::termprobe::Probe());

    // Late answers come out whole, even cut in two; a lone ESC and a key a second later
    // are both keys, and so is Shift-F3.
    Send(caller_, "\x1b[4;2R\x1b[4;80R\x1b[4;");
    Send(caller_, "80Rz");
    EXPECT_EQ(ReceiveAll(port, 1), "z");
    Send(caller_, "\x1b");
    EXPECT_EQ(ReceiveAll(port, 1), "\x1b");
    usleep(100 * 1000);  // a second of the seam's time
    Send(caller_, "G\x1b[1;2R");
    EXPECT_EQ(ReceiveAll(port, 7), "G\x1b[1;2R");
    // Today's bytes for a DOS-style caller: no shaping, no UTF-8.
    Transmit(port, std::string(80, '\xb0') + "\x10");
    EXPECT_EQ(Drain(caller_, 50), std::string(80, '\xb0') + "\x10");
}

TEST_F(TermProbeLine, AnswersLongAfterTheProbeAreTheCallersKeys) {
    const std::uint16_t port = Open("");
    // usleep runs on real time, so 550 ms here are 5.5 seconds on a clock that is ten times fast.
    // After that the answer is no longer filtered, and all six of its bytes arrive as keys.
    usleep(550 * 1000);  // more than five seconds of the seam's time
    Send(caller_, "\x1b[4;2R");
    EXPECT_EQ(ReceiveAll(port, 6), "\x1b[4;2R");
}

// The caller's end is closed before the line opens, so the wait has to notice the hang-up itself
// and not run to its limit.
TEST_F(TermProbeLine, AHangUpEndsTheWaitAtOnce) {
    close(caller_);
    caller_ = -1;
    const std::uint16_t port = Open("");
    EXPECT_LT(openMs_, 300u);
    EXPECT_FALSE(plat::line::Carrier(port));
}

// Opening the line sends nothing; only a caller who takes ANSI is probed, and one who does
// not gets exactly the bytes he always got, whatever the setting says of the character set.
TEST_F(TermProbeLine, OnlyACallerWhoTakesAnsiIsProbed) {
    static std::uint16_t next = 190;
    const std::uint16_t opened = next++;
    setenv(("VANTOR_COM" + std::to_string(opened + 1)).c_str(),
           ("fd:" + std::to_string(lineFd_)).c_str(), 1);
    ASSERT_TRUE(plat::line::Open(opened, &problems_));
    EXPECT_EQ(Drain(caller_, 50), "") << "opening the line sends nothing";

    struct Case {
        const char* options;
        CallerTerminal::How how;
        bool utf8;
    };
    for (const Case& c : {Case{"", CallerTerminal::How::NotAsked, false},
                          Case{",utf8", CallerTerminal::How::Forced, true},
                          Case{",cp437", CallerTerminal::How::Forced, false}}) {
        SCOPED_TRACE(c.options);
        SetUp();
        const std::uint16_t port = Open(c.options, true, false);
        EXPECT_LT(openMs_, 100u) << "nothing is waited for";
        const CallerTerminal t = plat::line::Terminal(port);
        EXPECT_EQ(t.how, c.how);
        EXPECT_EQ(t.utf8, c.utf8);
        Transmit(port, "A\xb0");
        EXPECT_EQ(Drain(caller_, 50), c.utf8 ? "A\xe2\x96\x91" : "A\xb0");
        close(caller_);
        caller_ = -1;
    }
}

TEST_F(TermProbeLine, TheSettingForcesTheChoiceWithoutAsking) {
    struct Case {
        const char* options;
        bool utf8;
    };
    for (const Case& c :
         {Case{",utf8", true}, Case{",cp437", false}, Case{",cp437,telnet", false}}) {
        SCOPED_TRACE(c.options);
        // Open gives lineFd_ away to a line, so each case needs a new socket pair.
        SetUp();
        const std::uint16_t port = Open(c.options);
        EXPECT_LT(openMs_, 100u);
        const CallerTerminal t = plat::line::Terminal(port);
        EXPECT_EQ(t.how, CallerTerminal::How::Forced);
        EXPECT_EQ(t.utf8, c.utf8);
        EXPECT_EQ(t.xtermLike, c.utf8);
        // Searches for the cursor query and does not expect silence, since the case with telnet
        // sends its opening negotiation.
        EXPECT_EQ(Drain(caller_, 50).find("\x1b[6n"), std::string::npos) << "no probe";
        close(caller_);
        caller_ = -1;
    }
    // The two options contradict each other, so the line must refuse to open and report exactly
    // one problem. The count is asserted first because the next check reads problems_[0].
    Open(",utf8,cp437", false);
    ASSERT_EQ(problems_.size(), 1u);
    EXPECT_NE(problems_[0].find("cannot both"), std::string::npos);
}

}  // namespace
