// The setup screen: a fixed screen image built at compile time, fourteen options over the
// three settings bytes, and the patching of those bytes into the program's own file.
#include "engine/core/setupscreen.h"

#include <array>
#include <cstring>
#include <iterator>
#include <string_view>

#include "engine/core/lifecycle.h"
#include "engine/dialogs/box.h"
#include "engine/dialogs/editfield.h"
#include "engine/dialogs/keyboard.h"
#include "engine/state/session.h"
#include "engine/state/settings.h"
#include "engine/term/keycodes.h"
#include "engine/util/colour.h"
#include "engine/util/text.h"
#include "platform/numbers.h"
#include "platform/platform.h"

namespace vantor {

namespace {

constexpr std::uint8_t kCtrlEnter = 10;  // Ctrl-Enter arrives as a line feed
using key::kEnter;
using key::kEscape;

constexpr std::uint8_t kGrey = ColourPair(7, 0);
constexpr std::uint8_t kWhite = ColourPair(15, 0);
constexpr std::uint8_t kBlue = ColourPair(1, 0);
constexpr std::uint8_t kCyan = ColourPair(11, 0);
constexpr std::uint8_t kShadow = ColourPair(8, 0);
constexpr std::uint8_t kSelected = ColourPair(15, 4);

constexpr char kShade = '\xB1';  // the background's light shade
constexpr char kDouble = '\xCD';
constexpr char kSingleSide = '\xB3';
constexpr char kTopLeft = '\xD5';
constexpr char kTopRight = '\xB8';
constexpr char kBottomLeft = '\xD4';
constexpr char kBottomRight = '\xBE';

// The help line's place in the INFO box; its blanks reach column 72.
constexpr int kHelpCol = 7;
constexpr int kHelpRow = 19;
constexpr int kHelpLastCol = 72;

// The number field of the delay option.
constexpr int kDelayCol = 60;
constexpr int kDelayRow = 11;
constexpr std::uint8_t kDelayDigits = 3;

// One option: which bits it shows, where its label and value stand, and its help line.
struct SetupOption {
    std::string_view label;
    std::string_view help;
    int byte;          // kStartupFiles1Byte, kStartupFiles2Byte or kExtCharDelayByte
    std::uint8_t bit;  // the bit a Yes/No option flips; 0 for the number
    int labelCol;
    int row;
    int valueCol;
};

constexpr int kOptionCount = 14;
constexpr int kColumnLength = 7;

// The optional files first, from the one list that start-up reads too: those of the first
// settings byte down the left column, those of the second down the right one; then the
// delay and the two switches.
static_assert(std::size(kOptionalFiles) + 3 == kOptionCount);
constexpr std::array<SetupOption, kOptionCount> kOptions = [] {
    std::array<SetupOption, kOptionCount> options{};
    std::size_t n = 0;
    int row[2] = {7, 7};
    for (const OptionalFileSetting& f : kOptionalFiles) {
        const bool right = f.settingsByte == kStartupFiles2Byte;
        options[n++] = {f.label,         f.help,       f.settingsByte, f.bit,
                        right ? 39 : 17, row[right]++, right ? 55 : 33};
    }
    options[n++] = {"Ext Char Delay   ",
                    "MilliSeconds to delay for an ANSi/AVT Code after Signature (0-255)",
                    kExtCharDelayByte,
                    0,
                    39,
                    kDelayRow,
                    kDelayCol};
    options[n++] = {"Alias in Statbar ",
                    "Display the Users Alias in Status Bar 1?",
                    kStartupFiles2Byte,
                    kAliasInStatusBarBit,
                    39,
                    12,
                    60};
    options[n++] = {"Init/Close FOSSIL",
                    "Init/Close the FOSSIL After loading/Closing the door?",
                    kStartupFiles2Byte,
                    kInitCloseFossilBit,
                    39,
                    13,
                    60};
    return options;
}();

// ---- the fixed screen image ----------------------------------------------------------

using ScreenImage = std::array<std::uint8_t, plat::kVideoBytes>;

constexpr std::size_t CellIndex(int col, int row) {
    return static_cast<std::size_t>((row - 1) * plat::kScreenCols + (col - 1)) * 2;
}

constexpr void Put(ScreenImage& img, int col, int row, std::string_view text, std::uint8_t attr) {
    for (char c : text) {
        if (col >= 1 && col <= plat::kScreenCols) {
            img[CellIndex(col, row)] = static_cast<std::uint8_t>(c);
            img[CellIndex(col, row) + 1] = attr;
        }
        ++col;
    }
}

constexpr void Fill(ScreenImage& img, int fromCol, int toCol, int row, char c, std::uint8_t attr) {
    for (int col = fromCol; col <= toCol; ++col) Put(img, col, row, std::string_view(&c, 1), attr);
}

// A shadow darkens the cells and leaves their characters.
constexpr void Darken(ScreenImage& img, int fromCol, int toCol, int row) {
    for (int col = fromCol; col <= toCol; ++col) img[CellIndex(col, row) + 1] = kShadow;
}

// "[words]" with grey brackets and white words.
constexpr void Bracketed(ScreenImage& img, int col, int row, std::string_view words) {
    Put(img, col, row, "[", kGrey);
    Put(img, col + 1, row, words, kWhite);
    Put(img, col + 1 + static_cast<int>(words.size()), row, "]", kGrey);
}

// A box with double top and bottom lines, single sides, a blank inside and its title in
// the middle of the top line.
constexpr void Frame(ScreenImage& img, int x1, int y1, int x2, int y2, std::string_view title,
                     std::uint8_t attr) {
    Put(img, x1, y1, std::string_view(&kTopLeft, 1), attr);
    Fill(img, x1 + 1, x2 - 1, y1, kDouble, attr);
    Put(img, x2, y1, std::string_view(&kTopRight, 1), attr);
    const int inside = x2 - x1 - 1;
    Put(img, x1 + 1 + (inside - static_cast<int>(title.size())) / 2, y1, title, attr);
    for (int y = y1 + 1; y < y2; ++y) {
        Put(img, x1, y, std::string_view(&kSingleSide, 1), attr);
        Fill(img, x1 + 1, x2 - 1, y, ' ', attr);
        Put(img, x2, y, std::string_view(&kSingleSide, 1), attr);
    }
    Put(img, x1, y2, std::string_view(&kBottomLeft, 1), attr);
    Fill(img, x1 + 1, x2 - 1, y2, kDouble, attr);
    Put(img, x2, y2, std::string_view(&kBottomRight, 1), attr);
}

constexpr ScreenImage BuildSetupImage() {
    ScreenImage img{};
    Fill(img, 1, plat::kScreenCols, 1, kDouble, kBlue);
    Bracketed(img, 2, 1, "Hollinworth Engine Setup");
    Bracketed(img, 57, 1, "v0.2Alpha August 1996");  // ends at column 79

    for (int row = 2; row <= 23; ++row) Fill(img, 1, plat::kScreenCols, row, kShade, kGrey);

    Frame(img, 14, 5, 66, 15, "[OPTIONS]", kCyan);
    for (const SetupOption& o : kOptions) {
        Put(img, o.labelCol - 1, o.row, "[", kCyan);
        Put(img, o.labelCol, o.row, o.label, kWhite);
        Put(img, o.labelCol + static_cast<int>(o.label.size()), o.row, "] :", kCyan);
    }
    Darken(img, 15, 67, 16);

    Frame(img, 5, 18, 75, 20, "[INFO]", kCyan);
    Darken(img, 6, 76, 21);

    Fill(img, 1, plat::kScreenCols, 24, kDouble, kBlue);
    Fill(img, 1, plat::kScreenCols, 25, ' ', kGrey);
    // A Linux terminal sends Ctrl-Enter as Enter, so F10 saves as well, and says so.
    Put(img, 1, 25, " Press [", kGrey);
    Put(img, 9, 25, "ESC", kWhite);
    Put(img, 12, 25, "] to cancel or [", kGrey);
    Put(img, 28, 25, "CTRL-ENTER", kWhite);
    Put(img, 38, 25, "] or [", kGrey);
    Put(img, 44, 25, "F10", kWhite);
    Put(img, 47, 25, "] to Save.", kGrey);
    return img;
}

constexpr ScreenImage kSetupImage = BuildSetupImage();

// ---- the editor --------------------------------------------------------------------

// The three settings bytes as the sysop is changing them.
using WorkBytes = std::uint8_t[plat::kSettingsBytes];

const SetupOption& Option(int n) {
    return kOptions[static_cast<std::size_t>(n - 1)];
}

bool IsNumber(const SetupOption& o) {
    return o.byte == kExtCharDelayByte;
}

// The number the sysop typed, stored as a byte (300 gives 44); blanks around it are
// allowed, and a text that is no number gives 0.
std::uint8_t ByteFromText(std::string_view text) {
    return plat::DecimalLowByte(text, {.leadingBlanks = true, .trailingBlanks = true});
}

void WriteValue(const SetupOption& o, const WorkBytes work) {
    if (IsNumber(o)) {
        // Two blanks wipe the digits of a longer old number.
        WriteCells(o.valueCol, o.row, std::to_string(work[o.byte]) + "  ", kGrey);
    } else {
        WriteCells(o.valueCol, o.row, (work[o.byte] & o.bit) != 0 ? "Yes" : "No ", kGrey);
    }
}

void ChangeOption(const SetupOption& o, WorkBytes work) {
    if (IsNumber(o)) {
        const std::string typed = EditField(std::to_string(work[o.byte]), kDelayCol, kDelayRow, 7,
                                            0, kFieldNumber, kDelayDigits);
        work[o.byte] = ByteFromText(typed);
    } else {
        work[o.byte] = static_cast<std::uint8_t>(work[o.byte] ^ o.bit);
    }
}

int MovedOption(int n, std::uint8_t scanCode) {
    switch (scanCode) {
        case scan::kDown:
            return n % kOptionCount + 1;
        case scan::kUp:
            return (n + kOptionCount - 2) % kOptionCount + 1;
        case scan::kLeft:
        case scan::kRight:
            return n <= kColumnLength ? n + kColumnLength : n - kColumnLength;
        default:
            return n;
    }
}

// Redraws what changed: every value after a change (drawn == 0), else the old option's
// label and value; then the help line and the highlighted label of the selected option.
void DrawSelection(int selected, int drawn, const WorkBytes work) {
    if (drawn == 0) {
        for (const SetupOption& o : kOptions) WriteValue(o, work);
    } else {
        const SetupOption& old = Option(drawn);
        WriteCells(old.labelCol, old.row, old.label, kWhite);
        WriteValue(old, work);
    }
    const SetupOption& o = Option(selected);
    std::string help(o.help);
    help.resize(static_cast<std::size_t>(kHelpLastCol - kHelpCol) + 1, ' ');
    WriteCells(kHelpCol, kHelpRow, help, kGrey);
    WriteCells(o.labelCol, o.row, o.label, kSelected);
    plat::GotoXY(o.labelCol + static_cast<int>(o.label.size()), o.row);
}

// The closing lines go to the console's own screen, where they stay to be read after the
// program has ended.
void ClosingTitle() {
    plat::SetTextAttr(kGrey);
    plat::ClrScr();
    plat::RefreshScreen();
    plat::ConsoleLine(Capped("[" + ProgramTitle + "] by [" + EngineAuthor + "/" +
                             EngineShortName() + "] " + EngineYear + "."));
    plat::ConsoleLine("");
}

// The closing lines; a failure unless no patch was asked for or it succeeded.
plat::Status ReportOutcome(bool save, const WorkBytes work) {
    ClosingTitle();
    std::string line = "Engine Setup : ";
    plat::Status patched;
    if (!save) {
        line += "No Alterations made.";
    } else if (patched = PatchOwnFile(kStartupFiles1Byte, work, plat::kSettingsBytes);
               patched.Ok()) {
        line += "Patched EXE with New Settings.";
    } else {
        line += "EXE NOT patched, settings unchanged.";
    }
    plat::ConsoleLine(Capped(line));
    // The reason can be longer than a line of 255 characters; it is the platform's own.
    if (!patched.Ok()) plat::ConsoleLine("  " + patched.Text());
    return patched;
}

}  // namespace

plat::Status EngineSetupScreen() {
    // A file the screen could never save to is refused before the sysop edits anything.
    const std::string own = FindOwnPath();
    if (!own.empty() && plat::HasLocalConsole()) {
        if (plat::Status refused = plat::SelfPatchAllowed(own); !refused.Ok()) {
            ClosingTitle();
            plat::ConsoleLine("Engine Setup : EXE NOT patched, settings unchanged.");
            plat::ConsoleLine("  " + refused.Text());
            return refused;
        }
    }
    plat::SetWindow(1, 1, plat::kScreenCols, plat::kScreenRows);
    std::memcpy(plat::VideoMemory(), kSetupImage.data(), kSetupImage.size());
    WorkBytes work = {StartupFiles1(), StartupFiles2(), ExtCharDelay()};
    int selected = 1;
    int drawn = 0;  // none: the values are drawn in full
    std::uint8_t key = 0;
    while (key != kEscape && key != kCtrlEnter) {
        key = 0;
        std::uint8_t scanCode = 0;
        const bool waiting = plat::LocalKeyWaiting();
        if (waiting) {
            key = plat::LocalReadKey();
            if (key == 0) scanCode = plat::LocalReadKey();
            if (key == 0 && scanCode == scan::kF10) key = kCtrlEnter;
        } else if (!plat::HasLocalConsole() || plat::HangupSignalled()) {
            key = kEscape;  // no sysop can answer any more
        }
        if (key == kEnter) {
            ChangeOption(Option(selected), work);
            drawn = 0;
        }
        selected = MovedOption(selected, scanCode);
        if (selected != drawn) {
            DrawSelection(selected, drawn, work);
            drawn = selected;
        }
        if (!waiting && key == 0) IdleUntilLocalKey();
    }
    return ReportOutcome(key == kCtrlEnter, work);
}

std::string FindOwnPath() {
    return plat::OwnFilePath();
}

plat::Status PatchOwnFile(int constant, const std::uint8_t* bytes, std::size_t count) {
    // What the program file holds, as far as this process knows: the block as loaded,
    // then what it last wrote there.
    static std::string knownPath;
    static std::uint8_t known[plat::kSettingsBytes];

    if (constant < 0 || static_cast<std::size_t>(constant) > plat::kSettingsBytes ||
        count > plat::kSettingsBytes - static_cast<std::size_t>(constant) ||
        (bytes == nullptr && count > 0)) {
        return plat::Status::Failure("the bytes lie outside the settings block", {}, kIoRangeError);
    }
    const std::string path = FindOwnPath();
    if (path.empty())
        return plat::Status::Failure("the program's own file cannot be found", {}, kIoFileNotFound);
    if (path != knownPath) {
        std::memcpy(known, plat::SettingsBlock(), plat::kSettingsBytes);
        knownPath = path;
    }
    std::uint8_t block[plat::kSettingsBytes];
    std::memcpy(block, known, plat::kSettingsBytes);
    if (count > 0) std::memcpy(block + constant, bytes, count);
    if (plat::Status patched = plat::PatchSettingsBlock(path, block); !patched.Ok())
        return plat::Status::Failure(patched.Text(), {}, kIoWriteError, path);
    std::memcpy(known, block, plat::kSettingsBytes);
    return {};
}

}  // namespace vantor
