// Boxes, their shadow and the notice box.
#include "engine/dialogs/box.h"

#include "tests/engine/dialogs/dialog_fixture.h"
#include "tests/support/screen_dump.h"

namespace dialogtest {
namespace {

using vantor_test::FakePlatform;

TEST_F(DialogTest, BoxWithTitleAndShadow) {
    FillScreen('.');
    vantor::DrawBox(27, 11, 54, 15, " Select ");
    // The dots under the box make visible which cells it and its shadow leave alone.
    vantor_test::ExpectGolden("box_select", 10, 17);

    EXPECT_EQ(FakePlatform::ScreenRow(11).substr(26, 28),
              "\xD5" + std::string(18, '\xCD') + " Select \xB8");
    // The title ends right before the upper corner, while the mark at the bottom starts two cells
    // after the lower one.
    EXPECT_EQ(FakePlatform::ScreenRow(15).substr(26, 28),
              "\xD4\xCD\xC4Tiv\xC4" + std::string(20, '\xCD') + "\xBE");
    // The shadow darkens column 55 on rows 12-16 and row 16 in columns 28-54, and keeps
    // the characters under it.
    for (int row = 12; row <= 16; ++row) EXPECT_EQ(FakePlatform::AttrAt(55, row), 8) << row;
    for (int col = 28; col <= 54; ++col) EXPECT_EQ(FakePlatform::AttrAt(col, 16), 8) << col;
    // The shadow is shifted one cell right and one down, so these two cells beside the corners
    // keep the fill colour.
    EXPECT_EQ(FakePlatform::AttrAt(55, 11), 0x17);
    EXPECT_EQ(FakePlatform::AttrAt(27, 16), 0x17);
    EXPECT_EQ(FakePlatform::CharAt(55, 13), '.');
    EXPECT_EQ(plat::TextAttr(), kFrameAttr);
}

TEST_F(DialogTest, BoxInTheCornerHasNoShadowAndNeverScrolls) {
    FillScreen('.');
    const std::string top = FakePlatform::ScreenRow(1);
    // The box ends at the last column and row, so its shadow would fall on column 81 and row 26,
    // off the screen.
    vantor::DrawBox(61, 21, 80, 25, "");
    EXPECT_EQ(FakePlatform::ScreenRow(1), top);
    EXPECT_EQ(FakePlatform::ScreenRow(21).substr(60), "\xD5" + std::string(18, '\xCD') + "\xB8");
    // Writing this last cell as ordinary output would scroll the screen and carry the corner up to
    // row 24.
    EXPECT_EQ(FakePlatform::CharAt(80, 25), 0xBE);
    for (int row = 1; row <= 25; ++row)
        for (int col = 1; col <= 60; ++col) ASSERT_EQ(FakePlatform::AttrAt(col, row), 0x17);
}

TEST_F(DialogTest, NoticeBox) {
    FillScreen(' ');
    vantor::DrawNotice(" Error ", "  Carrier Lost  ");
    vantor_test::ExpectGolden("notice_carrier_lost", 10, 16);
    EXPECT_EQ(FakePlatform::ScreenRow(13).substr(31, 16), "  Carrier Lost  ");
    // Unlike DrawBox, the notice leaves the window colour set, not that of the frame.
    EXPECT_EQ(plat::TextAttr(), kWindowAttr);
}

}  // namespace
}  // namespace dialogtest
