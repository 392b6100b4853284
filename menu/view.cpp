// The menu view: the options become the caller of a local view, the engine starts without
// a board, and the menu runs as usual until an exit item or an exempt key, which end the
// view instead of handing a key to the board.
#include "menu/view.h"

#include "menu/check.h"
#include "menu/navigation.h"
#include "menu/position.h"
#include "menu/runtime.h"
#include "menu/script.h"
#include "menu/state.h"
#include "platform/numbers.h"

namespace lumora {

namespace {

// A decimal number within [0, high]; false when the text is anything else.
bool ReadNumber(std::string_view text, unsigned long high, unsigned long& out) {
    unsigned long v = 0;
    if (!plat::ReadDigits(text, v) || v > high) return false;
    out = v;
    return true;
}

// Flag tokens such as "A1,B3" or "A1B3": a set letter A to D and a flag digit 1 to 8.
bool ReadFlags(std::string_view text, std::uint8_t sets[4]) {
    for (int i = 0; i < 4; ++i) sets[i] = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ',' || text[i] == ' ') {
            ++i;
            continue;
        }
        if (i + 1 >= text.size()) return false;
        const char set = text[i];
        const char flag = text[i + 1];
        if (set < 'A' || set > 'D' || flag < '1' || flag > '8') return false;
        sets[set - 'A'] |= static_cast<std::uint8_t>(1u << (flag - '1'));
        i += 2;
    }
    return true;
}

void ViewUsage() {
    vantor::ConsoleLine("Usage:");
    vantor::ConsoleLine(
        "     lumora /VIEW MENU [/SEC=LEVEL] [/FLAGS=A1,B3,...] [/MODE=ASCII|ANSI|AVATAR] "
        "[/NAME=USER] [/TIME=MINUTES]");
}

// A line on the local screen, in the session's window.
void ViewLine(std::string_view text) {
    vantor::ConsoleWrite(text);
    vantor::ConsoleWrite("\r\n");
}

// Waits for a key on the local keyboard, as the menu does, with the session's watchdog
// running; Esc ends the view.
void WaitForViewKey() {
    for (;;) {
        vantor::SessionWatchdog();
        if (!vantor::Engine().Session.Online) vantor::EndSession();
        std::uint8_t ext = 0;
        const std::uint8_t key = vantor::PollKey(ext);
        if (key == vantor::key::kEscape) vantor::EndSession();
        if (key != 0 || ext != 0) return;
        vantor::WaitForInput();
    }
}

// The window's rows a text takes, wrapped at the screen's width.
int RowsOf(std::string_view text) {
    return text.empty()
               ? 1
               : static_cast<int>((text.size() + vantor::kScreenCols - 1) / vantor::kScreenCols);
}

// The page a view opens with: how to leave it, then what the menu check finds, as many
// findings as the window holds.
void ShowViewIntro(MenuState& state, std::string_view menuName) {
    const std::string fileName = std::string(menuName) + ".LUM";
    std::vector<CheckFinding> findings;
    if (const auto bytes = vantor::ReadWholeFile(state.ScriptFile); bytes.Ok())
        findings = CheckMenuText(
            std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    vantor::SetTextAttr(7);
    vantor::ClrScr();
    ViewLine("Viewing " + fileName + ": Esc leaves at any time; command items run nothing.");
    ViewLine("");
    constexpr int kRowsForFindings = 18;
    int rows = 0;
    std::size_t shown = 0;
    if (findings.empty())
        ViewLine("The menu check finds nothing to report.");
    else
        ViewLine("The menu check (lumora /CHECK " + std::string(menuName) + ") finds:");
    for (const CheckFinding& f : findings) {
        const std::string line = CheckLine(fileName, f);
        if (rows + RowsOf(line) > kRowsForFindings) break;
        rows += RowsOf(line);
        ++shown;
        vantor::ConsoleWrite(line);
        if (line.size() % vantor::kScreenCols != 0) vantor::ConsoleWrite("\r\n");
    }
    if (shown < findings.size())
        ViewLine("... and " + std::to_string(findings.size() - shown) +
                 " more: lumora /CHECK lists them all.");
    ViewLine("");
    vantor::ConsoleWrite("Press a key for the menu, Esc to leave. ");
    WaitForViewKey();
}

void ShowRunCodeInstead(std::string_view line);

// The menu's start without the board: no log line, no position, no user-activity file.
void StartView(MenuState& state, std::string_view menuName) {
    ResetMenuState(state);
    // Can what a caller typed reach this? No: a view is started by the sysop's command.
    state.ScriptFile =
        vantor::AddBackslash(vantor::Engine().Session.ProgramDir) + std::string(menuName) + ".LUM";
    state.PositionFile.clear();
    ParseMenuScript(state);
    vantor::SetRunCodeAction(ShowRunCodeInstead);
    ShowViewIntro(state, menuName);
    vantor::ClearScreen();
    vantor::ShowDisplayFile(state.Menu.StartFile, 0);
    state.Current = StartingItem(state.Menu, state.Menu.StartKey);
}

// A command line as it stands, but with its control bytes as \xNN: the caller's name is
// in it, and no byte of that may act on the screen.
std::string Visible(std::string_view line) {
    std::string out;
    for (const char c : line) {
        const auto b = static_cast<std::uint8_t>(c);
        if (b >= 32 && b != 127) {
            out += c;
            continue;
        }
        constexpr char kHex[] = "0123456789ABCDEF";
        out += "\\x";
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

// A display's run code in a view: the command it would run, expanded, where the code
// stands, in place of running it.
void ShowRunCodeInstead(std::string_view line) {
    const vantor::CommandExpansion run =
        vantor::ExpandCommandLine(line, vantor::SessionMacroValues());
    vantor::ConsoleWrite("[run code, not run in a view: " + Visible(run.line) + "]");
}

// A command item in a view: the command it would run, its macros expanded for the
// view's caller, in place of running it.
void ShowCommandInstead(MenuState& state, const MenuItem& item) {
    vantor::SaveScreen(kMenuSaveSlot);
    if (!item.Display.empty()) vantor::ShowDisplayFile(item.Display, 0);
    const vantor::CommandExpansion run =
        vantor::ExpandCommandLine(item.Spawn, vantor::SessionMacroValues());
    vantor::SetTextAttr(7);
    vantor::ClrScr();
    ViewLine("This item runs, through the command interpreter with -c:");
    ViewLine("");
    ViewLine(Visible(run.line));
    ViewLine("");
    ViewLine("The view runs nothing. Press a key for the menu, Esc to leave.");
    WaitForViewKey();
    state.MenuActive = true;
    state.Key = 0;
    state.Navigating = true;
    vantor::RestoreScreen(kMenuSaveSlot, true);
}

// The menu loop of a view: the same keys and actions, but leaving hands no key on and a
// command is shown instead of run. Esc leaves.
[[noreturn]] void ViewLoop(MenuState& state) {
    for (;;) {
        while (state.Navigating && vantor::Engine().Session.Online) {
            vantor::SessionWatchdog();
            state.Key = vantor::PollKey(state.ExtKey);
            if (state.Key == vantor::key::kEscape) vantor::EndSession();
            const bool idle = state.Key == 0 && state.ExtKey == 0;
            HandleMenuKey(state);
            if (idle && state.Navigating) vantor::WaitForInput();
        }
        if (!vantor::Engine().Session.Online || state.ExemptExit) vantor::EndSession();
        if (!state.CurrentAllowed) {
            state.Navigating = true;
            continue;
        }
        const MenuItem& item = state.Menu.Item(state.Current);
        if (item.Display.empty() && item.Spawn.empty()) vantor::EndSession();
        if (item.Spawn.empty())
            ActOnItem(state);
        else
            ShowCommandInstead(state, item);
    }
}

}  // namespace

std::string ReadViewOptions(const std::vector<std::string>& options,
                            vantor::LocalViewCaller& caller) {
    for (const std::string& option : options) {
        const std::string upper = vantor::UpperCase(option);
        const std::size_t eq = option.find('=');
        const std::string value = eq == std::string::npos ? "" : option.substr(eq + 1);
        const std::string upperValue = vantor::UpperCase(value);
        unsigned long number = 0;
        if (upper.starts_with("/SEC=")) {
            if (!ReadNumber(value, 65535, number)) return "bad security level: " + option;
            caller.Security = static_cast<std::uint16_t>(number);
        } else if (upper.starts_with("/TIME=")) {
            if (!ReadNumber(value, 65535, number)) return "bad number of minutes: " + option;
            caller.TimeRemaining = static_cast<std::uint16_t>(number);
        } else if (upper.starts_with("/FLAGS=")) {
            if (!ReadFlags(upperValue, caller.FlagSets)) return "bad flags: " + option;
        } else if (upper.starts_with("/NAME=")) {
            if (value.empty() || value.size() > 35) return "bad user name: " + option;
            caller.UserName = value;
        } else if (upper.starts_with("/MODE=")) {
            if (upperValue == "ASCII") {
                caller.Attributes1 = 0;
                caller.Attributes2 = 0;
            } else if (upperValue == "ANSI") {
                caller.Attributes1 = 0x08;
                caller.Attributes2 = 0;
            } else if (upperValue == "AVATAR") {
                caller.Attributes1 = 0x08;
                caller.Attributes2 = 0x02;
            } else {
                return "bad graphics mode: " + option;
            }
        } else {
            return "unknown option: " + option;
        }
    }
    return {};
}

void RunMenuView() {
    const std::string menuName = vantor::Param(2);
    std::vector<std::string> options;
    for (int i = 3; i <= vantor::ParamCount(); ++i) options.push_back(vantor::Param(i));
    vantor::LocalViewCaller caller;
    std::string problem =
        menuName.empty() || menuName[0] == '/' || menuName.find('?') != std::string::npos
            ? "no menu name given"
            : ReadViewOptions(options, caller);
    // The view is shown and driven on the local console only.
    if (problem.empty() && !vantor::HasLocalConsole())
        problem = "a view needs the local console (VANTOR_CONSOLE is none)";
    if (!problem.empty()) {
        vantor::ConsoleLine("\xfe " + problem);
        ViewUsage();
        vantor::EndSession(255, false);
    }
    vantor::EngineStartupLocalView(caller);
    MenuState state;
    StartView(state, menuName);
    ViewLoop(state);
}

}  // namespace lumora
