// Hang-up and lock-out from the console keys: DTR dropped, the engine's own shut-down with
// exit code 0, the record written back as it stood in memory, and no log line of their own.
#include "engine/sysop/hangup.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/sysop/hotkeys.h"
#include "tests/engine/sysop/sysop_fixture.h"
#include "tests/support/session_end.h"

namespace {

namespace ei = vantor::exitinfo;
using coretest::ReadText;
using coretest::WriteText;
using sysoptest::SysopTest;

class HangupTest : public SysopTest {
  protected:
    // Takes the key and ends the program as its main does; the line was dropped first.
    void EndWithKey(std::uint8_t scan) {
        SetExit(ei::TimeRemaining, 17);  // a change made during the call
        EXPECT_EQ(vantor_test::ExitCodeOf([&] { vantor::HandleSysopKey(scan); }), 0);
        ASSERT_FALSE(fake.DtrChanges().empty());
        EXPECT_FALSE(fake.DtrChanges().front()) << "DTR dropped";
    }
    std::size_t LogLines() const {
        const std::string log = Log();
        return static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n'));
    }
};

TEST_F(HangupTest, AltHDropsTheLineAndShutsDown) {
    Start("[EXITINFO.BBS]\nSecurity = 100\n");
    EndWithKey(0x23);
    EXPECT_EQ(OnDisk(ei::TimeRemaining), 17u);
    EXPECT_EQ(OnDisk(ei::Security), 100u);
    EXPECT_NE(Log().find("Engine terminated."), std::string::npos);
    EXPECT_EQ(LogLines(), 1u) << Log();
}

TEST_F(HangupTest, AltLLeavesLevelZeroAndTheRestOfTheRecordAsItStood) {
    Start("[EXITINFO.BBS]\nSecurity = 100\n");
    EndWithKey(0x26);
    EXPECT_EQ(OnDisk(ei::Security), 0u);
    EXPECT_EQ(OnDisk(ei::TimeRemaining), 17u);
    EXPECT_EQ(LogLines(), 1u) << Log();
}

}  // namespace
