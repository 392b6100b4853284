// The board writer: parses a board description and writes the board's files through the
// same layouts the engine reads them with.
#include "tools/boardwriter.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>

#include "engine/bbsfiles/areafiles.h"
#include "engine/bbsfiles/exitinfo.h"
#include "engine/bbsfiles/layouts.h"
#include "engine/bbsfiles/promptfile.h"
#include "engine/bbsfiles/sysfiles.h"
#include "engine/util/text.h"
#include "platform/numbers.h"
#include "platform/platform.h"

namespace vantor {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Defaults applied to every record of a file before the description's own values.
struct RecordDefaults {
    // Compared with a layout's name without regard to case.
    const char* file;
    // Plain "Field = value" lines without a section header; BuildRecord puts the header in front
    // and parses them like any description.
    const char* text;
};

// A file without an entry here starts from zero bytes, or from its Fill byte. In an array field
// one value serves all elements, so PagingStart = "08:00" sets every day.
const RecordDefaults kRecordDefaults[] = {
    {"EXITINFO.BBS", R"(
        TotalCalls = 1234
        LastCaller = "Previous Caller"
        UserName = "Sample Caller"
        Location = "Springfield"
        DataPhone = "555-0100"
        HomePhone = "555-0199"
        LastTime = "18:30"
        LastDate = "12-20-96"
        Attributes1 = 0x0E
        Attributes2 = 0x01
        Security = 100
        NumberOfCalls = 10
        ScreenLength = 24
        FirstDate = "01-15-95"
        Birthdate = "07-04-70"
        SubDate = "  -  -  "
        Language = 1
        DateFormat = 2
        LastMsgArea = 1
        LastFileArea = 1
        Protocol = Z
        LastFileGroup = 1
        LastMsgGroup = 1
        EventTime = "00:00"
        LoginTime = "20:00"
        TimeRemaining = 60
        StatusPage = 1
    )"},
    {"CONFIG.RA", R"(
        PagingStart = "08:00"
        PagingEnd = "22:00"
        SystemTextPath = "%SYSTEM%TEXT/"
        MsgBasePath = "%SYSTEM%MSGBASE/"
        SemaphorePath = "%SYSTEM%SEMA/"
        InactivityLimit = 300
        FreezeChatTimer = 1
        PromptTextColour = 14
        PromptBackColour = 0
        StatusBarTextColour = 0
        StatusBarBackColour = 7
        InputBackColour = 0
        InputTextColour = 14
        WindowTextColour = 15
        WindowBackColour = 1
        FrameTextColour = 11
        FrameBackColour = 1
        BarTextColour = 15
        BarBackColour = 3
    )"},
    {"LIMITS.RA", R"(
        DailyTimeLimit = 60
        Download300 = 1000
        Download1200 = 1000
        Download2400 = 1000
        Download4800 = 1000
        Download7200 = 1000
        Download9600 = 1000
        Download12000 = 1000
        Download14400 = 1000
        Download16800 = 1000
        Download19200 = 1000
        Download38400 = 1000
        DownloadLocal = 1000
        Download21600 = 1000
        Download24000 = 1000
        Download26400 = 1000
        Download28800 = 1000
        Download57600 = 1000
        DownloadAbove57600 = 1000
        Download31200 = 1000
        Download33600 = 1000
    )"},
    {"LANGUAGE.RA", R"(
        LanguageDefFile = "%SYSTEM%ENGLISH.RAL"
        LanguageTextPath = "%SYSTEM%TEXT/"
    )"},
    {"PAGESTAT.RA", R"(
        PagingMode = 1
    )"},
    {"MSGINFO.BBS", R"(
        LowMsg = 1
        HighMsg = 100
        TotalActive = 100
        ActiveMsgs[1] = 100
    )"},
};

// The records of multi-record files when the description gives none of that file.
const char* const kDefaultRecords = R"(
[LIMITS.RA]
LimitSecurity = 10
DailyTimeLimit = 30
[LIMITS.RA]
LimitSecurity = 100
DailyTimeLimit = 60
[LIMITS.RA]
LimitSecurity = 32000
DailyTimeLimit = 999
[LANGUAGE.RA]
Name = English
[MESSAGES.RA]
Number = 1
Name = "General Chatter"
[FILES.RA]
Number = 1
Name = "New Uploads"
FilePath = "%SYSTEM%FILES/"
[MGROUPS.RA]
Number = 1
Name = "Local Areas"
[FGROUPS.RA]
Number = 1
Name = "Local Files"
)";

// The engine's own prompts in English, for any number a language does not give. None of
// them ends in a marker character ("Y", "N", "*", byte 255), which the prompt reader
// drops; a text that ends in "Y" therefore carries a "*" for the reader to take off.
struct DefaultPrompt {
    // The prompt's place in the index, counted from 1.
    int number;
    // Carries no colour; a default prompt is written with colour byte 0.
    const char* text;
};
// A "Prompt n" line in a language's section replaces the whole entry, colour and text, so giving a
// text alone still leaves the colour at 0.
const DefaultPrompt kDefaultPrompts[] = {
    {40, "minute(s) left for this call."},
    {64, "Your time is up for this call. Goodbye!"},
    {65, "Warning: you have only"},
    {66, "No input for too long, disconnecting."},
    {67, "Are you still there? Press a key or you will be disconnected."},
    {69, "The sysop has broken in for a chat."},
    {71, "The chat is over, back to the board."},
    {72, "The sysop has gone to DOS for a moment, please wait..."},
    {73, "Thank you for waiting."},
    {74, "You have been locked out of this system."},
    {75, "Good-bye."},
    {117, "Yes"},
    {118, "No"},
    {258, "Press ENTER to continue"},
    {476, "None chosen"},
    {477, "DD-MM-YY*"},
    {478, "MM-DD-YY*"},
    {479, "YY-MM-DD"},
    {480, "DD-Mmm-YY*"},
    {651, "Unknown"},
    {652, "Male"},
    {653, "Female"},
};
// Higher than the last default prompt, 653: the numbers in between get an index entry and a lone
// colour byte. A description that gives a higher prompt raises it, and LastPrompt overrides it.
constexpr int kDefaultLastPrompt = 999;

// ---- small text helpers ---------------------------------------------------------------

bool SameText(std::string_view a, std::string_view b) {
    return UpperCase(a) == UpperCase(b);
}

// A description's lines lose blanks, tabs and a stray CR at both ends.
constexpr std::string_view kBlanks = " \t\r";

std::string Where(int line) {
    return line > 0 ? "line " + std::to_string(line) + ": " : "";
}

// Parses a number: decimal or 0x hexadecimal, optionally negative.
bool ParseNumber(std::string_view s, std::int64_t& out) {
    // Checks the form and not the range; each caller compares the result with what its field or
    // key can hold.
    return plat::ReadDecimalOrHex(TrimEnds(s, kBlanks), 12, out);
}

// One value of a list: a quoted string (unescaped) or bare text up to `stop` (a comma for
// lists, nothing for a single value). Advances `pos`.
Status ParseItem(std::string_view s, std::size_t& pos, bool list, std::string& out) {
    while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
    // ParseList passes the same string for item after item, so the text of the previous one has to
    // go first.
    out.clear();
    if (pos < s.size() && s[pos] == '"') {
        ++pos;
        // Ends at the first quote that has no backslash before it; running out of text first is a
        // failure, not an implied closing quote.
        for (;;) {
            if (pos >= s.size()) {
                return Status::Failure("missing closing quote");
            }
            char c = s[pos++];
            if (c == '"') break;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos >= s.size()) {
                return Status::Failure("backslash at the end of the value");
            }
            char e = s[pos++];
            if (e == 'x' || e == 'X') {
                // Each digit's position is checked before it is read, and a missing digit counts
                // as a bad one, so "\x8" at the end of the text fails cleanly.
                int hi = pos < s.size() ? plat::HexDigitValue(s[pos]) : -1;
                int lo = pos + 1 < s.size() ? plat::HexDigitValue(s[pos + 1]) : -1;
                if (hi < 0 || lo < 0) {
                    return Status::Failure("\\x needs two hexadecimal digits");
                }
                // For \x82 this is 8 * 16 + 2 = 130. Exactly two digits are taken, so a third one
                // after them is ordinary text.
                out += static_cast<char>(hi * 16 + lo);
                pos += 2;
            } else if (e == 'r') {
                out += '\r';
            } else if (e == 'n') {
                out += '\n';
            } else {
                out += e;
            }
        }
        while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
        // Past the closing quote there may be blanks and then the end or, in a list, a comma. Text
        // such as "a"b is refused rather than joined or dropped.
        if (pos < s.size() && !(list && s[pos] == ',')) {
            return Status::Failure("unexpected text after the closing quote");
        }
    } else {
        // A single bare value keeps its commas, so Location = Here, There stays whole; in a list
        // the same text would be two items. Quotes further inside bare text are kept as plain
        // characters.
        std::size_t end = list ? s.find(',', pos) : std::string_view::npos;
        if (end == std::string_view::npos) end = s.size();
        out = std::string(TrimEnds(s.substr(pos, end - pos), kBlanks));
        pos = end;
    }
    // Steps over the comma so that the next call starts at the next item. A comma at the very end
    // thus adds no empty item: "1,2," gives two.
    if (pos < s.size() && s[pos] == ',') ++pos;
    return {};
}

// Splits a whole value into items by calling ParseItem until the text is used up. On failure the
// items read so far stay in the list, so callers must look at the status first.
Status ParseList(std::string_view s, std::vector<std::string>& items) {
    items.clear();
    std::size_t pos = 0;
    std::string item;
    // Runs at least once, so an empty value gives one empty item and not an empty list; Run skips
    // such an item when it reads Omit.
    do {
        if (Status parsed = ParseItem(s, pos, true, item); !parsed.Ok()) return parsed;
        items.push_back(item);
    } while (pos < s.size());
    return {};
}

Status ParseSingle(std::string_view s, std::string& out) {
    std::size_t pos = 0;
    return ParseItem(s, pos, false, out);
}

// Leaves `out` as it was when the word is not known, so the result has to be checked before the
// value is used.
bool ParseBool(std::string_view s, bool& out) {
    std::string u = UpperCase(TrimEnds(s, kBlanks));
    if (u == "1" || u == "TRUE" || u == "YES" || u == "ON") return out = true, true;
    if (u == "0" || u == "FALSE" || u == "NO" || u == "OFF") return out = false, true;
    return false;
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not expanded again and the loop ends.
std::string ReplaceAll(std::string s, std::string_view what, std::string_view with) {
    for (std::size_t at = s.find(what); at != std::string::npos;
         at = s.find(what, at + with.size()))
        s.replace(at, what.size(), with);
    return s;
}

// ---- the state of one write -----------------------------------------------------------

struct Writer {
    // Borrowed from the caller of WriteBoard, and it has to stay unchanged during the write,
    // because section pointers into it are passed around.
    const BoardDescription* board;
    std::string outDir;  // absolute, ending in "/"
    // Empty until Run has worked them out, and both end in a separator from then on.
    BoardDirs dirs;
    // File names from the Omit key of the [Board] section, as written there.
    std::vector<std::string> omitted;

    // Replaces the three placeholders in turn. The directories end in "/", so a value is written
    // as "%SYSTEM%TEXT/" with no slash after the placeholder.
    std::string Expand(std::string_view value) const {
        std::string v = ReplaceAll(std::string(value), "%SYSTEM%", dirs.systemDir);
        v = ReplaceAll(v, "%NODE%", dirs.nodeDir);
        return ReplaceAll(v, "%OUT%", outDir);
    }

    Status Fail(int line, const std::string& what) const {
        return Status::Failure(Where(line) + what);
    }

    bool Omitted(std::string_view file) const {
        for (const std::string& o : omitted)
            if (SameText(o, file)) return true;
        return false;
    }
};

// Returns pointers into the description in the order of its sections; adding a section to it may
// move them all and leave these pointers dangling.
std::vector<const BoardSection*> SectionsOf(const BoardDescription& d, std::string_view name) {
    std::vector<const BoardSection*> out;
    for (const BoardSection& s : d.sections)
        if (SameText(s.name, name)) out.push_back(&s);
    return out;
}

const BoardDescription& DefaultRecordsDescription() {
    // Static, because the pointers that RecordSections hands out must stay valid, and
    // IsDefaultSection recognises a default record by its address in this very vector.
    static BoardDescription d;
    static bool parsed = false;
    if (!parsed) {
        // The program's own text: a fault in it shows in every board the tests write.
        (void)ParseBoardDescription(kDefaultRecords, d);
        parsed = true;
    }
    return d;
}

// Splits "Name[3]" into the name and a 1-based index (0 when none); false when the index
// is not a number from 1 up.
bool SplitIndex(std::string_view key, std::string& name, unsigned& index) {
    index = 0;
    std::size_t open = key.find('[');
    if (open == std::string_view::npos) {
        name = std::string(key);
        return true;
    }
    // Nothing may follow the closing bracket. The key is not empty here, as a "[" was found in it,
    // so back() is allowed.
    if (key.back() != ']') return false;
    std::int64_t n = 0;
    // For "ActiveMsgs[1]" the bracket is at 10 and the length is 13, so one character, "1", is
    // taken. Zero is refused because index 0 means that no index was given.
    if (!ParseNumber(key.substr(open + 1, key.size() - open - 2), n) || n < 1) return false;
    name = std::string(TrimEnds(key.substr(0, open), kBlanks));
    index = static_cast<unsigned>(n);
    return true;
}

// Sets one element of a field from one parsed item.
Status SetElement(std::uint8_t* rec, const FieldDesc& f, const std::string& item) {
    std::int64_t n = 0;
    // Text, flag and byte-run fields are finished inside the switch; the numeric types leave it
    // and share the range check below.
    switch (f.type) {
        case FieldType::Str:
            if (item.size() > f.size) {
                return Status::Failure("text longer than " + std::to_string(f.size) +
                                       " characters");
            }
            // The byname setters take a field description found at run time, as the key in the
            // description is known only as text.
            byname::SetString(rec, f, item);
            return {};
        case FieldType::Char:
            if (item.size() == 1) {
                rec[f.offset] = static_cast<std::uint8_t>(item[0]);
                return {};
            }
            return Status::Failure("one character expected");
        case FieldType::Bool: {
            bool b = false;
            if (!ParseBool(item, b)) {
                return Status::Failure("true or false expected");
            }
            byname::SetBool(rec, f, b);
            return {};
        }
        case FieldType::Bytes: {
            std::vector<std::string> items;
            // Splits the value itself, which is why ApplyField hands a byte run over unparsed.
            // Fewer items than bytes leave the remaining bytes as they were.
            if (Status parsed = ParseList(item, items); !parsed.Ok()) return parsed;
            if (items.size() > f.size) {
                return Status::Failure("more than " + std::to_string(f.size) + " bytes");
            }
            for (std::size_t i = 0; i < items.size(); ++i) {
                if (!ParseNumber(items[i], n) || n < 0 || n > 255) {
                    return Status::Failure("byte values 0 to 255 expected");
                }
                rec[f.offset + i] = static_cast<std::uint8_t>(n);
            }
            return {};
        }
        default:
            break;
    }
    if (!ParseNumber(item, n)) {
        return Status::Failure("number expected");
    }
    // These limits hold for any numeric type that the next lines do not name.
    std::int64_t lo = 0, hi = 255;
    if (f.type == FieldType::Word) hi = 65535;
    // Both spellings of sixteen bits are taken, signed and unsigned, so -32768 and 65535 are each
    // in range.
    if (f.type == FieldType::Integer) lo = -32768, hi = 65535;
    // Same idea for 32 bits: 0xEDB88320 is 3988292384, too large for a signed number but within
    // the unsigned limit.
    if (f.type == FieldType::LongInt) lo = INT32_MIN, hi = UINT32_MAX;
    if (n < lo || n > hi) {
        return Status::Failure("number out of range");
    }
    byname::SetNumber(rec, f, n);
    return {};
}

// `key = value` on a record through its layout.
Status ApplyField(const Layout& layout, std::uint8_t* rec, const BoardEntry& e,
                  const std::string& value) {
    std::string name;
    unsigned index = 0;
    if (!SplitIndex(e.key, name, index))
        return Status::Failure(Where(e.line) + "bad element index in \"" + e.key + "\"");
    // The key chooses the field by its name in the layout; an unknown name fails, so a misspelt
    // key cannot pass unnoticed.
    const FieldDesc* f = FindField(layout, name);
    if (!f) return Status::Failure(Where(e.line) + layout.name + " has no field \"" + name + "\"");
    Status set;
    // Must come before ElementOf is asked for the element, since an index past the count would
    // address bytes of another field.
    if (index > f->count) {
        set = Status::Failure("index beyond the array");
    } else if (index > 0) {
        std::string item;
        set = ParseSingle(value, item);
        // The description counts elements from 1 and ElementOf from 0, so "PagingStart[7]" becomes
        // element 6.
        if (set.Ok()) set = SetElement(rec, ElementOf(*f, index - 1), item);
    } else if (f->count > 1) {
        std::vector<std::string> items;
        set = ParseList(value, items);
        if (set.Ok() && items.size() > f->count) set = Status::Failure("too many values");
        // A single value sets every element; a list sets the first elements in turn.
        unsigned n = items.size() == 1 ? f->count : static_cast<unsigned>(items.size());
        // The loop stops at the first element that fails. With fewer items than elements, the
        // elements beyond the list keep what they had.
        for (unsigned i = 0; set.Ok() && i < n; ++i)
            set = SetElement(rec, ElementOf(*f, i), items[items.size() == 1 ? 0 : i]);
    } else if (f->type == FieldType::Bytes) {
        // Passed on as written, because SetElement splits the list itself; taking it as a single
        // value first would unescape a quoted item too early.
        set = SetElement(rec, *f, value);
    } else {
        std::string item;
        set = ParseSingle(value, item);
        if (set.Ok()) set = SetElement(rec, *f, item);
    }
    if (set.Ok()) return {};
    // SetElement knows nothing of the place, so the line, the file and the field name are added to
    // its reason here.
    return Status::Failure(Where(e.line) + layout.name + " " + f->name + ": " + set.Text());
}

const char* DefaultsFor(std::string_view file) {
    for (const RecordDefaults& d : kRecordDefaults)
        if (SameText(d.file, file)) return d.text;
    // Null means that the file has no defaults, and BuildRecord then skips that step.
    return nullptr;
}

// Keys a section takes besides its fields; they are handled by the file's own writer.
bool IsExtraKey(std::string_view file, std::string_view key) {
    std::string f = UpperCase(file);
    std::string k = UpperCase(key);
    // Taken in any record's section, since BuildRecord itself handles it before the other values.
    if (k == "FILL") return true;
    if (f == "MESSAGES.RA" || f == "FILES.RA" || f == "MGROUPS.RA" || f == "FGROUPS.RA")
        return k == "NUMBER";
    if (f == "USERON.BBS") return k == "NODE";
    if (f == "USERSXI.BBS") return k == "RECORDS";
    if (f == "LANGUAGE.RA")
        return k == "LASTPROMPT" || k == "WRITEPROMPTFILE" || k.starts_with("PROMPT ");
    // Any other key must be the name of a field, and ApplyField reports it if it is not.
    return false;
}

// The default records are written where they fit: a default path too long for its field
// (a board in a deep directory) is left empty rather than failing the board.
bool IsDefaultSection(const BoardSection* s) {
    // Tells a default record by address and not by content, so a description that repeats the same
    // text is still held to the strict rules.
    const std::vector<BoardSection>& d = DefaultRecordsDescription().sections;
    return !d.empty() && s >= &d.front() && s <= &d.back();
}

// Builds one record: the fill byte, the file's defaults, then the sections' values.
Status BuildRecord(const Writer& w, const Layout& layout,
                   const std::vector<const BoardSection*>& from, Bytes& rec) {
    // Also wipes the previous record: callers reuse one buffer in a loop, and nothing of the last
    // record may carry over.
    rec.assign(layout.length, 0);
    // Fill gets a pass of its own ahead of all values. Handled in turn with them, a Fill line
    // further down would erase the fields set above it.
    for (const BoardSection* s : from) {
        for (const BoardEntry& e : s->entries) {
            if (!SameText(e.key, "Fill")) continue;
            std::int64_t n = 0;
            if (!ParseNumber(w.Expand(e.value), n) || n < 0 || n > 255)
                return w.Fail(e.line, "Fill takes a byte value");
            std::fill(rec.begin(), rec.end(), static_cast<std::uint8_t>(n));
        }
    }
    if (const char* defaults = DefaultsFor(layout.name)) {
        BoardDescription d;
        // The program's own defaults, which the tests write in every board.
        (void)ParseBoardDescription(std::string("[") + layout.name + "]\n" + defaults, d);
        // The header put in front of the text makes sure that there is a first section. The entry
        // is a copy, because its line number is changed next.
        for (BoardEntry e : d.sections[0].entries) {
            // A line counted inside the built-in text would point the reader to a wrong place in
            // their own description.
            e.line = 0;
            if (Status set = ApplyField(layout, rec.data(), e, w.Expand(e.value)); !set.Ok())
                return set;
        }
    }
    // Runs last, so a given value replaces a default one, and of two values for the same field the
    // later stands.
    for (const BoardSection* s : from) {
        // A default record's value that does not fit is left out, not a failure.
        bool lenient = IsDefaultSection(s);
        for (BoardEntry e : s->entries) {
            if (IsExtraKey(layout.name, e.key)) continue;
            if (lenient) e.line = 0;
            // In a default record a refused value is passed over and the field keeps what it had;
            // in the caller's own section it ends the build.
            if (Status set = ApplyField(layout, rec.data(), e, w.Expand(e.value));
                !set.Ok() && !lenient)
                return set;
        }
    }
    return {};
}

// The value of an extra key in a section, or `fallback`.
std::string ExtraValue(const Writer& w, const BoardSection* s, std::string_view key,
                       std::string_view fallback) {
    // The fallback is returned as it is, without expanding placeholders. When a key is given more
    // than once the last one counts, and quotes are still on the value for the caller to take off.
    std::string v(fallback);
    if (s)
        for (const BoardEntry& e : s->entries)
            if (SameText(e.key, key)) v = w.Expand(e.value);
    return v;
}

// Reads a whole-number key with limits. Each occurrence is checked, so a bad value fails even when
// a good one follows it.
Status ExtraNumber(const Writer& w, const BoardSection* s, std::string_view key,
                   std::int64_t fallback, std::int64_t lo, std::int64_t hi, std::int64_t& out) {
    // Set before anything can return, so a missing section or key leaves the caller with the
    // fallback; the limits are not applied to it.
    out = fallback;
    if (!s) return {};
    for (const BoardEntry& e : s->entries) {
        if (!SameText(e.key, key)) continue;
        std::string value;
        if (!ParseSingle(w.Expand(e.value), value).Ok() || !ParseNumber(value, out) || out < lo ||
            out > hi)
            return w.Fail(e.line, std::string(key) + " takes a number from " + std::to_string(lo) +
                                      " to " + std::to_string(hi));
    }
    return {};
}

std::string WithSeparator(std::string dir) {
    // An empty path stays empty, so that callers can still tell "no path" from the root. A
    // backslash counts as a separator because the paths may be DOS ones.
    if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') dir += '/';
    return dir;
}

// Creates a directory the board needs. Only directories inside the board (beneath the
// output, system or node directory) are created; a path that points elsewhere names the
// sysop's own directory, which is left as it is.
Status MakeDirs(const Writer& w, const std::string& dosDir) {
    if (dosDir.empty()) return {};
    // Compared in resolved form with a closing slash. The bases end in one too, so "/b/sys/" does
    // not take in "/b/system/".
    std::string host = WithSeparator(plat::ResolvePath(dosDir));
    bool inside = false;
    for (const std::string* base : {&w.outDir, &w.dirs.systemDir, &w.dirs.nodeDir})
        inside = inside || (!base->empty() && host.starts_with(*base)) || host == *base;
    // The comparison is on text alone: "/out/../etc/" begins with "/out/" and yet lies elsewhere,
    // so a path with ".." in it is left alone. Staying outside counts as success.
    if (!inside || host.find("/../") != std::string::npos) return {};
    if (plat::Status made = plat::MakeDirectories(host); !made.Ok())
        return w.Fail(0, "cannot create directory " + dosDir + ": " + made.Reason());
    return {};
}

// Every file goes through a fresh name and one rename, so a link planted under a name is
// replaced, never written through.
Status WriteOut(const Writer& w, const std::string& path, const Bytes& data) {
    std::string host = plat::ResolvePath(path);
    // The parent directory goes through MakeDirs, so it is created inside the board alone;
    // elsewhere it has to exist already or the write below fails.
    const std::string dir = plat::HostDirectoryOf(host);
    if (!dir.empty()) {
        if (Status made = MakeDirs(w, dir); !made.Ok()) return made;
    }
    if (plat::Status written = plat::WriteFileAtomic(path, data); !written.Ok())
        return w.Fail(0, "cannot write " + path + ": " + written.Text());
    return {};
}

// ---- the files ------------------------------------------------------------------------

// A file of one record: all its sections together describe the record.
Status BuildSingle(const Writer& w, const Layout& layout, Bytes& rec) {
    // With several sections of the same name, a later one overrides the values of an earlier one.
    return BuildRecord(w, layout, SectionsOf(*w.board, layout.name), rec);
}

// The sections of a multi-record file, or its default records.
std::vector<const BoardSection*> RecordSections(const Writer& w, std::string_view file) {
    std::vector<const BoardSection*> s = SectionsOf(*w.board, file);
    // One section in the description replaces the whole default set. PROTOCOL.RA and TAGLIST.RA
    // have no defaults, so without sections they come out as empty files.
    if (s.empty()) s = SectionsOf(DefaultRecordsDescription(), file);
    return s;
}

// Builds the records one by one and writes them in a single call, so a failure in a later record
// leaves the existing file untouched.
Status WriteRecords(const Writer& w, const Layout& layout, const std::string& path) {
    Bytes out, rec;
    for (const BoardSection* s : RecordSections(w, layout.name)) {
        if (Status built = BuildRecord(w, layout, {s}, rec); !built.Ok()) return built;
        out.insert(out.end(), rec.begin(), rec.end());
    }
    return WriteOut(w, path, out);
}

// An area or group file and its index: records in section order, the index mapping each
// record's `Number` (by default its own position) to it.
Status WriteIndexed(const Writer& w, const Layout& layout, const Layout& index) {
    Bytes out, rec, rdxData;
    std::vector<const BoardSection*> sections = RecordSections(w, layout.name);
    for (std::size_t i = 0; i < sections.size(); ++i) {
        // Passed as a list of one section, so each section makes a record of its own instead of
        // being merged as in BuildSingle.
        if (Status built = BuildRecord(w, layout, {sections[i]}, rec); !built.Ok()) return built;
        out.insert(out.end(), rec.begin(), rec.end());
        std::int64_t number = 0;
        if (Status read = ExtraNumber(w, sections[i], "Number", static_cast<std::int64_t>(i + 1), 1,
                                      65535, number);
            !read.Ok())
            return read;
        // Entries are placed by number: Number = 3 goes two entries in, whatever the position of
        // its record.
        std::size_t at = static_cast<std::size_t>(number - 1) * kRdxEntrySize;
        // Grows when needed and does not shrink, since numbers may come in any order. The gaps
        // stay 0, which no real record has, as records count from 1.
        if (rdxData.size() < at + kRdxEntrySize) rdxData.resize(at + kRdxEntrySize, 0);
        // With two records of the same Number the later one takes the entry, while both stay in
        // the file.
        SetNumber(rdxData.data() + at, rdx::RecordNumber, static_cast<std::int64_t>(i + 1));
    }
    // The records and their index are left out separately, so a board can be written with one and
    // without the other.
    if (!w.Omitted(layout.name)) {
        if (Status written = WriteOut(w, w.dirs.systemDir + layout.name, out); !written.Ok())
            return written;
    }
    if (w.Omitted(index.name)) return {};
    return WriteOut(w, w.dirs.systemDir + index.name, rdxData);
}

// The prompt file of one language: the index of stored starts (with one more entry for
// the end of the file), then each prompt's colour byte and text.
Status WritePromptFile(const Writer& w, const BoardSection* s, const std::string& path) {
    struct Prompt {
        std::uint8_t colour = 0;
        std::string text;
    };
    // Starts with the English defaults; the description's prompts then replace them number by
    // number.
    std::map<int, Prompt> prompts;
    for (const DefaultPrompt& d : kDefaultPrompts) prompts[d.number].text = d.text;
    int highest = kDefaultLastPrompt;
    // Kept apart from `highest`, which already starts at 999: a LastPrompt below 999 is fine
    // unless a prompt given in the description lies beyond it.
    int highestGiven = 0;
    // Without a section the loop runs over an empty list. The choice yields a temporary vector,
    // which the range-for keeps alive until it ends.
    for (const BoardEntry& e : s ? s->entries : std::vector<BoardEntry>{}) {
        if (!UpperCase(e.key).starts_with("PROMPT ")) continue;
        std::int64_t n = 0;
        if (!ParseNumber(e.key.substr(7), n) || n < 1 || n > 65535)
            return w.Fail(e.line, "bad prompt number in \"" + e.key + "\"");
        std::string value = w.Expand(e.value);
        Prompt p;
        // Text in front of the first quote is the colour: 0x1E "Hi" gives 30 and leaves "Hi" to be
        // parsed. A bare text with a quote inside would be read the same way, so it has to be
        // quoted whole.
        std::size_t quote = value.find('"');
        std::int64_t colour = 0;
        if (quote != std::string::npos && quote > 0 &&
            !TrimEnds(value.substr(0, quote), kBlanks).empty()) {
            if (!ParseNumber(value.substr(0, quote), colour) || colour < 0 || colour > 255)
                return w.Fail(e.line, "bad colour byte before the prompt text");
            value = value.substr(quote);
        }
        if (Status parsed = ParseSingle(value, p.text); !parsed.Ok())
            return w.Fail(e.line, parsed.Text());
        if (p.text.size() > kMaxText)
            return w.Fail(e.line, "prompt text longer than 255 characters");
        p.colour = static_cast<std::uint8_t>(colour);
        // A number given twice keeps the later text and colour.
        prompts[static_cast<int>(n)] = p;
        highest = std::max(highest, static_cast<int>(n));
        highestGiven = std::max(highestGiven, static_cast<int>(n));
    }
    std::int64_t last = 0;
    // The limit is 65534 and not 65535 because the index has one more entry, for the end of the
    // file.
    if (Status read = ExtraNumber(w, s, "LastPrompt", highest, 1, 65534, last); !read.Ok())
        return read;

    // `s` cannot be null here, as the given prompts that raise highestGiven come from its entries.
    // Default prompts above LastPrompt are dropped without a message.
    if (highestGiven > last)
        return w.Fail(s->line,
                      "Prompt " + std::to_string(highestGiven) + " lies beyond LastPrompt");
    // Low byte first: 999 is 0x03E7 and is stored as E7 03.
    auto putWord = [](Bytes& b, std::size_t at, std::uint32_t v) {
        b[at] = static_cast<std::uint8_t>(v & 0xFF);
        b[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    // Room for the count, one start per prompt and the end entry: for 999 prompts 2 * 1001 = 2002
    // bytes, which is where the first prompt begins.
    Bytes data(2 * (static_cast<std::size_t>(last) + 2), 0);
    putWord(data, 0, static_cast<std::uint32_t>(last));
    // The data grows while its index is filled in: at the top of each turn, its size is the
    // position where prompt n starts.
    for (int n = 1; n <= last + 1; ++n) {
        if (data.size() > kMaxPromptPosition)
            return w.Fail(0, "the prompt file of " + path + " grows beyond 64 KB");
        std::uint16_t stored = PromptStoredStartFor(static_cast<std::uint32_t>(data.size()));
        putWord(data, 2 * static_cast<std::size_t>(n), stored);
        // The extra turn stores where the last prompt ends and adds no prompt.
        if (n > last) break;
        auto it = prompts.find(n);
        // A number without a prompt still gets its colour byte, 0, with no text after it.
        data.push_back(it == prompts.end() ? 0 : it->second.colour);
        if (it != prompts.end())
            data.insert(data.end(), it->second.text.begin(), it->second.text.end());
    }
    return WriteOut(w, path, data);
}

// One record per language, and beside it the text directory and the prompt file that the record
// names. The prompt files are written before LANGUAGE.RA itself.
Status WriteLanguages(const Writer& w) {
    Bytes out, rec;
    for (const BoardSection* s : RecordSections(w, "LANGUAGE.RA")) {
        if (Status built = BuildRecord(w, languagera::kLayout, {s}, rec); !built.Ok()) return built;
        out.insert(out.end(), rec.begin(), rec.end());
        if (Status made = MakeDirs(w, GetString(rec.data(), languagera::LanguageTextPath));
            !made.Ok())
            return made;
        bool writePrompts = true;
        std::string flag = ExtraValue(w, s, "WritePromptFile", "yes");
        if (!ParseBool(flag, writePrompts)) return w.Fail(s->line, "WritePromptFile: yes or no");
        // Read back from the finished record, so the path holds whatever defaults and description
        // led to.
        std::string path = GetString(rec.data(), languagera::LanguageDefFile);
        // The path is empty when a default one was too long for its field; there is then no place
        // for a prompt file, and the language goes without.
        if (writePrompts && !path.empty()) {
            if (Status written = WritePromptFile(w, s, path); !written.Ok()) return written;
        }
    }
    // Tested this late because Omit takes away the language list alone; the directories and prompt
    // files above are still made.
    if (w.Omitted("LANGUAGE.RA")) return {};
    return WriteOut(w, w.dirs.systemDir + "LANGUAGE.RA", out);
}

// Places records by node, one slot each from node 1 up. Without sections there is one record,
// copied from the caller in EXITINFO.BBS.
Status WriteUserOn(const Writer& w, const Bytes& exitInfo, int thisNode) {
    Bytes out, rec;
    std::vector<const BoardSection*> sections = SectionsOf(*w.board, "USERON.BBS");
    if (sections.empty()) {
        // This node's caller, as EXITINFO.BBS has them.
        rec.assign(kUserOnSize, 0);
        SetString(rec.data(), useron::Name, GetString(exitInfo.data(), exitinfo::UserName));
        SetString(rec.data(), useron::Handle, GetString(exitInfo.data(), exitinfo::Handle));
        SetString(rec.data(), useron::City, GetString(exitInfo.data(), exitinfo::Location));
        SetNumber(rec.data(), useron::Line, thisNode);
        SetNumber(rec.data(), useron::Baud, GetNumber(exitInfo.data(), exitinfo::BaudRate));
        // Node 3 lands two records in, with the slots before it zeroed. The max keeps a node of 0
        // or less from giving a negative offset.
        std::size_t at = static_cast<std::size_t>(std::max(thisNode, 1) - 1) * kUserOnSize;
        out.resize(at + kUserOnSize, 0);
        std::copy(rec.begin(), rec.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
    }
    for (std::size_t i = 0; i < sections.size(); ++i) {
        if (Status built = BuildRecord(w, useron::kLayout, {sections[i]}, rec); !built.Ok())
            return built;
        // Defaults to the section's position, so sections without a Node key fill the slots 1, 2,
        // 3 in turn.
        std::int64_t node = 0;
        if (Status read =
                ExtraNumber(w, sections[i], "Node", static_cast<std::int64_t>(i + 1), 1, 999, node);
            !read.Ok())
            return read;
        std::size_t at = static_cast<std::size_t>(node - 1) * kUserOnSize;
        // Enlarged only when the slot lies past the end, so nodes may come in any order; a node
        // given twice keeps the later record.
        if (out.size() < at + kUserOnSize) out.resize(at + kUserOnSize, 0);
        std::copy(rec.begin(), rec.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
    }
    return WriteOut(w, w.dirs.systemDir + "USERON.BBS", out);
}

// DOOR.SYS in its common 52-line form, filled from the caller's EXITINFO.BBS record.
Status WriteDoorSys(const Writer& w, const Bytes& x) {
    const std::uint8_t* r = x.data();
    // Numbers as their unsigned 32-bit pattern, longints too.
    auto num = [&](NumberField f) {
        // A credit of -5, for one, comes out as 4294967291.
        return std::to_string(static_cast<std::uint32_t>(GetValue(r, f)));
    };
    // Can what a caller typed reach this? Yes, through the bridge: the record's texts are
    // the caller's, so each loses its control bytes and stays on its own line.
    auto str = [&](const StrField& f) { return TextFileField(GetString(r, f)); };
    std::uint32_t baud = GetNumber(r, exitinfo::BaudRate);
    // The graphics mode as the engine will see it, from the record about to be written.
    ExitInfoRecord current = ExitInfo;
    // CallerGraphicsMode takes no record and works on the global ExitInfo, so the new record is
    // lent to it for the call.
    std::copy(x.begin(), x.end(), ExitInfo.bytes);
    bool graphics = CallerGraphicsMode() != GraphicsMode::Ascii;
    // Has to follow the call directly, without a return in between, or the rest of the program
    // would go on with the board's caller.
    ExitInfo = current;
    std::uint32_t minutes = GetNumber(r, exitinfo::TimeRemaining);
    // The order is the format: line n of the file is lines[n - 1], so inserting or dropping an
    // entry shifts all the lines after it.
    std::vector<std::string> lines = {
        baud == 0 ? "COM0:" : "COM1:",                    // 1 port
        num(exitinfo::BaudRate),                          // 2 connection speed
        "8",                                              // 3 data bits
        "1",                                              // 4 node number
        num(exitinfo::BaudRate),                          // 5 port speed
        "Y",                                              // 6 screen on
        "N",                                              // 7 printer on
        "Y",                                              // 8 page bell
        "Y",                                              // 9 caller alarm
        str(exitinfo::UserName),                          // 10
        str(exitinfo::Location),                          // 11
        str(exitinfo::HomePhone),                         // 12
        str(exitinfo::DataPhone),                         // 13
        "",                                               // 14 password: never written out
        num(exitinfo::Security),                          // 15
        num(exitinfo::NumberOfCalls),                     // 16
        str(exitinfo::LastDate),                          // 17
        std::to_string(minutes * 60),                     // 18 seconds left
        std::to_string(minutes),                          // 19 minutes left
        graphics ? "GR" : "NG",                           // 20
        num(exitinfo::ScreenLength),                      // 21
        "N",                                              // 22 expert mode
        "",                                               // 23 conferences
        "",                                               // 24 conference exited
        str(exitinfo::SubDate),                           // 25
        num(exitinfo::UserRecordNumber),                  // 26
        std::string(1, GetChar(r, exitinfo::Protocol)),   // 27
        num(exitinfo::Uploads),                           // 28
        num(exitinfo::Downloads),                         // 29
        num(exitinfo::TodayK),                            // 30
        "9999",                                           // 31 daily download limit
        str(exitinfo::Birthdate),                         // 32
        w.dirs.systemDir,                                 // 33 user file directory
        w.dirs.systemDir,                                 // 34 GEN directory
        "Sysop",                                          // 35
        str(exitinfo::Handle),                            // 36
        str(exitinfo::EventTime),                         // 37
        GetBool(r, exitinfo::ArqConnection) ? "Y" : "N",  // 38
        graphics ? "Y" : "N",                             // 39
        "Y",                                              // 40 record locking
        "7",                                              // 41 default colour
        "0",                                              // 42 time credit
        str(exitinfo::LastDate),                          // 43
        str(exitinfo::LoginTime),                         // 44
        str(exitinfo::LastTime),                          // 45
        "9999",                                           // 46 files per day
        "0",                                              // 47 files today
        num(exitinfo::UploadsK),                          // 48
        num(exitinfo::DownloadsK),                        // 49
        str(exitinfo::Comment),                           // 50
        "0",                                              // 51 doors opened
        num(exitinfo::MessagesPosted),                    // 52
    };
    std::string ending = "\r\n";
    for (const BoardSection* s : SectionsOf(*w.board, "DOOR.SYS")) {
        for (const BoardEntry& e : s->entries) {
            std::string value;
            if (Status parsed = ParseSingle(w.Expand(e.value), value); !parsed.Ok())
                return w.Fail(e.line, parsed.Text());
            std::string key = UpperCase(e.key);
            std::int64_t n = 0;
            if (key == "COMPORT") {
                lines[0] = value;
            } else if (key == "NODENUMBER") {
                lines[3] = value;
            } else if (key == "LINEENDING") {
                std::string v = UpperCase(value);
                if (v != "CRLF" && v != "LF") return w.Fail(e.line, "LineEnding: CRLF or LF");
                ending = v == "LF" ? "\n" : "\r\n";
            } else if (key.starts_with("LINE ") && ParseNumber(key.substr(5), n) && n >= 1 &&
                       n <= 200) {
                const auto count = static_cast<std::size_t>(n);
                if (lines.size() < count) lines.resize(count);
                lines[count - 1] = value;
            } else {
                return w.Fail(e.line, "DOOR.SYS has no key \"" + e.key + "\"");
            }
        }
    }
    std::string text;
    // The last line gets its ending too.
    for (const std::string& l : lines) text += l + ending;
    return WriteOut(w, w.dirs.nodeDir + "DOOR.SYS", Bytes(text.begin(), text.end()));
}

// Checks the description's sections and keys before anything is written.
Status CheckSections(const Writer& w) {
    for (const BoardSection& s : w.board->sections) {
        if (SameText(s.name, "BOARD")) {
            for (const BoardEntry& e : s.entries)
                if (!SameText(e.key, "SystemDir") && !SameText(e.key, "NodeDir") &&
                    !SameText(e.key, "Omit"))
                    return w.Fail(e.line, "[Board] has no key \"" + e.key + "\"");
            continue;
        }
        // Has no layout to look up, being text; WriteDoorSys checks its keys.
        if (SameText(s.name, "DOOR.SYS")) continue;
        const Layout* l = FindLayout(s.name);
        // Index files cannot be described directly, since WriteIndexed derives them from the
        // Number of each record.
        if (!l || std::string_view(l->name).ends_with(".RDX"))
            return w.Fail(s.line, "unknown section [" + s.name + "]");
    }
    return {};
}

// The order matters: directories come first, since paths expand to them, then the two records that
// later files draw on, then the files. A failure stops the rest but does not take back files
// already written.
Status Run(Writer& w) {
    if (Status checked = CheckSections(w); !checked.Ok()) return checked;
    const BoardSection* boardSection = nullptr;
    // With more than one [Board] section the last is used by itself; they are not merged.
    for (const BoardSection* s : SectionsOf(*w.board, "BOARD")) boardSection = s;
    auto dirOf = [&](std::string_view key, std::string_view fallback) {
        std::string d = ExtraValue(w, boardSection, key, fallback);
        std::string v;
        // A value that does not parse names no directory: the default stands.
        (void)ParseSingle(d, v);
        // A relative name is put beneath the output directory: "system" becomes the output path
        // followed by "system/".
        if (v.empty() || v[0] != '/') v = w.outDir + v;
        return WithSeparator(v);
    };
    // Set before NodeDir is read, so NodeDir may use %SYSTEM%; in SystemDir itself that
    // placeholder is still empty.
    w.dirs.systemDir = dirOf("SystemDir", "system");
    w.dirs.nodeDir = dirOf("NodeDir", "node1");
    std::vector<std::string> omit;
    if (Status parsed = ParseList(ExtraValue(w, boardSection, "Omit", ""), omit); !parsed.Ok())
        return w.Fail(0, parsed.Text());
    for (const std::string& o : omit)
        if (!o.empty()) w.omitted.push_back(o);

    // Each step in turn; the first that fails ends the write with its reason.
    Status done;
    // Once a step has failed, the later ones are passed over and `done` keeps the first reason.
    auto step = [&done](auto&& run) {
        if (done.Ok()) done = run();
        return done.Ok();
    };
    Bytes exitInfo, config, rec;
    step([&] { return MakeDirs(w, w.dirs.systemDir); });
    step([&] { return MakeDirs(w, w.dirs.nodeDir); });
    step([&] { return BuildSingle(w, exitinfo::kLayout, exitInfo); });
    step([&] { return BuildSingle(w, configra::kLayout, config); });
    // The code below reads fields out of both records, which are complete only if the steps above
    // went well.
    if (!done.Ok()) return done;
    // Read here as well as in WriteDoorSys, because the node also decides the caller's slot in
    // USERON.BBS.
    std::string nodeText = "1";
    for (const BoardSection* s : SectionsOf(*w.board, "DOOR.SYS"))
        nodeText = ExtraValue(w, s, "NodeNumber", nodeText);
    std::string nodeValue;
    std::int64_t thisNode = 1;
    if (Status parsed = ParseSingle(nodeText, nodeValue); !parsed.Ok())
        return w.Fail(0, "NodeNumber: " + parsed.Text());
    ParseNumber(nodeValue, thisNode);

    auto write = [&](std::string_view name, const std::string& path, const Bytes& data) {
        return w.Omitted(name) ? Status() : WriteOut(w, path, data);
    };
    // Takes the work as a function, so an omitted file is not even built and faults in its
    // sections go unreported.
    auto unlessOmitted = [&](std::string_view name, auto&& run) {
        return w.Omitted(name) ? Status() : run();
    };
    step([&] { return write("EXITINFO.BBS", w.dirs.nodeDir + "EXITINFO.BBS", exitInfo); });
    step([&] { return unlessOmitted("DOOR.SYS", [&] { return WriteDoorSys(w, exitInfo); }); });
    step([&] { return write("CONFIG.RA", w.dirs.systemDir + "CONFIG.RA", config); });
    // The directories that CONFIG.RA names are made too, though MakeDirs passes over those outside
    // the board.
    for (const StrField* dir :
         {&configra::SystemTextPath, &configra::MsgBasePath, &configra::SemaphorePath})
        step([&] { return MakeDirs(w, GetString(config.data(), *dir)); });
    step([&] {
        return unlessOmitted("LIMITS.RA", [&] {
            return WriteRecords(w, limitsra::kLayout, w.dirs.systemDir + "LIMITS.RA");
        });
    });
    // Not wrapped like its neighbours: omitting LANGUAGE.RA must still leave the prompt files, so
    // WriteLanguages makes that test itself.
    step([&] { return WriteLanguages(w); });
    step([&] {
        return unlessOmitted("PROTOCOL.RA", [&] {
            return WriteRecords(w, protocolra::kLayout, w.dirs.systemDir + "PROTOCOL.RA");
        });
    });
    step([&] { return BuildSingle(w, pagestatra::kLayout, rec); });
    step([&] { return write("PAGESTAT.RA", w.dirs.systemDir + "PAGESTAT.RA", rec); });
    if (!done.Ok()) return done;

    std::string msgBase = WithSeparator(GetString(config.data(), configra::MsgBasePath));
    // A message base path left empty means the system directory, so both message files below
    // always have a place.
    if (msgBase.empty()) msgBase = w.dirs.systemDir;
    step([&] { return BuildSingle(w, msginfo::kLayout, rec); });
    step([&] { return write("MSGINFO.BBS", msgBase + "MSGINFO.BBS", rec); });
    std::int64_t users = 1;
    // Each section's count becomes the fallback for the next, so the last Records key counts, and
    // a section without one changes nothing.
    for (const BoardSection* s : SectionsOf(*w.board, "USERSXI.BBS"))
        step([&] { return ExtraNumber(w, s, "Records", users, 0, 100000, users); });
    step([&] { return BuildSingle(w, usersxi::kLayout, rec); });
    if (!done.Ok()) return done;
    Bytes usersXi;
    // The same record is repeated: Records = 3 gives three equal ones, and 0 gives an empty file.
    for (std::int64_t i = 0; i < users; ++i) usersXi.insert(usersXi.end(), rec.begin(), rec.end());
    step([&] { return write("USERSXI.BBS", msgBase + "USERSXI.BBS", usersXi); });

    step([&] {
        return unlessOmitted("USERON.BBS",
                             [&] { return WriteUserOn(w, exitInfo, static_cast<int>(thisNode)); });
    });
    // WriteIndexed tests Omit for the records and for the index on its own, so these four calls
    // need no wrapper.
    step([&] { return WriteIndexed(w, msgarea::kLayout, rdx::kMessages); });
    step([&] { return WriteIndexed(w, filearea::kLayout, rdx::kFiles); });
    step([&] { return WriteIndexed(w, grouprec::kMsgLayout, rdx::kMsgGroups); });
    step([&] { return WriteIndexed(w, grouprec::kFileLayout, rdx::kFileGroups); });
    // The records are built a second time just to read their FilePath, so that the file
    // directories exist even when FILES.RA is omitted.
    for (const BoardSection* s : RecordSections(w, "FILES.RA")) {
        Bytes area;
        step([&] { return BuildRecord(w, filearea::kLayout, {s}, area); });
        step([&] { return MakeDirs(w, GetString(area.data(), filearea::FilePath)); });
    }
    step([&] {
        return unlessOmitted("TAGLIST.RA", [&] {
            return WriteRecords(w, taglist::kLayout, w.dirs.nodeDir + "TAGLIST.RA");
        });
    });
    return done;
}

}  // namespace

// Reads line by line and keeps values as written, with quotes and placeholders; these are dealt
// with when the board is written. The first bad line ends the reading, with the sections before it
// already in `out`.
Status ParseBoardDescription(std::string_view text, BoardDescription& out) {
    out.sections.clear();
    int lineNo = 0;
    std::size_t pos = 0;
    // Equal is allowed so that a last line without a newline goes through the same path; text that
    // ends in one just yields an extra empty line.
    while (pos <= text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = TrimEnds(text.substr(pos, end - pos), kBlanks);
        pos = end + 1;
        ++lineNo;
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line[0] == '[') {
            std::size_t close = line.find(']');
            if (close != std::string_view::npos) {
                std::string_view rest = TrimEnds(line.substr(close + 1), kBlanks);
                // Cuts the rest off only if it is empty or a comment. With other text behind the
                // bracket the line stays whole and usually fails the test below.
                if (rest.empty() || rest[0] == ';' || rest[0] == '#')
                    line = line.substr(0, close + 1);
            }
            if (line.back() != ']')
                return Status::Failure(Where(lineNo) + "a section name ends in \"]\"");
            out.sections.push_back(
                {UpperCase(TrimEnds(line.substr(1, line.size() - 2), kBlanks)), {}, lineNo});
            continue;
        }
        // The first "=" divides the line, so a value may hold more of them.
        std::size_t eq = line.find('=');
        if (eq == std::string_view::npos || TrimEnds(line.substr(0, eq), kBlanks).empty())
            return Status::Failure(Where(lineNo) + "\"Field = value\" expected");
        if (out.sections.empty())
            return Status::Failure(Where(lineNo) + "a value before the first [section]");
        std::string_view value = TrimEnds(line.substr(eq + 1), kBlanks);
        // A comment may follow a value that does not need the rest of the line.
        if (!value.empty() && value[0] == '"') {
            // Used as it stands when no closing quote is found; the value then stays whole and
            // ParseItem reports the missing quote later.
            std::size_t close = value.size() - 1;
            // Goes on to the last quote and does not stop at the first, so in a list such as
            // "a;b", "c;d" ; note no semicolon inside quotes is taken for a comment.
            for (std::size_t i = 1; i < value.size(); ++i) {
                if (value[i] == '\\') {
                    // Skips the escaped character, so \" does not count as a closing quote.
                    ++i;
                } else if (value[i] == '"') {
                    close = i;
                }
            }
            std::size_t semi = value.find(';', close);
            if (semi != std::string_view::npos) value = TrimEnds(value.substr(0, semi), kBlanks);
        } else {
            // In bare text a comment needs a blank before it, so a;b is kept whole while "a ; b"
            // is cut to "a".
            std::size_t semi = value.find(" ;");
            if (semi != std::string_view::npos) value = TrimEnds(value.substr(0, semi), kBlanks);
        }
        std::string key(TrimEnds(line.substr(0, eq), kBlanks));
        out.sections.back().entries.push_back({key, std::string(value), lineNo});
    }
    return {};
}

// Adds the path to any parse failure, since the parser knows line numbers but not which file it
// was given.
Status ReadBoardDescription(const std::string& path, BoardDescription& out) {
    const auto data = plat::ReadWholeFile(path);
    if (!data.Ok()) return Status::Failure("cannot read " + path + ": " + data.Problem().Text());
    std::string text(data->begin(), data->end());
    if (Status parsed = ParseBoardDescription(text, out); !parsed.Ok())
        return Status::Failure(path + ": " + parsed.Text());
    return {};
}

Status WriteBoard(const BoardDescription& board, const std::string& outDir, BoardDirs& dirs) {
    Writer w;
    w.board = &board;
    // An empty name means the current directory, and out[0] below needs at least one character.
    std::string out = outDir.empty() ? "." : outDir;
    if (out[0] != '/') out = plat::CurrentDir() + "/" + out;
    // The paths of the board are compared with resolved ones, which hold no "." or ".."
    // components, so "." or "./b4" must not keep theirs.
    w.outDir = WithSeparator(std::filesystem::path(out).lexically_normal().string());
    Status written = Run(w);
    // Handed back on failure as well. The two paths are still empty if the sections themselves
    // were refused.
    dirs = w.dirs;
    return written;
}

// The reference points into the vector, so it holds only until another section is added to the
// board.
BoardSection& AddBoardSection(BoardDescription& board, std::string_view name) {
    board.sections.push_back({UpperCase(name), {}, 0});
    return board.sections.back();
}

void SetBoardValue(BoardDescription& board, std::string_view section, std::string_view key,
                   std::string_view value) {
    BoardSection* target = nullptr;
    // Without a break the loop ends on the last section of that name, so for files with several
    // records the newest one is changed.
    for (BoardSection& s : board.sections)
        if (SameText(s.name, section)) target = &s;
    if (!target) target = &AddBoardSection(board, section);
    for (BoardEntry& e : target->entries) {
        if (SameText(e.key, key)) {
            // Replaces the first entry with this key and keeps its line number. The value is
            // description text, so a string with quotes, backslashes or blanks at its ends should
            // go through QuoteBoardString first.
            e.value = std::string(value);
            return;
        }
    }
    target->entries.push_back({std::string(key), std::string(value), 0});
}

// The counterpart of ParseItem: reading the result back as a single value gives the same bytes.
std::string QuoteBoardString(std::string_view text) {
    std::string q = "\"";
    for (char c : text) {
        auto b = static_cast<std::uint8_t>(c);
        if (c == '"' || c == '\\') {
            q += '\\';
            q += c;
        } else if (b < 32 || b >= 127) {
            // Two digits are written for each byte, because ParseItem takes exactly two; a shorter
            // form would swallow the next character. Byte 0x82 becomes \x82.
            q += "\\x";
            q += plat::HexDigitChar(b >> 4);
            q += plat::HexDigitChar(b);
        } else {
            q += c;
        }
    }
    return q + "\"";
}

// Takes quotes and escapes off a written value by the same rules as the writer. Placeholders such
// as %SYSTEM% stay as they are.
plat::Result<std::string> ReadBoardText(std::string_view written) {
    std::string text;
    if (Status parsed = ParseSingle(written, text); !parsed.Ok()) return parsed;
    return text;
}

// An empty optional stands for text that is malformed or not a known yes-or-no word, which keeps
// it apart from a plain false.
std::optional<bool> ReadBoardFlag(std::string_view written) {
    std::string text;
    bool flag = false;
    if (!ParseSingle(written, text).Ok() || !ParseBool(text, flag)) return std::nullopt;
    return flag;
}

}  // namespace vantor
