// Shared set-up of the sysop console tests: a board written by the board writer with a
// caller on line, the session loaded from it as at start-up, the fake platform, and the
// status bar on the screen; and the script of steps a test lays out for the waits.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "engine/bbsfiles/exitinfo.h"
#include "engine/bbsfiles/sysfiles.h"
#include "engine/state/session.h"
#include "engine/statusbar/statusbar.h"
#include "engine/term/output.h"
#include "platform/platform.h"
#include "tests/support/corefixture.h"
#include "tests/support/fake_platform.h"

namespace sysoptest {

using coretest::ReadText;
using coretest::WriteText;

// The steps a test lays out in advance (keys the sysop or the caller types later, checks of
// the screen as it then stands), one taken each time the program waits with nothing to do.
// Declared after the fake platform it drives, so that it lets go of the platform first.
class IdleSteps : public std::deque<std::function<void()>> {
  public:
    explicit IdleSteps(vantor_test::FakePlatform& fake) : fake_(fake) {
        fake_.onIdle = [this] {
            if (empty()) return;
            const std::function<void()> step = front();
            pop_front();
            step();
        };
    }
    ~IdleSteps() { fake_.onIdle = nullptr; }
    IdleSteps(const IdleSteps&) = delete;
    IdleSteps& operator=(const IdleSteps&) = delete;

  private:
    vantor_test::FakePlatform& fake_;
};

class SysopTest : public coretest::CoreTest {
  protected:
    // Writes and loads the board; `description` is added to a node-1 board whose caller
    // has 60 minutes at level 100.
    void Start(const std::string& description = "") {
        Board("[DOOR.SYS]\nNodeNumber = 1\n" + description);
        vantor::NodeDir = dirs.nodeDir;
        vantor::SystemDir = dirs.systemDir;
        vantor::NodeNumber = "1";
        vantor::Online = true;
        vantor::RemoteActive = true;
        vantor::CursorKeysReserved = false;
        ASSERT_TRUE(vantor::LoadExitInfo().Ok());
        ASSERT_TRUE(vantor::LoadConfig().Ok());
        ASSERT_TRUE(vantor::LoadLanguage().Ok());
        (void)vantor::LoadLimits(static_cast<std::uint16_t>(Exit(vantor::exitinfo::Security)));
        (void)vantor::LoadPagingMode();
        WriteText(dirs.nodeDir + "RA.LOG", "");
        vantor::ScreenLayout = 1;
        vantor::DrawStatusBar();
        plat::GotoXY(1, 1);
        fake.ClearCallerReceived();
    }

    static std::uint32_t Exit(vantor::UnsignedField f) { return vantor::ExitNumber(f); }
    static void SetExit(vantor::NumberField f, std::int64_t v) { vantor::SetExitNumber(f, v); }

    // A field of EXITINFO.BBS as it is on disk.
    std::uint32_t OnDisk(vantor::UnsignedField f) const {
        const std::string bytes = ReadText(dirs.nodeDir + "EXITINFO.BBS");
        if (bytes.size() < vantor::kExitInfoSize) return 0xFFFFFFFF;
        return vantor::GetNumber(reinterpret_cast<const std::uint8_t*>(bytes.data()), f);
    }

    std::string Log() const { return ReadText(dirs.nodeDir + "RA.LOG"); }

    static std::string Screen() {
        return std::string(reinterpret_cast<const char*>(plat::VideoMemory()), plat::kVideoBytes);
    }
    // An extended key as the keyboard gives it: 0, then the scan code.
    static std::string Ext(std::uint8_t scan) { return std::string(1, '\0') + char(scan); }

    vantor_test::FakePlatform fake;
};

}  // namespace sysoptest
