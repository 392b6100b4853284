// Linked into every test program above the platform: each fake platform gives the lower
// layers the actions the engine's top carries out, as the program's start-up would.
#include "engine/core/lifecycle.h"
#include "tests/support/fake_platform.h"

namespace {

const bool kRegistered = (vantor_test::FakePlatform::onInstall = vantor::RegisterEngineHooks, true);

}  // namespace
