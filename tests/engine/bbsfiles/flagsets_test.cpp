// The caller's four flag sets as text and back.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/bbsfiles/exitinfo.h"
#include "engine/bbsfiles/flagsets.h"
#include "engine/bbsfiles/records.h"

namespace {

using namespace vantor;

TEST(FlagSets, SetFromTextReplacesTheWholeByte) {
    std::memset(Engine().Records.ExitInfo.bytes, 0, kExitInfoSize);
    const std::uint32_t at = exitinfo::FlagSets.offset;
    Engine().Records.ExitInfo.bytes[at + 0] = 0xFF;
    Engine().Records.ExitInfo.bytes[at + 1] = 0x5A;
    SetFlagSet(1, "x-X");
    EXPECT_EQ(Engine().Records.ExitInfo.bytes[at + 0], 0x05);  // flags 1 and 3 only
    EXPECT_EQ(Engine().Records.ExitInfo.bytes[at + 1], 0x5A);  // the other sets are untouched
    EXPECT_EQ(FlagSetText(1), "X-X-----");
    SetFlagSet(4, "XXXXXXXXX");  // only eight characters count
    EXPECT_EQ(Engine().Records.ExitInfo.bytes[at + 3], 0xFF);
    EXPECT_EQ(FlagSetText(2), "-X-XX-X-");  // 0x5A: flags 2, 4, 5, 7
    // Set numbers outside A-D touch nothing around the flag sets.
    SetFlagSet(0, "XXXXXXXX");
    SetFlagSet(5, "XXXXXXXX");
    EXPECT_EQ(Engine().Records.ExitInfo.bytes[at - 1], 0);
    EXPECT_EQ(Engine().Records.ExitInfo.bytes[at + 4], 0);
    EXPECT_EQ(FlagSetText(5), "");
}

}  // namespace
