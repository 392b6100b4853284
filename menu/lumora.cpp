// The program entry: sets up the platform and, for now, only starts and ends.
#include "menu/lumora.h"

#include "platform/platform.h"

int LumoraMain(int argc, char** argv) {
    plat::Init(argc, argv);
    plat::Exit(0);
}
