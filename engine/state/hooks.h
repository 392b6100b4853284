// The actions that a lower layer starts and an upper one carries out. The engine's top
// registers them at start-up, as a terminal library takes its callbacks, so that no folder
// includes from a folder above its own.
#pragma once

#include <cstdint>
#include <string_view>

namespace vantor {

struct EngineHooks {
    // A local extended key read by the input routines or a display pause: the sysop's hot-keys.
    void (*sysopKey)(std::uint8_t scan) = nullptr;
    // A command line that a control code runs for the caller.
    void (*runCommand)(std::string_view line) = nullptr;
    // One round of the session watchdog, run by the waits of the display pipeline.
    void (*watchdog)() = nullptr;
    // Ends the session when the call has gone; the dialogs' waits run it.
    void (*endIfCallLost)() = nullptr;
    // The sysop's hang-up, which a control code can start; it does not return.
    void (*hangUp)() = nullptr;
    // The ordinary shut-down, taken when the caller line finds the carrier gone and after the
    // sysop's hang-up; it does not return.
    void (*endSession)() = nullptr;
};

// One set for the program, filled in by the engine's start-up. An action left unset does
// nothing.
extern EngineHooks Hooks;

// While set, runs once when a lost call is about to end the session, before anything is
// written back: a screen that edits the session's record in place (the user editor) puts
// back what its sysop has not confirmed. nullptr clears it; the watchdog runs it and clears it.
void SetLostCallUndo(void (*undo)());
extern void (*LostCallUndo)();

// The two actions that do not return. Should nothing be registered (a program that never
// started the engine), the process ends with exit code 0.
[[noreturn]] void HookedHangUp();
[[noreturn]] void HookedEndSession();

}  // namespace vantor
