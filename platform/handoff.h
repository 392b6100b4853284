// What a board hands a door program besides its drop file: the descriptors the caller may
// be on, the session the board made for it, and the start of the door program itself with
// the environment a bridge has set.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace plat {

// What an open descriptor is connected to.
enum class Endpoint { Closed, Terminal, Socket, Other };
Endpoint EndpointOf(int fd);

// True when both descriptors are open on the same thing: the same terminal device, the
// same socket or the same file.
bool SameEndpoint(int a, int b);

// True when this process leads its session and `fd` is that session's controlling
// terminal: a board that starts a door on a pseudo-terminal of its own makes it so, while a
// program started from the sysop's shell shares the shell's session.
bool LeadsSessionOf(int fd);

// Sets one variable of the environment that a program started next inherits.
void SetEnvironment(std::string_view name, std::string_view value);

// Replaces this process by the program argv[0] (looked up on PATH when it names no
// directory) with argv as its parameters. Returns only when that failed, with the reason.
std::string ReplaceProcess(const std::vector<std::string>& argv);

// One line to the system's log under the given name, for a program that has nowhere else
// to say why it stopped.
void LogToSystem(std::string_view ident, std::string_view line);

}  // namespace plat
