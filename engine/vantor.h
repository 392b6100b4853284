// The Vantor door engine's public interface: what a door program built on the engine
// uses. The program sets its identity (ProgramTitle, ProgramBanner, UsageText,
// CursorKeysReserved), calls EngineStartup, runs its session through the output, input,
// display-file and logging operations below, and ends through EngineShutdown.
#pragma once

#include "engine/bbsfiles/activitylog.h"
#include "engine/bbsfiles/exitinfo.h"
#include "engine/core/lifecycle.h"
#include "engine/core/session.h"
#include "engine/core/watchdog.h"
#include "engine/display/displayfile.h"
#include "engine/display/prompts.h"
#include "engine/shell/runcommand.h"
#include "engine/term/fossil.h"
#include "engine/term/input.h"
#include "engine/term/output.h"
#include "engine/term/screensave.h"
#include "engine/util/beep.h"
#include "engine/util/datetime.h"
#include "engine/util/flagsets.h"
#include "engine/util/text.h"
