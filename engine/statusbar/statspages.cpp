// The statistics pages' lines. The figures are not gathered yet, so every page is blank.
#include "engine/statusbar/statspages.h"

namespace vantor {

std::string StatsPageLines[kLastStatsPage - kFirstStatsPage + 1][2];

void BuildStatsPage(int page) {
    if (page < kFirstStatsPage || page > kLastStatsPage) return;
    StatsPageLines[page - kFirstStatsPage][0].clear();
    StatsPageLines[page - kFirstStatsPage][1].clear();
}

}  // namespace vantor
