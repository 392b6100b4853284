// The extra statistics pages 2 to 7 of the status bar: two lines of up to 80 characters
// each, built afresh whenever the page is drawn.
#pragma once

#include <string>

#include "engine/state/session.h"

namespace vantor {

// Builds both lines of a page 2..7 afresh from the current data: line 1 of 80 characters,
// line 2 of 79 or 80, of which the bar shows the first 79. Other page numbers change
// nothing, and the other pages keep their last build.
void BuildStatsPage(int page);

}  // namespace vantor
