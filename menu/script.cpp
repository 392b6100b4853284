// The menu script reader: keyword lines in CONFIG and ITEM blocks, matched by their
// beginning, with numbers and comma lists read the way the script format has always read
// them. What the reader passes over is noted with its line number.
#include "menu/script.h"

#include <string>

#include "engine/vantor.h"
#include "menu/state.h"
#include "platform/numbers.h"

namespace lumora {

namespace {

// The reader's position in the script, for notes.
struct Reader {
    std::vector<ScriptNote>* notes;
    int line;

    void Note(ScriptNoteKind kind, std::string_view detail = {}) const {
        if (notes) notes->push_back({line, kind, std::string(detail)});
    }
};

// A number as the script reads it: leading blanks skipped, an optional sign, decimal
// digits and nothing else. Anything else reads as 0. A number outside [low, high] takes
// the nearest limit, so a security level of 70000 never wraps to a low one.
long ReadNumber(std::string_view text, long low, long high, const Reader& r) {
    // The scanner's own limit lies beyond every range a script field has, so a number it
    // holds at that limit still lands on the nearest end of the field's range.
    const plat::Decimal d =
        plat::ScanDecimal(text, {.leadingBlanks = true, .sign = true, .limit = 1000000000});
    if (!d.number) {
        r.Note(ScriptNoteKind::BadNumber, text);
        return 0;
    }
    const long value = static_cast<long>(d.value);
    if (d.tooLarge || value < low || value > high) {
        r.Note(ScriptNoteKind::NumberRange, text);
        return value < low ? low : high;
    }
    return value;
}

std::uint8_t ReadByte(std::string_view text, const Reader& r) {
    return static_cast<std::uint8_t>(ReadNumber(text, 0, 255, r));
}

std::uint16_t ReadWord(std::string_view text, const Reader& r) {
    return static_cast<std::uint16_t>(ReadNumber(text, 0, 65535, r));
}

// A comma list of `count` byte fields: each field but the last is the text up to the
// next ","; a missing comma makes that field 0 and removes nothing; the last field is
// whatever remains.
void ReadByteList(std::string_view text, std::uint8_t* out, int count, const Reader& r) {
    for (int i = 0; i < count - 1; ++i) {
        std::size_t comma = text.find(',');
        if (comma == std::string_view::npos) {
            r.Note(ScriptNoteKind::MissingComma, text);
            out[i] = 0;
            continue;
        }
        out[i] = ReadByte(text.substr(0, comma), r);
        text.remove_prefix(comma + 1);
    }
    out[count - 1] = ReadByte(text, r);
}

bool IsOn(std::string_view value) {
    return vantor::UpperCase(value) == "ON";
}

// Tests one keyword on a line: its value when the keyword matches and the value is not
// empty. Matching lines are counted in `matched`, and their oddities are noted.
bool Keyword(std::string_view line, std::string_view keyword, std::string& value, bool& matched,
             const Reader& r) {
    std::string key = vantor::UpperCase(vantor::TrimStart(line));
    if (!key.starts_with(keyword)) return false;
    matched = true;
    char next = key.size() > keyword.size() ? key[keyword.size()] : ' ';
    if (next >= 'A' && next <= 'Z') r.Note(ScriptNoteKind::KeywordPrefix, keyword);
    if (line.find("= ") == std::string_view::npos) r.Note(ScriptNoteKind::NoEquals, keyword);
    value = KeywordValue(line, keyword);
    if (value.empty()) {
        r.Note(ScriptNoteKind::EmptyValue, keyword);
        return false;
    }
    return true;
}

void StartItem(MenuScript& menu, MenuItem& item, std::string_view key, const Reader& r) {
    std::string place(vantor::TrimEnd(key.size() > 4 ? key.substr(4) : std::string_view{}));
    std::uint8_t colRow[2];
    ReadByteList(place, colRow, 2, r);
    item.Column = colRow[0];
    item.Row = colRow[1];
    item.MinSec = menu.DefaultMinSec;
    item.MaxSec = menu.DefaultMaxSec;
    item.SavePos = menu.DefaultSavePos;
    item.Flags = menu.DefaultFlags;
    item.Hotkey = 0;
    item.Display.clear();
    item.Spawn.clear();
    item.Info.clear();
}

// The item rules; true when the line matched a keyword of an item.
bool ItemRules(MenuScript& menu, MenuItem& item, std::string_view line, std::string_view key,
               const Reader& r) {
    bool matched = false;
    if (key.starts_with("ITEM")) {
        StartItem(menu, item, key, r);
        matched = true;
    }
    std::string v;
    if (Keyword(line, "INFO", v, matched, r)) item.Info = v;
    if (Keyword(line, "TEXT", v, matched, r)) item.Text = v;
    if (Keyword(line, "DISPLAY", v, matched, r)) item.Display = v;
    if (Keyword(line, "SAVEPOS", v, matched, r)) item.SavePos = IsOn(v);
    if (Keyword(line, "SPAWN", v, matched, r)) item.Spawn = v;
    if (Keyword(line, "HOTKEY", v, matched, r)) item.Hotkey = static_cast<std::uint8_t>(v[0]);
    if (Keyword(line, "FLAGS", v, matched, r)) item.Flags = v;
    if (Keyword(line, "MINSEC", v, matched, r)) item.MinSec = ReadWord(v, r);
    if (Keyword(line, "MAXSEC", v, matched, r)) item.MaxSec = ReadWord(v, r);
    return matched;
}

// The settings rules; true when the line matched a keyword of the CONFIG block.
bool SettingsRules(MenuScript& menu, std::string_view line, const Reader& r) {
    bool matched = false;
    std::string v;
    if (Keyword(line, "INFOSET", v, matched, r)) {
        std::uint8_t f[5];
        ReadByteList(v, f, 5, r);
        menu.InfoSet = {f[0], f[1], f[2], f[3], f[4]};
    }
    if (Keyword(line, "SAVEPOS", v, matched, r)) menu.DefaultSavePos = IsOn(v);
    if (Keyword(line, "ANSI", v, matched, r)) menu.StartFile = v;
    if (Keyword(line, "USERDOES", v, matched, r)) menu.UserDoesText = v;
    if (Keyword(line, "STARTAT", v, matched, r)) menu.StartKey = static_cast<std::uint8_t>(v[0]);
    if (Keyword(line, "FLAGS", v, matched, r)) menu.DefaultFlags = v;
    if (Keyword(line, "EXEMPT", v, matched, r)) menu.ExemptKeys = v;
    if (Keyword(line, "COLOURS", v, matched, r)) ReadByteList(v, menu.BarColours.data(), 4, r);
    if (Keyword(line, "HOTKEYS", v, matched, r)) menu.HotkeysOn = IsOn(v);
    if (Keyword(line, "MINSEC", v, matched, r)) menu.DefaultMinSec = ReadWord(v, r);
    if (Keyword(line, "MAXSEC", v, matched, r)) menu.DefaultMaxSec = ReadWord(v, r);
    return matched;
}

}  // namespace

const char* ScriptNoteText(ScriptNoteKind kind) {
    switch (kind) {
        case ScriptNoteKind::OutsideBlock:
            return "line outside a CONFIG or ITEM block is ignored";
        case ScriptNoteKind::UnknownLine:
            return "line matches no keyword and is ignored";
        case ScriptNoteKind::KeywordPrefix:
            return "keyword matched by the beginning of a longer word";
        case ScriptNoteKind::NoEquals:
            return "no \"= \" on the line: the value is the line from its second character";
        case ScriptNoteKind::EmptyValue:
            return "nothing after \"= \": the line changes nothing";
        case ScriptNoteKind::BadNumber:
            return "not a number: read as 0";
        case ScriptNoteKind::NumberRange:
            return "number out of range: the nearest limit is used";
        case ScriptNoteKind::MissingComma:
            return "comma missing: the field reads as 0";
        case ScriptNoteKind::LongLine:
            return "line longer than 255 characters is cut";
        case ScriptNoteKind::NestedBlock:
            return "block opened while another block is still open";
        case ScriptNoteKind::UnclosedItem:
            return "ITEM block not closed by END: it is not part of the menu";
        case ScriptNoteKind::TooManyItems:
            return "more than 50 items: this item is ignored";
        case ScriptNoteKind::NoItems:
            return "the script describes no item";
    }
    return "";
}

std::string KeywordValue(std::string_view line, std::string_view keyword) {
    if (!vantor::UpperCase(vantor::TrimStart(line)).starts_with(keyword)) return {};
    std::size_t eq = line.find("= ");
    if (eq == std::string_view::npos) return std::string(line.substr(line.empty() ? 0 : 1));
    return std::string(line.substr(eq + 2));
}

void ParseMenuScriptText(std::string_view text, MenuScript& menu, std::vector<ScriptNote>* notes) {
    menu = MenuScript{};
    bool inConfig = false;
    bool inItem = false;
    int counter = 0;
    Reader r{notes, 0};
    MenuItem overflow;  // where the rules of items beyond the table go

    text = vantor::BeforeEndOfFile(text);
    std::size_t pos = 0;
    std::string_view raw;
    while (vantor::NextDosLine(text, pos, raw)) {
        ++r.line;

        if (raw.size() > vantor::kMaxText) r.Note(ScriptNoteKind::LongLine);
        std::string line = vantor::Capped(raw);
        if (!line.empty() && line[0] == ';') continue;

        std::string key = vantor::UpperCase(vantor::TrimStart(line));
        bool matched = false;
        if (key.starts_with("CONFIG")) {
            if (inConfig || inItem) r.Note(ScriptNoteKind::NestedBlock, "CONFIG");
            inConfig = true;
            matched = true;
        }
        if (key.starts_with("ITEM")) {
            if (inConfig) r.Note(ScriptNoteKind::NestedBlock, "ITEM");
            if (!inItem && counter >= kMaxItems) r.Note(ScriptNoteKind::TooManyItems);
            inItem = true;
            matched = true;
        }
        if (key.starts_with("END")) {
            if (inItem && counter < kMaxItems) ++counter;
            inConfig = false;
            inItem = false;
            matched = true;
        }
        bool wasInBlock = inItem || inConfig;
        if (inItem) {
            MenuItem& item = counter < kMaxItems ? menu.Item(counter) : overflow;
            matched = ItemRules(menu, item, line, key, r) || matched;
        }
        if (inConfig) matched = SettingsRules(menu, line, r) || matched;
        if (!matched && !key.empty())
            r.Note(wasInBlock ? ScriptNoteKind::UnknownLine : ScriptNoteKind::OutsideBlock);
    }
    if (inItem) r.Note(ScriptNoteKind::UnclosedItem);
    menu.LastItem = counter - 1;
    if (counter == 0) {
        r.line = 0;
        r.Note(ScriptNoteKind::NoItems);
    }
}

void ParseMenuScript(MenuState& state) {
    const vantor::Result<std::vector<std::uint8_t>> bytes = vantor::ReadWholeFile(state.ScriptFile);
    const bool opened = bytes.Ok();
    state.ScriptNotes.clear();
    if (opened) {
        std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
        ParseMenuScriptText(text, state.Menu, &state.ScriptNotes);
    }
    if (opened && state.Menu.LastItem >= 0) return;
    // A menu needs at least one item; without one there is nothing to run.
    vantor::ConsoleLine(opened ? "\xfe No Menu Items in Configuration file."
                               : "\xfe Configuration file not found.");
    vantor::ConsoleLine("> " + vantor::UpperCase(state.ScriptFile));
    // The upper-cased name is the DOS form; the host path and the system's reason say
    // which file on this machine it was.
    if (!opened) {
        vantor::ConsoleLine("  " + vantor::ProblemLine(bytes.Problem()));
        vantor::ConsoleLine(
            "  Menus are read beside the path the program was started by: run it through a "
            "link to it in the menus' directory.");
    }
    vantor::EndSession(0, false);
}

}  // namespace lumora
