// The menu view: "/VIEW name /SEC=n /FLAGS=A1,B3 /MODE=ANSI" runs a menu on the local
// screen as a caller with those settings would see it, without drop files, a board or a
// caller line, so that a sysop can try a menu before callers do. It opens with a page that
// says how to leave and what the menu check finds. Nothing is logged, no file of the board
// is written and no command is run: a command item shows its expanded command instead.
// Esc, an exit item or an exempt key ends the view with exit code 0 and hands no key to
// the board.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/vantor.h"

namespace lumora {

// Reads the options after the menu name into `caller`: /SEC=level, /FLAGS=tokens (A1 to
// D8, separated by commas or not at all), /MODE=ASCII, ANSI or AVATAR, /NAME=user name and
// /TIME=minutes, in any case. Returns an empty text on success, else a one-line reason.
std::string ReadViewOptions(const std::vector<std::string>& options,
                            vantor::LocalViewCaller& caller);

// The "/VIEW" command: parameter 2 is the menu name, the rest are options. A missing name,
// a bad option or a missing local console prints the reason and the view's usage and ends
// the session with exit code 255 and no shut-down. Never returns.
[[noreturn]] void RunMenuView();

}  // namespace lumora
