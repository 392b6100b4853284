// The two commands of lumora-attach, the sysop's end of a console offered on a Unix
// socket: watching and using one node, and listing the nodes in a directory.
#pragma once

#include <string>

namespace plat::attach {

// Shows the node whose console socket is at `path` in this terminal and sends the keys
// typed here, until Ctrl-] or the end of the node's session. Returns the exit code: 0, or
// 1 when the socket could not be reached or the door refused, 2 without a terminal.
int Watch(const std::string& path);

// Prints one line for each socket in `dir`: the node, the caller and the menu its door
// reports, or why nothing answers. Returns the exit code.
int List(const std::string& dir);

}  // namespace plat::attach
