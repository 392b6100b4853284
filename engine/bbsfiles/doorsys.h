// DOOR.SYS: the text drop file that names the caller's serial port and this node's number.
// The engine takes those two facts from it; everything else comes from EXITINFO.BBS.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/bbsfiles/fileio.h"

namespace vantor {

// Reads NodeDir + "DOOR.SYS" and sets FossilPort and NodeNumber. When the file could not
// be opened neither value is changed.
Status ReadDoorSys();

// The FOSSIL port that DOOR.SYS line 1 names: "COM1:" is 0, "COM2:" 1; "COM0:" (a local
// call) and a line without a port number give 0xFFFF, the local port.
std::uint16_t PortFromComLine(std::string_view line);

// NodeNumber as a number: its leading decimal digits, 0 when it has none.
int NodeNumberValue();

}  // namespace vantor
