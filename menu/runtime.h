// The menu's run time: the state of the bar and the key loop, from the parsed script to
// the end of the session. The program entry starts the engine, then hands over here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lumora {

// The save slot that holds the menu screen while an item's action runs.
constexpr std::uint8_t kMenuSaveSlot = 11;

extern int Current;               // the highlighted item
extern int Previous;              // the item whose bar was drawn last; -1 before the first
extern std::string SavedBarText;  // the cells under the bar, with colour codes
extern bool CurrentAllowed;       // the highlighted item may be chosen
extern bool Navigating;           // the key loop runs
extern bool MenuActive;           // the menu goes on after an action
extern bool ExemptExit;           // an exempt key ended the key loop
extern std::uint8_t Key;          // the last character read, 0 for none
extern std::uint8_t ExtKey;       // its extended scan code, 0 for none

// Everything after the engine's start-up: the script, the start log line, the saved
// position, the user-activity file, the start screen and the menu loop. Never returns.
[[noreturn]] void RunMenu();

// The bar and key-loop state as a menu starts: first item, nothing drawn or read yet.
void ResetMenuState();
// The steps before the loop; sets Current to the first highlighted item.
void StartMenu();
// The menu loop; ends the session (vantor::EndSession), never returns.
[[noreturn]] void MenuLoop();
// One pass of the key loop with the key already read into Key and ExtKey.
void HandleMenuKey();
// Redraws the info area and moves the bar when Current differs from Previous.
void RedrawMenu();
// Carries out the action of item Current; returns when the menu resumes.
void ActOnItem();
// Reads the caller's position file, checks whose it is and deletes it.
void TakeStartPosition();

// Stores keys in the keyboard buffer for the board to read after the program ends. A key
// already waiting there makes the first character lost, as on the PC.
void StuffKeys(std::string_view keys);

}  // namespace lumora
