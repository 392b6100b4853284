// Running other programs: the star macros of command lines, the drop files brought up to
// date for the child, and the door stepping out of the way while the child runs.
#pragma once

#include <string>
#include <string_view>

#include "engine/shell/commandline.h"
#include "platform/platform.h"

namespace vantor {

// Runs a command line with star macros through the command interpreter and puts the
// session back afterwards. An empty line is the sysop's shell.
void RunCommand(std::string_view line, plat::CommandFor who = plat::CommandFor::Caller);

// Shows the output of a program relayed to the caller on the local screen, as the door's
// own output is shown: its ANSI sequences carried out there, one cut by the end of a read
// completed by the next. Nothing is sent to the caller. RunCommand has the platform call it.
void MirrorProgramOutput(std::string_view bytes) noexcept;

// What the macros stand for in the session as it is now.
MacroValues SessionMacroValues();

// Every occurrence of `macro` (any case) replaced by `value`; inserted values are not
// searched again; the result is cut at the string cap.
std::string ReplaceMacro(std::string_view line, std::string_view macro, std::string_view value);
// The first occurrence of `macro` (any case) removed.
std::string DeleteMacro(std::string_view line, std::string_view macro);

}  // namespace vantor
