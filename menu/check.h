// The menu check: reads a menu script exactly as the menu would and lists, with line
// numbers, everything the reader passes over silently or that cannot work on the screen,
// so that a sysop can mend a script before callers meet it. It changes no file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lumora {

// One finding of the check; Line is 1-based, 0 for the script as a whole.
struct CheckFinding {
    int Line;
    std::string Text;
};

// Checks a script text. Display files are looked up through the engine's display-file
// search in each of the three graphics modes, so ProgramDir (and SystemTextPath, when a
// CONFIG.RA was read) must be set; each start screen and display file found is shown on
// the local screen, in the window above the status bar, as a trial that waits for nothing.
// Findings come sorted by line.
std::vector<CheckFinding> CheckMenuText(std::string_view text);

// The report line of a finding: "MAIN.LUM:12: text", or "MAIN.LUM: text" for line 0.
std::string CheckLine(std::string_view fileName, const CheckFinding& finding);

// The "/CHECK name" command: sets up the directories the menu would use (RA, when set,
// gives CONFIG.RA for the system text path), checks ProgramDir + name + ".LUM", prints one
// line per finding on standard output and returns the program's exit code: 0 when nothing
// was found, 1 otherwise (a script that cannot be read counts as a finding).
int RunMenuCheck(std::string_view menuName);

}  // namespace lumora
