// The sysop's two-line status bar at the foot of the local screen.
#pragma once

namespace vantor {

// Draws the page that ExitInfo's StatusPage names on rows 24-25 of the local screen and
// selects the text window of ScreenLayout; the window's cursor and the current colour are
// left as they were. The caller's screen is never touched.
void DrawStatusBar();

}  // namespace vantor
