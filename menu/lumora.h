// The Lumora menu program: its entry point, called from main().
#pragma once

int LumoraMain(int argc, char** argv);
