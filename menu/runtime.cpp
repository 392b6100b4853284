// The menu loop: keys move the bar or choose an item, the bar is drawn over the menu
// screen and undone from the screen text saved under it, and a chosen item shows a file,
// runs a command or ends the program with its key in the keyboard buffer.
#include "menu/runtime.h"

#include "engine/vantor.h"
#include "menu/navigation.h"
#include "menu/position.h"
#include "menu/script.h"

namespace lumora {

int Current = 0;
int Previous = -1;
std::string SavedBarText;
bool CurrentAllowed = false;
bool Navigating = true;
bool MenuActive = true;
bool ExemptExit = false;
std::uint8_t Key = 0;
std::uint8_t ExtKey = 0;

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

void TakeStartPosition() {
    std::uint8_t key = Menu.StartKey;
    if (CheckPositionFile(PositionFile, CallerName(), key) == PositionCheck::Mismatch) {
        LocalLine("\xfe User Name in Position file does not Match.");
        LocalLine("\xfe Attempting to delete Position files in " + vantor::NodeDir);
        vantor::WriteLogLine('!', "Position Files deleted as User Name did not match.");
        // The position files of every menu on this node go, deleted by name rather than
        // through a DOS DEL command.
        DeletePositionFiles(vantor::NodeDir);
    }
    Menu.StartKey = key;
    // A position lasts until the next start of this menu on this node; a file that has
    // already gone with the others is no error.
    (void)vantor::FileDelete(PositionFile);
}

void ResetMenuState() {
    Current = 0;
    Previous = -1;
    MenuActive = true;
    Key = 0;
    ExtKey = 0;
    SavedBarText.clear();
    CurrentAllowed = false;
    Navigating = true;
    ExemptExit = false;
}

void StartMenu() {
    ResetMenuState();
    const std::string menuName = vantor::Param(1);
    vantor::SetConsoleInfo(vantor::ConsoleInfo::Menu, menuName);
    // Can what a caller typed reach this? No: the menu name is the board's door command
    // line, written by the sysop, and the caller's name only goes inside the file.
    ScriptFile = vantor::AddBackslash(vantor::ProgramDir) + menuName + ".LUM";
    PositionFile = vantor::AddBackslash(vantor::NodeDir) + menuName + ".POS";
    ParseMenuScript();
    vantor::ClearScreen();
    vantor::WriteLogLine('>', vantor::ProgramTitle + " by " + vantor::EngineAuthor + "/" +
                                  vantor::EngineMaker + " " + vantor::EngineYear + " Fired Up.");
    TakeStartPosition();
    if (!Menu.UserDoesText.empty()) vantor::WriteUserDoes(Menu.UserDoesText);
    vantor::ShowDisplayFile(Menu.StartFile, 0);
    // What was typed ahead is thrown away; a read that finds nothing (the caller has hung
    // up, whatever the line still holds) ends the discard.
    while (vantor::RemoteKeyWaiting() && !vantor::ReadRemoteKey().empty()) {
    }
    Current = StartingItem(Menu, Menu.StartKey);
}

void RedrawMenu() {
    if (Current == Previous) return;
    const MenuItem& item = Menu.Item(Current);
    const InfoArea& info = Menu.InfoSet;
    if (info.Column > 0) {
        vantor::SetColour(ScriptColour(info.Foreground), ScriptColour(info.Background));
        vantor::MoveCursor(info.Column, info.Row);
        vantor::OutputText(item.Info);
        if (info.Width > 0)
            vantor::OutputText(
                vantor::RepeatChar(' ', info.Width + info.Column - vantor::WhereX()));
    }
    if (Previous == -1) Previous = Current;
    const MenuItem& old = Menu.Item(Previous);
    vantor::MoveCursor(old.Column, old.Row);
    vantor::OutputText(SavedBarText);
    SavedBarText = CaptureScreenText(item.Column, item.Row, static_cast<int>(item.Text.size()));
    CurrentAllowed = ItemAllowed(Current);
    const auto& bar = Menu.BarColours;
    if (CurrentAllowed)
        vantor::SetColour(ScriptColour(bar[0]), ScriptColour(bar[1]));
    else
        vantor::SetColour(ScriptColour(bar[2]), ScriptColour(bar[3]));
    vantor::MoveCursor(item.Column, item.Row);
    vantor::OutputText(item.Text);
    Previous = Current;
}

void HandleMenuKey() {
    if (IsExemptKey(Menu, Key)) {
        CurrentAllowed = false;
        Navigating = false;
        ExemptExit = true;
    }
    // An exempt key leaves as itself, even when it is also an item's hotkey.
    if (Menu.HotkeysOn && Key != 0 && !ExemptExit) {
        auto security = static_cast<std::uint16_t>(vantor::ExitNumber(vantor::exitinfo::Security));
        const std::uint8_t* sets = vantor::ExitInfo.bytes + vantor::exitinfo::FlagSets.offset;
        HotkeyResult r = MatchHotkey(Menu, Current, Key, security, sets);
        Current = r.Current;
        if (r.Chosen) CurrentAllowed = true;
        Key = r.Key;
    }
    if (Key == vantor::key::kEnter && CurrentAllowed) Navigating = false;
    Current = MoveBar(Menu, Current, ExtKey);
    RedrawMenu();
}

void ActOnItem() {
    const MenuItem& item = Menu.Item(Current);
    vantor::SaveScreen(kMenuSaveSlot);
    if (!item.Display.empty()) vantor::ShowDisplayFile(item.Display, 0);
    if (item.Spawn.empty() && item.Display.empty()) {
        if (item.SavePos) {
            std::string name = CallerName().substr(0, 35);
            // The caller starts at the menu's first item next time; the log says why.
            if (vantor::Status saved = WritePositionFile(PositionFile, item.Hotkey, name);
                !saved.Ok())
                vantor::WriteLogLine('!',
                                     "Position file not written: " + vantor::ProblemLine(saved));
        }
        MenuActive = false;
        LeaveWithKey(item.Hotkey);
    }
    // Can what a caller typed reach this? Only through the macros: the line is the menu
    // script's, and RunCommand quotes the caller's name where it goes in.
    if (!item.Spawn.empty()) vantor::RunCommand(item.Spawn);
    MenuActive = true;
    Key = 0;
    Navigating = true;
    vantor::RestoreScreen(kMenuSaveSlot, true);
}

void MenuLoop() {
    for (;;) {
        if (!MenuActive) vantor::EndSession();
        while (Navigating && vantor::Online) {
            vantor::SessionWatchdog();
            Key = vantor::PollKey(ExtKey);
            bool idle = Key == 0 && ExtKey == 0;
            HandleMenuKey();
            if (idle && Navigating) vantor::WaitForInput();
        }
        if (!vantor::Online) vantor::EndSession();
        if (ExemptExit) LeaveWithKey(Key);
        if (CurrentAllowed)
            ActOnItem();
        else
            Navigating = true;  // nothing was chosen: keep reading keys, never spin
    }
}

void RunMenu() {
    StartMenu();
    MenuLoop();
}

}  // namespace lumora
