// Reading numbers out of text. Numbers come from the board's files, the sysop's settings,
// a caller's keys and a terminal's replies, and each kind has its own rules for blanks, a
// sign, trailing junk and a number too large for its field. The rules are stated here
// once, as named readers over one scanner, so that two readers of the same kind cannot
// drift apart and none of them can overflow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace plat {

// The value of a hexadecimal digit of either case, or -1 for any other character.
constexpr int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The capital hexadecimal digit of the low four bits of `v`.
constexpr char HexDigitChar(unsigned v) {
    return "0123456789ABCDEF"[v & 0x0F];
}

// What a decimal text may hold around its digits, and the largest value it may give.
struct DecimalRules {
    bool leadingBlanks = false;   // blanks before the number are skipped
    bool trailingBlanks = false;  // blanks after the number are skipped
    bool sign = false;            // one '+' or '-' may come before the digits
    std::int64_t limit = 0x7FFFFFFF;
};

// What the scanner found. `value` is held at the limit (with its sign) when the digits
// say more; `lowByte` is the digits' value modulo 256, whatever their size.
struct Decimal {
    bool number = false;  // the text is a number in whole under the rules
    bool tooLarge = false;
    std::int64_t value = 0;
    std::uint8_t lowByte = 0;
};

// The scanner all the readers share: the text must be a number in whole, with nothing but
// what the rules allow around its digits.
constexpr Decimal ScanDecimal(std::string_view text, DecimalRules rules) {
    std::size_t i = 0;
    std::size_t end = text.size();
    if (rules.leadingBlanks)
        while (i < end && text[i] == ' ') ++i;
    if (rules.trailingBlanks)
        while (end > i && text[end - 1] == ' ') --end;
    bool negative = false;
    if (rules.sign && i < end && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    Decimal d;
    if (i == end) return d;
    std::int64_t magnitude = 0;
    unsigned low = 0;
    for (; i < end; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return Decimal{};
        low = (low * 10 + static_cast<unsigned>(c - '0')) % 256;
        if (d.tooLarge) continue;
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > rules.limit) {
            d.tooLarge = true;
            magnitude = rules.limit;
        }
    }
    d.number = true;
    d.value = negative ? -magnitude : magnitude;
    d.lowByte = static_cast<std::uint8_t>(low);
    return d;
}

// The number, or 0 when the text is none or the number is above the limit: for fields
// where a value out of reach means "not set".
constexpr std::int64_t DecimalOrZero(std::string_view text, DecimalRules rules) {
    const Decimal d = ScanDecimal(text, rules);
    return d.number && !d.tooLarge ? d.value : 0;
}

// The number held at the limit, or 0 when the text is none: for counts where a huge entry
// means "as many as there can be".
constexpr std::int64_t DecimalClamped(std::string_view text, DecimalRules rules) {
    return ScanDecimal(text, rules).value;
}

// The number as a byte stores it (300 gives 44), or 0 when the text is none.
constexpr std::uint8_t DecimalLowByte(std::string_view text, DecimalRules rules) {
    const Decimal d = ScanDecimal(text, rules);
    return d.number ? d.lowByte : 0;
}

// One to nine decimal digits and nothing else: true with their value. Nine digits always
// fit, so a caller checks its own range on a value that cannot have wrapped.
template <typename Int>
constexpr bool ReadDigits(std::string_view text, Int& out) {
    if (text.size() > 9) return false;
    const Decimal d = ScanDecimal(text, {.limit = 999999999});
    if (!d.number) return false;
    out = static_cast<Int>(d.value);
    return true;
}

// The digits at the front of the text, up to the first other character; the reading
// stops once the value reaches `stopAt`, so a runaway string of digits gives a bounded
// value. No digits give 0.
constexpr int LeadingDigits(std::string_view text, int stopAt) {
    int n = 0;
    for (std::size_t i = 0; i < text.size() && n < stopAt && text[i] >= '0' && text[i] <= '9'; ++i)
        n = n * 10 + (text[i] - '0');
    return n;
}

// A whole number, decimal or with 0x hexadecimal, optionally negative, of at most
// `maxDigits` digits after the sign and prefix; false for any other text.
constexpr bool ReadDecimalOrHex(std::string_view text, std::size_t maxDigits, std::int64_t& out) {
    bool negative = false;
    if (!text.empty() && text[0] == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty() || text.size() > maxDigits) return false;
    std::int64_t v = 0;
    for (char c : text) {
        const int d = HexDigitValue(c);
        if (d < 0 || d >= base) return false;
        v = v * base + d;
    }
    out = negative ? -v : v;
    return true;
}

}  // namespace plat
