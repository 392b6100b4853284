// The star macros of a command line, expanded in one pass over the sysop's own text. What
// a macro inserts is never read again, and the caller's texts (the name above all, which
// the caller chose) reach the command interpreter only as literal data, quoted for the
// place in the line they land in.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vantor {

// What the macros stand for, as text. `userName` and `node` come from the drop files and
// are the caller's or the board's to choose: they always go in as literal text, quoted
// where that takes quotes. The others are numbers or the sysop's own settings (COMSPEC,
// the file area's path) and go in as they are.
struct MacroValues {
    std::string baud, comspec, userName, ansi, node, port, time, record, filePath, lastMsgArea;
};

// Where one inserted value sits in the expanded line.
struct InsertedSpan {
    std::size_t at = 0, size = 0;
};

struct CommandExpansion {
    std::string line;                    // what the command interpreter runs, whole
    bool callerText = false;             // *F, *L or *N stand in the line (not in the *U word)
    bool status = false;                 // *U: the node shows `statusWord` while the command runs
    std::string statusWord;              // the word after *U, its macros expanded, as plain text
    bool restoreTime = false;            // *!
    bool keepFossil = false;             // *H
    bool clearChat = false;              // *#
    bool swap = false;                   // *M
    bool dorinfoHandle = false;          // *A
    bool dorinfoNoR = false;             // *D
    std::vector<InsertedSpan> inserted;  // every value a macro put into `line`
};

// A name's first part (up to its first blank, or all of it) and the rest (after that
// blank, or empty): the first and last name of *F and *L and of DORINFO1.DEF.
std::string NameBeforeBlank(std::string_view name);
std::string NameAfterBlank(std::string_view name);

// Expands `sysopLine` in one pass from the left. A star always pairs with the character
// after it; unknown pairs and a lone star at the end are removed. The effects (*U, *!, *H,
// *#, *M, *A, *D) are read from the sysop's text alone, the whole of it, whatever the
// values are. Nothing is ever cut: the line is the whole expansion of the whole text, which
// runs as it is or not at all.
CommandExpansion ExpandCommandLine(std::string_view sysopLine, const MacroValues& values);

}  // namespace vantor
