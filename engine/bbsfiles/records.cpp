// The engine's state object, defined here where the types of all its parts are known.
#include "engine/bbsfiles/records.h"

namespace vantor {

namespace {
BoardRecords records{};
EngineState engine{{}, {}, {}, records};
}  // namespace

EngineState& Engine() {
    return engine;
}

void ResetEngine() {
    engine.Session = SessionState{};
    engine.Display = DisplayState{};
    for (auto& page : engine.StatusBar.StatsPageLines)
        for (std::string& line : page) line.clear();
    records = BoardRecords{};
}

}  // namespace vantor
