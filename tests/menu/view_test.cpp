// The options of a menu view become the caller it shows the menu to.
#include "menu/view.h"

#include <gtest/gtest.h>

namespace lumora {
namespace {

TEST(ViewOptions, SetTheCaller) {
    vantor::LocalViewCaller c;
    EXPECT_EQ(ReadViewOptions(
                  {"/sec=100", "/FLAGS=a1,B3,d8", "/Mode=avatar", "/NAME=Jo Bloggs", "/TIME=5"}, c),
              "");
    EXPECT_EQ(c.Security, 100);
    // The letter picks the set and the digit the bit, 1 << (digit - 1): B3 is bit 0x04 of set 1,
    // and D8 is 0x80 of set 3.
    EXPECT_EQ(c.FlagSets[0], 0x01);
    EXPECT_EQ(c.FlagSets[1], 0x04);
    EXPECT_EQ(c.FlagSets[2], 0x00);
    EXPECT_EQ(c.FlagSets[3], 0x80);
    EXPECT_EQ(c.Attributes2 & 0x02, 0x02);
    EXPECT_EQ(c.UserName, "Jo Bloggs");
    EXPECT_EQ(c.TimeRemaining, 5);
    EXPECT_EQ(ReadViewOptions({"/MODE=ASCII", "/FLAGS=A1A2"}, c), "");
    // The same caller is used again, so ASCII has to clear the avatar bit set above as well as the
    // ANSI bit.
    EXPECT_EQ(c.Attributes1 & 0x08, 0);
    EXPECT_EQ(c.Attributes2 & 0x02, 0);
    EXPECT_EQ(c.FlagSets[0], 0x03);

    vantor::LocalViewCaller defaults;
    EXPECT_EQ(defaults.Attributes1 & 0x08, 0x08) << "an ANSI caller unless told";
}

TEST(ViewOptions, RefuseWhatTheyCannotRead) {
    // These include values one step outside the range: 65536 after 65535, set E after D, and flag
    // 9 after 8.
    for (const char* bad : {"/SEC=65536", "/SEC=", "/SEC=1x", "/FLAGS=E1", "/FLAGS=A9", "/FLAGS=A",
                            "/MODE=RIP", "/NAME=", "/BOGUS", "MAIN"}) {
        vantor::LocalViewCaller c;
        EXPECT_NE(ReadViewOptions({bad}, c), "") << bad;
    }
}

}  // namespace
}  // namespace lumora
