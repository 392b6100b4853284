// Storage of the registered actions, and the two that do not return.
#include "engine/state/hooks.h"

#include "platform/platform.h"

namespace vantor {

EngineHooks Hooks;
void (*LostCallUndo)() = nullptr;

void SetLostCallUndo(void (*undo)()) {
    LostCallUndo = undo;
}

void HookedHangUp() {
    if (Hooks.hangUp) Hooks.hangUp();
    plat::Exit(0);
}

void HookedEndSession() {
    if (Hooks.endSession) Hooks.endSession();
    plat::Exit(0);
}

}  // namespace vantor
