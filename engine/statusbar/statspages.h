// The extra statistics pages 2 to 7 of the status bar: two lines of up to 80 characters
// each, built afresh whenever the page is drawn.
#pragma once

#include <string>

namespace vantor {

constexpr int kFirstStatsPage = 2;
constexpr int kLastStatsPage = 7;

// StatsPageLines[page - 2][0] is the first line of `page`, [1] the second.
extern std::string StatsPageLines[kLastStatsPage - kFirstStatsPage + 1][2];

// Builds both lines of a page 2..7 afresh from the current data: line 1 of 80 characters,
// line 2 of 79 or 80, of which the bar shows the first 79. Other page numbers change
// nothing, and the other pages keep their last build.
void BuildStatsPage(int page);

}  // namespace vantor
