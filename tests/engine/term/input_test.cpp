// Key input from both keyboards: decoding the caller's cursor sequences, the fixed wait
// for the rest of a sequence, swallowed sequences, and a local and a remote key together.
#include "engine/term/input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/state/session.h"
#include "engine/term/fossil.h"
#include "tests/engine/term/term_fixture.h"

namespace termtest {
namespace {

using namespace vantor;

class InputTest : public TermTest {
  protected:
    struct Poll {
        std::uint8_t key;
        std::uint8_t extended;
    };
    Poll PollOnce() {
        Poll p{};
        p.key = PollKey(p.extended);
        return p;
    }
};

TEST_F(InputTest, CallersSequencesDecodeToExtendedCodes) {
    struct Case {
        const char* sent;
        std::uint8_t key, extended;
    } cases[] = {
        {"\x16\x03", 0, 72}, {"\x16\x04", 0, 80}, {"\x16\x05", 0, 75}, {"\x16\x06", 0, 77},
        {"\x1b[A", 0, 72},   {"\x1b[B", 0, 80},   {"\x1b[C", 0, 77},   {"\x1b[D", 0, 75},
        {"\x1b[Z", 0, 0},    {"\x16\x09", 0, 0},  {"\x16", 0, 0},      {"\x1b[", 0, 0},
        {"\x1b", 27, 0},     {"\x1bxy", 27, 0},   {"a", 'a', 0},       {"\r", 13, 0},
        {"\x16\x1b", 0, 0},
    };
    for (const Case& c : cases) {
        fake_.CallerSends(c.sent);
        const Poll p = PollOnce();
        EXPECT_EQ(p.key, c.key) << testing::PrintToString(std::string(c.sent));
        EXPECT_EQ(p.extended, c.extended) << testing::PrintToString(std::string(c.sent));
        EXPECT_FALSE(fake_.CallerBytesLeft()) << testing::PrintToString(std::string(c.sent));
    }
}

// Line-mode clients send a line feed for Enter, others carriage return and line feed: each
// is one Enter, and a line feed on its own is one too.
TEST_F(InputTest, LineFeedIsEnterAndCarriageReturnLineFeedIsOne) {
    struct Case {
        const char* sent;
        std::vector<std::uint8_t> keys;
    } cases[] = {
        {"\n", {13}},
        {"\r\n", {13}},
        {"\n\n", {13, 13}},
        {"\r\n\r\n", {13, 13}},
        {"\n\r", {13, 13}},
        {"\r\r", {13, 13}},
        {"a\nb", {'a', 13, 'b'}},
        {"\r\nx\n", {13, 'x', 13}},
    };
    fake_.CallerSends("x");  // whatever an earlier test left behind
    PollOnce();
    for (const Case& c : cases) {
        const std::string name = testing::PrintToString(std::string(c.sent));
        fake_.CallerSends(c.sent);
        std::vector<std::uint8_t> got;
        for (int i = 0; i < 8 && RemoteKeyWaiting(); ++i) got.push_back(PollOnce().key);
        EXPECT_EQ(got, c.keys) << name;
        EXPECT_FALSE(fake_.CallerBytesLeft()) << name;
    }
    // The line feed of a carriage return that came in an earlier read is still its own.
    fake_.CallerSends("\r");
    EXPECT_EQ(PollOnce().key, 13);
    fake_.CallerSends("\n");
    EXPECT_FALSE(RemoteKeyWaiting());
    EXPECT_FALSE(fake_.CallerBytesLeft());
    EXPECT_EQ(ReadRemoteKey(), "");
}

TEST_F(InputTest, RestOfASequenceIsTakenWithinTheDelay) {
    // Bytes that arrive during the wait belong to the sequence.
    int idles = 0;
    fake_.onIdle = [&] {
        if (idles++ == 0) fake_.CallerSends("[B");
    };
    fake_.CallerSends("\x1b");
    std::uint64_t start = fake_.ElapsedMs();
    EXPECT_EQ(PollOnce().extended, 80);
    EXPECT_LE(fake_.ElapsedMs() - start, 30u) << "within ExtCharDelay as built";

    // Only one byte is taken after Ctrl-V, at most two after ESC; the rest waits. A
    // sequence that is complete at once is answered at once.
    fake_.onIdle = nullptr;
    start = fake_.ElapsedMs();
    fake_.CallerSends("\x16\x03x\x1b[Ay");
    EXPECT_EQ(PollOnce().extended, 72);
    EXPECT_EQ(PollOnce().key, 'x');
    EXPECT_EQ(PollOnce().extended, 72);
    EXPECT_EQ(PollOnce().key, 'y');
    EXPECT_EQ(fake_.ElapsedMs(), start) << "no wait for bytes that were already there";

    // A lone ESC waits the whole delay and stays a lone ESC.
    start = fake_.ElapsedMs();
    fake_.CallerSends("\x1b");
    EXPECT_EQ(PollOnce().key, 27);
    EXPECT_GE(fake_.ElapsedMs() - start, 30u);
}

TEST_F(InputTest, SequenceCutShortIsDecodedFromWhatArrived) {
    fake_.CallerSends("\x1b[");
    const Poll p = PollOnce();
    EXPECT_EQ(p.key, 0);
    EXPECT_EQ(p.extended, 0);
    // The late final byte comes in as an ordinary key.
    fake_.CallerSends("A");
    EXPECT_EQ(PollOnce().key, 'A');
}

TEST_F(InputTest, ZeroDelayReadsOnlyWhatIsAlreadyWaiting) {
    SettingsByte delay(kExtCharDelayByte, 0);
    fake_.CallerSends("\x1b[D");
    EXPECT_EQ(PollOnce().extended, 75);

    fake_.onIdle = [&] { fake_.CallerSends("[D"); };
    fake_.CallerSends("\x1b");
    const Poll p = PollOnce();
    EXPECT_EQ(p.key, 27);
    EXPECT_TRUE(fake_.Delays().empty());
}

TEST_F(InputTest, LocalAndRemoteKeysInOnePoll) {
    struct Case {
        const char* name;
        int localChar;  // -1 none
        int localScan;  // -1 none
        const char* remote;
        std::uint8_t key, extended;
    } cases[] = {
        {"local only", 'q', -1, "", 'q', 0},
        {"remote decides", 'q', -1, "r", 'r', 0},
        {"local F1 stays", -1, 59, "r", 'r', 59},
        {"remote cursor replaces", -1, 59, "\x1b[A", 0, 72},
        {"swallowed keeps local", -1, 59, "\x1b[Z", 0, 59},
        {"local extended alone", -1, 59, "", 0, 59},
    };
    for (const Case& c : cases) {
        if (c.localChar >= 0) fake_.TypeLocal(std::string(1, static_cast<char>(c.localChar)));
        if (c.localScan >= 0) fake_.TypeLocalExtended(static_cast<std::uint8_t>(c.localScan));
        fake_.CallerSends(c.remote);
        const Poll p = PollOnce();
        EXPECT_EQ(p.key, c.key) << c.name;
        EXPECT_EQ(p.extended, c.extended) << c.name;
        EXPECT_FALSE(fake_.LocalKeysLeft()) << c.name << ": the scan code is read with its key";
    }
    EXPECT_EQ(PollOnce().key, 0);
}

TEST_F(InputTest, LocalCallIgnoresTheLine) {
    Engine().Session.RemoteActive = false;
    fake_.CallerSends("r");
    fake_.TypeLocal("q");
    EXPECT_EQ(PollOnce().key, 'q');
    EXPECT_EQ(ReadRemoteKey(), "");
    EXPECT_TRUE(fake_.CallerBytesLeft());
}

TEST_F(InputTest, ReadRemoteKeyGivesTheSequenceUndecoded) {
    fake_.CallerSends("\x1b[Ax");
    EXPECT_EQ(ReadRemoteKey(), "\x1b[A");
    EXPECT_EQ(ReadRemoteKey(), "x");
    EXPECT_EQ(ReadRemoteKey(), "");
    // Without carrier nothing is read, even what the line still holds.
    fake_.CallerSends("y");
    fake_.SetCarrier(false);
    EXPECT_EQ(ReadRemoteKey(), "");
}

// The caller hangs up in the middle of a key, inside the wait for the rest of it, and the
// line still holds a byte: the read ends at once with what it has, and the carrier is asked
// rather than the line again and again.
TEST_F(InputTest, HangupInsideASequenceEndsTheRead) {
    struct Case {
        const char* held;
        std::size_t readsBeforeHangup;
        std::uint8_t key;
    } cases[] = {
        {"\x1b[", 1, 27},    // ESC read, "[" left behind
        {"\x1b[A", 2, 0},    // ESC and "[" read, the final byte left
        {"\x16\x03", 1, 0},  // the AVATAR lead-in read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.held)));
        vantor_test::LingeringLine line(fake_, c.held, c.readsBeforeHangup);
        const std::uint64_t start = fake_.ElapsedMs();
        const Poll p = PollOnce();
        EXPECT_EQ(p.key, c.key);
        EXPECT_EQ(p.extended, 0);
        EXPECT_LT(line.vainPeeks, 10) << "the line was asked again and again";
        EXPECT_LT(fake_.ElapsedMs() - start, 30u) << "the read waited out the delay";
    }
}

TEST(InputOffLine, ReadRemoteKeyOffLineShutsDown) {
    ExpectShutDown(true, [](FakePlatform& fake) {
        Engine().Session.Online = false;
        fake.CallerSends("x");
        ReadRemoteKey();
    });
}

}  // namespace
}  // namespace termtest
