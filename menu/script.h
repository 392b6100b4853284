// The menu script: the settings of one menu screen (the CONFIG block) and its table of
// items (one ITEM block each), as read from the menu's .LUM file. The reader also keeps
// notes on what it passed over, with line numbers, so that a check of the script can
// report them; the notes never change how the menu behaves.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lumora {

struct MenuState;

constexpr int kMaxItems = 50;

// One selectable entry of the menu. An item whose Display and Spawn are both empty is an
// exit item: choosing it ends the program and hands its Hotkey to the board.
struct MenuItem {
    std::string Text;     // drawn at the item's place while the bar is on it
    std::string Flags;    // flags the caller needs
    std::string Display;  // display file shown when chosen
    std::string Spawn;    // command line run when chosen
    std::string Info;     // shown in the info area while the bar is on it
    std::uint16_t MinSec = 0;
    std::uint16_t MaxSec = 0;  // 0: no upper limit
    std::uint8_t Hotkey = 0;   // 0: none
    bool SavePos = false;
    std::uint8_t Column = 0;  // 1-80
    std::uint8_t Row = 0;     // 1-25
};

// Where and in which colours an item's Info is shown; Column 0 switches the area off and
// Width 0 means no padding.
struct InfoArea {
    std::uint8_t Column = 0;
    std::uint8_t Row = 0;
    std::uint8_t Foreground = 0;
    std::uint8_t Background = 0;
    std::uint8_t Width = 0;
};

struct MenuScript {
    InfoArea InfoSet;
    bool DefaultSavePos = false;
    std::string StartFile;  // the ANSI setting: display file shown when the menu starts
    std::string UserDoesText;
    std::uint8_t StartKey = 0;
    std::string DefaultFlags;
    std::string ExemptKeys;
    // Bar foreground and background on an item that may be chosen, then on one that may
    // not. A number of 128 or more leaves that colour as it was.
    std::array<std::uint8_t, 4> BarColours{};
    bool HotkeysOn = false;
    std::uint16_t DefaultMinSec = 0;
    std::uint16_t DefaultMaxSec = 0;
    std::array<MenuItem, kMaxItems> Items{};
    int LastItem = -1;  // number of the last item; -1 when the script has none

    // The item of a number from 0 to LastItem (item numbers are signed: -1 means none).
    const MenuItem& Item(int number) const { return Items[static_cast<std::size_t>(number)]; }
    MenuItem& Item(int number) { return Items[static_cast<std::size_t>(number)]; }
};

// What the reader passed over or read in a way the author may not have meant.
enum class ScriptNoteKind {
    OutsideBlock,   // a line outside CONFIG and ITEM blocks that is not blank
    UnknownLine,    // a line in a block that matches no keyword
    KeywordPrefix,  // the line's first word is longer than the keyword it matched
    NoEquals,       // a keyword line without "= ": its value is the line from char 2 on
    EmptyValue,     // a keyword with nothing after "= ": the line changes nothing
    BadNumber,      // a number that does not read; taken as 0
    NumberRange,    // a number outside its field's range; taken as the nearest limit
    MissingComma,   // a list with too few commas; the leading fields read as 0
    LongLine,       // a line longer than 255 characters, cut
    NestedBlock,    // CONFIG or ITEM opened while another block was still open
    UnclosedItem,   // the file ends inside an ITEM block, which therefore is no item
    TooManyItems,   // an ITEM block beyond the 50 the table holds; ignored
    NoItems,        // the script describes no item
};

struct ScriptNote {
    int Line;  // 1-based; 0 for notes on the script as a whole
    ScriptNoteKind Kind;
    std::string Detail;  // the keyword or number concerned, when there is one
};

// A short English description of a note kind, for reports.
const char* ScriptNoteText(ScriptNoteKind kind);

// The value of a keyword line: everything after the line's first "= " when the line,
// without leading blanks and upper-cased, begins with the keyword; the line from its
// second character on when it holds no "= "; empty when the keyword does not match.
std::string KeywordValue(std::string_view line, std::string_view keyword);

// Reads a whole script text into `menu` (which starts from the defaults). Notes go to
// `notes` when it is given.
void ParseMenuScriptText(std::string_view text, MenuScript& menu, std::vector<ScriptNote>* notes);

// Reads ScriptFile into Menu and ScriptNotes. A script that cannot be opened, or one that
// holds no item, ends the session at once (no shut-down) with two console lines and exit
// code 0.
void ParseMenuScript(MenuState& state);

}  // namespace lumora
