// The sysop's two-line status bar at the foot of the local screen, and the small text
// helpers its pages are built with.
#pragma once

#include <string>
#include <string_view>

namespace vantor {

// Draws the page that ExitInfo's StatusPage names on rows 24-25 of the local screen and
// selects the text window of ScreenLayout; the window's cursor and the current colour are
// left as they were. Pages 1-9 give the bar its rows (ScreenLayout 1 outside split-screen
// chat), page 10 takes it away, any other value draws nothing. The caller's screen is
// never touched.
void DrawStatusBar();

// The text when the flag is set, else as many blanks as it has characters.
std::string FlagOrBlank(bool flag, std::string_view text);

// The text cut to its first n characters, or padded on the right with blanks to n.
std::string FitToWidth(std::string_view text, int n);

// True when the time of day lies within today's paging hours of CONFIG.RA, both ends
// included; hours whose start is after their end never match.
bool WithinPagingHours();

}  // namespace vantor
