// The engine's state object: one reset brings every part back to its start values.
#include "engine/bbsfiles/records.h"

#include <gtest/gtest.h>

namespace {

using namespace vantor;

// Each part of the state gets values that differ from its start values. In the larger records and
// the page table the last element is used, so a reset that clears only the front of them fails
// here.
TEST(EngineState, OneResetBringsEveryPartBackToItsStartValues) {
    EngineState& e = Engine();
    // Comparing addresses shows that Engine() returns the same object on each call and not a copy.
    EXPECT_EQ(&e, &Engine()) << "one object for the whole program";
    e.Session.Online = true;
    e.Session.ScreenLayout = kLayoutChatLower;
    e.Session.NodeDir = "/bbs/node1/";
    e.Session.CallerXtermLike = true;
    e.Display.SavedRow = 12;
    e.Display.TrialKeyWaits = 3;
    e.StatusBar.StatsPageLines[kLastStatsPage - kFirstStatsPage][1] = "last page";
    e.Records.ExitInfo.bytes[kExitInfoSize - 1] = 0x5A;
    e.Records.ConfigRa.bytes[0] = 1;
    e.Records.UserOn.bytes[kUserOnSize - 1] = 2;
    e.Records.FileGroup.bytes[0] = 3;
    e.Records.PagingModeKnown = true;
    e.Records.ProtocolName = "Zmodem";

    // The checks below go through the reference taken before this call, so the reset has to work
    // on the existing object. Code that holds such a reference across a reset then sees the start
    // values.
    ResetEngine();

    EXPECT_FALSE(e.Session.Online);
    EXPECT_EQ(e.Session.ScreenLayout, kLayoutAboveStatusBar) << "the status bar is on at start";
    EXPECT_EQ(e.Session.NodeDir, "");
    EXPECT_FALSE(e.Session.CallerXtermLike);
    EXPECT_EQ(e.Display.SavedRow, 0);
    EXPECT_EQ(e.Display.TrialKeyWaits, 0);
    EXPECT_EQ(e.StatusBar.StatsPageLines[kLastStatsPage - kFirstStatsPage][1], "");
    EXPECT_EQ(e.Records.ExitInfo.bytes[kExitInfoSize - 1], 0);
    EXPECT_EQ(e.Records.ConfigRa.bytes[0], 0);
    EXPECT_EQ(e.Records.UserOn.bytes[kUserOnSize - 1], 0);
    EXPECT_EQ(e.Records.FileGroup.bytes[0], 0);
    EXPECT_FALSE(e.Records.PagingModeKnown);
    EXPECT_EQ(e.Records.ProtocolName, "");
}

}  // namespace
