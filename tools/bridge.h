// The bridge for boards that write no RemoteAccess files: it reads the DOOR32.SYS or
// DOOR.SYS that such a board leaves for a door, and writes what the engine reads (the
// caller's EXITINFO.BBS and a DOOR.SYS in the node directory, CONFIG.RA, LIMITS.RA,
// LANGUAGE.RA and its prompt file in the system directory) through the board writer,
// from a board description with one more section:
//
//   [Bridge]
//   Telnet = yes      ; the socket handle still carries the telnet protocol
//   Utf8 = yes        ; the callers' terminals speak UTF-8 rather than code page 437
//   Line = stdio      ; the caller line to use, whatever the drop file's handle says
//
// It then says how the door reaches the caller (the VANTOR_COM<n> value and RA), or starts
// the door itself with them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace vantor {

// The caller as the board's drop file describes them.
struct BridgeCaller {
    bool door32 = false;      // read from DOOR32.SYS, else from DOOR.SYS
    int commType = 0;         // DOOR32.SYS: 0 local, 1 serial, 2 telnet
    long handle = -1;         // DOOR32.SYS: the descriptor of the caller line; -1 for none
    bool handleRead = false;  // DOOR32.SYS: line 2 holds a number
    std::string comLine;      // DOOR.SYS: its first line ("COM1:")
    std::uint32_t baud = 0;
    long userRecord = 0;
    std::string realName;
    std::string alias;
    std::string location;   // DOOR.SYS only
    std::string homePhone;  // DOOR.SYS only
    std::string dataPhone;  // DOOR.SYS only
    long security = 0;
    long minutesLeft = 0;
    int emulation = 1;      // 0 ASCII, 1 ANSI, 2 AVATAR, 3 RIP, 4 the most the terminal has
    long screenLength = 0;  // 0 when the file does not say
    std::string node = "1";
};

// Each says why it failed in a one-line reason.
plat::Status ParseDoor32Sys(std::string_view text, BridgeCaller& out);
plat::Status ParseDoorSysCaller(std::string_view text, BridgeCaller& out);

// Which of the two a drop file is, from its first line (a comm type, or a port such as
// "COM1:"), else from its name.
bool LooksLikeDoor32Sys(std::string_view text, std::string_view fileName);

// What the bridge's own standard input and output are. A drop file that hands over no
// descriptor leaves the caller there, and a board that gives its caller a session of its
// own says so even under a comm type of 0.
struct BridgeStdio {
    bool usable = false;     // both are a terminal or a socket
    bool boardsOwn = false;  // a socket, or a terminal of a session the board made for us
    // Whether a drop file's handle is looked up among this process's descriptors: one that
    // is not open is no descriptor either (a board may write a number it did not pass on).
    bool checkHandles = false;
};
// When the bridge prints its settings for a shell to read, its standard output is that
// shell's pipe and the door gets the shell's own: standard input alone then tells.
BridgeStdio ProbeBridgeStdio(bool outputIsTheDoors = true);

// What a bridged door is started with.
struct BridgeResult {
    std::string systemDir;  // absolute host path, ending in "/": the value of RA
    std::string nodeDir;    // absolute host path, ending in "/"
    std::string comName;    // "VANTOR_COM1"; empty for a local call
    std::string comValue;   // "fd:5,telnet"
};

// What the command line adds to the description and the drop file.
struct BridgeCall {
    std::string line;                  // the caller line; beats [Bridge] Line when given
    std::optional<BridgeStdio> stdio;  // how standard input and output look; default: ours
};

// Reads the description and the drop file (DOOR32.SYS or DOOR.SYS) and writes the board's
// files; the node directory is `nodeDirGiven`, or the drop file's own directory when it is
// empty. Relative directories of the description are taken from the description file's
// directory. Notes that stop nothing (a drop file of another call lying beside the one
// read) go to `notes`.
plat::Status RunBridge(const std::string& descriptionPath, const std::string& dropFileGiven,
                       const std::string& nodeDirGiven, BridgeResult& result,
                       const BridgeCall& call = {}, std::vector<std::string>* notes = nullptr);

// The result as shell lines for `eval`: "export RA='...'" and the line's variable.
std::string BridgeShellLines(const BridgeResult& result);

}  // namespace vantor
