// The sysop's user editor: a form of the caller's record in three columns of 21 rows, the
// flag sub-dialog, the password rules, and the choice to keep or throw away the changes.
#include "engine/sysop/usereditor.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/bbsfiles/exitinfo.h"
#include "engine/bbsfiles/flagsets.h"
#include "engine/bbsfiles/sysfiles.h"
#include "engine/dialogs/box.h"
#include "engine/dialogs/editfield.h"
#include "engine/dialogs/keyboard.h"
#include "engine/state/hooks.h"
#include "engine/state/session.h"
#include "engine/statusbar/statusbar.h"
#include "engine/sysop/security.h"
#include "engine/term/keycodes.h"
#include "engine/term/output.h"
#include "engine/term/screensave.h"
#include "engine/util/colour.h"
#include "engine/util/text.h"
#include "platform/platform.h"

namespace vantor {

namespace {

constexpr int kItems = 63;
constexpr int kPerColumn = 21;
constexpr std::uint8_t kSlotEditor = 4;
constexpr std::uint8_t kSlotFlags = 5;
using key::kEnter;
using key::kEscape;
constexpr std::uint8_t kPasswordLength = 15;

constexpr int kItemPassword = 4;
constexpr int kItemTimeRemaining = 31;

// How an item shows its value and how the sysop edits it.
enum class Kind {
    Text,      // a string field, edited as text
    Number,    // a numeric field, edited as a number
    FlagSet,   // one of the flag sets A..D
    Time,      // a string field, edited as a time
    Date,      // a string field, edited as a date
    Password,  // the password rules
    Security,  // the security dialog
    Sex,       // toggles
    DateForm,  // toggles
    Flags,     // the flag sub-dialog
    Protocol,  // one character, edited as text
};

struct Item {
    const char* label = nullptr;  // nullptr: no such item
    Kind kind = Kind::Text;
    int width = 0;
    const StrField* text = nullptr;                    // the field of a Text, Time or Date item
    std::optional<NumberField> number = std::nullopt;  // the field of a Number or Security item
};

// The form, indexed by item number; entries left out have no label.
struct ItemTable {
    Item items[kItems + 1] = {};
    ItemTable() {
        using namespace exitinfo;
        items[1] = {"    Name : ", Kind::Text, 35, &UserName};
        items[2] = {"  Handle : ", Kind::Text, 35, &Handle};
        items[3] = {"Location : ", Kind::Text, 25, &Location};
        items[4] = {"PassWord : ", Kind::Password, 0};
        items[5] = {"Security : ", Kind::Security, 5, nullptr, Security};
        items[6] = {"   Home# : ", Kind::Text, 15, &HomePhone};
        items[7] = {"   Data# : ", Kind::Text, 15, &DataPhone};
        items[8] = {" A Flags : ", Kind::FlagSet, 8};
        items[9] = {" B Flags : ", Kind::FlagSet, 8};
        items[10] = {" C Flags : ", Kind::FlagSet, 8};
        items[11] = {" D Flags : ", Kind::FlagSet, 8};
        items[12] = {"  Credit : ", Kind::Number, 7, nullptr, Credit};
        items[13] = {" Pending : ", Kind::Number, 7, nullptr, Pending};
        items[14] = {"   Group : ", Kind::Number, 5, nullptr, Group};
        items[15] = {"     Sex : ", Kind::Sex, 0};
        items[17] = {" Fwd   : ", Kind::Text, 35, &ForwardTo};
        items[18] = {" Addr1 : ", Kind::Text, 50, &Address1};
        items[19] = {" Addr2 : ", Kind::Text, 50, &Address2};
        items[20] = {" Addr3 : ", Kind::Text, 50, &Address3};
        items[21] = {" Comnt : ", Kind::Text, 66, &Comment};
        items[26] = {" Last time : ", Kind::Time, 0, &LastTime};
        items[27] = {" Last date : ", Kind::Date, 0, &LastDate};
        items[28] = {"  1st date : ", Kind::Date, 0, &FirstDate};
        items[29] = {"  Sub date : ", Kind::Date, 0, &SubDate};
        items[30] = {" Birthdate : ", Kind::Date, 0, &Birthdate};
        items[31] = {"  Time remaining : ", Kind::Number, 6, nullptr, TimeRemaining};
        items[32] = {"   Screen length : ", Kind::Number, 2, nullptr, ScreenLength};
        items[33] = {" Last pwd change : ", Kind::Number, 3, nullptr, LastPwdChange};
        items[34] = {"  Last DOB check : ", Kind::Number, 3, nullptr, LastDobCheck};
        items[35] = {"     Date format : ", Kind::DateForm, 0};
        items[43] = {"           Flags   ", Kind::Flags, 0};
        items[44] = {"         Uploads : ", Kind::Number, 7, nullptr, Uploads};
        items[45] = {"       Downloads : ", Kind::Number, 7, nullptr, Downloads};
        items[46] = {"       Uploads K : ", Kind::Number, 7, nullptr, UploadsK};
        items[47] = {"     Downloads K : ", Kind::Number, 7, nullptr, DownloadsK};
        items[48] = {"         Today K : ", Kind::Number, 7, nullptr, TodayK};
        items[49] = {" Messages posted : ", Kind::Number, 5, nullptr, MessagesPosted};
        items[50] = {"   High msg read : ", Kind::Number, 7, nullptr, HighMsgRead};
        items[51] = {" Number of calls : ", Kind::Number, 7, nullptr, NumberOfCalls};
        items[52] = {"   Last msg area : ", Kind::Number, 5, nullptr, LastMsgArea};
        items[53] = {"  Last file area : ", Kind::Number, 5, nullptr, LastFileArea};
        items[54] = {" Last file group : ", Kind::Number, 5, nullptr, LastFileGroup};
        items[55] = {"  Last msg group : ", Kind::Number, 5, nullptr, LastMsgGroup};
        items[56] = {"        Protocol : ", Kind::Protocol, 1};
        items[57] = {"        Language : ", Kind::Number, 3, nullptr, Language};
    }
};

const ItemTable kForm;

// The sixteen yes/no flags of the sub-dialog: label, which attribute byte, which bit.
struct FlagRow {
    const char* label;
    bool second;  // Attributes2 when true, else Attributes1
    int bit;
};

constexpr FlagRow kFlagRows[16] = {
    {"           Deleted : ", false, 0}, {"      Clear screen : ", false, 1},
    {"      Page Pausing : ", false, 2}, {"     ANSI graphics : ", false, 3},
    {"   AVATAR graphics : ", true, 1},  {"           No-kill : ", false, 4},
    {"     Xfer priority : ", false, 5}, {"Full screen editor : ", false, 6},
    {"        Quiet mode : ", false, 7}, {"          Hot-Keys : ", true, 0},
    {"Full screen viewer : ", true, 2},  {"            Hidden : ", true, 3},
    {"     Page priority : ", true, 4},  {"   No new echomail : ", true, 5},
    {"             Guest : ", true, 6},  {"         Post bill : ", true, 7},
};

// What one visit of the editor keeps.
struct EditorState {
    int current = 1;
    int lastDrawn = 1;
    bool changed = false;
    bool passwordChanged = false;
    std::string newPassword;
};

EditorState editor;

bool HasLabel(int n) {
    return n >= 1 && n <= kItems && kForm.items[n].label != nullptr;
}

int LabelColumn(int n) {
    if (n <= kPerColumn) return 2;
    if (n <= 30) return 28;
    if (n <= 2 * kPerColumn) return 25;
    return 53;
}

int ItemRow(int n) {
    return (n - 1) % kPerColumn + 2;
}

int LabelLength(int n) {
    return static_cast<int>(std::string_view(kForm.items[n].label).size());
}

std::uint8_t ConfigColour(const ByteField& f) {
    return static_cast<std::uint8_t>(ConfigNumber(f));
}

std::uint8_t WindowAttr() {
    return ColourPair(ConfigColour(configra::WindowTextColour),
                      ConfigColour(configra::WindowBackColour));
}

std::uint8_t HighlightAttr() {
    return ColourPair(ConfigColour(configra::InputTextColour),
                      ConfigColour(configra::WindowBackColour));
}

std::string DecimalOf(NumberField f) {
    return std::to_string(ExitValue(f));
}

// The value as the form shows it; a trailing backspace only places the cursor.
std::string ValueText(int n) {
    const Item& it = kForm.items[n];
    switch (it.kind) {
        case Kind::Text:
        case Kind::Time:
        case Kind::Date:
            return ExitString(*it.text);
        case Kind::Number:
        case Kind::Security:
            return DecimalOf(*it.number);
        case Kind::FlagSet:
            return FlagSetText(n - 7);
        case Kind::Password:
            return "Not Visible";
        case Kind::Sex:
            switch (ExitNumber(exitinfo::Sex)) {
                case 0:
                    return "Unknown";
                case 1:
                    return "Male   \b\b\b";
                case 2:
                    return "Female \b";
                default:
                    return "";
            }
        case Kind::DateForm:
            switch (ExitNumber(exitinfo::DateFormat)) {
                case 1:
                    return "DD-MM-YY \b";
                case 2:
                    return "MM-DD-YY \b";
                case 3:
                    return "YY-MM-DD \b";
                case 4:
                    return "DD-Mmm-YY";
                default:
                    return "";
            }
        case Kind::Flags:
            return "";
        case Kind::Protocol: {
            const char c = ExitChar(exitinfo::Protocol);
            return c == 0 ? std::string() : std::string(1, c);
        }
    }
    return "";
}

// Draws an item: the label, the value and the light shade over the unused width. The
// value goes straight into the cells, so a stored text cannot move the cursor or scroll;
// the cursor is left just after the text (trailing backspaces pull it back).
void DrawItem(int n, bool current) {
    if (!HasLabel(n)) return;
    const Item& it = kForm.items[n];
    const std::uint8_t attr = current ? HighlightAttr() : WindowAttr();
    const int col = LabelColumn(n);
    const int row = ItemRow(n);
    WriteCells(col, row, it.label, attr);
    const int valueCol = col + LabelLength(n);
    std::string value = ValueText(n);
    int back = 0;
    while (!value.empty() && value.back() == '\b') {
        value.pop_back();
        ++back;
    }
    // A value longer than the room inside the frame is cut there.
    const int room = plat::kScreenCols - valueCol;
    if (static_cast<int>(value.size()) > room) value.resize(static_cast<std::size_t>(room));
    WriteCells(valueCol, row, value, attr);
    const int len = static_cast<int>(value.size());
    if (it.width > len) WriteCells(valueCol + len, row, RepeatChar('\xB0', it.width - len), attr);
    plat::GotoXY(std::min(valueCol + len - back, plat::kScreenCols), row);
}

// A decimal number after leading blanks; an empty text, or one with anything but digits
// after them, is 0. Values past the field's range are held at its ends.
std::int64_t NumberOf(std::string_view text) {
    return NumberValue(text, 0xFFFFFFFFll);
}

std::int64_t FieldMax(NumberField f) {
    switch (f.desc.type) {
        case FieldType::Byte:
            return 0xFF;
        case FieldType::Word:
            return 0xFFFF;
        case FieldType::Integer:
            return 0x7FFF;
        default:
            return 0x7FFFFFFF;
    }
}

void StoreResult(int n, const std::string& result) {
    const Item& it = kForm.items[n];
    switch (it.kind) {
        case Kind::Text:
        case Kind::Time:
        case Kind::Date:
            SetExitString(*it.text, result);
            break;
        case Kind::Number:
            SetExitNumber(*it.number, std::min(NumberOf(result), FieldMax(*it.number)));
            break;
        case Kind::FlagSet:
            SetFlagSet(n - 7, result);
            break;
        case Kind::Protocol:
            SetExitChar(exitinfo::Protocol, result.empty() ? '\0' : result[0]);
            break;
        case Kind::Password:
            if (editor.passwordChanged) {
                SetExitNumber(exitinfo::PasswordCrc,
                              static_cast<std::int32_t>(PasswordCrcOf(editor.newPassword)));
                if (ConfigNumber(configra::KeepPlainPasswords) != 0) {
                    SetExitString(exitinfo::Password, editor.newPassword);
                }
            }
            break;
        default:
            break;
    }
}

// Where the value of an item starts on the screen.
int ValueColumn(int n) {
    return LabelColumn(n) + LabelLength(n);
}

// The password item. With a known plain password the sysop edits it, starting from the
// stored text (an empty result or the same password in another case changes nothing);
// otherwise the sysop is asked first and types a new one into an empty field. The field is
// on the sysop's screen only: the editor never writes to the caller's line, so the
// password is shown to no one else.
std::string EditPassword(const std::string& valueText) {
    const int x = ValueColumn(kItemPassword);
    const int y = ItemRow(kItemPassword);
    const bool keepPlain = ConfigNumber(configra::KeepPlainPasswords) != 0;
    const std::string stored = ExitString(exitinfo::Password);
    const bool plainKnown =
        keepPlain &&
        PasswordCrcOf(stored) == static_cast<std::uint32_t>(ExitSigned(exitinfo::PasswordCrc));
    const int inText = ConfigColour(configra::InputTextColour);
    const int inBack = ConfigColour(configra::InputBackColour);
    const std::string blanks(17, ' ');
    editor.passwordChanged = false;

    std::string typed;
    if (plainKnown) {
        WriteCells(x, y, blanks, HighlightAttr());
        typed = EditField(stored, x, y, inText, inBack, kFieldText, kPasswordLength);
        if (UpperCase(typed) == UpperCase(stored)) typed.clear();
    } else {
        WriteCells(x, y, "Change Pwd (y/N)?", HighlightAttr());
        plat::GotoXY(x + 17, y);
        const DialogKey k = WaitLocalKey();
        if (k.ch == 'Y' || k.ch == 'y') {
            WriteCells(x, y, blanks, HighlightAttr());
            typed = EditField("", x, y, inText, inBack, kFieldText, kPasswordLength);
        }
    }
    WriteCells(x, y, blanks, WindowAttr());
    if (typed.empty()) return valueText;
    editor.newPassword = UpperCase(typed);
    editor.passwordChanged = true;
    return editor.newPassword;
}

void EditCurrent() {
    const int n = editor.current;
    const Item& it = kForm.items[n];
    const std::string value = ValueText(n);
    std::string result = value;
    const int x = ValueColumn(n);
    const int y = ItemRow(n);
    const int inText = ConfigColour(configra::InputTextColour);
    const int inBack = ConfigColour(configra::InputBackColour);
    const auto width = static_cast<std::uint8_t>(it.width);
    switch (it.kind) {
        case Kind::Security:
            SecurityDialog(false);
            // The dialog leaves the window of ScreenLayout; the form is drawn on the
            // whole screen.
            plat::SetWindow(1, 1, plat::kScreenCols, plat::kScreenRows);
            editor.lastDrawn = kItemTimeRemaining;
            break;
        case Kind::Text:
        case Kind::Number:
        case Kind::Protocol:
            result = EditField(value, x, y, inText, inBack,
                               it.kind == Kind::Number ? kFieldNumber : kFieldText, width);
            break;
        case Kind::FlagSet:
            result = EditField(value, x, y, inText, inBack, kFieldFlags, width);
            break;
        case Kind::Time:
            result = EditField(value, x, y, inText, inBack, kFieldTime, width);
            break;
        case Kind::Date:
            result = EditField(value, x, y, inText, inBack, kFieldDate, width);
            break;
        case Kind::Sex: {
            const std::uint32_t s = ExitNumber(exitinfo::Sex) + 1;
            SetExitNumber(exitinfo::Sex, s > 2 ? 0 : s);
            editor.changed = true;
            break;
        }
        case Kind::DateForm: {
            const std::uint32_t f = ExitNumber(exitinfo::DateFormat) + 1;
            SetExitNumber(exitinfo::DateFormat, f > 4 ? 1 : f);
            editor.changed = true;
            break;
        }
        case Kind::Password:
            result = EditPassword(value);
            break;
        case Kind::Flags:
            EditFlags();
            break;
    }
    // An unchanged value is not stored again: a negative number, which the number field
    // cannot hold, would otherwise be read back as 0.
    if (result != value) {
        editor.changed = true;
        StoreResult(n, result);
    }
    DrawItem(n, true);
}

int MoveDown(int n) {
    do {
        n = n >= kItems ? 1 : n + 1;
    } while (!HasLabel(n));
    return n;
}

int MoveUp(int n) {
    do {
        n = n <= 1 ? kItems : n - 1;
    } while (!HasLabel(n));
    return n;
}

// The same row of the next column to the right, or further right; stays when nothing
// lies that way.
int MoveRight(int from) {
    int n = from + kPerColumn;
    if (n > kItems) n = from;
    while (!HasLabel(n) && n < kItems + 1) n += kPerColumn;
    while ((!HasLabel(n) || n > kItems) && n > from) n -= kPerColumn;
    return HasLabel(n) ? n : from;
}

int MoveLeft(int from) {
    int n = from - kPerColumn;
    if (n < 1) n = from;
    while (!HasLabel(n) && n > 0) n -= kPerColumn;
    while ((!HasLabel(n) || n < 1) && n < from) n += kPerColumn;
    return HasLabel(n) ? n : from;
}

std::uint8_t& AttributeByte(bool second) {
    return ExitInfo.bytes[second ? exitinfo::Attributes2.offset : exitinfo::Attributes1.offset];
}

void DrawFlagRow(int r, bool current) {
    const FlagRow& f = kFlagRows[r - 1];
    const bool set = (AttributeByte(f.second) >> f.bit) & 1;
    std::string text = f.label;
    text += set ? '\xFB' : '\xFA';
    WriteCells(53, r + 2, text, current ? HighlightAttr() : WindowAttr());
}

// The caller's time when the editor opened, which thrown-away changes put back.
std::uint32_t timeAtOpening = 0;

// Reads the record again and puts the remaining time back.
void ThrowAwayChanges() {
    // A file that no longer opens keeps the record in memory, changes and all; only the
    // time goes back.
    (void)LoadExitInfo();
    SetExitNumber(exitinfo::TimeRemaining, timeAtOpening);
}

// Asks whether to keep the changes; "n" or Escape throws them away.
void AskToSave() {
    DrawBox(26, 10, 55, 14, "");
    WriteCells(31, 12, "Save Changes (Y/n) ?", WindowAttr());
    plat::GotoXY(51, 12);
    const DialogKey k = WaitLocalKey();
    if (k.ch == 'n' || k.ch == 'N' || k.ch == kEscape) ThrowAwayChanges();
}

}  // namespace

void EditFlags() {
    SaveScreen(kSlotFlags);
    DrawBox(51, 2, 76, 19, " Edit Flags ");
    for (int r = 1; r <= 16; ++r) DrawFlagRow(r, r == 1);
    int row = 1;
    for (;;) {
        const DialogKey k = WaitLocalKey();
        if (k.ch == kEscape) break;
        const int before = row;
        if (k.ch == 0 && k.scan == scan::kDown) {
            row = row >= 16 ? 1 : row + 1;
        } else if (k.ch == 0 && k.scan == scan::kUp) {
            row = row <= 1 ? 16 : row - 1;
        } else if (k.ch == kEnter) {
            const FlagRow& f = kFlagRows[row - 1];
            AttributeByte(f.second) ^= static_cast<std::uint8_t>(1u << f.bit);
            editor.changed = true;
        } else {
            continue;
        }
        DrawFlagRow(before, false);
        DrawFlagRow(row, true);
    }
    RestoreScreen(kSlotFlags, false);
}

void UserEditor() {
    SaveScreen(kSlotEditor);
    timeAtOpening = ExitNumber(exitinfo::TimeRemaining);
    // A call lost while the editor is open ends the session from inside its waits; what the
    // sysop has not confirmed must not be written back with the record.
    SetLostCallUndo(ThrowAwayChanges);
    plat::SetWindow(1, 1, plat::kScreenCols, plat::kScreenRows);
    editor = EditorState{};

    DrawBox(1, 1, 80, 23, " User Edit ");
    for (int n = 1; n <= kItems; ++n) DrawItem(n, false);
    DrawItem(editor.current, true);

    for (;;) {
        const DialogKey k = WaitLocalKey();
        if (k.ch == kEscape) break;
        if (k.ch == kEnter || k.ch == ' ') {
            EditCurrent();
        } else if (k.ch == 0) {
            switch (k.scan) {
                case scan::kDown:
                    editor.current = MoveDown(editor.current);
                    break;
                case scan::kUp:
                    editor.current = MoveUp(editor.current);
                    break;
                case scan::kRight:
                    editor.current = MoveRight(editor.current);
                    break;
                case scan::kLeft:
                    editor.current = MoveLeft(editor.current);
                    break;
                default:
                    break;
            }
        }
        if (editor.current != editor.lastDrawn) {
            DrawItem(editor.lastDrawn, false);
            DrawItem(editor.current, true);
            editor.lastDrawn = editor.current;
        }
    }

    if (editor.changed) AskToSave();
    SetLostCallUndo(nullptr);
    SelectLocalWindow();
    RestoreScreen(kSlotEditor, false);
    DrawStatusBar();
}

}  // namespace vantor
