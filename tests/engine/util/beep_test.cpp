// The short beep on the local speaker.
#include <gtest/gtest.h>

#include "engine/util/beep.h"
#include "tests/support/fake_platform.h"

namespace {

using namespace vantor;
using vantor_test::FakePlatform;

TEST(Speaker, BeepIsShortHighTone) {
    FakePlatform fake;
    Beep();
    ASSERT_EQ(fake.Tones().size(), 1u);
    EXPECT_EQ(fake.Tones()[0], (std::pair<unsigned, unsigned>{3000, 10}));
}

}  // namespace
