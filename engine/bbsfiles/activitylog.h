// The two files through which the engine tells the rest of the system what happens on
// this node: RA.LOG in the node directory, the activity log that every program of the
// system appends to, and USERDOES.<node> in the system directory, one line saying what
// the caller is doing.
#pragma once

#include <string_view>

namespace vantor {

// Appends one line to NodeDir + "RA.LOG" in the format that CONFIG.RA's LogStyle selects:
// `prefix` is '>' for ordinary events and '!' for exceptional ones. A missing log is never
// created. Returns 0, or a DOS error code when the log could not be opened (nothing is
// then written); callers may ignore it.
int WriteLogLine(char prefix, std::string_view text);

// Creates or replaces SystemDir + "USERDOES." + NodeNumber with `text` as its only line.
// A file that cannot be created ends the program with run-time error 3 (path not found).
void WriteUserDoes(std::string_view text);

// DOS error codes that WriteLogLine and WriteUserDoes report.
constexpr int kDosFileNotFound = 2;
constexpr int kDosPathNotFound = 3;
constexpr int kDosAccessDenied = 5;
constexpr int kDosWriteFault = 29;

}  // namespace vantor
