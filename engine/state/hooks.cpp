// The table of actions in force, the lost-call undo, and the end of a session.
#include "engine/state/hooks.h"

#include <utility>

namespace vantor {

namespace {

void NoKey(std::uint8_t) {}
void NoCommand(std::string_view) {}
void Nothing() {}

const EngineHooks* g_hooks = &kNoHooks;
void (*g_lostCallUndo)() = Nothing;

}  // namespace

const EngineHooks kNoHooks = {NoKey, NoCommand, Nothing, Nothing, Nothing};

void RegisterHooks(const EngineHooks& table) {
    g_hooks = &table;
}

const EngineHooks& Hooks() {
    return *g_hooks;
}

void SetLostCallUndo(void (*undo)()) {
    g_lostCallUndo = undo ? undo : Nothing;
}

void RunLostCallUndo() {
    std::exchange(g_lostCallUndo, Nothing)();
}

void EndSession(int code, bool shutDown) {
    throw SessionEnd{code, shutDown};
}

void HookedHangUp() {
    Hooks().hangUp();
    EndSession();
}

}  // namespace vantor
