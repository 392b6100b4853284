// The one code page 437 table of the program and the conversions built on it.

#include "platform/cp437.h"

namespace plat::cp437 {

namespace {

// Glyph of every byte value, as the PC's character generator draws it.
constexpr char16_t kGlyphs[256] = {
    // 0x00-0x1F: the picture glyphs of the control range.
    u' ',
    u'☺',
    u'☻',
    u'♥',
    u'♦',
    u'♣',
    u'♠',
    u'•',
    u'◘',
    u'○',
    u'◙',
    u'♂',
    u'♀',
    u'♪',
    u'♫',
    u'☼',
    u'►',
    u'◄',
    u'↕',
    u'‼',
    u'¶',
    u'§',
    u'▬',
    u'↨',
    u'↑',
    u'↓',
    u'→',
    u'←',
    u'∟',
    u'↔',
    u'▲',
    u'▼',
    // 0x20-0x7F: ASCII, with the house glyph for 0x7F.
    u' ',
    u'!',
    u'"',
    u'#',
    u'$',
    u'%',
    u'&',
    u'\'',
    u'(',
    u')',
    u'*',
    u'+',
    u',',
    u'-',
    u'.',
    u'/',
    u'0',
    u'1',
    u'2',
    u'3',
    u'4',
    u'5',
    u'6',
    u'7',
    u'8',
    u'9',
    u':',
    u';',
    u'<',
    u'=',
    u'>',
    u'?',
    u'@',
    u'A',
    u'B',
    u'C',
    u'D',
    u'E',
    u'F',
    u'G',
    u'H',
    u'I',
    u'J',
    u'K',
    u'L',
    u'M',
    u'N',
    u'O',
    u'P',
    u'Q',
    u'R',
    u'S',
    u'T',
    u'U',
    u'V',
    u'W',
    u'X',
    u'Y',
    u'Z',
    u'[',
    u'\\',
    u']',
    u'^',
    u'_',
    u'`',
    u'a',
    u'b',
    u'c',
    u'd',
    u'e',
    u'f',
    u'g',
    u'h',
    u'i',
    u'j',
    u'k',
    u'l',
    u'm',
    u'n',
    u'o',
    u'p',
    u'q',
    u'r',
    u's',
    u't',
    u'u',
    u'v',
    u'w',
    u'x',
    u'y',
    u'z',
    u'{',
    u'|',
    u'}',
    u'~',
    u'⌂',
    // 0x80-0xFF.
    u'Ç',
    u'ü',
    u'é',
    u'â',
    u'ä',
    u'à',
    u'å',
    u'ç',
    u'ê',
    u'ë',
    u'è',
    u'ï',
    u'î',
    u'ì',
    u'Ä',
    u'Å',
    u'É',
    u'æ',
    u'Æ',
    u'ô',
    u'ö',
    u'ò',
    u'û',
    u'ù',
    u'ÿ',
    u'Ö',
    u'Ü',
    u'¢',
    u'£',
    u'¥',
    u'₧',
    u'ƒ',
    u'á',
    u'í',
    u'ó',
    u'ú',
    u'ñ',
    u'Ñ',
    u'ª',
    u'º',
    u'¿',
    u'⌐',
    u'¬',
    u'½',
    u'¼',
    u'¡',
    u'«',
    u'»',
    u'░',
    u'▒',
    u'▓',
    u'│',
    u'┤',
    u'╡',
    u'╢',
    u'╖',
    u'╕',
    u'╣',
    u'║',
    u'╗',
    u'╝',
    u'╜',
    u'╛',
    u'┐',
    u'└',
    u'┴',
    u'┬',
    u'├',
    u'─',
    u'┼',
    u'╞',
    u'╟',
    u'╚',
    u'╔',
    u'╩',
    u'╦',
    u'╠',
    u'═',
    u'╬',
    u'╧',
    u'╨',
    u'╤',
    u'╥',
    u'╙',
    u'╘',
    u'╒',
    u'╓',
    u'╫',
    u'╪',
    u'┘',
    u'┌',
    u'█',
    u'▄',
    u'▌',
    u'▐',
    u'▀',
    u'α',
    u'ß',
    u'Γ',
    u'π',
    u'Σ',
    u'σ',
    u'µ',
    u'τ',
    u'Φ',
    u'Θ',
    u'Ω',
    u'δ',
    u'∞',
    u'φ',
    u'ε',
    u'∩',
    u'≡',
    u'±',
    u'≥',
    u'≤',
    u'⌠',
    u'⌡',
    u'÷',
    u'≈',
    u'°',
    u'∙',
    u'·',
    u'√',
    u'ⁿ',
    u'²',
    u'■',
    u'\u00A0',
};

// Printable look-alikes for the control range, for terminals that take raw bytes.
constexpr std::uint8_t kRawControlStandIns[32] = {
    ' ', 'o', 'o',  '*', '*', '*', '*',  0xF9, 0xDB, 'o', 0xDB, '+', '+',  'd', 'd', '*',
    '>', '<', 0xB3, '!', 'P', 'S', 0xDC, 0xB3, '^',  'v', '>',  '<', 0xC0, '-', '^', 'v',
};

// Code points outside the table that are drawn the same as one of its glyphs.
struct Alias {
    // Compared with code points no table glyph matched, because FromUnicode tries the aliases
    // last.
    char32_t cp;
    std::uint8_t byte;
};
// These work one way only: FromUnicode turns a Greek beta into 0xE1, and ToUnicode turns 0xE1 back
// into the sharp s, so a round trip may change the code point.
constexpr Alias kAliases[] = {
    {U'β', 0xE1},  // Greek small beta for sharp s
    {U'μ', 0xE6},  // Greek small mu for the micro sign
    {U'Ω', 0xEA},  // the ohm sign for capital omega
    {U'∑', 0xE4},  // n-ary summation for capital sigma
    {U'∈', 0xEE},  // element of for small epsilon
};

}  // namespace

// A byte can't index outside the 256 entries, so no range check is needed, and the char16_t table
// keeps each result below 0x10000.
char32_t ToUnicode(std::uint8_t b) {
    return kGlyphs[b];
}

// Tries the ranges in turn and stops at the first match; `out` is left unwritten when the result
// is false, so callers must test that first.
bool FromUnicode(char32_t cp, std::uint8_t* out) {
    // Control codes pass through here unchanged, so a caller that must not emit them has to filter
    // first, as FromUtf8 does.
    if (cp < 0x80) {
        *out = static_cast<std::uint8_t>(cp);
        return true;
    }
    // The byte is the index of the matching glyph: é is found at 0x82.
    for (int b = 0x80; b < 256; ++b) {
        if (kGlyphs[b] == cp) {
            *out = static_cast<std::uint8_t>(b);
            return true;
        }
    }
    // The picture glyphs of the control range and the house.
    for (int b = 1; b < 0x20; ++b) {
        // The search starts at 1 because the glyph of byte 0 is a space, which has already been
        // returned as 0x20.
        if (kGlyphs[b] == cp) {
            *out = static_cast<std::uint8_t>(b);
            return true;
        }
    }
    if (cp == kGlyphs[0x7F]) {
        *out = 0x7F;
        return true;
    }
    for (const Alias& a : kAliases) {
        if (a.cp == cp) {
            *out = a.byte;
            return true;
        }
    }
    return false;
}

// Escape, 0x1B, comes out as "<", for example; bytes from 0x80 up count as printable and are
// returned as they are.
std::uint8_t RawStandIn(std::uint8_t b) {
    if (b < 0x20) return kRawControlStandIns[b];
    if (b == 0x7F) return '^';
    return b;
}

void AppendUtf8(std::string& out, char32_t cp) {
    // Surrogates and values past the end of Unicode have no valid UTF-8 form, so the replacement
    // character is written instead.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        // The lead byte takes the bits above the low six: é, U+00E9, gives 0xC3 and then 0xA9.
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // A full block, U+2588, becomes 0xE2 0x96 0x88.
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string ToUtf8(std::string_view cp437Text) {
    std::string out;
    // No glyph lies above U+FFFF, so three bytes for each input byte is the most the text can
    // need.
    out.reserve(cp437Text.size() * 3);
    // Control bytes become pictures too: a line feed turns into ◙ and does not break the line.
    for (char c : cp437Text) AppendUtf8(out, ToUnicode(static_cast<std::uint8_t>(c)));
    return out;
}

// `cp` is written only when the result is not 0.
std::size_t DecodeUtf8(std::string_view in, char32_t* cp) {
    if (in.empty()) return 0;
    const auto lead = static_cast<std::uint8_t>(in[0]);
    std::size_t len;
    char32_t value;
    char32_t min;
    if (lead < 0x80) {
        *cp = lead;
        // ASCII stands alone, with no continuation bytes to read.
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        // 0xC0 and 0xC1 are not accepted as leads, since they could only begin an overlong form of
        // an ASCII character. `min` is the smallest value that needs this length.
        len = 2, value = lead & 0x1F, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        len = 3, value = lead & 0x0F, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        len = 4, value = lead & 0x07, min = 0x10000;
    } else {
        *cp = 0xFFFD;
        // A stray continuation byte or an impossible lead is skipped by itself, so decoding
        // resumes at the next byte.
        return 1;
    }
    for (std::size_t i = 1; i < len; ++i) {
        // The bytes so far are well formed but the input ends early, which the caller sees as 0
        // and not as an error.
        if (i >= in.size()) return 0;
        const auto next = static_cast<std::uint8_t>(in[i]);
        if ((next & 0xC0) != 0x80) {
            *cp = 0xFFFD;
            // Only the lead is consumed, so the byte that broke the sequence is decoded afresh:
            // 0xC3 0x41 gives U+FFFD and then "A".
            return 1;
        }
        // Each continuation byte adds six bits: 0xE2 0x96 0x88 goes from 0x2 to 0x96 to 0x2588.
        value = (value << 6) | (next & 0x3F);
    }
    // Catches overlong forms such as 0xE0 0x80 0x80, surrogates, and values such as 0x110000 from
    // 0xF4 0x90 0x80 0x80. The whole sequence is consumed here, giving one U+FFFD.
    if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        *cp = 0xFFFD;
        return len;
    }
    *cp = value;
    return len;
}

std::string FromUtf8(std::string_view utf8Text) {
    std::string out;
    // Each decoded sequence yields one byte, so the result is never longer than the input.
    out.reserve(utf8Text.size());
    while (!utf8Text.empty()) {
        char32_t cp;
        std::size_t used = DecodeUtf8(utf8Text, &cp);
        // Taking all that remains makes the loop end; with 0 bytes removed it would never finish.
        if (used == 0) used = utf8Text.size(), cp = 0xFFFD;  // a sequence cut short
        std::uint8_t b;
        // The order of the tests matters: `b` is set only once FromUnicode has succeeded. Control
        // codes below 32 become "?", so a line feed in the text cannot split the console line.
        out += (cp != 0xFFFD && cp >= 32 && FromUnicode(cp, &b)) ? static_cast<char>(b) : '?';
        utf8Text.remove_prefix(used);
    }
    return out;
}

}  // namespace plat::cp437
