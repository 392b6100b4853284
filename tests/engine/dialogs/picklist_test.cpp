// The pick list: wrapping selection, redraws and the keys that end it.
#include "engine/dialogs/picklist.h"

#include "engine/dialogs/box.h"
#include "engine/state/session.h"
#include "engine/term/keycodes.h"
#include "tests/engine/dialogs/dialog_fixture.h"
#include "tests/support/screen_dump.h"

namespace dialogtest {
namespace {

using vantor_test::FakePlatform;

constexpr std::string_view kLabels[] = {"  Use Paging Hours  ", "  Turn Paging OFF   ",
                                        "  Turn Paging ON    "};
using vantor::scan::kDown;
using vantor::scan::kUp;

TEST_F(DialogTest, PickListScreen) {
    FillScreen(' ');
    vantor::DrawBox(34, 13, 55, 17, " Paging Options ");
    keys.fake.TypeLocal(Ext(kDown) + "\r");
    const vantor::PickResult r = vantor::PickList(kLabels, 35, 14, 0);
    EXPECT_EQ(r.choice, 1);
    vantor_test::ExpectGolden("picklist_paging", 12, 18);
}

TEST_F(DialogTest, PickListKeys) {
    struct Case {
        int initial;
        std::string keys;
        std::uint8_t key;
        int choice;
    };
    const Case cases[] = {
        {2, Ext(kDown) + "\r", 13, 0},               // the last wraps to the first
        {0, Ext(kUp) + "\r", 13, 2},                 // the first wraps to the last
        {1, Ext(kDown) + "\x1b", 27, 2},             // Escape ends too
        {1, "a" + Ext(0x4B) + " \t" + "\r", 13, 1},  // other keys do nothing
        {-1, "\r", 13, -1},                          // nothing selected at first
        {-1, Ext(kDown) + "\r", 13, 0},
        {7, Ext(kUp) + "\r", 13, 2},
    };
    for (const Case& c : cases) {
        keys.fake.TypeLocal(c.keys);
        const vantor::PickResult r = vantor::PickList(kLabels, 35, 14, c.initial);
        EXPECT_EQ(r.key, c.key) << c.initial;
        EXPECT_EQ(r.choice, c.choice) << c.initial;
        EXPECT_FALSE(keys.fake.LocalKeysLeft());
        // What is left on the screen shows the final selection.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(FakePlatform::AttrAt(36, 14 + i), i == c.choice ? kBarAttr : kWindowAttr);
    }
}

TEST_F(DialogTest, PickListWaitsWithoutReadingTheCaller) {
    vantor::Engine().Session.RemoteActive = true;
    keys.fake.CallerSends("xyz");
    int idles = 0;
    keys.fake.onIdle = [&] {
        if (++idles == 5) keys.fake.TypeLocal("\r");
    };
    const vantor::PickResult r = vantor::PickList(kLabels, 35, 14, 0);
    EXPECT_EQ(r.key, 13);
    EXPECT_TRUE(keys.fake.CallerBytesLeft());
    EXPECT_GE(keys.fake.ElapsedMs(), 4u * 20);  // each pass slept a slice
}

}  // namespace
}  // namespace dialogtest
