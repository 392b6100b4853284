// The inspector's text forms of the board's files and its field setter.
#include "tools/inspect.h"

#include <cstdio>
#include <optional>

#include "engine/bbsfiles/doorsys.h"
#include "engine/bbsfiles/exitinfo.h"
#include "engine/bbsfiles/layouts.h"
#include "engine/bbsfiles/promptfile.h"
#include "engine/util/text.h"
#include "platform/numbers.h"
#include "platform/platform.h"
#include "tools/boardwriter.h"

namespace vantor {

namespace {

// Turns board files into "name = value" lines and, for EXITINFO.BBS, turns assignments back into
// bytes of the record. RunInspector is the entry: it chooses a reader by the file's base name, or
// takes the prompt reader when the word "prompts" asks for it. Record files are walked through a
// Layout, whose FieldDesc entries serve both FieldValueText for showing and SetFieldFromText for
// setting. Results and errors are appended to the caller's two strings and the exit code is
// returned, so nothing is printed here. A "set" works on a copy of the file's bytes, which is
// written only after each assignment has passed.
std::string Hex2(unsigned v) {
    char buf[8];
    // The mask keeps the output at two hex digits, so "0xFF" and its closing zero fit the buffer
    // whatever v holds.
    std::snprintf(buf, sizeof buf, "0x%02X", v & 0xFFu);
    return buf;
}

// Can what a caller typed reach this? Yes: every string of a drop file. The inspector
// prints to the sysop's terminal, so no byte of it goes out as it stands.
std::string Quote(std::string_view text) {
    std::string out = "\"";
    for (char ch : EscapedText(text)) {
        // A quote inside the text gets a backslash, so that it cannot be taken for the closing
        // one; ParseString reads the same form back.
        if (ch == '"') out += '\\';
        out += ch;
    }
    return out + "\"";
}

// The range is half open, from "from" up to but not including "to". Nothing is checked here: the
// caller must make sure that from <= to <= bytes.size(), since to - from would otherwise wrap to a
// huge length.
std::string Text(const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t to) {
    return std::string(reinterpret_cast<const char*>(bytes.data()) + from, to - from);
}

// Low byte first: the bytes 0x34 0x12 give 0x1234. It reads at and at + 1 unchecked, so callers
// test at + 2 against the size first.
std::uint16_t WordAt(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// The result has 64 bits so that callers can compare it with a field's range before it is
// narrowed; a value too big for a word is then refused instead of cut.
bool ParseInteger(std::string_view text, std::int64_t& out) {
    return plat::ReadDecimalOrHex(text, 10, out);
}

// A string value: bare, or quoted with \xNN, \\ and \" escapes.
bool ParseString(std::string_view text, std::string& out) {
    out.clear();
    // Text without an opening quote is taken whole, and a backslash in it stays a plain character.
    if (text.empty() || text[0] != '"') {
        out = std::string(text);
        return true;
    }
    // The size test is for a lone quote, which is both the first and the last character and would
    // pass the second test.
    if (text.size() < 2 || text.back() != '"') return false;
    text = text.substr(1, text.size() - 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            // A bare quote here would have ended the string early, as in "a"b", so the whole value
            // is refused.
            if (text[i] == '"') return false;
            out += text[i];
            continue;
        }
        // A backslash as the last character has nothing to escape. This also catches a value whose
        // closing quote was itself escaped, such as "ab\".
        if (i + 1 >= text.size()) return false;
        const char e = text[++i];
        if (e == '\\' || e == '"') {
            out += e;
        } else if (e == 'x' && i + 2 < text.size()) {
            std::int64_t v = 0;
            // The added "0x" makes the two characters read as hex: \x41 becomes 0x41, which is 65
            // or "A".
            if (!ParseInteger("0x" + std::string(text.substr(i + 1, 2)), v)) return false;
            out += static_cast<char>(v);
            // Steps over the two digits; the loop's own increment then leaves the last of them.
            // With \x41 at 0, i is 1 at the "x", 3 here and 4 on the next round.
            i += 2;
        } else {
            return false;
        }
    }
    return true;
}

// Gives the inclusive range of a numeric field type. For other types it returns false and leaves
// low and high alone, which sends SetFieldFromText on to its text, flag and byte-list cases.
bool NumberRange(FieldType type, std::int64_t& low, std::int64_t& high) {
    switch (type) {
        case FieldType::Byte:
            low = 0, high = 255;
            return true;
        case FieldType::Word:
            low = 0, high = 65535;
            return true;
        case FieldType::Integer:
            low = -32768, high = 32767;
            return true;
        // The range joins the signed and the unsigned one, so both -1 and 4294967295 are accepted.
        case FieldType::LongInt:
            // Above INT32_MAX a value is taken as its 32-bit pattern, as CRCs are written.
            low = INT32_MIN, high = UINT32_MAX;
            return true;
        default:
            return false;
    }
}

// Cuts at either kind of slash, as a path may be written the DOS way or the host's, and
// upper-cases the rest to match layout names: "/bbs/node1/exitinfo.bbs" gives "EXITINFO.BBS".
std::string BaseName(std::string_view path) {
    const std::size_t cut = path.find_last_of("\\/");
    return UpperCase(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

void AppendLines(std::string& out, const std::vector<std::string>& lines) {
    for (const std::string& l : lines) out += l + "\n";
}

constexpr const char* kUsage =
    "Usage: lumora-inspect FILE...                 show EXITINFO.BBS, DOOR.SYS, CONFIG.RA,\n"
    "                                              LIMITS.RA, LANGUAGE.RA, USERON.BBS, ...\n"
    "       lumora-inspect prompts FILE            show a language prompt file\n"
    "       lumora-inspect set FILE Name=value...  change fields of an EXITINFO.BBS\n"
    "                                              (Name[n]=value for one element)\n"
    "       lumora-inspect --help | --version\n";

// Applies all assignments or none. Returns 2 for a file of another name, 1 when reading, an
// assignment or writing fails, and 0 once the file is written.
int SetFields(const std::string& path, const std::vector<std::string>& assignments,
              std::string& out, std::string& err) {
    if (BaseName(path) != exitinfo::kLayout.name) {
        err += "lumora-inspect: set changes EXITINFO.BBS only, not " + path + "\n";
        return 2;
    }
    const auto read = plat::ReadWholeFile(path);
    if (!read.Ok()) {
        err += "lumora-inspect: cannot open " + path + ": " + read.Problem().Text() + "\n";
        return 1;
    }
    const std::vector<std::uint8_t>& bytes = *read;
    const Layout& layout = exitinfo::kLayout;
    // SetFieldFromText writes at field offsets without knowing the buffer's size, so a whole
    // record must be there. A longer file is accepted: only its first record is changed and the
    // bytes after it are written back as they were.
    if (bytes.size() < layout.length) {
        err += "lumora-inspect: " + path + " holds " + std::to_string(bytes.size()) +
               " bytes, less than one " + std::to_string(layout.length) + "-byte record\n";
        return 1;
    }
    // Assignments go to this copy in the order given, so a later one for the same field wins, and
    // a failure halfway leaves the file untouched.
    std::vector<std::uint8_t> changed = bytes;
    for (const std::string& a : assignments) {
        if (Status set = SetFieldFromText(layout, changed.data(), a); !set.Ok()) {
            err += "lumora-inspect: " + set.Text() + "; nothing was written\n";
            return 1;
        }
    }
    if (plat::Status written = plat::WriteExistingFile(path, changed); !written.Ok()) {
        err += "lumora-inspect: cannot write " + path + ": " + written.Text() + "\n";
        return 1;
    }
    // The changes are reported only after the write has succeeded.
    for (const std::string& a : assignments) out += "set " + std::string(TrimEnds(a)) + "\n";
    return 0;
}

}  // namespace

// Shows one value, so for an array field the caller passes a single element from ElementOf. The
// record must be complete, because offsets are not checked. A byte is shown both ways, 65 as "65
// (0x41)".
std::string FieldValueText(const std::uint8_t* rec, const FieldDesc& f) {
    switch (f.type) {
        case FieldType::Byte: {
            const std::uint32_t v = byname::GetNumber(rec, f);
            return std::to_string(v) + " (" + Hex2(v) + ")";
        }
        case FieldType::Word:
            return std::to_string(byname::GetNumber(rec, f));
        case FieldType::Integer:
        case FieldType::LongInt:
            return std::to_string(byname::GetSigned(rec, f));
        case FieldType::Bool: {
            const std::uint32_t v = byname::GetNumber(rec, f);
            std::string t = v ? "true" : "false";
            // Any nonzero byte counts as true, but one other than 1 is shown with its number, for
            // example "true (255)", so that it can be noticed.
            if (v > 1) t += " (" + std::to_string(v) + ")";
            return t;
        }
        case FieldType::Char: {
            const std::uint32_t v = byname::GetNumber(rec, f);
            // A zero character is shown as an empty string, the form that SetFieldFromText also
            // turns back into zero.
            return v == 0 ? "\"\"" : Quote(std::string(1, static_cast<char>(v)));
        }
        case FieldType::Str: {
            std::string t = Quote(byname::GetString(rec, f));
            // The byte at the field's offset is the string's length, and f.size is the room for
            // its text. The raw byte is read again here because the text alone would not reveal a
            // length beyond that room.
            const unsigned length = rec[f.offset];
            if (length > f.size)
                t += "  ; length byte " + std::to_string(length) + " exceeds the capacity " +
                     std::to_string(f.size);
            return t;
        }
        case FieldType::Bytes: {
            std::string t;
            // The comma-separated form is the one that the Bytes case of SetFieldFromText takes
            // for the whole field.
            for (unsigned i = 0; i < f.size; ++i) t += (i ? ", " : "") + Hex2(rec[f.offset + i]);
            return t;
        }
    }
    return {};
}

// Treats the file as records of layout.length bytes laid end to end, and shows each under its own
// heading. The layout's length must not be zero, since it is the divisor.
std::vector<std::string> InspectRecords(const Layout& layout,
                                        const std::vector<std::uint8_t>& bytes) {
    std::vector<std::string> lines;
    const std::size_t records = bytes.size() / layout.length;
    // With a record length of 100, a file of 230 bytes has 2 records and 30 trailing bytes; those
    // are mentioned at the end, not decoded.
    const std::size_t trailing = bytes.size() % layout.length;
    // An empty or short file gets one remark and returns here, so the remark about trailing bytes
    // does not follow it.
    if (records == 0) {
        lines.push_back(std::string("[") + layout.name + "]");
        lines.push_back("; the file holds " + std::to_string(bytes.size()) +
                        " bytes, less than one " + std::to_string(layout.length) + "-byte record");
        return lines;
    }
    for (std::size_t r = 0; r < records; ++r) {
        std::string heading = std::string("[") + layout.name;
        if (records > 1) heading += " record " + std::to_string(r + 1);
        lines.push_back(heading + "]");
        const std::uint8_t* rec = bytes.data() + r * layout.length;
        for (std::size_t i = 0; i < layout.fieldCount; ++i) {
            const FieldDesc& f = layout.fields[i];
            if (f.count <= 1) {
                lines.push_back(std::string(f.name) + " = " + FieldValueText(rec, f));
                continue;
            }
            // ElementOf counts from 0 while the shown number counts from 1, the numbering that
            // SetFieldFromText expects in Name[n].
            for (unsigned e = 0; e < f.count; ++e)
                lines.push_back(std::string(f.name) + "[" + std::to_string(e + 1) +
                                "] = " + FieldValueText(rec, ElementOf(f, e)));
        }
    }
    if (trailing != 0)
        lines.push_back("; " + std::to_string(trailing) + " bytes after the last whole record");
    return lines;
}

std::vector<std::string> InspectDoorSys(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::string> lines = {"[DOOR.SYS]"};
    // Every line is shown, those after an end-of-file mark too: the sysop sees what is there.
    const std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::size_t pos = 0;
    int number = 0;
    std::string_view raw;
    // NextDosLine moves pos forward and puts the next line in raw; its false result ends the walk.
    while (NextDosLine(all, pos, raw)) {
        const std::string text(raw);
        std::string line = "Line " + std::to_string(++number) + " = " + Quote(text);
        // The port counts from 0 while COM names count from 1: RunBridge writes port 0 as "COM1:".
        if (number == 1) {
            const std::uint16_t port = PortFromComLine(text);
            line += port == plat::kLocalPort ? "  ; ComPort: the local port (a local call)"
                                             : "  ; ComPort: FOSSIL port " + std::to_string(port);
        } else if (number == 4) {
            // Only the first three characters are given as the node number, so a line "1234" is
            // followed by NodeNumber "123".
            line += "  ; NodeNumber " + Quote(text.substr(0, 3));
        }
        lines.push_back(line);
    }
    // By now number is the count of lines, so this holds for an empty file as well.
    if (number < 4) lines.push_back("; fewer than 4 lines: NodeNumber is empty");
    return lines;
}

// The file starts with a word for the last prompt's number, then one index word per prompt that
// leads to its start. A prompt is a colour byte followed by its text, with no length of its own:
// it ends where the next one starts, or at the end of the file for the last. Bad entries become
// remarks in the list instead of stopping the whole listing.
std::vector<std::string> InspectPromptFile(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::string> lines = {"[Prompts]"};
    if (bytes.size() < 2) {
        lines.push_back("; the file is too short to hold the number of its last prompt");
        return lines;
    }
    const unsigned last = WordAt(bytes, 0);
    lines.push_back("LastPrompt = " + std::to_string(last));
    unsigned empty = 0;  // prompts without text in the default colours, counted only
    for (unsigned n = 1; n <= last; ++n) {
        // Word 0 is the prompt count, so prompt n has word n: prompt 3 is at byte 6, and its end
        // comes from prompt 4's word at byte 8.
        const std::size_t at = 2u * n;
        const std::string name = "Prompt " + std::to_string(n);
        // Later index words lie even further on, so the loop stops here instead of repeating the
        // remark for each of them.
        if (at + 2 > bytes.size()) {
            lines.push_back("; the index ends before " + name);
            break;
        }
        const std::uint16_t stored = WordAt(bytes, at);
        const std::size_t start = PromptPositionOf(stored);
        std::size_t end = bytes.size();
        // The last prompt has no following index word and keeps the file's size as its end.
        if (n < last) {
            if (at + 4 > bytes.size()) {
                lines.push_back("; the index ends before " + name + " + 1");
                break;
            }
            end = PromptPositionOf(WordAt(bytes, at + 2));
        }
        // Keeps the reads below inside the file: the colour byte must exist and the text length,
        // end - start - 1, must not go below zero. An end equal to the file's size is fine, as it
        // is one past the last byte. Only this prompt is skipped, because the others have their
        // own index words.
        if (start >= bytes.size() || end > bytes.size() || end < start + 1) {
            lines.push_back("; " + name + ": start " + std::to_string(stored) + " (position " +
                            std::to_string(start) + ") and end " + std::to_string(end) +
                            " do not lie within the file");
            continue;
        }
        // Both conditions are needed: a prompt without text but with a colour byte other than 0 is
        // still listed.
        if (bytes[start] == 0 && end == start + 1) {
            ++empty;
            continue;
        }
        std::string line =
            name + " = " + Hex2(bytes[start]) + " " + Quote(Text(bytes, start + 1, end));
        // The colour byte is not part of the length: start 100 and end 357 leave 256 characters,
        // one too many.
        if (end - start - 1 > kMaxText) line += "  ; longer than 255 characters";
        lines.push_back(line);
    }
    if (empty != 0) lines.push_back("; " + std::to_string(empty) + " empty prompts not shown");
    return lines;
}

namespace {

// Two decimal digits at text[at], or -1.
int TwoDigits(std::string_view text, std::size_t at) {
    int value = -1;
    // The length is tested first because substr throws when its start lies beyond the text, as for
    // position 6 of a three-character value.
    if (at + 2 > text.size() || !plat::ReadDigits(text.substr(at, 2), value)) return -1;
    return value;
}

// Why a text does not fit the field's format.
Status FormatProblem(const FieldDesc& f, std::string_view text) {
    switch (f.format) {
        case TextFormat::Free:
            return {};
        case TextFormat::Date: {
            // The blank date stands for "none" and would fail the digit tests below, so it is
            // accepted first.
            if (text == "  -  -  ") return {};
            const int month = TwoDigits(text, 0);
            const int day = TwoDigits(text, 3);
            const int year = TwoDigits(text, 6);
            // February has 29 here, and years not divisible by 4 are lowered to 28 below: 02-29-24
            // passes and 02-29-23 does not.
            static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
            // The size comes first in this chain so that text[2] and text[5] are read only when
            // they exist. TwoDigits has already given -1 for parts that a short text lacks.
            const bool shape = text.size() == 8 && text[2] == '-' && text[5] == '-' && month >= 0 &&
                               day >= 0 && year >= 0;
            if (!shape)
                return Status::Failure("is not a date as MM-DD-YY (or \"  -  -  \" for none)");
            // This must come before the table lookup, which uses month - 1 as its index.
            if (month < 1 || month > 12) return Status::Failure("names no month (01 to 12)");
            // Two-digit years: every fourth one is a leap year, 2000 included.
            const int days = month == 2 && year % 4 != 0 ? 28 : kDays[month - 1];
            if (day < 1 || day > days)
                return Status::Failure("names a day that month " + std::to_string(month) +
                                       " does not have");
            return {};
        }
        case TextFormat::Time: {
            const int hour = TwoDigits(text, 0);
            const int minute = TwoDigits(text, 3);
            if (text.size() != 5 || text[2] != ':' || hour < 0 || minute < 0)
                return Status::Failure("is not a time as HH:MM");
            // Midnight is 00:00; 24:00 is refused.
            if (hour > 23 || minute > 59)
                return Status::Failure("is not a time of day (00:00 to 23:59)");
            return {};
        }
    }
    return {};
}

}  // namespace

// Handles one "Name=value" or "Name[n]=value". The record must hold the layout's full length. It
// is changed only after the value has been fully checked, so a failure leaves it as it was.
Status SetFieldFromText(const Layout& layout, std::uint8_t* rec, std::string_view assignment) {
    // The first "=" divides name from value, so a string value may contain more of them.
    const std::size_t eq = assignment.find('=');
    if (eq == std::string_view::npos)
        return Status::Failure("no \"=\" in " + std::string(assignment));
    std::string name(TrimEnds(assignment.substr(0, eq)));
    // Blanks are trimmed outside the quotes only. A value that starts or ends with blanks, such as
    // the empty date "  -  -  ", therefore has to be quoted.
    const std::string valueText(TrimEnds(assignment.substr(eq + 1)));
    unsigned index = 0;
    bool indexed = false;
    const std::size_t bracket = name.find('[');
    if (bracket != std::string::npos) {
        std::int64_t n = 0;
        // The closing bracket is tested first, which ensures that the length computed next cannot
        // wrap. For "Key[3]" the bracket is at 3 and the size is 6, so 6 - 3 - 2 leaves the one
        // digit.
        if (name.back() != ']' ||
            !ParseInteger(name.substr(bracket + 1, name.size() - bracket - 2), n) || n < 1)
            return Status::Failure("bad element number in " + name);
        index = static_cast<unsigned>(n - 1);
        indexed = true;
        name = TrimEnds(name.substr(0, bracket));
    }
    const FieldDesc* found = FindField(layout, name);
    if (!found) return Status::Failure(std::string(layout.name) + " has no field named " + name);
    // A copy, because an array element replaces it further down and the layout's own entry must
    // stay as it is.
    FieldDesc f = *found;
    // Such a field is one element of f.size bytes, so the index picks a byte in it, not an array
    // element. This has to come before the test that refuses an index on anything but an array.
    if (indexed && f.count <= 1 && f.type == FieldType::Bytes) {
        // A run of bytes, shown as a list, is set one byte at a time as well.
        if (index >= f.size)
            return Status::Failure(name + " holds " + std::to_string(f.size) +
                                   " bytes: name one of " + name + "[1] to " + name + "[" +
                                   std::to_string(f.size) + "]");
        std::int64_t v = 0;
        if (!ParseInteger(valueText, v) || v < 0 || v > 255)
            return Status::Failure(name + "[" + std::to_string(index + 1) +
                                   "]: not a byte (0 to 255): " + valueText);
        rec[f.offset + index] = static_cast<std::uint8_t>(v);
        return {};
    }
    if (f.count > 1) {
        if (!indexed || index >= f.count)
            return Status::Failure(name + " is an array of " + std::to_string(f.count) +
                                   ": name an element, " + name + "[1] to " + name + "[" +
                                   std::to_string(f.count) + "]");
        // From here on the element is treated like a plain field, with its own offset.
        f = ElementOf(f, index);
    } else if (indexed) {
        return Status::Failure(name + " is not an array");
    }

    std::int64_t low = 0;
    std::int64_t high = 0;
    // The numeric types are finished in this block, so the switch after it handles only the rest.
    if (NumberRange(f.type, low, high)) {
        std::int64_t v = 0;
        if (!ParseInteger(valueText, v))
            return Status::Failure(name + ": not a number: " + valueText);
        // Checked before storing, so that 256 for a byte field is reported and not cut to its low
        // eight bits.
        if (v < low || v > high)
            return Status::Failure(name + ": " + valueText + " is outside " + std::to_string(low) +
                                   " to " + std::to_string(high));
        byname::SetNumber(rec, f, v);
        return {};
    }
    switch (f.type) {
        case FieldType::Bool: {
            const std::optional<bool> v = ReadBoardFlag(valueText);
            if (!v) return Status::Failure(name + ": not true or false: " + valueText);
            byname::SetBool(rec, f, *v);
            return {};
        }
        case FieldType::Char: {
            std::string s;
            if (!ParseString(valueText, s) || s.size() > 1)
                return Status::Failure(name + ": not one character: " + valueText);
            // The cast through an unsigned byte keeps characters above 127 positive: "\xFF" is
            // stored as 255, not as -1 widened. An empty string stores zero.
            byname::SetNumber(rec, f, s.empty() ? 0 : static_cast<std::uint8_t>(s[0]));
            return {};
        }
        case FieldType::Str: {
            std::string s;
            if (!ParseString(valueText, s))
                return Status::Failure(name + ": bad string: " + valueText);
            // The size is that of the decoded string, so "\x41" counts as one character. A text
            // that is too long is refused, not shortened.
            if (s.size() > f.size)
                return Status::Failure(name + ": " + std::to_string(s.size()) +
                                       " characters do not fit in " + std::to_string(f.size));
            if (Status format = FormatProblem(f, s); !format.Ok())
                return Status::Failure(name + ": " + valueText + " " + format.Text());
            byname::SetString(rec, f, s);
            return {};
        }
        case FieldType::Bytes: {
            std::vector<std::uint8_t> values;
            std::string_view rest = valueText;
            while (true) {
                const std::size_t comma = rest.find(',');
                std::int64_t v = 0;
                // After the last comma the count is npos and substr takes everything left. "1,
                // 0x02, 3" gives three rounds, with the blanks trimmed from each item.
                if (!ParseInteger(TrimEnds(rest.substr(0, comma)), v) || v < 0 || v > 255)
                    return Status::Failure(name + ": not a list of bytes: " + valueText);
                values.push_back(static_cast<std::uint8_t>(v));
                if (comma == std::string_view::npos) break;
                rest.remove_prefix(comma + 1);
            }
            // The list must fill the field exactly. Collecting the values first means that a wrong
            // item or count leaves the record's bytes alone.
            if (values.size() != f.size)
                return Status::Failure(name + ": needs " + std::to_string(f.size) + " bytes, not " +
                                       std::to_string(values.size()));
            for (unsigned i = 0; i < f.size; ++i) rec[f.offset + i] = values[i];
            return {};
        }
        default:
            return Status::Failure(name + ": cannot be set");
    }
}

std::string_view InspectorUsage() {
    return kUsage;
}

// The arguments start with the first one after the program's name. Several files may be shown in
// one run: a failing one adds to err and the next is still tried, so out can hold results even
// when the code is not 0.
int RunInspector(const std::vector<std::string>& args, std::string& out, std::string& err) {
    if (args.empty()) {
        err += kUsage;
        return 2;
    }
    if (args[0] == "set") {
        // Needs at least the word "set", a file and one assignment.
        if (args.size() < 3) {
            err += kUsage;
            return 2;
        }
        return SetFields(args[1], std::vector<std::string>(args.begin() + 2, args.end()), out, err);
    }
    const bool prompts = args[0] == "prompts";
    if (prompts && args.size() != 2) {
        err += kUsage;
        return 2;
    }
    int code = 0;
    for (std::size_t i = prompts ? 1 : 0; i < args.size(); ++i) {
        const std::string& path = args[i];
        const std::string base = BaseName(path);
        // The result may be null for DOOR.SYS and for a prompt file. It is dereferenced only in
        // the last branch below, which neither of them reaches.
        const Layout* layout = FindLayout(base);
        if (!prompts && base != "DOOR.SYS" && !layout) {
            err += "lumora-inspect: " + path +
                   ": not a file the inspector knows by name; for a prompt file use "
                   "\"lumora-inspect prompts " +
                   path + "\"\n";
            // An unknown name outranks a file that cannot be read: 2 replaces an earlier 1, and a
            // later read failure sets 1 only while the code is still 0.
            code = 2;
            continue;
        }
        const auto read = plat::ReadWholeFile(path);
        if (!read.Ok()) {
            err += "lumora-inspect: cannot open " + path + ": " + read.Problem().Text() + "\n";
            if (code == 0) code = 1;
            continue;
        }
        const std::vector<std::uint8_t>& bytes = *read;
        // The explicit word is tested before the name, so a file given after "prompts" is read as
        // a prompt file whatever it is called.
        if (prompts)
            AppendLines(out, InspectPromptFile(bytes));
        else if (base == "DOOR.SYS")
            AppendLines(out, InspectDoorSys(bytes));
        else
            AppendLines(out, InspectRecords(*layout, bytes));
    }
    return code;
}

}  // namespace vantor
