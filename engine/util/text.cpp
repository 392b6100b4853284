// String building and upper-casing for CP437 byte strings.
#include "engine/util/text.h"
#include "engine/state/session.h"
#include "platform/numbers.h"

#include <algorithm>

namespace vantor {

std::string RepeatChar(char c, int count) {
    if (count <= 0) return std::string();
    return std::string(std::min(static_cast<std::size_t>(count), kMaxText), c);
}

std::string UpperCase(std::string_view text) {
    std::string out = Capped(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string TextFileField(std::string_view text, bool keepLineEnds) {
    std::string out(text);
    for (char& c : out) {
        // Where char is signed, bytes from 128 up would compare as below 32 and accented letters
        // would be blanked.
        const auto b = static_cast<unsigned char>(c);
        if (keepLineEnds && (c == '\r' || c == '\n')) continue;
        if (b < 32 || b == 127) c = ' ';
    }
    return out;
}

std::string FileNameText(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 32 || b == 127 || c == '/' || c == '\\' || c == ':') c = '_';
    }
    return out;
}

std::string EscapedText(std::string_view text) {
    std::string out;
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // Doubling the backslash keeps a typed \x41 distinct from an escaped byte.
        if (c == '\\') {
            out += "\\\\";
        } else if (b < 32 || b > 126) {
            out += "\\x";
            out += plat::HexDigitChar(b >> 4);
            out += plat::HexDigitChar(b);
        } else {
            out += c;
        }
    }
    return out;
}

std::string NumberText(std::int32_t number, bool twoDigits) {
    Engine().Display.NumericMarker = true;
    std::string out = std::to_string(number);
    if (twoDigits && out.size() == 1) out.insert(out.begin(), '0');
    return out;
}

std::int64_t NumberValue(std::string_view text, std::int64_t cap) {
    return plat::DecimalClamped(text, {.leadingBlanks = true, .limit = cap});
}

std::string AddBackslash(std::string_view path) {
    std::string out(path);
    // Either separator ends a directory: the platform's resolver takes both.
    if (out.empty() || (out.back() != '\\' && out.back() != '/')) out += '\\';
    return Capped(out);
}

std::string_view TrimStart(std::string_view text, std::string_view blanks) {
    const std::size_t first = text.find_first_not_of(blanks);
    // With nothing but blanks, first is npos, and substr would throw on it. The result is a view
    // into the caller's text, which must outlive it.
    return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

std::string_view TrimEnd(std::string_view text, std::string_view blanks) {
    const std::size_t last = text.find_last_not_of(blanks);
    return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

std::string_view TrimEnds(std::string_view text, std::string_view blanks) {
    return TrimEnd(TrimStart(text, blanks), blanks);
}

std::string_view BeforeEndOfFile(std::string_view text) {
    // Without a mark, find gives npos, which substr takes as the whole length.
    return text.substr(0, text.find('\x1a'));
}

// Start with pos at 0 and pass it back unchanged between calls. "a\r\n\nb" gives "a", "" and "b",
// with pos at 3, 4 and 6. A final line ending adds no empty line after it, and line is left
// untouched when the result is false.
bool NextDosLine(std::string_view text, std::size_t& pos, std::string_view& line) {
    if (pos >= text.size()) return false;
    std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    line = text.substr(pos, end - pos);
    // After an unended last line this is one past the size, so the test at the top uses >=.
    pos = end + 1;
    if (end < text.size() && text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
    return true;
}

}  // namespace vantor
