// The settings bytes inside the program file, as built and as read back.
#include "engine/state/settings.h"

#include "tests/support/corefixture.h"

namespace {

using namespace vantor;

TEST(EngineSettings, AsBuiltLoadsEverythingAndWaitsThirtyMs) {
    EXPECT_EQ(StartupFiles1(), 255);
    EXPECT_EQ(StartupFiles2(), 255);
    EXPECT_EQ(ExtCharDelay(), 30);
    EXPECT_TRUE(AliasInStatusBar());
    EXPECT_TRUE(InitCloseFossil());
}

TEST(EngineSettings, SwitchesAreTheirOwnBits) {
    // Clears one bit and leaves the other seven set; the second half does the reverse, so neither
    // switch can be reading the other's bit.
    coretest::SetSettingsByte(kStartupFiles2Byte, 0xFF & ~kAliasInStatusBarBit);
    EXPECT_FALSE(AliasInStatusBar());
    EXPECT_TRUE(InitCloseFossil());
    coretest::SetSettingsByte(kStartupFiles2Byte, kAliasInStatusBarBit);
    EXPECT_TRUE(AliasInStatusBar());
    EXPECT_FALSE(InitCloseFossil());
    // Back to 255, and to 30 below, the values the as-built test expects. EXPECT does not end a
    // test, so this runs even after a failed check.
    coretest::SetSettingsByte(kStartupFiles2Byte, 0xFF);
    coretest::SetSettingsByte(kExtCharDelayByte, 0);
    EXPECT_EQ(ExtCharDelay(), 0);
    coretest::SetSettingsByte(kExtCharDelayByte, 30);
}

}  // namespace
