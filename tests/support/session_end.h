// The end of a session in a test: what the program's main does with it, without ending
// the test program.
#pragma once

#include <string>

#include "engine/core/lifecycle.h"

namespace vantor_test {

// How `body`, a part of the program that may end the session, ended it: "shut down, 0" for
// the ordinary end with its shut-down, "ended at once, N" for an end without it, or "came
// back" when it returned. The shut-down itself is not run.
template <class Body>
std::string HowItEnds(Body&& body) {
    try {
        body();
    } catch (const vantor::SessionEnd& end) {
        return (end.shutDown ? "shut down, " : "ended at once, ") + std::to_string(end.code);
    }
    return "came back";
}
inline const std::string kShutDown = "shut down, 0";

// Runs `body`, a part of the program that may end the session, and when it does, ends the
// process as the program's main would (the shut-down when the end asks for it, the host
// released): the exit code the program would end with, or -1 when `body` came back.
template <class Body>
int ExitCodeOf(Body&& body) {
    try {
        body();
    } catch (const vantor::SessionEnd& end) {
        return vantor::EndProcess(end);
    }
    return -1;
}

}  // namespace vantor_test
