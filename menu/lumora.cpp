// The program entry: the platform, Lumora's identity for the engine, and the engine's
// start; the menu itself runs between start-up and shut-down.
#include "menu/lumora.h"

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

}  // namespace

int LumoraMain(int argc, char** argv) {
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

    vantor::ProgramTitle = kProgramTitle;
    vantor::ProgramBanner = Banner();
    vantor::UsageText = "     LUMORA.EXE [Config File] \r\n  or LUMORA.EXE /SETUP For Engine Setup";
    vantor::CursorKeysReserved = true;

    if (tool == "/CHECK") lumora::RunMenuCheck(vantor::Param(2));
    if (tool == "/VIEW") lumora::RunMenuView();
    vantor::EngineStartup();

    lumora::RunMenu();
}
