// The actions that a lower layer starts and an upper one carries out, and the end of a
// session. The engine's top registers its table of actions at start-up, as a terminal
// library takes its callbacks, so that no folder includes from a folder above its own.
#pragma once

#include <cstdint>
#include <string_view>

namespace vantor {

// One table of actions. Every entry is set: the table in force before the engine's top
// registers its own is kNoHooks, whose actions do nothing.
struct EngineHooks {
    // A local extended key read by the input routines or a display pause: the sysop's hot-keys.
    void (*sysopKey)(std::uint8_t scan);
    // A command line that a control code runs for the caller.
    void (*runCommand)(std::string_view line);
    // One round of the session watchdog, run by the waits of the display pipeline.
    void (*watchdog)();
    // Ends the session when the call has gone; the dialogs' waits run it.
    void (*endIfCallLost)();
    // The sysop's hang-up, which a control code can start; the session ends after it.
    void (*hangUp)();
};

// The actions of a program that never started the engine: none of them does anything.
extern const EngineHooks kNoHooks;

// The table in force. `table` must outlive the program (a const table of the engine's).
void RegisterHooks(const EngineHooks& table);
const EngineHooks& Hooks();

// While set, runs once when a lost call is about to end the session, before anything is
// written back: a screen that edits the session's record in place (the user editor) puts
// back what its sysop has not confirmed. nullptr puts back the action that does nothing.
void SetLostCallUndo(void (*undo)());
// Runs the undo that is set, once: it is cleared before it runs.
void RunLostCallUndo();

// How a session ends: the process's exit code, and whether the ordinary shut-down (the
// closing banner, the log lines, the session written back) runs before the process ends.
// Thrown by EndSession alone and caught by a program's main, which runs the shut-down once
// and returns the code; the shut-down itself catches it only around its closing texts, so
// no other code after a call that ends the session runs.
struct SessionEnd {
    int code = 0;
    bool shutDown = true;
};

// Ends the session: unwinds to the program's main. Never called from a function that the
// platform calls back.
[[noreturn]] void EndSession(int code = 0, bool shutDown = true);

// The sysop's hang-up, then the ordinary end of the session.
[[noreturn]] void HookedHangUp();

}  // namespace vantor
