// The sysop's chat and user editor in the real program, with a caller on the line and the
// sysop's console on a pseudo-terminal: a line-by-line chat and a split-screen chat with
// their capture logs, and editing sessions that are kept or thrown away, checked in
// EXITINFO.BBS after the call.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "engine/bbsfiles/exitinfo.h"
#include "tests/support/door_process.h"
#include "tests/support/vterm_screen.h"

namespace {

using vantor_test::DoorOptions;
using vantor_test::DoorProcess;
using vantor_test::ReadFileText;
using vantor_test::TempBoard;
using vantor_test::VtermScreen;
using vantor_test::WaitForAlphaMenu;
using vantor_test::WriteFileText;

using vantor_test::kAlphaMenuScreen;
using vantor_test::kAlphaMenuScript;

// The escape sequences an xterm-style terminal sends for Down, Up, End and Delete. They go down
// the sysop's line just as a real keyboard would send them.
const char* kDown = "\x1b[B";
const char* kUp = "\x1b[A";
const char* kEnd = "\x1b[F";
const char* kDel = "\x1b[3~";

// The name, credit of 1000 and chat request set here are the starting values that the tests
// compare the record with after the call. `extra` is appended behind the [EXITINFO.BBS] section,
// so settings passed without a heading of their own belong to that section.
struct ChatBoard : vantor_test::DoorBoard {
    explicit ChatBoard(const std::string& extra = "")
        : DoorBoard(
              "[Board]\nSystemDir = system\nNodeDir = node1\n[DOOR.SYS]\nComPort = COM1:\n"
              "NodeNumber = 1\n[EXITINFO.BBS]\nBaudRate = 2400\nSecurity = 100\n"
              "UserName = \"Test Caller\"\nLocation = \"Hometown\"\nTimeRemaining = 30\n"
              "Credit = 1000\nWantsChat = 1\n" +
                  extra,
              {{"MAIN.LUM", kAlphaMenuScript},
               {"MENU.ANS", kAlphaMenuScreen},
               {"STARTCHT.ASC", "Here comes the sysop."}}) {}

    DoorOptions Options() const { return DoorBoard::Options(true); }
    std::string ChatLog() const { return ReadFileText(board.nodeDir + "CHAT.LOG"); }
};

// Reads a 32-bit little-endian number: the bytes E8 03 00 00 give 0x3E8, which is 1000. A record
// too short for it gives 0xDEADBEEF, so a comparison with an expected value fails instead of
// reading past the end.
std::uint32_t Long(const std::string& rec, std::size_t at) {
    if (rec.size() < at + 4) return 0xDEADBEEF;
    std::uint32_t v = 0;
    // From the highest byte down, each step shifts the earlier ones up by eight bits. The cast
    // keeps a byte of 0x80 or more from being sign-extended over the bits above it.
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(rec[at + static_cast<std::size_t>(i)]);
    return v;
}

// Reads a length-prefixed string: a byte 0x0B followed by "Test Caller" gives those eleven
// characters. A record that ends before the length byte gives "?", which can't be mistaken for an
// empty field.
std::string Str(const std::string& rec, std::size_t at) {
    if (rec.size() <= at) return "?";
    return rec.substr(at + 1, static_cast<unsigned char>(rec[at]));
}

// The row of the sysop's screen that shows the text, or 0.
int LocalRowOf(DoorProcess& door, const std::string& text) {
    // Everything received so far is replayed into a fresh screen, so only text still standing
    // there counts, not text since overwritten.
    VtermScreen vt;
    vt.Feed(door.LocalReceived());
    for (int row = 1; row <= 25; ++row)
        if (vt.RowText(row).find(text) != std::string::npos) return row;
    return 0;
}

bool LocalShows(DoorProcess& door, const std::string& text) {
    return door.WaitFor([&] { return LocalRowOf(door, text) != 0; });
}

// The door only lends its waiting here; the log is read anew from the board at each check.
bool LogHas(const ChatBoard& b, DoorProcess& door, const std::string& text) {
    return door.WaitFor([&] { return b.Log().find(text) != std::string::npos; });
}

// After the chat: Enter for the closing pause, then ALT-H ends the call through the
// ordinary shut-down.
void EndCall(DoorProcess& door) {
    door.LocalSend("\r");
    door.LocalSend("\x1bh");
    EXPECT_EQ(door.Wait(), 0);
}

TEST(ChatEndToEnd, LineByLineChatWithCaptureLog) {
    ChatBoard b;
    ASSERT_TRUE(b.board.ok) << b.board.error;
    DoorProcess door;
    ASSERT_TRUE(door.Start(b.Options())) << door.Error();
    ASSERT_TRUE(WaitForAlphaMenu(door)) << door.ErrorOutput();

    // ALT-C arrives as ESC and c. The literal is split because c is a hex digit and would
    // otherwise be taken into the \x1b escape; the \x1bh of ALT-H needs no split.
    door.LocalSend(
        "\x1b"
        "c");
    ASSERT_TRUE(LocalShows(door, "Standard, line by line")) << door.LocalReceived();
    door.LocalSend("\r");
    ASSERT_TRUE(LocalShows(door, "Choose chat log file"));
    door.LocalSend("\r");
    ASSERT_TRUE(LogHas(b, door, "Sysop initiated chat with user."));
    EXPECT_TRUE(door.WaitForCaller("Here comes the sysop."));

    // Each side's line is awaited on the other side before the next is sent. That fixes the order
    // in which the capture log must hold them.
    door.CallerSend("hello sysop\r");
    ASSERT_TRUE(LocalShows(door, "hello sysop"));
    door.LocalSend("hi caller\r");
    ASSERT_TRUE(door.WaitForCaller("hi caller"));
    door.LocalSend("\x1b");
    // Waiting here also keeps the lone ESC apart from the Enter that EndCall sends, as the two
    // together could be read as one ALT key.
    ASSERT_TRUE(LogHas(b, door, "Sysop ended chat with user."));
    EndCall(door);

    // The capture log is read only after the door has exited, so its closing lines are in it too.
    const std::string log = b.ChatLog();
    EXPECT_EQ(log.find("** Capture log file opened at 3:07pm on Sat 21-Dec-96\r\n"
                       "** Chatting with Test Caller of Hometown\r\n\r\n"),
              0u)
        << log;
    EXPECT_NE(log.find("\r\n\r\nhello sysop\r\nhi caller\r\n\r\n\r\n"), std::string::npos) << log;
    // The record started with WantsChat = 1, so zero shows that the chat cleared the request.
    EXPECT_EQ(b.ExitInfo()[vantor::exitinfo::WantsChat.offset], 0);
}

TEST(ChatEndToEnd, SplitScreenChatWithAnIemsiCaller) {
    ChatBoard b("IemsiSession = 1\nIemsiCapabilities = \"ZAP,CHT\"\n");
    ASSERT_TRUE(b.board.ok) << b.board.error;
    DoorProcess door;
    ASSERT_TRUE(door.Start(b.Options())) << door.Error();
    ASSERT_TRUE(WaitForAlphaMenu(door)) << door.ErrorOutput();

    door.LocalSend(
        "\x1b"
        "c");
    ASSERT_TRUE(LocalShows(door, "IEMSI Split Screen"));
    door.LocalSend("\r");  // the default for this caller
    ASSERT_TRUE(LocalShows(door, "Choose chat log file"));
    door.LocalSend("\r");
    // An EMSI frame ends in four hex digits of CRC-16 over the text after the asterisks. The chat
    // screen opens only after the request has been answered with an ACK frame.
    ASSERT_TRUE(door.WaitForCaller("**EMSI_CHTF5D4\r"));
    ASSERT_TRUE(LocalShows(door, "Waiting on Remote..."));
    door.CallerSend("**EMSI_ACKA490");
    ASSERT_TRUE(LocalShows(door, "Split Screen IEMSI Chat"));

    door.LocalSend("hi there\r");
    ASSERT_TRUE(door.WaitForCaller("hi there"));
    door.CallerSend("hello back\r");
    ASSERT_TRUE(LocalShows(door, "hello back"));
    // Row 13 divides the screen: the sysop's text starts at the top in row 2, the caller's below
    // the divider in row 14.
    EXPECT_EQ(LocalRowOf(door, "hi there"), 2);
    EXPECT_EQ(LocalRowOf(door, "hello back"), 14);
    EXPECT_EQ(LocalRowOf(door, "Split Screen IEMSI Chat"), 13);

    door.LocalSend("\x1b");
    // Closing mirrors opening: ESC sends the end frame, and the caller acknowledges it before the
    // end of the chat is awaited in the log.
    ASSERT_TRUE(door.WaitForCaller("**EMSI_TCH3C60\r"));
    door.CallerSend("**EMSI_ACKA490");
    ASSERT_TRUE(LogHas(b, door, "Sysop ended chat with user."));
    EndCall(door);

    EXPECT_EQ(door.CallerReceived().find("hello back"), std::string::npos)
        << "the caller's own text is not echoed in split screen";
    EXPECT_NE(b.ChatLog().find("\r\n\r\nhi there\r\nhello back\r\n\r\n\r\n"), std::string::npos)
        << b.ChatLog();
}

// Name, credit, flag set A and the password changed; the session ends with ALT-H, which
// writes the record in memory.
std::string EditSession(DoorProcess& door) {
    door.LocalSend(
        "\x1b"
        "e");
    if (!LocalShows(door, " User Edit ")) return "no editor";
    // Enter opens a field, End goes behind its text so that " Jr" is appended, and Enter closes
    // it. The moves are relative: 11 down from Name to Credit, 4 up to A Flags, 4 more up to
    // PassWord, so a change in the order of fields breaks them.
    std::string keys = std::string("\r") + kEnd + " Jr\r";  // Name
    for (int i = 0; i < 11; ++i) keys += kDown;             // to Credit
    keys += "\r";
    // Seven Deletes are more than the four digits of 1000, so nothing of the old credit is left in
    // front of 250.
    for (int i = 0; i < 7; ++i) keys += kDel;
    keys += "250\r";
    for (int i = 0; i < 4; ++i) keys += kUp;  // to A Flags
    // X sets a flag and - leaves it clear, so X-X sets the first and third: 0x01 + 0x04 = 0x05 in
    // the record.
    keys += "\rX-X\r";
    for (int i = 0; i < 4; ++i) keys += kUp;  // to PassWord
    keys += "\r";
    door.LocalSend(keys);
    if (!LocalShows(door, "Change Pwd (y/N)?")) return "no password question";
    // The y answers the question and the rest is the new password. Once it is hidden again the
    // field is closed, so the ESC that follows leaves the editor.
    door.LocalSend("ysecret\r");
    if (!LocalShows(door, "PassWord : Not Visible")) return "password not hidden again";
    door.LocalSend("\x1b");
    // Returns with this question still open, so that the test can answer it or end the call
    // instead.
    if (!LocalShows(door, "Save Changes (Y/n) ?")) return "no save question";
    return "";
}

// Edits the caller's record, answers the question whether to keep the changes with
// `answer` and hangs up; "" when all went as expected, else what went wrong.
std::string EditAndAnswer(ChatBoard& b, const char* answer) {
    // Failures come back as text because an ASSERT can't be used in a function that returns a
    // value.
    if (!b.board.ok) return b.board.error;
    DoorProcess door;
    if (!door.Start(b.Options())) return door.Error();
    if (!WaitForAlphaMenu(door)) return "no menu: " + door.ErrorOutput();
    const std::string edit = EditSession(door);
    if (!edit.empty()) return edit + "\n" + door.LocalReceived();
    door.LocalSend(answer);
    door.LocalSend("\x1bh");
    const int code = door.Wait();
    return code == 0 ? "" : "exit code " + std::to_string(code);
}

TEST(UserEditorEndToEnd, SavedChangesReachExitInfo) {
    ChatBoard b;
    ASSERT_EQ(EditAndAnswer(b, "y"), "");

    const std::string rec = b.ExitInfo();
    EXPECT_EQ(Str(rec, vantor::exitinfo::UserName.offset), "Test Caller Jr");
    EXPECT_EQ(Long(rec, vantor::exitinfo::Credit.offset), 250u);
    EXPECT_EQ(static_cast<unsigned char>(rec[vantor::exitinfo::FlagSets.offset]), 0x05);
    // The password was typed in lower case, but its CRC is taken over the upper-case form.
    EXPECT_EQ(Long(rec, vantor::exitinfo::PasswordCrc.offset), vantor::PasswordCrcOf("SECRET"));
    EXPECT_EQ(Str(rec, vantor::exitinfo::Password.offset), "") << "no plain password kept";
}

// The call ends while the sysop is asked whether to keep the changes: they were never
// confirmed, so the record goes back as it was, whether the caller hung up or the door was
// told to end.
TEST(UserEditorEndToEnd, ChangesNotConfirmedWhenTheCallEndsAreThrownAway) {
    for (bool hangup : {true, false}) {
        SCOPED_TRACE(hangup ? "the caller hangs up" : "SIGTERM");
        ChatBoard b;
        ASSERT_TRUE(b.board.ok) << b.board.error;
        // The settings give no password, so its CRC can only be checked against the record as it
        // was before the call.
        const std::string before = b.ExitInfo();
        DoorProcess door;
        ASSERT_TRUE(door.Start(b.Options())) << door.Error();
        ASSERT_TRUE(WaitForAlphaMenu(door)) << door.ErrorOutput();
        ASSERT_EQ(EditSession(door), "") << door.LocalReceived();
        if (hangup) {
            door.CallerHangUp();
        } else {
            door.Signal(SIGTERM);
        }
        // Exit code 0 and the log line together show that SIGTERM also led to the door's own
        // shut-down and did not simply kill it.
        EXPECT_EQ(door.Wait(), 0);
        EXPECT_NE(b.Log().find("Engine terminated."), std::string::npos) << b.Log();
        const std::string rec = b.ExitInfo();
        EXPECT_EQ(Str(rec, vantor::exitinfo::UserName.offset), "Test Caller");
        EXPECT_EQ(Long(rec, vantor::exitinfo::Credit.offset), 1000u);
        EXPECT_EQ(Long(rec, vantor::exitinfo::PasswordCrc.offset),
                  Long(before, vantor::exitinfo::PasswordCrc.offset));
    }
}

TEST(UserEditorEndToEnd, ThrownAwayChangesLeaveExitInfoAsItWas) {
    ChatBoard b;
    ASSERT_TRUE(b.board.ok) << b.board.error;
    const std::string before = b.ExitInfo();
    ASSERT_EQ(EditAndAnswer(b, "n"), "");

    const std::string rec = b.ExitInfo();
    EXPECT_EQ(Str(rec, vantor::exitinfo::UserName.offset), "Test Caller");
    EXPECT_EQ(Long(rec, vantor::exitinfo::Credit.offset), 1000u);
    EXPECT_EQ(rec[vantor::exitinfo::FlagSets.offset], before[vantor::exitinfo::FlagSets.offset]);
    EXPECT_EQ(Long(rec, vantor::exitinfo::PasswordCrc.offset),
              Long(before, vantor::exitinfo::PasswordCrc.offset));
}

}  // namespace
