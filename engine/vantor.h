// The Vantor door engine's public interface: what a door program built on the engine
// uses. The program sets its identity (ProgramTitle, ProgramBanner, UsageText,
// CursorKeysReserved), calls EngineStartup, runs its session through the output, input,
// display-file and logging operations below. Whatever ends the session (EndSession, from
// the program or deep in the engine) unwinds to the program's main, which catches the
// SessionEnd and returns EndProcess's code: the shut-down runs there, once. It answers
// --help and --version through AnswerGnuOption and reads numbers with the platform's
// readers.
#pragma once

#include "engine/bbsfiles/activitylog.h"
#include "engine/bbsfiles/exitinfo.h"
#include "engine/bbsfiles/fileio.h"
#include "engine/bbsfiles/flagsets.h"
#include "engine/bbsfiles/record.h"
#include "engine/bbsfiles/records.h"
#include "engine/core/lifecycle.h"
#include "engine/core/watchdog.h"
#include "engine/display/displayfile.h"
#include "engine/display/prompts.h"
#include "engine/shell/runcommand.h"
#include "engine/state/session.h"
#include "engine/term/fossil.h"
#include "engine/term/input.h"
#include "engine/term/keycodes.h"
#include "engine/term/output.h"
#include "engine/term/screensave.h"
#include "engine/util/beep.h"
#include "engine/util/datetime.h"
#include "engine/util/gnuoptions.h"
#include "engine/util/text.h"
#include "platform/numbers.h"
#include "platform/platform.h"

// The host services a door program takes from the engine: files through the board's path
// resolver, the local screen's video memory and window, the keyboard buffer, the idle
// wait and the process's start and end.
namespace vantor {

using plat::ClrScr;
using plat::ConsoleInfo;
using plat::ConsoleLine;
using plat::ConsoleWrite;
using plat::File;
using plat::FileDelete;
using plat::FileExists;
using plat::FileOpen;
using plat::HasLocalConsole;
using plat::IdleWait;
using plat::kScreenCols;
using plat::kScreenRows;
using plat::kVideoBytes;
using plat::ListFiles;
using plat::LocalKeyWaiting;
using plat::OpenMode;
using plat::Param;
using plat::ParamCount;
using plat::ProblemLine;
using plat::ReadWholeFile;
using plat::Result;
using plat::SetConsoleInfo;
using plat::SetTextAttr;
using plat::Status;
using plat::StuffKey;
using plat::VideoMemory;
using plat::WhereX;
using plat::WhereY;

// Sets up the host layer from the command line and the environment; returns the problems
// with its settings as one-line messages.
inline std::vector<std::string> StartHost(int argc, char** argv) {
    return plat::Init(argc, argv);
}

}  // namespace vantor
