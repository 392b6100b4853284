// Lumora's program entry: hands over to the menu program.
#include "menu/lumora.h"

int main(int argc, char** argv) {
    return LumoraMain(argc, argv);
}
