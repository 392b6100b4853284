// The session state's own rules.
#include "engine/state/session.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using namespace vantor;

TEST(SessionState, TheTimeWarningFallsDueInTheLastThreeMinutesOnly) {
    const struct {
        std::uint32_t left;
        bool due;
    } cases[] = {{0, false}, {1, true}, {2, true}, {3, true}, {4, false}, {0xFFFF, false}};
    for (const auto& c : cases) {
        Engine().Session.WatchFlags = kNodeMessageShown;
        NoteMinutesLeft(c.left);
        EXPECT_EQ((Engine().Session.WatchFlags & kWarningDue) != 0, c.due) << c.left;
        EXPECT_TRUE(Engine().Session.WatchFlags & kNodeMessageShown)
            << "other bits stay: " << c.left;
    }
    Engine().Session.WatchFlags = kWarningDue;
    NoteMinutesLeft(10);
    EXPECT_TRUE(Engine().Session.WatchFlags & kWarningDue) << "a warning already due stays due";
    Engine().Session.WatchFlags = 0;
}

}  // namespace
