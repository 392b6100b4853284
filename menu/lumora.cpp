// The program entry: the platform, Lumora's identity for the engine, and the engine's
// start; the menu itself runs between start-up and shut-down.
#include "menu/lumora.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/vantor.h"
#include "menu/check.h"
#include "menu/runtime.h"
#include "menu/view.h"

namespace {

constexpr const char* kProgramTitle = "Lumora v0.2Alpha";
constexpr const char* kShortTitle = "Lumora v0.2a";
constexpr const char* kMakersCredit = " - a lightbar menu door by Hollinworth Software";

// The 80-column banner line of the status bar's credit page.
std::string Banner() {
    std::string line = vantor::RepeatChar(' ', 10) + kShortTitle + kMakersCredit;
    line.resize(80, ' ');
    return line;
}

constexpr const char* kHelp =
    "Usage: lumora MENU [NODEDIR]\n"
    "       lumora /SETUP\n"
    "       lumora /CHECK MENU\n"
    "       lumora /VIEW MENU [/SEC=LEVEL] [/FLAGS=A1,B3,...] [/MODE=ASCII|ANSI|AVATAR]\n"
    "                         [/NAME=USER] [/TIME=MINUTES]\n"
    "       lumora --help | --version\n"
    "\n"
    "Runs the lightbar menu MENU.LUM, read from the directory of the path the program was\n"
    "started by (a link to the program beside the menus works), for the caller whose\n"
    "DOOR.SYS and EXITINFO.BBS are in NODEDIR (default: the current directory).\n"
    "\n"
    "  /SETUP   edit the engine settings kept inside the program file (F10 saves, Esc\n"
    "           leaves without a change)\n"
    "  /CHECK   list what MENU.LUM skips or what cannot work in it; exit code 1 if any\n"
    "  /VIEW    show the menu on this terminal as a caller with these settings sees it;\n"
    "           no board and no drop files are needed and nothing is written\n"
    "\n"
    "Environment: RA (the RemoteAccess system directory, needed by a call), VANTOR_COM1\n"
    "(the caller line: stdio, fd:N, listen:ADDR:PORT or a device, with ,telnet, and ,utf8\n"
    "or ,cp437 to set the caller's terminal instead of asking it), VANTOR_CONSOLE,\n"
    "VANTOR_KEYBUF, VANTOR_DRIVE_<L>. See lumora(1), and lumora-menu(5) for the menu\n"
    "script and its screens.\n";

// The usage error of a GNU program: an option this program does not have. DOS-style
// switches (/SETUP, /CHECK, /VIEW and the view's options) start with "/" and are no
// options in this sense; a menu name never starts with "-".
bool RefuseDashOptions(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.size() < 2 || arg[0] != '-') continue;
        const std::string text = "lumora: unrecognized option '" + vantor::EscapedText(arg) +
                                 "'\nUsage: lumora MENU [NODEDIR]\n"
                                 "Try 'lumora --help' for more information.\n";
        std::fwrite(text.data(), 1, text.size(), stderr);
        return true;
    }
    return false;
}

}  // namespace

int LumoraMain(int argc, char** argv) {
    if (vantor::AnswerGnuOption(argc, argv, "lumora", kHelp)) return 0;
    if (RefuseDashOptions(argc, argv)) return 2;
    // The sysop's tools beside the menu: "/CHECK name" reports on standard output and so
    // takes no local console; "/VIEW name options" runs the menu without a board.
    const std::string tool = argc > 1 ? vantor::UpperCase(argv[1]) : std::string();
    if (tool == "/CHECK") setenv("VANTOR_CONSOLE", "none", 1);

    // A setting of the platform layer that could not be used is reported, and the layer
    // goes on with its default.
    const std::vector<std::string> problems = vantor::StartHost(argc, argv);
    for (const std::string& problem : problems) vantor::ConsoleLine("\xf9 " + problem);

    vantor::SetTextAttr(7);
    vantor::ClrScr();

    vantor::Engine().Session.ProgramTitle = kProgramTitle;
    vantor::Engine().Session.ProgramBanner = Banner();
    vantor::Engine().Session.UsageText =
        "     lumora MENU [NODEDIR]\r\n  or lumora /SETUP For Engine Setup\r\n"
        "  or lumora /CHECK MENU, lumora /VIEW MENU [options]; lumora --help says more";
    vantor::Engine().Session.CursorKeysReserved = true;

    if (tool == "/CHECK")
        return vantor::EndProcess({lumora::RunMenuCheck(vantor::Param(2)), false});
    // Every end of the session, deep in the menu or the engine, comes back here: the
    // shut-down runs once, and its code is the program's exit code.
    try {
        if (tool == "/VIEW") lumora::RunMenuView();
        vantor::EngineStartup();
        lumora::RunMenu();
    } catch (const vantor::SessionEnd& end) {
        return vantor::EndProcess(end);
    }
}
