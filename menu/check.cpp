// The menu check. The script is parsed by the menu's own reader, whose notes give most of
// the findings; a second, light pass over the lines adds what only the whole block shows
// (a keyword given twice, the lines of each item), and the parsed table is then checked
// against the screen, the hotkeys, the security levels and the display files.
#include "menu/check.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <span>

#include "engine/vantor.h"
#include "menu/script.h"

namespace lumora {

namespace {

// Upper case, because they are matched against the upper-cased line. The maps below keep views of
// these literals as keys, which stay valid for the whole run.
constexpr std::array<std::string_view, 9> kItemKeywords = {
    "INFO", "TEXT", "DISPLAY", "SAVEPOS", "SPAWN", "HOTKEY", "FLAGS", "MINSEC", "MAXSEC"};
// Kept apart from the item list because SAVEPOS, FLAGS, MINSEC and MAXSEC occur in both, and their
// lines are recorded in different maps.
constexpr std::array<std::string_view, 11> kConfigKeywords = {
    "INFOSET", "SAVEPOS", "ANSI",    "USERDOES", "STARTAT", "FLAGS",
    "EXEMPT",  "COLOURS", "HOTKEYS", "MINSEC",   "MAXSEC"};

// Where the lines of the script put things: per item the ITEM line and the last line of
// each keyword that took effect, and for the CONFIG settings the last such line.
struct ScriptLines {
    // Index 0 is item 1, as in the menu's own table. A line of 0 means none was seen.
    std::array<int, kMaxItems> itemLine{};
    std::array<std::map<std::string_view, int>, kMaxItems> itemKeyword;
    std::map<std::string_view, int> config;
};

// The place of an item number (counted from 0) in the per-item tables.
std::size_t Slot(int number) {
    return static_cast<std::size_t>(number);
}

// A keyword takes effect on a line when the line begins with it and its value is not
// empty, the same test the reader makes.
void NoteKeywords(std::string_view line, std::string_view key,
                  std::span<const std::string_view> keywords,
                  std::map<std::string_view, int>& inBlock, std::map<std::string_view, int>& last,
                  int lineNo, std::vector<CheckFinding>& out) {
    for (std::string_view kw : keywords) {
        if (!key.starts_with(kw) || KeywordValue(line, kw).empty()) continue;
        auto seen = inBlock.find(kw);
        if (seen != inBlock.end())
            out.push_back({lineNo, std::string(kw) + " given twice in this block: line " +
                                       std::to_string(seen->second) + " has no effect"});
        inBlock[kw] = lineNo;
        last[kw] = lineNo;
    }
}

// Follows the blocks the way the reader does: ";" in the first column is a comment, and
// CONFIG, ITEM and END are recognised by their beginnings.
ScriptLines ScanLines(std::string_view text, std::vector<CheckFinding>& out) {
    ScriptLines s;
    text = vantor::BeforeEndOfFile(text);
    bool inConfig = false;
    bool inItem = false;
    int counter = 0;
    int lineNo = 0;
    std::map<std::string_view, int> block;
    std::size_t pos = 0;
    std::string_view raw;
    while (vantor::NextDosLine(text, pos, raw)) {
        std::string line = vantor::Capped(raw);
        ++lineNo;
        if (!line.empty() && line[0] == ';') continue;
        std::string key = vantor::UpperCase(vantor::TrimStart(line));
        if (key.starts_with("CONFIG")) {
            if (!inConfig) block.clear();
            inConfig = true;
        }
        if (key.starts_with("ITEM")) {
            if (inItem && counter < kMaxItems) {
                // A second ITEM line starts the same item over: only its TEXT survives.
                out.push_back({lineNo, "ITEM again without END after line " +
                                           std::to_string(s.itemLine[Slot(counter)]) +
                                           ": the item's place and settings start over"});
                auto found = block.find("TEXT");
                const int textLine = found == block.end() ? 0 : found->second;
                block.clear();
                if (textLine) block["TEXT"] = textLine;
            }
            if (!inItem) block.clear();
            inItem = true;
            if (counter < kMaxItems) s.itemLine[Slot(counter)] = lineNo;
        }
        if (key.starts_with("END")) {
            if (inItem && counter < kMaxItems) ++counter;
            inConfig = false;
            inItem = false;
        }
        if (inItem && counter < kMaxItems)
            NoteKeywords(line, key, kItemKeywords, block, s.itemKeyword[Slot(counter)], lineNo,
                         out);
        if (inConfig) NoteKeywords(line, key, kConfigKeywords, block, s.config, lineNo, out);
    }
    return s;
}

// The script's own text in a finding, printed so that no byte of it acts on the terminal.
std::string Quoted(std::string_view text) {
    return "\"" + vantor::EscapedText(text) + "\"";
}

// Goes through Quoted, as a hotkey can be any byte, control codes included.
std::string KeyText(std::uint8_t key) {
    return Quoted(std::string(1, static_cast<char>(key)));
}

// The fallback serves settings that were never given: the ITEM line for items, or 0, which
// CheckLine prints without a line number.
int LineOf(const std::map<std::string_view, int>& lines, std::string_view keyword, int fallback) {
    auto it = lines.find(keyword);
    return it == lines.end() ? fallback : it->second;
}

// Runs `fn` once in each of the three graphics modes, ASCII, ANSI and AVATAR, as the
// caller's record states them, and puts the record's mode back.
template <typename Fn>
void InEachMode(Fn fn) {
    const auto a1 = static_cast<std::uint8_t>(vantor::ExitNumber(vantor::exitinfo::Attributes1));
    const auto a2 = static_cast<std::uint8_t>(vantor::ExitNumber(vantor::exitinfo::Attributes2));
    const std::uint8_t modes[3][2] = {{0, 0}, {0x08, 0}, {0x08, 0x02}};
    for (const auto& m : modes) {
        vantor::SetExitNumber(vantor::exitinfo::Attributes1, (a1 & ~0x08) | m[0]);
        vantor::SetExitNumber(vantor::exitinfo::Attributes2, (a2 & ~0x02) | m[1]);
        fn();
    }
    vantor::SetExitNumber(vantor::exitinfo::Attributes1, a1);
    vantor::SetExitNumber(vantor::exitinfo::Attributes2, a2);
}

// A display file that none of the three graphics modes finds.
bool FoundInNoMode(const std::string& name) {
    bool found = false;
    InEachMode([&] { found = found || !vantor::FindDisplayFile(name).empty(); });
    return !found;
}

// A path quoted for a POSIX shell, so a sysop can paste the line as it stands.
std::string ShellQuoted(const std::string& path) {
    std::string q = "'";
    for (char c : path) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Shows each variant of a display file that some graphics mode finds, once each, as a
// trial on the local screen, and hands `fn` the trial with the screen it left.
template <typename Fn>
void EachVariant(const std::string& name, Fn fn) {
    std::vector<std::string> seen;
    InEachMode([&] {
        const std::string path = vantor::FindDisplayFile(name);
        if (path.empty() || std::find(seen.begin(), seen.end(), path) != seen.end()) return;
        seen.push_back(path);
        fn(vantor::TryDisplayFile(name));
    });
}

// The host command that turns a UTF-8 file into code page 437 beside it and then in its
// place.
std::string IconvLine(const std::string& hostPath) {
    const std::string path = vantor::EscapedText(hostPath);
    const std::string converted = ShellQuoted(path + ".437");
    return "iconv -f UTF-8 -t CP437//TRANSLIT -o " + converted + " " + ShellQuoted(path) +
           " && mv " + converted + " " + ShellQuoted(path);
}

// The text of `length` cells of the local screen from a place, as the menu captures it.
std::string ScreenText(int column, int row, int length) {
    std::string text;
    const std::uint8_t* video = vantor::VideoMemory();
    for (int c = column; c < column + length && c <= vantor::kScreenCols; ++c)
        text += static_cast<char>(video[((row - 1) * vantor::kScreenCols + c - 1) * 2]);
    return text;
}

// Each variant of the start file, shown as the menu shows it, must hold every item's text
// at the item's place: the bar puts back what the screen held there when it moves on, so
// an item the screen lacks vanishes. A text with control codes in it is not compared, for
// only the session shows what they stand for.
void CheckStartScreens(const MenuScript& menu, const ScriptLines& lines,
                       std::vector<CheckFinding>& out) {
    const int ansiLine = LineOf(lines.config, "ANSI", 0);
    if (menu.StartFile.empty()) {
        out.push_back({0,
                       "no start screen (ANSI = NAME in CONFIG): an item shows only while "
                       "the bar is on it"});
        return;
    }
    EachVariant(menu.StartFile, [&](const vantor::DisplayTrial& trial) {
        if (trial.utf8)
            out.push_back({ansiLine, "start screen " + vantor::EscapedText(trial.path) +
                                         " is UTF-8, not code page 437; convert it with: " +
                                         IconvLine(trial.path)});
        for (int i = 0; i <= menu.LastItem; ++i) {
            const MenuItem& item = menu.Item(i);
            if (item.Text.empty() || item.Column < 1 || item.Row < 1 ||
                item.Row > vantor::kScreenRows ||
                std::any_of(item.Text.begin(), item.Text.end(),
                            [](char c) { return static_cast<std::uint8_t>(c) < 32; }))
                continue;
            const int length = static_cast<int>(item.Text.size());
            const std::string shown = ScreenText(item.Column, item.Row, length);
            if (shown == item.Text) continue;
            out.push_back(
                {LineOf(lines.itemKeyword[Slot(i)], "TEXT", lines.itemLine[Slot(i)]),
                 "item " + std::to_string(i + 1) + ": its TEXT is not on the start screen " +
                     vantor::EscapedText(trial.path) + " at column " + std::to_string(item.Column) +
                     ", row " + std::to_string(item.Row) + " (the screen shows " + Quoted(shown) +
                     "), so it vanishes when the bar leaves it: the start screen draws the "
                     "items unhighlighted, TEXT is only the bar"});
        }
    });
}

// A display item's file is shown and the menu is drawn over it again at once, unless the
// file waits for the caller; and it must be code page 437.
void CheckDisplayFiles(const MenuScript& menu, const ScriptLines& lines,
                       std::vector<CheckFinding>& out) {
    for (int i = 0; i <= menu.LastItem; ++i) {
        const MenuItem& item = menu.Item(i);
        if (item.Display.empty()) continue;
        const int line = LineOf(lines.itemKeyword[Slot(i)], "DISPLAY", lines.itemLine[Slot(i)]);
        EachVariant(item.Display, [&](const vantor::DisplayTrial& trial) {
            const std::string name = "item " + std::to_string(i + 1) + ": display file " +
                                     vantor::EscapedText(trial.path);
            if (trial.utf8)
                out.push_back({line, name + " is UTF-8, not code page 437; convert it with: " +
                                         IconvLine(trial.path)});
            if (trial.keyWaits == 0 && !item.Spawn.empty()) return;  // the command follows
            if (trial.keyWaits == 0)
                out.push_back({line, name + " never waits for the caller, so the menu is drawn "
                                            "over it at once: end it with Ctrl-A (wait for "
                                            "Enter)"});
        });
    }
}

// A script colour: foreground 0-15, 16-31 blinking, background 0-7; 128 and above keep
// the colour as it was.
void CheckColour(int value, bool background, const std::string& what, int line,
                 std::vector<CheckFinding>& out) {
    const int top = background ? 7 : 31;
    // For a background, 7 and 128 pass and 8 to 127 are reported. For a foreground the reported
    // range starts at 32.
    if (value <= top || value >= 128) return;
    out.push_back({line, what + " " + std::to_string(value) + " is out of range (0-" +
                             std::to_string(top) + ", or 128 and above to keep the colour)"});
}

void CheckItems(const MenuScript& menu, const ScriptLines& lines, std::vector<CheckFinding>& out) {
    for (int i = 0; i <= menu.LastItem; ++i) {
        const MenuItem& item = menu.Item(i);
        const int line = lines.itemLine[Slot(i)];
        const auto& kw = lines.itemKeyword[Slot(i)];
        const std::string name = "item " + std::to_string(i + 1);
        if (item.Column < 1 || item.Column > vantor::kScreenCols || item.Row < 1 ||
            item.Row > vantor::kScreenRows) {
            out.push_back({line, name + " is placed at column " + std::to_string(item.Column) +
                                     ", row " + std::to_string(item.Row) +
                                     ", outside the 80 x 25 screen"});
        } else if (item.Column + static_cast<int>(item.Text.size()) - 1 > vantor::kScreenCols) {
            out.push_back(
                {LineOf(kw, "TEXT", line), name + ": the bar reaches column " +
                                               std::to_string(item.Column + item.Text.size() - 1) +
                                               ", past the right edge of the screen"});
        }
        if (item.Text.empty()) out.push_back({line, name + " has no TEXT: its bar is empty"});
        if (item.MaxSec != 0 && item.MinSec > item.MaxSec)
            out.push_back(
                {LineOf(kw, "MINSEC", line), name + ": MINSEC " + std::to_string(item.MinSec) +
                                                 " is above MAXSEC " + std::to_string(item.MaxSec) +
                                                 ", so no security level can choose it"});
        if (item.Hotkey != 0) {
            for (int j = 0; j < i; ++j) {
                const std::uint8_t other = menu.Item(j).Hotkey;
                if (other != 0 &&
                    vantor::UpperCase(std::string(1, static_cast<char>(other))) ==
                        vantor::UpperCase(std::string(1, static_cast<char>(item.Hotkey)))) {
                    out.push_back({LineOf(kw, "HOTKEY", line),
                                   name + ": hotkey " + KeyText(item.Hotkey) +
                                       " is also the hotkey of item " + std::to_string(j + 1) +
                                       " (line " + std::to_string(lines.itemLine[Slot(j)]) + ")"});
                    break;
                }
            }
        }
        if (!item.Display.empty() && FoundInNoMode(item.Display))
            out.push_back(
                {LineOf(kw, "DISPLAY", line), name + ": display file " + Quoted(item.Display) +
                                                  " is found for none of the graphics modes"});
    }
}

void CheckSettings(const MenuScript& menu, const ScriptLines& lines,
                   std::vector<CheckFinding>& out) {
    if (menu.StartKey != 0) {
        bool matched = false;
        for (int i = 0; i <= menu.LastItem; ++i) matched |= menu.Item(i).Hotkey == menu.StartKey;
        if (!matched)
            out.push_back(
                {LineOf(lines.config, "STARTAT", 0),
                 "STARTAT key " + KeyText(menu.StartKey) +
                     " matches no item's hotkey (case counts): the bar starts on item 1"});
    }
    if (!menu.StartFile.empty() && FoundInNoMode(menu.StartFile))
        out.push_back(
            {LineOf(lines.config, "ANSI", 0),
             "start file " + Quoted(menu.StartFile) + " is found for none of the graphics modes"});
    const int coloursLine = LineOf(lines.config, "COLOURS", 0);
    const char* barNames[4] = {"bar foreground", "bar background", "disallowed bar foreground",
                               "disallowed bar background"};
    for (int k = 0; k < 4; ++k)
        CheckColour(menu.BarColours[Slot(k)], k % 2 == 1, barNames[k], coloursLine, out);
    const InfoArea& info = menu.InfoSet;
    if (info.Column > 0) {
        const int infoLine = LineOf(lines.config, "INFOSET", 0);
        CheckColour(info.Foreground, false, "info foreground", infoLine, out);
        CheckColour(info.Background, true, "info background", infoLine, out);
        if (info.Column > vantor::kScreenCols || info.Row < 1 || info.Row > vantor::kScreenRows ||
            info.Column + info.Width - 1 > vantor::kScreenCols)
            out.push_back({infoLine, "the info area (column " + std::to_string(info.Column) +
                                         ", row " + std::to_string(info.Row) + ", width " +
                                         std::to_string(info.Width) +
                                         ") leaves the 80 x 25 screen"});
    }
}

}  // namespace

std::vector<CheckFinding> CheckMenuText(std::string_view text) {
    std::vector<CheckFinding> out;
    MenuScript menu;
    std::vector<ScriptNote> notes;
    ParseMenuScriptText(text, menu, &notes);
    for (const ScriptNote& n : notes) {
        std::string line = ScriptNoteText(n.Kind);
        if (!n.Detail.empty()) line += ": " + Quoted(n.Detail);
        out.push_back({n.Line, line});
    }
    // The script's texts are code page 437 as much as its screens are.
    {
        const std::string_view lines = vantor::BeforeEndOfFile(text);
        std::size_t pos = 0;
        std::string_view raw;
        int lineNo = 0;
        while (vantor::NextDosLine(lines, pos, raw)) {
            ++lineNo;
            if (!vantor::LooksLikeUtf8(raw)) continue;
            out.push_back({lineNo,
                           "this line is UTF-8, but the script is read as code page "
                           "437: convert the script with iconv -f UTF-8 -t "
                           "CP437//TRANSLIT"});
            break;
        }
    }
    const ScriptLines lines = ScanLines(text, out);
    CheckItems(menu, lines, out);
    CheckSettings(menu, lines, out);
    // The screens are shown in the window a session has above its status bar.
    vantor::Engine().Session.ScreenLayout = vantor::kLayoutAboveStatusBar;
    vantor::SelectLocalWindow();
    CheckStartScreens(menu, lines, out);
    CheckDisplayFiles(menu, lines, out);
    std::stable_sort(out.begin(), out.end(),
                     [](const CheckFinding& a, const CheckFinding& b) { return a.Line < b.Line; });
    return out;
}

std::string CheckLine(std::string_view fileName, const CheckFinding& finding) {
    std::string line(fileName);
    if (finding.Line > 0) line += ":" + std::to_string(finding.Line);
    return line + ": " + finding.Text;
}

int RunMenuCheck(std::string_view menuName) {
    vantor::EngineToolStartup();
    const std::string fileName = std::string(menuName) + ".LUM";
    const std::string path = vantor::AddBackslash(vantor::Engine().Session.ProgramDir) + fileName;
    std::vector<CheckFinding> findings;
    if (menuName.empty()) {
        findings.push_back({0, "no menu name given"});
    } else if (const auto bytes = vantor::ReadWholeFile(path); !bytes.Ok()) {
        findings.push_back({0, "cannot be opened as " + path});
    } else {
        findings = CheckMenuText(
            std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    }
    for (const CheckFinding& f : findings) {
        const std::string line = CheckLine(fileName, f) + "\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    std::fflush(stdout);
    return findings.empty() ? 0 : 1;
}

}  // namespace lumora
