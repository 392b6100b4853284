// The telnet codec of the caller line: the door's opening negotiation, commands stripped
// from what the caller sends, 0xFF doubled in what is sent, and the end-of-line rules.
#include <gtest/gtest.h>

#include <string>

#include "platform/telnet.h"

namespace {

constexpr char IAC = '\xff';
constexpr char WILL = '\xfb';
constexpr char WONT = '\xfc';
constexpr char DO = '\xfd';
constexpr char DONT = '\xfe';
constexpr char SB = '\xfa';
constexpr char SE = '\xf0';

class Telnet : public testing::Test {
  protected:
    void SetUp() override {
        s_ = plat::telnet::Start(&wire_, &data_);
        ASSERT_NE(s_, nullptr);
    }
    void In(const std::string& bytes) {
        plat::telnet::Receive(s_.get(), reinterpret_cast<const std::uint8_t*>(bytes.data()),
                              bytes.size());
    }
    plat::telnet::SessionPtr s_;
    std::string wire_;
    std::string data_;
};

TEST_F(Telnet, OpensWithBinaryEchoAndSuppressGoAhead) {
    EXPECT_EQ(wire_,
              std::string({IAC, WILL, 0, IAC, DO, 0, IAC, WILL, 1, IAC, WILL, 3, IAC, DO, 3}));
    // The caller's agreement needs no answer; a request for anything else is refused.
    wire_.clear();
    In(std::string({IAC, DO, 0, IAC, WILL, 0, IAC, DO, 1, IAC, DO, 3, IAC, WILL, 3}));
    EXPECT_EQ(wire_, "");
    EXPECT_TRUE(plat::telnet::CallerSendsBinary(s_.get()));
    In(std::string({IAC, DO, 24, IAC, WILL, 31}));  // terminal type, window size
    EXPECT_EQ(wire_, std::string({IAC, WONT, 24, IAC, DONT, 31}));
    EXPECT_EQ(data_, "");
}

TEST_F(Telnet, EveryByteValueIsSentAsGiven) {
    wire_.clear();
    std::string all;
    for (int c = 0; c < 256; ++c) all.push_back(static_cast<char>(c));
    plat::telnet::Send(s_.get(), reinterpret_cast<const std::uint8_t*>(all.data()), all.size());
    EXPECT_EQ(wire_, all + IAC);  // the one 0xFF, last in the run, goes out doubled
}

TEST_F(Telnet, CommandsAreStrippedFromInputEvenWhenSplit) {
    In(std::string({'a', IAC, '\xf1', 'b', IAC, IAC, 'c', IAC}));  // NOP, escaped 0xFF
    In(std::string({'\xf9', 'd', IAC, SB, 24, 0, 'x', 't', 'e', 'r', 'm', IAC}));  // GA, SB..
    In(std::string({SE, 'e', IAC, DO}));
    In(std::string({3, '\x80', '\x00', '\x1b'}));
    EXPECT_EQ(data_, std::string({'a', 'b', '\xff', 'c', 'd', 'e', '\x80', '\x00', '\x1b'}));
}

TEST_F(Telnet, EnterIsOneCarriageReturn) {
    struct Case {
        bool binary;
        std::string in, keys;
    } cases[] = {
        {false, std::string("a\r\0b", 4), "a\rb"},
        {false, "a\r\nb", "a\rb"},
        {false, "\n\r\r\n", "\n\r\r"},
        {true, std::string("a\r\0b", 4), "a\rb"},
        {true, "a\r\nb", "a\r\nb"},  // binary: LF is its own key
        {true, std::string("\0\0", 2), std::string("\0\0", 2)},
    };
    for (const Case& c : cases) {
        data_.clear();
        In(std::string({IAC, c.binary ? WILL : WONT, 0}));
        // Byte by byte too, so the rule holds across reads.
        for (char ch : c.in) In(std::string(1, ch));
        EXPECT_EQ(data_, c.keys) << c.binary << " " << c.in;
        In("x");
    }
}

}  // namespace

namespace {

TEST_F(Telnet, TerminalTypeIsAskedForOnceAndReadFromItsAnswer) {
    using plat::telnet::TypeAnswer;
    EXPECT_EQ(plat::telnet::TerminalTypeAnswer(s_.get()), TypeAnswer::NotAsked);
    wire_.clear();
    plat::telnet::AskTerminalType(s_.get());
    plat::telnet::AskTerminalType(s_.get());
    EXPECT_EQ(wire_, std::string({IAC, DO, 24}));
    wire_.clear();
    In(std::string({IAC, WILL, 24}));
    EXPECT_EQ(wire_, std::string({IAC, SB, 24, 1, IAC, SE})) << "SEND";
    In(std::string({'a', IAC, SB, 24, 0}) + "VT100" + std::string({IAC, SE, 'b'}));
    EXPECT_EQ(plat::telnet::TerminalTypeAnswer(s_.get()), TypeAnswer::Named);
    EXPECT_EQ(plat::telnet::TerminalType(s_.get()), "VT100");
    EXPECT_EQ(data_, "ab");
    // A second name (terminals cycle through theirs when asked again) changes nothing.
    In(std::string({IAC, SB, 24, 0}) + "ANSI" + std::string({IAC, SE}));
    EXPECT_EQ(plat::telnet::TerminalType(s_.get()), "VT100");
}

TEST_F(Telnet, TerminalTypeRefusedOrCutShort) {
    using plat::telnet::TypeAnswer;
    plat::telnet::AskTerminalType(s_.get());
    In(std::string({IAC, WONT, 24}));
    EXPECT_EQ(plat::telnet::TerminalTypeAnswer(s_.get()), TypeAnswer::Refused);
    // An answer cut short by a command is no name; the command still counts.
    In(std::string({IAC, SB, 24, 0, 'X', 'Y', IAC, DO, 3, 'z'}));
    EXPECT_EQ(plat::telnet::TerminalTypeAnswer(s_.get()), TypeAnswer::Refused);
    EXPECT_EQ(data_, "z");
}

}  // namespace
