// The board writer: builds a RemoteAccess board (the system directory with its system,
// area and group files, the message base files, the language prompt file, and the node
// directory with its drop files) from a short readable description.
//
// The description is INI-like text:
//
//   ; a comment (also "#")
//   [Board]
//   SystemDir = system            ; relative to the output directory, or absolute
//   NodeDir = node1
//   Omit = TAGLIST.RA, PROTOCOL.RA  ; files not to write
//   [EXITINFO.BBS]
//   UserName = "Jane Caller"      ; `Field = value`, the field names of the layouts
//   Security = 50
//   FlagSets = 0x81, 0, 0, 0      ; arrays and byte runs: comma-separated values
//   [CONFIG.RA]
//   SysopFunctionKeys[2] = "echo hi"  ; one element of an array, 1-based
//   [LIMITS.RA]                   ; sections of multi-record files repeat, one per record
//   LimitSecurity = 10
//   [LANGUAGE.RA]
//   Name = English
//   Prompt 64 = "Out of time."    ; a prompt of this language's prompt file
//   Prompt 40 = 0x1E "minutes"    ; with its colour byte (0, the default, uses CONFIG.RA's)
//
// Strings are quoted (escapes \xNN, \\, \", \r, \n) or bare (the rest of the line). A
// comment may follow a value: after its closing quote, or after " ;" in a bare value.
// Numbers are decimal or 0x hexadecimal; booleans true/false, yes/no, 1/0. In every
// value %SYSTEM%, %NODE% and %OUT% stand for the absolute system, node and output
// directories, each ending in "/". Keys that are not fields: `Fill` (a byte that the
// record is filled with before its fields are set) in any binary record; `Number` (the
// area or group number that the .RDX index maps to this record) in MESSAGES.RA, FILES.RA,
// MGROUPS.RA and FGROUPS.RA; `Node` in USERON.BBS; `Records` in USERSXI.BBS; `LastPrompt`
// and `WritePromptFile` in LANGUAGE.RA; `ComPort`, `NodeNumber`, `Line N` and
// `LineEnding` (CRLF or LF) in DOOR.SYS. Everything not given has a sensible default.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace vantor {

struct BoardEntry {
    std::string key;
    std::string value;  // as written, quotes included
    int line;           // in the description text, 0 when set through the API
};

struct BoardSection {
    std::string name;  // upper case: "BOARD", "EXITINFO.BBS", ...
    std::vector<BoardEntry> entries;
    int line;
};

struct BoardDescription {
    std::vector<BoardSection> sections;
};

// Where a written board lives: absolute host paths, each ending in "/".
struct BoardDirs {
    std::string systemDir;
    std::string nodeDir;
};

// Each says why it failed in a one-line reason.
plat::Status ParseBoardDescription(std::string_view text, BoardDescription& out);
plat::Status ReadBoardDescription(const std::string& path, BoardDescription& out);
plat::Status WriteBoard(const BoardDescription& board, const std::string& outDir, BoardDirs& dirs);

// Building descriptions in code: a new section (for another record of a multi-record
// file), and `key = value` in the last section of that name (added when there is none).
BoardSection& AddBoardSection(BoardDescription& board, std::string_view name);
void SetBoardValue(BoardDescription& board, std::string_view section, std::string_view key,
                   std::string_view value);

// A value written as a quoted description string, for SetBoardValue.
std::string QuoteBoardString(std::string_view text);

// A value as a description holds it (quoted with escapes, or bare), for the sections that
// other tools add to the format: its text, or why it is none.
plat::Result<std::string> ReadBoardText(std::string_view written);
// A yes/no value as a description holds it; none when it is none of true/false, yes/no,
// on/off, 1/0.
std::optional<bool> ReadBoardFlag(std::string_view written);

}  // namespace vantor
