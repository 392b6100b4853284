// The menu's state for one run: the parsed script and where it came from, and the state of
// the bar and the key loop. One MenuState is made by the entry that runs a menu and handed
// to every step of the loop.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "menu/script.h"

namespace lumora {

struct MenuState {
    MenuScript Menu;                      // the parsed script
    std::vector<ScriptNote> ScriptNotes;  // what the reader noted on it
    std::string ScriptFile;               // path of the script: ProgramDir + name + ".LUM"
    std::string PositionFile;             // path of the caller's position file for this menu

    int Current = 0;              // the highlighted item
    int Previous = -1;            // the item whose bar was drawn last; -1 before the first
    std::string SavedBarText;     // the cells under the bar, with colour codes
    bool CurrentAllowed = false;  // the highlighted item may be chosen
    bool Navigating = true;       // the key loop runs
    bool MenuActive = true;       // the menu goes on after an action
    bool ExemptExit = false;      // an exempt key ended the key loop
    std::uint8_t Key = 0;         // the last character read, 0 for none
    std::uint8_t ExtKey = 0;      // its extended scan code, 0 for none
};

}  // namespace lumora
