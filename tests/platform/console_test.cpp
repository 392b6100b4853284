// The local console on a pseudo-terminal: raw mode and its exact restoration, video
// memory mirrored into a real terminal emulator, keys decoded from what the terminal
// sends, and console lines that stay readable after the session.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/cp437.h"
#include "platform/internal.h"
#include "platform/platform.h"
#include "platform/render.h"
#include "tests/support/fake_platform.h"
#include "tests/support/vterm_screen.h"

namespace {

namespace console = plat::console;
using vantor_test::VtermScreen;

class ConsoleOnPty : public testing::Test {
  protected:
    void SetUp() override {
        char name[128];
        winsize ws{25, 80, 0, 0};
        ASSERT_EQ(openpty(&master_, &slave_, name, nullptr, &ws), 0);
        path_ = name;
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        setenv("LANG", "C.UTF-8", 1);
        unsetenv("LC_ALL");
        unsetenv("LC_CTYPE");
        setenv("VANTOR_CONSOLE", path_.c_str(), 1);
        // The terminal's side is read all the time, as a terminal would, so that a large
        // repaint never fills the pseudo-terminal's buffer.
        reader_ = std::thread([this] {
            char buf[4096];
            while (!stop_) {
                pollfd p{master_, POLLIN, 0};
                if (poll(&p, 1, 10) <= 0) continue;
                const ssize_t n = read(master_, buf, sizeof buf);
                if (n <= 0) continue;
                std::lock_guard<std::mutex> lock(mutex_);
                received_.append(buf, static_cast<std::size_t>(n));
            }
        });
    }

    void TearDown() override {
        console::RestoreMode();
        setenv("VANTOR_CONSOLE", "none", 1);
        std::vector<std::string> ignored;
        console::Open(ignored);  // back to headless, which closes the terminal
        unsetenv("VANTOR_CONSOLE");
        stop_ = true;
        reader_.join();
        close(master_);
        close(slave_);
    }

    void OpenConsole() {
        std::vector<std::string> problems;
        console::Open(problems);
        EXPECT_TRUE(problems.empty()) << problems.front();
        ASSERT_TRUE(console::Present());
    }

    // What the program has written to the terminal since the last call, once the output
    // has been quiet for a moment.
    std::string Drain() {
        std::size_t seen = static_cast<std::size_t>(-1);
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            std::lock_guard<std::mutex> lock(mutex_);
            if (received_.size() == seen) {
                std::string out;
                out.swap(received_);
                return out;
            }
            seen = received_.size();
        }
    }

    void Type(const std::string& keys) {
        ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
        // Let the bytes reach the slave's input queue.
        pollfd p{slave_, POLLIN, 0};
        poll(&p, 1, 500);
    }

    int QueuedInput() {
        int n = -1;
        ioctl(slave_, FIONREAD, &n);
        return n;
    }

    int master_ = -1;
    int slave_ = -1;
    std::string path_;
    std::thread reader_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::string received_;
    vantor_test::FakePlatform fake_;  // a clean screen for each test
};

// Every cell the terminal shows matches video memory; the cursor too.
void ExpectMirrors(const VtermScreen& term) {
    const std::uint8_t* v = plat::VideoMemory();
    int mismatches = 0;
    for (int i = 0; i < 2000; ++i) {
        const int col = i % 80 + 1;
        const int row = i / 80 + 1;
        if (term.CodePoint(col, row) != plat::cp437::ToUnicode(v[i * 2]) ||
            term.Attr(col, row) != v[i * 2 + 1]) {
            if (++mismatches <= 3) ADD_FAILURE() << "cell " << col << "," << row;
        }
    }
    EXPECT_EQ(mismatches, 0);
    const plat::Rect w = plat::Window();
    EXPECT_EQ(term.CursorCol(), w.left + plat::WhereX() - 1);
    EXPECT_EQ(term.CursorRow(), w.top + plat::WhereY() - 1);
}

bool SameModes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

TEST_F(ConsoleOnPty, RawModeIsRestoredExactlyWithoutLosingTypedKeys) {
    termios before;
    ASSERT_EQ(tcgetattr(slave_, &before), 0);
    OpenConsole();
    termios raw;
    tcgetattr(slave_, &raw);
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(raw.c_iflag & (ICRNL | IXON), 0u);

    Type("k");  // typed ahead (or pushed for the BBS): it must survive the restore
    console::RestoreMode();
    termios after;
    tcgetattr(slave_, &after);
    EXPECT_TRUE(SameModes(before, after));
    EXPECT_EQ(QueuedInput(), 1);
    console::RestoreMode();  // again: harmless
    tcgetattr(slave_, &after);
    EXPECT_TRUE(SameModes(before, after));
}

TEST_F(ConsoleOnPty, MirrorsVideoMemoryAndSendsOnlyChanges) {
    OpenConsole();
    console::Render(false);
    EXPECT_EQ(Drain(), "");  // nothing to show yet: the terminal is left alone

    std::uint8_t* v = plat::VideoMemory();
    for (int i = 0; i < 2000; ++i) {
        v[i * 2] = static_cast<std::uint8_t>(i);
        v[i * 2 + 1] = static_cast<std::uint8_t>(i * 13 + 5);
    }
    plat::GotoXY(17, 9);
    console::Render(false);
    VtermScreen term;
    term.Feed(Drain());
    EXPECT_TRUE(term.AltScreen());
    ExpectMirrors(term);

    plat::SetTextAttr(0x4E);
    plat::ConsoleWriteChar('#');
    console::Render(false);
    const std::string change = Drain();
    EXPECT_LT(change.size(), 64u) << testing::PrintToString(change);
    term.Feed(change);
    ExpectMirrors(term);

    console::SetCursorShape(0, 8);
    console::Render(false);
    term.Feed(Drain());
    EXPECT_EQ(term.CursorShape(), 1);  // block
    console::SetCursorShape(4, 5);
    console::Render(false);
    term.Feed(Drain());
    EXPECT_EQ(term.CursorShape(), 2);  // thin

    console::Render(true);  // a full repaint draws everything again
    const std::string full = Drain();
    EXPECT_GT(full.size(), 4000u);
    term.Feed(full);
    ExpectMirrors(term);
}

TEST_F(ConsoleOnPty, LinesOutsideTheSessionStayOnTheMainScreen) {
    OpenConsole();
    VtermScreen term;
    term.Feed("$ lumora MAIN\r\n");
    plat::ConsoleWrite("session");
    console::Render(false);
    term.Feed(Drain());
    ASSERT_TRUE(term.AltScreen());

    console::Line("\xFE Engine down\x1b");
    term.Feed(Drain());
    EXPECT_FALSE(term.AltScreen());
    EXPECT_TRUE(term.RowText(1).starts_with("$ lumora MAIN "));
    EXPECT_TRUE(term.RowText(2).starts_with("■ Engine down← "))  // control byte as its glyph
        << term.RowText(2);
    EXPECT_EQ(term.CursorRow(), 3);

    // The session comes back, in full, once there is something new to show.
    console::Render(false);
    EXPECT_EQ(Drain(), "");
    plat::ConsoleWrite("!");
    console::Render(false);
    term.Feed(Drain());
    EXPECT_TRUE(term.AltScreen());
    ExpectMirrors(term);
    console::RestoreMode();
    term.Feed(Drain());
    EXPECT_FALSE(term.AltScreen());
    EXPECT_TRUE(term.CursorVisible());
}

// A terminal too short for the screen leaves rows out; which ones is said once.
TEST_F(ConsoleOnPty, ShortTerminalNamesTheRowsItCannotShowOnce) {
    for (const auto& [rows, note] : std::vector<std::pair<int, std::string>>{
             {23,
              "This terminal has 23 rows: screen rows 22 to 23 of the door's 80 x 25 screen "
              "are not shown"},
             {24,
              "This terminal has 24 rows: screen row 23 of the door's 80 x 25 screen is not "
              "shown"}}) {
        winsize ws{static_cast<unsigned short>(rows), 80, 0, 0};
        ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &ws), 0);
        OpenConsole();
        plat::ConsoleWrite("session");
        console::Render(false);
        std::string out = Drain();
        const std::size_t at = out.find(note);
        EXPECT_NE(at, std::string::npos) << out;
        EXPECT_LT(at, out.find(plat::kEnterAltScreen)) << "on the main screen";
        // Later frames and a resize to another short size do not say it again.
        ws.ws_row = 20;
        ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &ws), 0);
        console::NoteResize();
        plat::ConsoleWrite("!");
        console::Render(false);
        out = Drain();
        EXPECT_EQ(out.find("This terminal has"), std::string::npos) << out;
        console::RestoreMode();
    }
    // A full-sized terminal hears nothing.
    winsize ws{25, 80, 0, 0};
    ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &ws), 0);
    OpenConsole();
    plat::ConsoleWrite("x");
    console::Render(false);
    EXPECT_EQ(Drain().find("This terminal has"), std::string::npos);
}

// A console line may carry outside text (a path, a drop file's value): every byte of it
// reaches the sysop's terminal as its glyph, so none is a control for the terminal, in
// C0, DEL or C1 form.
TEST_F(ConsoleOnPty, LinesCarryNoControlForTheTerminal) {
    OpenConsole();
    Drain();
    std::string every;
    for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
    console::Line(every);
    const std::string out = Drain();
    ASSERT_TRUE(out.ends_with("\r\n")) << out;
    // The line's own end (the terminal's output settings may double its CR).
    const std::string text = out.substr(0, out.find_last_not_of("\r\n") + 1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        EXPECT_TRUE(b >= 32 && b != 127) << "byte " << int{b} << " at " << i;
        if (b == 0xC2 && i + 1 < text.size()) {
            EXPECT_GE(static_cast<unsigned char>(text[i + 1]), 0xA0) << "a C1 control at " << i;
        }
    }
}

TEST_F(ConsoleOnPty, ResumeAfterChildRepaintsInRawMode) {
    OpenConsole();
    plat::ConsoleWrite("before the shell");
    console::Render(false);
    Drain();
    console::RestoreMode();  // as before a child program
    Drain();
    termios t;
    tcgetattr(slave_, &t);
    EXPECT_NE(t.c_lflag & ICANON, 0u);

    console::ResumeAfterChild();
    tcgetattr(slave_, &t);
    EXPECT_EQ(t.c_lflag & ICANON, 0u);
    VtermScreen term;  // the child may have left anything on the terminal
    term.Feed("garbage left by the child");
    term.Feed(Drain());
    EXPECT_TRUE(term.AltScreen());
    ExpectMirrors(term);
}

TEST_F(ConsoleOnPty, KeysAreDecodedFromTheTerminal) {
    OpenConsole();
    EXPECT_FALSE(console::KeyWaiting());
    Type("\x1b[Ax\x1bOP\x1b[2~\x1b");
    ASSERT_TRUE(console::KeyWaiting());
    const std::vector<int> want = {0, 72, 'x', 0, 59, 0, 82, 27};
    std::vector<int> got;
    for (std::size_t i = 0; i < want.size(); ++i) got.push_back(console::ReadKey());
    EXPECT_EQ(got, want);
    EXPECT_EQ(plat::ShiftFlags() & 0x80, 0x80);  // Insert toggled the Insert state
    EXPECT_FALSE(console::KeyWaiting());
    EXPECT_EQ(console::ReadKey(), 0);

    // The rest of a sequence that arrives a moment later still belongs to it.
    Type("\x1b[");
    std::thread late([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(write(master_, "B", 1), 1);
    });
    EXPECT_EQ(console::ReadKey(), 0);
    EXPECT_EQ(console::ReadKey(), 80);
    late.join();
}

TEST_F(ConsoleOnPty, KeyWaitingLeavesTheInputQueueAlone) {
    OpenConsole();
    Type("z");
    EXPECT_TRUE(console::KeyWaiting());
    EXPECT_TRUE(console::KeyWaiting());
    EXPECT_EQ(QueuedInput(), 1);
    EXPECT_EQ(console::ReadKey(), 'z');
    EXPECT_EQ(QueuedInput(), 0);
}

TEST_F(ConsoleOnPty, PushedKeyGoesIntoTheTerminalsInputQueue) {
    OpenConsole();
    if (!console::PushKey('Q')) GTEST_SKIP() << "this kernel refuses TIOCSTI";
    EXPECT_EQ(QueuedInput(), 1);
    console::RestoreMode();
    EXPECT_EQ(QueuedInput(), 1);
}

TEST_F(ConsoleOnPty, BellRingsTheTerminal) {
    OpenConsole();
    console::Bell();
    VtermScreen term;
    term.Feed(Drain());
    EXPECT_EQ(term.Bells(), 1);
}

TEST_F(ConsoleOnPty, UnusableSettingsLeaveNoConsoleAndSaySo) {
    struct Case {
        std::string value;
        std::string callerLine;  // VANTOR_COM1
        std::string says;
    };
    const Case cases[] = {
        {"/nonexistent/tty9", "", "cannot open /nonexistent/tty9"},
        {"/dev/null", "", "/dev/null is not a terminal"},
        {path_, path_, "is the caller line"},
    };
    for (const Case& c : cases) {
        setenv("VANTOR_CONSOLE", c.value.c_str(), 1);
        setenv("VANTOR_COM1", c.callerLine.c_str(), 1);
        std::vector<std::string> problems;
        console::Open(problems);
        unsetenv("VANTOR_COM1");
        EXPECT_FALSE(console::Present()) << c.value;
        EXPECT_EQ(console::InputFd(), -1);
        ASSERT_EQ(problems.size(), 1u) << c.value;
        EXPECT_NE(problems[0].find(c.says), std::string::npos) << problems[0];
    }
}

TEST_F(ConsoleOnPty, HeadlessLinesGoToStandardError) {
    setenv("VANTOR_CONSOLE", "none", 1);
    std::vector<std::string> problems;
    console::Open(problems);
    EXPECT_TRUE(problems.empty());
    EXPECT_FALSE(console::Present());
    EXPECT_FALSE(console::KeyWaiting());
    console::Render(true);  // nothing to draw on, nothing happens
    testing::internal::CaptureStderr();
    console::Line("\xF9 warning\x07");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "∙ warning•\n");
}

}  // namespace
