// The menu loop: keys move the bar or choose an item, the bar is drawn over the menu
// screen and undone from the screen text saved under it, and a chosen item shows a file,
// runs a command or ends the program with its key in the keyboard buffer.
#include "menu/runtime.h"

#include "engine/vantor.h"
#include "menu/navigation.h"
#include "menu/position.h"
#include "menu/script.h"
#include "menu/state.h"

namespace lumora {

namespace {

// A colour number of the script as the signed byte the engine takes: 128 and above keep
// the colour as it was.
int ScriptColour(std::uint8_t value) {
    return static_cast<std::int8_t>(value);
}

std::string CallerName() {
    return vantor::ExitString(vantor::exitinfo::UserName);
}

// A line on the local screen only, in the session's window.
void LocalLine(std::string_view text) {
    vantor::ConsoleWrite(text);
    vantor::ConsoleWrite("\r\n");
}

[[noreturn]] void LeaveWithKey(std::uint8_t key) {
    vantor::FossilClose();
    // An item without a hotkey hands no key to the board. Can what a caller typed reach
    // this? Only as a choice: the key is an item's hotkey or one of the script's exempt
    // keys, never a byte the caller made up, for it may land in the console's input.
    if (key != 0) StuffKeys(std::string(1, static_cast<char>(key)));
    vantor::EndSession();
}

}  // namespace

void StuffKeys(std::string_view keys) {
    if (keys.empty()) return;
    // The PC stored the first key until the keyboard reported it waiting. A store that the
    // system refuses is not repeated, so a refused key can never hang the program.
    // The layer has told the console of a refusal already.
    if (!vantor::LocalKeyWaiting()) (void)vantor::StuffKey(static_cast<std::uint8_t>(keys[0]), 0);
    for (char c : keys.substr(1)) (void)vantor::StuffKey(static_cast<std::uint8_t>(c), 0);
}

void TakeStartPosition(MenuState& state) {
    std::uint8_t key = state.Menu.StartKey;
    if (CheckPositionFile(state.PositionFile, CallerName(), key) == PositionCheck::Mismatch) {
        LocalLine("\xfe User Name in Position file does not Match.");
        LocalLine("\xfe Attempting to delete Position files in " +
                  vantor::Engine().Session.NodeDir);
        vantor::WriteLogLine('!', "Position Files deleted as User Name did not match.");
        // The position files of every menu on this node go, deleted by name rather than
        // through a DOS DEL command.
        DeletePositionFiles(vantor::Engine().Session.NodeDir);
    }
    state.Menu.StartKey = key;
    // A position lasts until the next start of this menu on this node; a file that has
    // already gone with the others is no error.
    (void)vantor::FileDelete(state.PositionFile);
}

void ResetMenuState(MenuState& state) {
    state.Current = 0;
    state.Previous = -1;
    state.MenuActive = true;
    state.Key = 0;
    state.ExtKey = 0;
    state.SavedBarText.clear();
    state.CurrentAllowed = false;
    state.Navigating = true;
    state.ExemptExit = false;
}

void StartMenu(MenuState& state) {
    ResetMenuState(state);
    const std::string menuName = vantor::Param(1);
    vantor::SetConsoleInfo(vantor::ConsoleInfo::Menu, menuName);
    // Can what a caller typed reach this? No: the menu name is the board's door command
    // line, written by the sysop, and the caller's name only goes inside the file.
    state.ScriptFile =
        vantor::AddBackslash(vantor::Engine().Session.ProgramDir) + menuName + ".LUM";
    state.PositionFile = vantor::AddBackslash(vantor::Engine().Session.NodeDir) + menuName + ".POS";
    ParseMenuScript(state);
    vantor::ClearScreen();
    vantor::WriteLogLine('>', vantor::Engine().Session.ProgramTitle + " by " +
                                  vantor::Engine().Session.EngineAuthor + "/" +
                                  vantor::Engine().Session.EngineMaker + " " +
                                  vantor::Engine().Session.EngineYear + " Fired Up.");
    TakeStartPosition(state);
    if (!state.Menu.UserDoesText.empty()) vantor::WriteUserDoes(state.Menu.UserDoesText);
    vantor::ShowDisplayFile(state.Menu.StartFile, 0);
    // What was typed ahead is thrown away; a read that finds nothing (the caller has hung
    // up, whatever the line still holds) ends the discard.
    while (vantor::RemoteKeyWaiting() && !vantor::ReadRemoteKey().empty()) {
    }
    state.Current = StartingItem(state.Menu, state.Menu.StartKey);
}

void RedrawMenu(MenuState& state) {
    if (state.Current == state.Previous) return;
    const MenuItem& item = state.Menu.Item(state.Current);
    const InfoArea& info = state.Menu.InfoSet;
    if (info.Column > 0) {
        vantor::SetColour(ScriptColour(info.Foreground), ScriptColour(info.Background));
        vantor::MoveCursor(info.Column, info.Row);
        vantor::OutputText(item.Info);
        if (info.Width > 0)
            vantor::OutputText(
                vantor::RepeatChar(' ', info.Width + info.Column - vantor::WhereX()));
    }
    if (state.Previous == -1) state.Previous = state.Current;
    const MenuItem& old = state.Menu.Item(state.Previous);
    vantor::MoveCursor(old.Column, old.Row);
    vantor::OutputText(state.SavedBarText);
    state.SavedBarText =
        CaptureScreenText(item.Column, item.Row, static_cast<int>(item.Text.size()));
    state.CurrentAllowed = ItemAllowed(state, state.Current);
    const auto& bar = state.Menu.BarColours;
    if (state.CurrentAllowed)
        vantor::SetColour(ScriptColour(bar[0]), ScriptColour(bar[1]));
    else
        vantor::SetColour(ScriptColour(bar[2]), ScriptColour(bar[3]));
    vantor::MoveCursor(item.Column, item.Row);
    vantor::OutputText(item.Text);
    state.Previous = state.Current;
}

void HandleMenuKey(MenuState& state) {
    if (IsExemptKey(state.Menu, state.Key)) {
        state.CurrentAllowed = false;
        state.Navigating = false;
        state.ExemptExit = true;
    }
    // An exempt key leaves as itself, even when it is also an item's hotkey.
    if (state.Menu.HotkeysOn && state.Key != 0 && !state.ExemptExit) {
        auto security = static_cast<std::uint16_t>(vantor::ExitNumber(vantor::exitinfo::Security));
        const std::uint8_t* sets =
            vantor::Engine().Records.ExitInfo.bytes + vantor::exitinfo::FlagSets.offset;
        HotkeyResult r = MatchHotkey(state.Menu, state.Current, state.Key, security, sets);
        state.Current = r.Current;
        if (r.Chosen) state.CurrentAllowed = true;
        state.Key = r.Key;
    }
    if (state.Key == vantor::key::kEnter && state.CurrentAllowed) state.Navigating = false;
    state.Current = MoveBar(state.Menu, state.Current, state.ExtKey);
    RedrawMenu(state);
}

void ActOnItem(MenuState& state) {
    const MenuItem& item = state.Menu.Item(state.Current);
    vantor::SaveScreen(kMenuSaveSlot);
    if (!item.Display.empty()) vantor::ShowDisplayFile(item.Display, 0);
    if (item.Spawn.empty() && item.Display.empty()) {
        if (item.SavePos) {
            std::string name = CallerName().substr(0, 35);
            // The caller starts at the menu's first item next time; the log says why.
            if (vantor::Status saved = WritePositionFile(state.PositionFile, item.Hotkey, name);
                !saved.Ok())
                vantor::WriteLogLine('!',
                                     "Position file not written: " + vantor::ProblemLine(saved));
        }
        state.MenuActive = false;
        LeaveWithKey(item.Hotkey);
    }
    // Can what a caller typed reach this? Only through the macros: the line is the menu
    // script's, and RunCommand quotes the caller's name where it goes in.
    if (!item.Spawn.empty()) vantor::RunCommand(item.Spawn);
    state.MenuActive = true;
    state.Key = 0;
    state.Navigating = true;
    vantor::RestoreScreen(kMenuSaveSlot, true);
}

void MenuLoop(MenuState& state) {
    for (;;) {
        if (!state.MenuActive) vantor::EndSession();
        while (state.Navigating && vantor::Engine().Session.Online) {
            vantor::SessionWatchdog();
            state.Key = vantor::PollKey(state.ExtKey);
            bool idle = state.Key == 0 && state.ExtKey == 0;
            HandleMenuKey(state);
            if (idle && state.Navigating) vantor::WaitForInput();
        }
        if (!vantor::Engine().Session.Online) vantor::EndSession();
        if (state.ExemptExit) LeaveWithKey(state.Key);
        if (state.CurrentAllowed)
            ActOnItem(state);
        else
            state.Navigating = true;  // nothing was chosen: keep reading keys, never spin
    }
}

void RunMenu() {
    MenuState state;
    StartMenu(state);
    MenuLoop(state);
}

}  // namespace lumora
