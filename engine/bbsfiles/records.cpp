// The engine's state object, defined here where the types of all its parts are known.
// Both are constant-initialised, so they are in place before any code of the program runs.
#include "engine/bbsfiles/records.h"

namespace vantor {

namespace {
constinit BoardRecords records{};
constinit EngineState engine{{}, {}, {}, records};
}  // namespace

EngineState& Engine() {
    return engine;
}

void ResetEngine() {
    engine.Session = SessionState{};
    engine.Display = DisplayState{};
    engine.StatusBar = StatusBarState{};
    records = BoardRecords{};
}

}  // namespace vantor
