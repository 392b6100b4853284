// The extra statistics pages 2 to 7 of the status bar: two lines of up to 80 characters
// each, built afresh whenever the page is drawn.
#pragma once

#include <string>

namespace vantor {

constexpr int kFirstStatsPage = 2;
constexpr int kLastStatsPage = 7;

// StatsPageLines[page - 2][0] is the first line of `page`, [1] the second.
extern std::string StatsPageLines[kLastStatsPage - kFirstStatsPage + 1][2];

// Fills the two lines of a page 2..7; other page numbers change nothing. Until the
// statistics are gathered, both lines are blank.
void BuildStatsPage(int page);

}  // namespace vantor
