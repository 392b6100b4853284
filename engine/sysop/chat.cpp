// The sysop's chat with the caller: the frame shared by every chat (prompts, display
// files, log lines), the choice of mode, the capture log, and the two built-in loops.
#include "engine/sysop/chat.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "engine/bbsfiles/activitylog.h"
#include "engine/bbsfiles/exitinfo.h"
#include "engine/bbsfiles/sysfiles.h"
#include "engine/dialogs/box.h"
#include "engine/dialogs/editfield.h"
#include "engine/dialogs/picklist.h"
#include "engine/display/displayfile.h"
#include "engine/display/pipeline.h"
#include "engine/display/prompts.h"
#include "engine/shell/runcommand.h"
#include "engine/state/hooks.h"
#include "engine/state/session.h"
#include "engine/statusbar/statusbar.h"
#include "engine/sysop/hotkeys.h"
#include "engine/term/input.h"
#include "engine/term/keycodes.h"
#include "engine/term/output.h"
#include "engine/term/screensave.h"
#include "engine/util/colour.h"
#include "engine/util/datetime.h"
#include "engine/util/text.h"
#include "platform/platform.h"

namespace vantor {

namespace {

using key::kBackspace;
using key::kEscape;
constexpr int kWrapColumn = 77;

constexpr std::uint8_t kSlotChat = 10;
constexpr std::uint8_t kSlotDialog = 9;
constexpr std::uint8_t kSlotIemsi = 8;

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kBeginSplit = "**EMSI_CHTF5D4\r";
constexpr std::string_view kEndSplit = "**EMSI_TCH3C60\r";
constexpr std::string_view kIemsiAck = "**EMSI_ACKA490";

enum ChatMode { kModeExternal = 1, kModeSplit = 2, kModeLine = 3 };

const std::array<std::string_view, 3> kModeLabels = {
    "    External Chatter    ", "   IEMSI Split Screen   ", " Standard, line by line "};

// The top edge of the sysop's pane and the divider between the two panes.
const std::string kSplitTop = "\xDA" + std::string(78, '\xC4') + "\xBF";
const std::string kSplitDivider =
    "\xC3\xC4\xC4Tiv\xC4\xC4\xB4 \x18 Local \x18 \xC3\xC4\xC4\xC4\xC4\xC4\xB4 Split Screen "
    "IEMSI Chat \xC3\xC4\xC4\xC4\xC4\xC4\xB4 \x19 Remote \x19 "
    "\xC3\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xB4";

enum class Typist { None, Sysop, Caller };

// The capture log while a built-in chat runs; not open while there is none.
plat::File chatLogHandle;

// What a chat in progress keeps.
struct ChatState {
    std::string sysopText;   // typed by the sysop since the last logged line
    std::string callerText;  // typed by the caller since the last logged line
    Typist last = Typist::None;
    std::uint8_t layout = kLayoutWholeScreen;  // ScreenLayout when the chat began
    // Split screen: where each pane's cursor was left; none until it was left once.
    bool sysopCursorKept = false;
    int sysopX = 1, sysopY = 1;
    bool callerCursorKept = false;
    int callerX = 1, callerY = 1;
};

// The text without its first and last character: "(3:07pm)" gives "3:07pm".
std::string WithoutBrackets(const std::string& text) {
    if (text.size() < 2) return std::string();
    return text.substr(1, text.size() - 2);
}

// Adds text to a pending text; what would pass the string cap is dropped.
void AppendPending(std::string& pending, std::string_view text) {
    pending += text.substr(0, kMaxText - std::min(kMaxText, pending.size()));
}

void DropLast(std::string& pending) {
    if (!pending.empty()) pending.pop_back();
}

// The sysop's default mode: the external program when one is set, else split screen for
// an IEMSI caller whose terminal can chat, else line by line.
int DefaultMode() {
    int mode = kModeLine;
    if (ExitBool(exitinfo::IemsiSession) &&
        ExitString(exitinfo::IemsiCapabilities).find("CHT") != std::string::npos) {
        mode = kModeSplit;
    }
    if (!ConfigString(configra::ExternalChatCommand).empty()) mode = kModeExternal;
    return mode;
}

int ChooseMode() {
    const int fallback = DefaultMode();
    SaveScreen(kSlotDialog);
    DrawBox(27, 11, 54, 15, " Select ");
    const PickResult pick = PickList(kModeLabels, 29, 12, fallback - 1);
    RestoreScreen(kSlotDialog, false);
    if (pick.key == key::kEnter && pick.choice >= 0) return pick.choice + 1;
    return fallback;
}

std::uint8_t WindowColours() {
    return ColourPair(ConfigNumber(configra::WindowTextColour),
                      ConfigNumber(configra::WindowBackColour));
}

// Asks for the log name the first time, opens the log for appending and writes its
// header. A log that cannot be opened leaves this chat unlogged and the name cleared, so
// the next chat asks again; the chat itself goes on.
void OpenCaptureLog() {
    if (Engine().Session.ChatLogName.empty()) {
        SaveScreen(kSlotDialog);
        DrawBox(6, 11, 74, 15, " Choose chat log file ");
        Engine().Session.ChatLogName =
            EditField(Engine().Session.NodeDir + "CHAT.LOG", 10, 13,
                      static_cast<int>(ConfigNumber(configra::WindowTextColour)),
                      static_cast<int>(ConfigNumber(configra::WindowBackColour)), kFieldText, 60);
        RestoreScreen(kSlotDialog, false);
    }
    if (Engine().Session.ChatLogName.empty()) return;
    // Appended to over many chats, so kept in place; a link under the name is refused.
    // Can what a caller typed reach this? No: the sysop typed the name.
    auto log = plat::FileOpen(Engine().Session.ChatLogName, plat::OpenMode::AppendCreate);
    if (!log.Ok()) {
        Engine().Session.ChatLogName.clear();
        return;
    }
    chatLogHandle = std::move(*log);
    LogChatText("** Capture log file opened at " + WithoutBrackets(TimeText()) + " on " +
                WithoutBrackets(DateText()) + std::string(kCrLf));
    // Can what a caller typed reach this? Yes: his name and city, kept to the one line.
    LogChatText("** Chatting with " + TextFileField(ExitString(exitinfo::UserName)) + " of " +
                TextFileField(ExitString(exitinfo::Location)));
    LogChatText("\r\n\r\n");
}

void CloseCaptureLog() {
    // Nothing is lost when the close fails: every line went out in a write of its own.
    (void)chatLogHandle.Close();
}

// Breaks the line of the side that typed last when the cursor has passed the wrap
// column: the unfinished word moves to the new line on both screens, and the log breaks
// the line at the same place, every character written once.
void WrapPending(std::string& pending) {
    const int w = LastBlank(pending);
    std::string carried;
    if (w == 0) {
        LogChatText(pending + std::string(kCrLf));
    } else {
        carried = pending.substr(static_cast<std::size_t>(w));
        LogChatText(pending.substr(0, static_cast<std::size_t>(w)) + std::string(kCrLf) + carried);
        const int erase = static_cast<int>(pending.size()) - w + 1;
        for (int i = 0; i < erase; ++i) SendChatText("\b");
        for (int i = 0; i < erase; ++i) SendChatText(" ");
    }
    SendChatText("\n\r");
    if (!carried.empty()) SendChatText(carried);
    pending.clear();
}

// The caller's input without the bytes that the text interpreter acts on (waits,
// page-pausing switches, value codes, commands, and the AVATAR and ANSI sequences that
// would clear or redraw the sysop's screen): in a chat the caller types text, and must not
// steer the door, change the record or draw on the sysop's screen through it. Can what a
// caller typed reach this? All of it: a piece that begins a sequence (a cursor key) is
// dropped whole, since the bytes behind its lead-in are its own.
std::string CallerText(std::string piece) {
    if (!piece.empty() && DisplayLeadByte(static_cast<std::uint8_t>(piece[0]))) return {};
    std::erase_if(piece, [](char c) { return DisplayLeadByte(static_cast<std::uint8_t>(c)); });
    return piece;
}

// Takes one piece of the caller's input into the caller's pending text; a CR logs the
// line.
void TakeCallerInput(ChatState& st, const std::string& r) {
    if (r.size() == 1 && r[0] == kBackspace) {
        DropLast(st.callerText);
    } else {
        AppendPending(st.callerText, r);
    }
    if (r == "\r") {
        LogChatText(st.callerText + "\n");
        st.callerText.clear();
    }
}

// Takes one key of the sysop's into the sysop's pending text, logs on CR and shows it.
void TakeSysopKey(ChatState& st, char k) {
    if (k == kBackspace) {
        DropLast(st.sysopText);
    } else if (k != kEscape) {
        AppendPending(st.sysopText, std::string_view(&k, 1));
    }
    if (k == '\r') {
        LogChatText(st.sysopText + "\n");
        st.sysopText.clear();
    }
    if (k != kEscape) SendChatText(std::string_view(&k, 1));
}

// One key from the local keyboard, if one waits: the character, or 0 with the scan code
// of an extended key.
bool ReadLocalKey(std::uint8_t& ch, std::uint8_t& scan) {
    if (!plat::LocalKeyWaiting()) return false;
    ch = plat::LocalReadKey();
    scan = ch == 0 ? plat::LocalReadKey() : 0;
    return true;
}

void SelectPane(std::uint8_t layout, bool kept, int x, int y) {
    Engine().Session.ScreenLayout = layout;
    SelectLocalWindow();
    if (kept) plat::GotoXY(x, y);
}

void RunSplitScreen(ChatState& st) {
    SendRemote(kBeginSplit);
    WaitForIemsiAck();

    plat::ClrScr();
    const std::uint8_t frame = ColourPair(ConfigNumber(configra::FrameTextColour),
                                          ConfigNumber(configra::FrameBackColour));
    WriteCells(1, 1, kSplitTop, frame);
    WriteCells(1, 13, kSplitDivider, frame);
    Engine().Session.ScreenLayout = kLayoutChatUpper;
    SelectLocalWindow();
    DrawStatusBar();

    std::uint8_t key = 0;
    while (key != kEscape && Engine().Session.Online) {
        Hooks().watchdog();
        if (st.last == Typist::Sysop && plat::WhereX() > kWrapColumn) WrapPending(st.sysopText);

        const std::string raw = ReadRemoteKey();
        bool busy = !raw.empty();
        const std::string r = CallerText(raw);
        if (!r.empty()) {
            TakeCallerInput(st, r);
            if (st.last != Typist::Caller) {
                if (st.last == Typist::Sysop) {
                    st.sysopX = plat::WhereX();
                    st.sysopY = plat::WhereY();
                    st.sysopCursorKept = true;
                }
                SelectPane(kLayoutChatLower, st.callerCursorKept, st.callerX, st.callerY);
                plat::SetTextAttr(ColourPair(3, 0));
                st.last = Typist::Caller;
                LogChatText(st.sysopText);
                st.sysopText.clear();
            }
            // The caller's terminal shows its own text; a line end and a rub-out are
            // carried out on the local pane as the caller's terminal does them.
            if (r == "\r") {
                plat::ConsoleWrite("\r\n");
            } else if (r.size() == 1 && r[0] == kBackspace) {
                plat::ConsoleWrite("\b \b");
            } else {
                plat::ConsoleWrite(r);
            }
        }

        std::uint8_t ch = 0, scan = 0;
        if (ReadLocalKey(ch, scan)) {
            busy = true;
            key = ch;
            if (ch != 0) {
                if (st.last != Typist::Sysop) {
                    if (st.last == Typist::Caller) {
                        st.callerX = plat::WhereX();
                        st.callerY = plat::WhereY();
                        st.callerCursorKept = true;
                    }
                    st.last = Typist::Sysop;
                    SelectPane(kLayoutChatUpper, st.sysopCursorKept, st.sysopX, st.sysopY);
                    plat::SetTextAttr(ColourPair(14, 0));
                    LogChatText(st.callerText);
                    st.callerText.clear();
                }
                TakeSysopKey(st, static_cast<char>(ch));
            } else if (scan != scan::kAltC && scan != scan::kAltR) {
                HandleSysopKey(scan);
            }
        }
        if (!busy) WaitForInput();
    }

    SendRemote(kEndSplit);
    Engine().Session.ScreenLayout = st.layout;
    SelectLocalWindow();
    WaitForIemsiAck();
    ClearScreen();
    DrawStatusBar();
}

void RunLineByLine(ChatState& st) {
    std::uint8_t key = 0;
    while (key != kEscape && Engine().Session.Online) {
        Hooks().watchdog();
        if (plat::WhereX() > kWrapColumn) {
            if (st.sysopText.empty() && st.callerText.empty()) {
                SendChatText(kCrLf);
            } else if (st.last == Typist::Sysop) {
                WrapPending(st.sysopText);
            } else if (st.last == Typist::Caller) {
                WrapPending(st.callerText);
            }
        }

        const std::string raw = ReadRemoteKey();
        bool busy = !raw.empty();
        const std::string r = CallerText(raw);
        if (!r.empty()) {
            TakeCallerInput(st, r);
            if (st.last != Typist::Caller) {
                SetColour(3, 0);
                st.last = Typist::Caller;
                LogChatText(st.sysopText);
                st.sysopText.clear();
            }
            SendChatText(r);
        }

        std::uint8_t ch = 0, scan = 0;
        if (ReadLocalKey(ch, scan)) {
            busy = true;
            key = ch;
            if (ch != 0) {
                if (st.last != Typist::Sysop) {
                    st.last = Typist::Sysop;
                    SetColour(14, 0);
                    // The caller's unfinished line goes to the log before the sysop's
                    // text, so the log reads in the order the text was typed.
                    LogChatText(st.callerText);
                    st.callerText.clear();
                }
                TakeSysopKey(st, static_cast<char>(ch));
            } else {
                if (scan == scan::kAltC) {
                    ClearScreen();
                    scan = 0;
                }
                HandleSysopKey(scan);
            }
        }
        if (!busy) WaitForInput();
    }
}

}  // namespace

std::string ApplyBackspaces(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == kBackspace) {
            if (!out.empty()) out.pop_back();
        } else {
            out.push_back(c);
        }
    }
    return out;
}

void LogChatText(std::string_view text) {
    if (Engine().Session.ChatLogName.empty() || !chatLogHandle.IsOpen()) return;
    // Can what a caller typed reach this? Yes, all of it: the lines stay his, but no
    // other control byte (an escape sequence for the terminal the log is read on, an
    // end-of-file mark) gets into the file.
    const std::string clean = TextFileField(ApplyBackspaces(text), true);
    if (!clean.empty()) chatLogHandle.Write(clean.data(), clean.size());
}

void SendChatText(std::string_view text) {
    OutputText(text);
    if (text.empty()) return;
    if (text[0] == kBackspace) OutputText(" \b");
    if (text[0] == '\r') OutputText("\n");
}

int LastBlank(std::string_view text) {
    const std::size_t pos = text.rfind(' ');
    return pos == std::string_view::npos ? 0 : static_cast<int>(pos) + 1;
}

void WaitForIemsiAck() {
    SaveScreen(kSlotIemsi);
    DrawBox(26, 11, 55, 15, " IEMSI ");
    WriteWindowCells(29, 13, "  Waiting on Remote...", WindowColours());
    plat::SetTextAttr(7);

    // The most recent characters are kept, so noise before the acknowledgement cannot
    // crowd it out.
    std::string received;
    while (UpperCase(received).find(kIemsiAck) == std::string::npos) {
        Hooks().endIfCallLost();
        bool busy = false;
        const std::string r = ReadRemoteKey();
        if (!r.empty()) {
            busy = true;
            received += r;
            if (received.size() > kMaxText) received.erase(0, received.size() - kMaxText);
        }
        std::uint8_t ch = 0, scan = 0;
        if (ReadLocalKey(ch, scan)) {
            busy = true;
            if (ch == kEscape) break;
        }
        if (!busy) WaitForInput();
    }
    RestoreScreen(kSlotIemsi, false);
}

void SysopChat() {
    SaveScreen(kSlotChat);
    SetColour(7, 0);
    ClearScreen();
    OutputText(std::string(kCrLf) + LanguagePrompt(kPromptChatStart) + std::string(kCrLf));

    ChatState st;
    st.layout = Engine().Session.ScreenLayout;
    ShowDisplayFile("STARTCHT", 0);
    if (ConfigNumber(configra::FreezeChatTimer) != 0) Engine().Session.TimerFrozen = true;
    WriteLogLine('>', "Sysop initiated chat with user.");

    const int mode = ChooseMode();
    if (mode == kModeExternal) {
        // Can what a caller typed reach this? Only through the macros, which RunCommand
        // quotes; the line is the sysop's, from CONFIG.RA.
        vantor::RunCommand(ConfigString(configra::ExternalChatCommand), plat::CommandFor::Sysop);
    } else {
        OpenCaptureLog();
        if (mode == kModeSplit) {
            RunSplitScreen(st);
        } else {
            RunLineByLine(st);
        }
        LogChatText(st.callerText + st.sysopText + "\r\n\r\n");
        CloseCaptureLog();
    }

    SetExitBool(exitinfo::WantsChat, false);
    Engine().Session.TimerFrozen = false;
    WriteLogLine('>', "Sysop ended chat with user.");
    OutputText(std::string(kCrLf) + LanguagePrompt(kPromptChatEnd) + std::string(kCrLf));
    ShowDisplayFile("ENDCHT", 0);
    OutputText(std::string(kCrLf) + LanguagePrompt(kPromptPressEnter) + "\x01");
    RestoreScreen(kSlotChat, true);
    DrawStatusBar();
}

}  // namespace vantor
