// The menu's run time: the state of the bar and the key loop, from the parsed script to
// the end of the session. The program entry starts the engine, then hands over here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lumora {

struct MenuState;

// The save slot that holds the menu screen while an item's action runs.
constexpr std::uint8_t kMenuSaveSlot = 11;

// Everything after the engine's start-up: the script, the start log line, the saved
// position, the user-activity file, the start screen and the menu loop. Never returns.
[[noreturn]] void RunMenu();

// The bar and key-loop state as a menu starts: first item, nothing drawn or read yet.
void ResetMenuState(MenuState& state);
// The steps before the loop; sets Current to the first highlighted item.
void StartMenu(MenuState& state);
// The menu loop; ends the session (vantor::EndSession), never returns.
[[noreturn]] void MenuLoop(MenuState& state);
// One pass of the key loop with the key already read into Key and ExtKey.
void HandleMenuKey(MenuState& state);
// Redraws the info area and moves the bar when Current differs from Previous.
void RedrawMenu(MenuState& state);
// Carries out the action of item Current; returns when the menu resumes.
void ActOnItem(MenuState& state);
// Reads the caller's position file, checks whose it is and deletes it.
void TakeStartPosition(MenuState& state);

// Stores keys in the keyboard buffer for the board to read after the program ends. A key
// already waiting there makes the first character lost, as on the PC.
void StuffKeys(std::string_view keys);

}  // namespace lumora
