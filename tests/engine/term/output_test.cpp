// Output to both screens: the bytes each remote operation sends in each graphics mode, the
// colour rules, the text windows, and what happens when the link or the call is gone.
#include "engine/term/output.h"
#include "engine/display/displayfile.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <functional>
#include <string>

#include "engine/state/session.h"
#include "engine/term/fossil.h"
#include "tests/engine/term/term_fixture.h"
#include "tests/support/session_end.h"

namespace termtest {
namespace {

using namespace vantor;

// Checks output calls by the exact bytes the caller receives and by the state of the local screen.
// The Remote calls send without touching the local colour, while SetColour, MoveCursor,
// ClearScreen and OutputText act on both sides. Bytes pass through SendRemote, which sends them at
// once or holds them while a batch is open. The mode, the local colour and cursor, and the session
// flags Online and RemoteActive are shared state that shapes the result, so tests set them before
// the call and clear the received bytes between cases.
class OutputTest : public TermTest {};

TEST_F(OutputTest, RemoteOperationsSpeakTheCallersMode) {
    // An argument of -1 means "take the local value". AVATAR sends the local state even when
    // arguments are given: with the cursor at column 12, row 5, a request for column 30 still
    // sends 05 0C, row first, while ANSI combines the given column with the local row to 5;30.
    // Blinking differs too: attribute 87 goes out whole in AVATAR, but ANSI adds the 5 only when a
    // foreground is passed.
    struct Case {
        const char* name;
        std::uint8_t attr;
        int column, row;  // local cursor before the operation
        std::function<void()> op;
        ByMode sent;
    } cases[] = {
        {"clear to eol", 0x07, 1, 1, [] { RemoteClearToEol(); }, {"\x16\x07", "\x1b[K", ""}},
        {"clear screen, grey",
         0x07,
         1,
         1,
         [] { RemoteClearScreen(); },
         {"\x0c", "\x1b[0;37;40m\x1b[2J\x1b[H", ""}},
        {"clear screen, cyan",
         0x03,
         1,
         1,
         [] { RemoteClearScreen(); },
         {"\x0c", "\x1b[0;37;40m\x1b[2J\x1b[H", ""}},
        {"clear screen, yellow on blue",
         0x1E,
         1,
         1,
         [] { RemoteClearScreen(); },
         {"\x0c", "\x1b[0;37;40m\x1b[2J\x1b[H", ""}},
        {"colour yellow on blue",
         0x1E,
         1,
         1,
         [] { RemoteSetColour(14, 1); },
         {"\x16\x01\x1e", "\x1b[1;33;44m", ""}},
        {"colour grey",
         0x07,
         1,
         1,
         [] { RemoteSetColour(7, 0); },
         {"\x16\x01\x07", "\x1b[0;37;40m", ""}},
        {"blinking white, fg given",
         0x8F,
         1,
         1,
         [] { RemoteSetColour(15, -1); },
         {"\x16\x01\x8f", "\x1b[1;5;37;40m", ""}},
        {"blinking grey, fg given",
         0x87,
         1,
         1,
         [] { RemoteSetColour(7, -1); },
         {"\x16\x01\x87", "\x1b[0;5;37;40m", ""}},
        {"blinking grey, fg not given",
         0x87,
         1,
         1,
         [] { RemoteSetColour(-1, -1); },
         {"\x16\x01\x87", "\x1b[0;37;40m", ""}},
        {"cursor to the local position",
         0x07,
         12,
         5,
         [] { RemoteMoveCursor(-1, -1); },
         {"\x16\x08\x05\x0c", "\x1b[5;12H", ""}},
        {"cursor, column given",
         0x07,
         12,
         5,
         [] { RemoteMoveCursor(30, -1); },
         {"\x16\x08\x05\x0c", "\x1b[5;30H", ""}},
        {"cursor, both given",
         0x07,
         12,
         5,
         [] { RemoteMoveCursor(7, 20); },
         {"\x16\x08\x05\x0c", "\x1b[20;7H", ""}},
    };
    for (GraphicsMode mode : kModes) {
        for (const Case& c : cases) {
            // Mode, colour and cursor are set anew for each case because the operations read them.
            // The colour is compared again afterwards to catch an operation that changes the local
            // side.
            SetMode(mode);
            plat::SetTextAttr(c.attr);
            plat::GotoXY(c.column, c.row);
            fake_.ClearCallerReceived();
            c.op();
            EXPECT_EQ(Caller(), c.sent.For(mode)) << ModeName(mode) << ": " << c.name;
            EXPECT_EQ(plat::TextAttr(), c.attr) << c.name;  // remote operations are remote
        }
    }
}

TEST_F(OutputTest, PcColoursMapToAnsiDigits) {
    // PC colours keep blue in bit 0 and red in bit 2, and ANSI has them the other way round. So 1
    // becomes 4 and 3 becomes 6, while 0, 2, 5 and 7 stay as they are.
    const char ansiDigit[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};
    for (int pc = 0; pc < 8; ++pc) {
        const std::string asFg = AnsiColourSequence(static_cast<std::uint8_t>(pc), true);
        EXPECT_EQ(asFg, std::string("\x1b[0;3") + ansiDigit[pc] + ";40m") << pc;
        const std::string asBg = AnsiColourSequence(static_cast<std::uint8_t>(pc << 4 | 7), true);
        EXPECT_EQ(asBg, std::string("\x1b[0;37;4") + ansiDigit[pc] + "m") << pc;
    }
}

TEST_F(OutputTest, SetColourChangesTheCurrentColourAndSendsIt) {
    // Tracing the third row: 0x17 is grey on blue, and foreground 20 is above 15, so its low four
    // bits give 4 and blinking is switched on. Blue stays, which makes 0x80 + 0x10 + 4 = 0x94,
    // sent as 5 for blinking, 31 for red and 44 for blue. In the second row the plain colour 3
    // drops the blink bit of 0x9E and keeps its blue background, giving 0x13.
    struct Case {
        std::uint8_t before;
        int fg, bg;
        std::uint8_t after;
        const char* ansi;
    } cases[] = {
        {0x07, 14, 1, 0x1E, "\x1b[1;33;44m"},
        {0x9E, 3, -1, 0x13, "\x1b[0;36;44m"},     // a plain text colour ends blinking
        {0x17, 20, -1, 0x94, "\x1b[0;5;31;44m"},  // above 15: low four bits, blinking
        {0x07, 143, 0, 0x8F, "\x1b[1;5;37;40m"},
        {0x8F, -1, 9, 0x9F, "\x1b[1;37;44m"},   // bg only: blink kept, not sent without fg
        {0x1E, -1, -1, 0x1E, "\x1b[1;33;44m"},  // repeats the current colour
    };
    SetMode(GraphicsMode::Ansi);
    for (const Case& c : cases) {
        plat::SetTextAttr(c.before);
        fake_.ClearCallerReceived();
        SetColour(c.fg, c.bg);
        EXPECT_EQ(plat::TextAttr(), c.after) << c.fg << "," << c.bg;
        EXPECT_EQ(Caller(), c.ansi) << c.fg << "," << c.bg;
    }
}

TEST_F(OutputTest, ClearScreenClearsTheWindowInTheCurrentColour) {
    for (GraphicsMode mode : kModes) {
        SetMode(mode);
        // The full window is needed to write on row 25, and the round before left it ending at row
        // 23. It is narrowed again before the clear so that "bar" lies outside.
        plat::SetWindow(1, 1, 80, 25);
        plat::SetTextAttr(0x07);
        plat::ConsoleWrite("top\r\n");
        plat::GotoXY(1, 25);
        plat::ConsoleWrite("bar");
        plat::SetWindow(1, 1, 80, 23);
        plat::SetTextAttr(0x1E);
        plat::GotoXY(10, 10);
        fake_.ClearCallerReceived();
        ClearScreen();
        EXPECT_EQ(FakePlatform::CharAt(1, 1), ' ') << ModeName(mode);
        EXPECT_EQ(FakePlatform::AttrAt(80, 23), 0x1E) << ModeName(mode);
        EXPECT_EQ(FakePlatform::CharAt(1, 25), 'b') << "outside the window";
        EXPECT_EQ(plat::WhereX(), 1);
        EXPECT_EQ(plat::WhereY(), 1);
        EXPECT_EQ(plat::TextAttr(), 0x1E);
        // The local window is cleared in yellow on blue, yet the ANSI caller is first put in grey
        // on black. After a clear the two sides can therefore differ in colour.
        const ByMode sent{"\x0c", "\x1b[0;37;40m\x1b[2J\x1b[H", ""};
        EXPECT_EQ(Caller(), sent.For(mode)) << ModeName(mode);
    }
}

TEST_F(OutputTest, MoveCursorMovesBothCursors) {
    SetMode(GraphicsMode::Ansi);
    MoveCursor(10, 3);
    EXPECT_EQ(plat::WhereX(), 10);
    EXPECT_EQ(plat::WhereY(), 3);
    EXPECT_EQ(Caller(), "\x1b[3;10H");

    SetMode(GraphicsMode::Avatar);
    fake_.ClearCallerReceived();
    // AVATAR takes the row before the column, each as one raw byte: 23 is 0x17 and 80 is 0x50.
    MoveCursor(80, 23);
    EXPECT_EQ(Caller(), "\x16\x08\x17\x50");

    // Outside the window the local cursor stays; AVATAR sends where it stays.
    fake_.ClearCallerReceived();
    MoveCursor(5, 24);
    EXPECT_EQ(plat::WhereX(), 80);
    EXPECT_EQ(plat::WhereY(), 23);
    EXPECT_EQ(Caller(), "\x16\x08\x17\x50");
}

TEST_F(OutputTest, SelectLocalWindowFollowsTheLayout) {
    struct Case {
        std::uint8_t layout;
        plat::Rect window;
    } cases[] = {
        // An unknown layout (4, 255) keeps the window of the case before it.
        {0, {1, 1, 80, 25}},  {1, {1, 1, 80, 23}},  {2, {1, 2, 80, 12}},
        {3, {1, 14, 80, 23}}, {4, {1, 14, 80, 23}}, {255, {1, 14, 80, 23}},
    };
    // The order of the table matters. The window is not reset between rounds, so layouts 4 and 255
    // are expected to show what layout 3 left; moved to the front, they would keep the window from
    // before the loop.
    for (const Case& c : cases) {
        Engine().Session.ScreenLayout = c.layout;
        SelectLocalWindow();
        const plat::Rect w = plat::Window();
        EXPECT_EQ(w.left, c.window.left) << int(c.layout);
        EXPECT_EQ(w.top, c.window.top) << int(c.layout);
        EXPECT_EQ(w.right, c.window.right) << int(c.layout);
        EXPECT_EQ(w.bottom, c.window.bottom) << int(c.layout);
    }
}

TEST_F(OutputTest, SendRemoteStopsWhenTheCarrierDrops) {
    WatchingBackend watch(fake_);
    // The carrier falls while the third byte is being sent. That byte still arrives, and the loss
    // is noticed before "d" is handed over, which is why the count stays at 3.
    watch.onTransmit = [&](std::uint8_t) {
        if (watch.transmits == 3) fake_.SetCarrier(false);
    };
    SendRemote("abcdef");
    EXPECT_EQ(Caller(), "abc");
    EXPECT_EQ(watch.transmits, 3) << "no byte is handed to the line after the loss";
}

TEST_F(OutputTest, BatchHoldsTheBytesUntilItIsFlushed) {
    // Begin answers true just to the call that opens the batch, and that answer is handed to the
    // matching End. An inner pair passes false, so it cannot send the outer caller's bytes early.
    const bool begun = BeginRemoteBatch();
    ASSERT_TRUE(begun);
    EXPECT_FALSE(BeginRemoteBatch()) << "a batch inside a batch is the same batch";
    SendRemote("ab");
    SendRemote("cd");
    EndRemoteBatch(false);
    EXPECT_EQ(Caller(), "") << "only the End of the Begin that opened it flushes";
    EXPECT_EQ(RemoteBatchSize(), 4u);
    FlushRemoteBatch();
    EXPECT_EQ(Caller(), "abcd");
    SendRemote(std::string(10000, 'x'));  // more than the batch holds goes out in order
    EndRemoteBatch(begun);
    EXPECT_EQ(Caller(), "abcd" + std::string(10000, 'x'));
    SendRemote("e");
    EXPECT_EQ(Caller().back(), 'e') << "after the batch, bytes go out at once";

    // The carrier is still tested for every byte of a batch.
    fake_.ClearCallerReceived();
    WatchingBackend watch(fake_);
    watch.onTransmit = [&](std::uint8_t) {
        if (watch.transmits == 3) fake_.SetCarrier(false);
    };
    // The carrier is still up during both sends, since their bytes are held. It falls at the third
    // byte of the flush, so "def" is dropped although it was accepted earlier.
    const bool again = BeginRemoteBatch();
    SendRemote("ab");
    SendRemote("cdef");
    EndRemoteBatch(again);
    EXPECT_EQ(Caller(), "abc");
}

TEST_F(OutputTest, LocalCallSendsNothing) {
    Engine().Session.RemoteActive = false;
    for (GraphicsMode mode : kModes) {
        SetMode(mode);
        SendRemote("x");
        RemoteClearScreen();
        SetColour(14, 1);
        // Puts the cursor at column 3, row 3 in each round, so the three texts land on the same
        // cells and the check can look at one place.
        MoveCursor(3, 3);
        OutputText("hello");
    }
    EXPECT_EQ(Caller(), "");
    EXPECT_EQ(FakePlatform::ScreenRow(3).substr(2, 5), "hello");
}

TEST_F(OutputTest, OutputTextShowsTextOnBothSides) {
    SetMode(GraphicsMode::Ascii);
    plat::GotoXY(1, 2);
    OutputText("Hi\x1b[1;31mthere\r\n");
    EXPECT_EQ(FakePlatform::ScreenRow(2).substr(0, 7), "Hithere");
    // The colour sequence is carried out locally even in ASCII mode: bright red is 4 + 8 = 0x0C,
    // first seen on the "t" in column 3. The caller gets the text with the sequence taken out.
    EXPECT_EQ(FakePlatform::AttrAt(3, 2), 0x0C);
    EXPECT_EQ(plat::WhereY(), 3);
    EXPECT_EQ(Caller(), "Hithere\r\n");

    SetMode(GraphicsMode::Ansi);
    fake_.ClearCallerReceived();
    OutputText("a\x1b[32mb");
    EXPECT_EQ(Caller(), "a\x1b[32mb");
}

TEST_F(OutputTest, EmptyOutputDoesNothingEvenOffLine) {
    Engine().Session.Online = false;
    OutputText("");
    EXPECT_EQ(Caller(), "");
    Engine().Session.Online = true;
}

// Bytes gathered in a batch while the call was alive still reach the line when a later
// send finds the call ended.
TEST(OutputOffLine, CallEndingInABatchSendsWhatCameBefore) {
    FakePlatform fake;
    Engine().Session.TimerFrozen = true;
    Engine().Session.RemoteActive = true;
    Engine().Session.Online = true;
    // The batch is left open on purpose of the case: no End follows, so "before" can reach the
    // line only through the send that finds the call ended. "after" itself is not sent.
    BeginRemoteBatch();
    SendRemote("before");
    Engine().Session.Online = false;
    EXPECT_EQ(vantor_test::HowItEnds([] { SendRemote("after"); }), vantor_test::kShutDown);
    EXPECT_EQ(fake.CallerReceived(), "before");
    Engine().Session.Online = true;
}

// Output after the call has ended goes into the shut-down, whatever the mode and even on a
// local call.
TEST(OutputOffLine, OutputWhileOffLineShutsDown) {
    struct Case {
        const char* name;
        bool remoteActive;
        GraphicsMode mode;
        std::function<void()> op;
    } cases[] = {
        {"SendRemote", true, GraphicsMode::Ansi, [] { SendRemote("x"); }},
        {"SendRemote, local call", false, GraphicsMode::Ansi, [] { SendRemote("x"); }},
        {"OutputText", true, GraphicsMode::Ascii, [] { OutputText("x"); }},
        {"clear to eol, ASCII", true, GraphicsMode::Ascii, [] { RemoteClearToEol(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectShutDown(c.remoteActive, [&](FakePlatform&) {
            // The table holds just ANSI and ASCII rows, so two values are enough; an AVATAR row
            // would need its own. The local call and the ASCII clear to end of line would put no
            // byte on the line in a live call either, and they still have to end in the shut-down:
            // Online counts even where there is nothing to send.
            SetExitNumber(exitinfo::Attributes1, c.mode == GraphicsMode::Ansi ? 0x08 : 0);
            Engine().Session.Online = false;
            c.op();
        });
    }
}

}  // namespace
}  // namespace termtest
