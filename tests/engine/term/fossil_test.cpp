// The FOSSIL wrapper: when the driver is opened and released, how the link flag follows
// the carrier, and the look-ahead that counts as caller activity.
#include "engine/term/fossil.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/engine/term/term_fixture.h"

namespace termtest {
namespace {

using namespace vantor;

// Drives the open, close, peek and read calls of the wrapper against a fake driver that counts
// opens and releases and lets a test set the carrier or queue caller bytes. Two things steer the
// outcome: the settings bit that says whether the engine opens the driver itself, and the shared
// RemoteActive flag, which FossilOpen sets from the carrier and the read calls consult. The tests
// set both first, then call the wrapper and look at the fake's counters.
constexpr std::uint8_t kAllSet = 0xFF;
// Differs from kAllSet in one bit, so a different outcome can be put down to that bit.
constexpr std::uint8_t kWithoutInitClose = 0xFF & ~kInitCloseFossilBit;

class FossilTest : public TermTest {
  protected:
    void SetUp() override {
        TermTest::SetUp();
        // Has to follow the base set-up to have the last word. With the link off at the start, a
        // true seen after FossilOpen was put there by FossilOpen.
        RemoteActive = false;
    }
};

TEST_F(FossilTest, EngineOpensAndClosesTheDriver) {
    SettingsByte bits(kStartupFiles2Byte, kAllSet);
    FossilPort = 1;
    EXPECT_TRUE(FossilOpen().Ok());
    EXPECT_TRUE(RemoteActive);
    EXPECT_EQ(fake_.InitCalls(), 1);
    EXPECT_EQ(fake_.LastPort(), 1);
    // Shut-down closes twice; each close releases the driver again.
    FossilClose();
    FossilClose();
    EXPECT_EQ(fake_.DeinitCalls(), 2);
    EXPECT_TRUE(RemoteActive);
}

TEST_F(FossilTest, MissingDriverFailsAfterTheCarrierTest) {
    SettingsByte bits(kStartupFiles2Byte, kAllSet);
    fake_.SetInitResult(false);
    EXPECT_FALSE(FossilOpen().Ok());
    EXPECT_TRUE(RemoteActive) << "set from the carrier before the answer is judged";
    fake_.SetCarrier(false);
    EXPECT_FALSE(FossilOpen().Ok());
    EXPECT_FALSE(RemoteActive);
}

TEST_F(FossilTest, LocalCallNeverUsesTheLine) {
    SettingsByte bits(kStartupFiles2Byte, kAllSet);
    FossilPort = plat::kLocalPort;
    fake_.CallerSends("x");
    EXPECT_TRUE(FossilOpen().Ok());
    EXPECT_FALSE(RemoteActive);
    EXPECT_FALSE(RemoteKeyWaiting());
    EXPECT_EQ(ReadRemoteChar(), "");
    FossilClose();
    EXPECT_EQ(fake_.DeinitCalls(), 0);
}

TEST_F(FossilTest, BoardOwnedDriverIsAttachedOnceAndNeverReleased) {
    SettingsByte bits(kStartupFiles2Byte, kWithoutInitClose);
    fake_.SetInitResult(false);
    EXPECT_TRUE(FossilOpen().Ok()) << "not the engine's initialisation, so nothing to report";
    EXPECT_TRUE(RemoteActive) << "the carrier says a caller is connected";
    fake_.SetCarrier(false);
    EXPECT_TRUE(FossilOpen().Ok());
    EXPECT_FALSE(RemoteActive);
    EXPECT_LE(fake_.InitCalls(), 1);
    // The link is switched on again so that the missing release is due to the settings bit and not
    // to an idle link.
    RemoteActive = true;
    FossilClose();
    EXPECT_EQ(fake_.DeinitCalls(), 0);
}

TEST_F(FossilTest, WaitingByteCountsAsActivityWithoutBeingRead) {
    RemoteActive = true;
    IdleSeconds = 42;
    EXPECT_FALSE(RemoteKeyWaiting());
    EXPECT_EQ(IdleSeconds, 42);
    fake_.CallerSends("k");
    EXPECT_TRUE(RemoteKeyWaiting());
    EXPECT_EQ(IdleSeconds, 0);
    EXPECT_TRUE(fake_.CallerBytesLeft());
    EXPECT_EQ(ReadRemoteChar(), "k");
    EXPECT_EQ(ReadRemoteChar(), "");
}

TEST_F(FossilTest, NoReadWithoutCarrierOrLink) {
    fake_.CallerSends("ab");
    EXPECT_EQ(ReadRemoteChar(), "") << "link not in use";
    RemoteActive = true;
    fake_.SetCarrier(false);
    EXPECT_EQ(ReadRemoteChar(), "") << "carrier gone";
    EXPECT_FALSE(CarrierPresent());
    fake_.SetCarrier(true);
    EXPECT_TRUE(CarrierPresent());
    // Getting "a" here also shows that the two refused reads above took nothing from the line.
    EXPECT_EQ(ReadRemoteChar(), "a");
}

TEST_F(FossilTest, DroppingDtrHangsUp) {
    SetDtr(false);
    EXPECT_EQ(fake_.DtrChanges(), std::vector<bool>{false});
    EXPECT_FALSE(CarrierPresent());
}

}  // namespace
}  // namespace termtest
