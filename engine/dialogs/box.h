// Framed boxes with a title and a drop shadow, drawn on the local screen only.
#pragma once

#include <string_view>

namespace vantor {

// A box from (x1, y1) to (x2, y2), 1-based in the current window, in the frame and window
// colours of CONFIG.RA, with its shadow one column right and one row below. The frame
// colours stay current afterwards.
void DrawBox(int x1, int y1, int x2, int y2, std::string_view title);

}  // namespace vantor
