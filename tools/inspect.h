// The drop-file inspector: the board's files as readable text, one "Field = value" line
// per named field, driven by the same layout tables the readers use so that every named
// field is shown; and the repair of a field of EXITINFO.BBS, written back byte for byte
// with every other byte unchanged. For sysops who debug a door or mend a record.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/bbsfiles/record.h"
#include "platform/status.h"

namespace vantor {

// One element of a field as text: numbers in decimal (bytes also in hex), booleans as
// true/false, strings and characters quoted with \xNN for bytes outside printable ASCII,
// byte runs as a comma list of hex bytes.
std::string FieldValueText(const std::uint8_t* rec, const FieldDesc& field);

// Every named field of every whole record in `bytes`: a "[NAME]" heading (with the record
// number when the file holds more than one), then the fields in layout order; arrays as
// Name[1], Name[2], ... Remarks (a short file, trailing bytes, a string's length byte
// beyond its capacity) follow "; ".
std::vector<std::string> InspectRecords(const Layout& layout,
                                        const std::vector<std::uint8_t>& bytes);
// DOOR.SYS: every line, with what the engine takes from lines 1 and 4.
std::vector<std::string> InspectDoorSys(const std::vector<std::uint8_t>& bytes);
// The language prompt file: the last prompt's number, then every prompt's colour byte and
// text as stored, markers included (empty prompts in the default colours are only counted);
// index entries that point outside the file are said.
std::vector<std::string> InspectPromptFile(const std::vector<std::uint8_t>& bytes);

// Sets one field from "Name=value" or "Name[n]=value" (n 1-based, for arrays) in `rec` of
// `layout`. The value is read by the field's type: a number (decimal or 0x hex) within
// its range (a longint also takes an unsigned 32-bit pattern such as a CRC), true/false (yes/no,
// on/off, 1/0), a character, a string (bare or quoted, with \xNN, \\ and \") that fits the field,
// or a byte run as comma-separated bytes. A failure has a one-line reason, and then `rec` is
// unchanged.
plat::Status SetFieldFromText(const Layout& layout, std::uint8_t* rec, std::string_view assignment);

// The command line: "FILE..." shows files by their names (DOOR.SYS and every file with a
// layout), "prompts FILE" shows a prompt file, "set FILE Name=value..." changes fields of
// an EXITINFO.BBS (all assignments are checked before anything is written). Text for
// standard output goes to `out`, problems to `err`; returns the exit code: 0 done, 1 a
// file could not be read or written or a value was refused, 2 a usage error.
int RunInspector(const std::vector<std::string>& args, std::string& out, std::string& err);

// The inspector's usage, every form of its command line.
std::string_view InspectorUsage();

}  // namespace vantor
