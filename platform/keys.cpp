// The terminal key decoder. Fixed sequences come from one table; xterm's modifier forms
// ("ESC [ 1 ; 3 P", "ESC [ 15 ; 3 ~") are reduced to their plain sequence and looked up
// there, and ESC in front of a key is the ALT key, as terminals send it.

#include "platform/keys.h"

#include <algorithm>

#include "platform/cp437.h"
#include "platform/numbers.h"
#include "platform/platform.h"

namespace plat {

namespace {

constexpr char kEsc = 0x1B;

struct SequenceKey {
    std::string_view bytes;
    std::uint8_t ch;
    std::uint8_t scan;
};

// Plain (unmodified) key sequences of xterm, VT100/VT220, rxvt and the Linux console.
constexpr SequenceKey kSequences[] = {
    // Cursor keys, normal and application mode.
    {"\x1b[A", 0, scan::kUp},
    {"\x1b[B", 0, scan::kDown},
    {"\x1b[C", 0, scan::kRight},
    {"\x1b[D", 0, scan::kLeft},
    {"\x1bOA", 0, scan::kUp},
    {"\x1bOB", 0, scan::kDown},
    {"\x1bOC", 0, scan::kRight},
    {"\x1bOD", 0, scan::kLeft},
    // Editing keys.
    {"\x1b[H", 0, scan::kHome},
    {"\x1bOH", 0, scan::kHome},
    {"\x1b[1~", 0, scan::kHome},
    {"\x1b[7~", 0, scan::kHome},
    {"\x1b[F", 0, scan::kEnd},
    {"\x1bOF", 0, scan::kEnd},
    {"\x1b[4~", 0, scan::kEnd},
    {"\x1b[8~", 0, scan::kEnd},
    {"\x1b[2~", 0, scan::kIns},
    {"\x1b[3~", 0, scan::kDel},
    {"\x1b[5~", 0, scan::kPgUp},
    {"\x1b[6~", 0, scan::kPgDn},
    // Function keys: xterm and VT220, then the Linux console's F1-F5.
    {"\x1bOP", 0, scan::kF1 + 0},
    {"\x1bOQ", 0, scan::kF1 + 1},
    {"\x1bOR", 0, scan::kF1 + 2},
    {"\x1bOS", 0, scan::kF1 + 3},
    {"\x1b[11~", 0, scan::kF1 + 0},
    {"\x1b[12~", 0, scan::kF1 + 1},
    {"\x1b[13~", 0, scan::kF1 + 2},
    {"\x1b[14~", 0, scan::kF1 + 3},
    {"\x1b[15~", 0, scan::kF1 + 4},
    {"\x1b[17~", 0, scan::kF1 + 5},
    {"\x1b[18~", 0, scan::kF1 + 6},
    {"\x1b[19~", 0, scan::kF1 + 7},
    {"\x1b[20~", 0, scan::kF1 + 8},
    {"\x1b[21~", 0, scan::kF1 + 9},
    {"\x1b[23~", 0, scan::kF11},
    {"\x1b[24~", 0, scan::kF12},
    {"\x1b[[A", 0, scan::kF1 + 0},
    {"\x1b[[B", 0, scan::kF1 + 1},
    {"\x1b[[C", 0, scan::kF1 + 2},
    {"\x1b[[D", 0, scan::kF1 + 3},
    {"\x1b[[E", 0, scan::kF1 + 4},
    // The keypad in application mode.
    {"\x1bOM", key::kEnter, 0},
    {"\x1bOj", '*', 0},
    {"\x1bOk", '+', 0},
    {"\x1bOm", '-', 0},
    {"\x1bOn", '.', 0},
    {"\x1bOo", '/', 0},
    {"\x1bOp", '0', 0},
    {"\x1bOq", '1', 0},
    {"\x1bOr", '2', 0},
    {"\x1bOs", '3', 0},
    {"\x1bOt", '4', 0},
    {"\x1bOu", '5', 0},
    {"\x1bOv", '6', 0},
    {"\x1bOw", '7', 0},
    {"\x1bOx", '8', 0},
    {"\x1bOy", '9', 0},
    // Ctrl-Enter where the terminal tells it apart (modifyOtherKeys, CSI u).
    {"\x1b[27;5;13~", key::kCtrlEnter, 0},
    {"\x1b[13;5u", key::kCtrlEnter, 0},
};

// BIOS ALT scan codes of the printable keys up to "_", indexed by character - 0x20; a
// lower-case letter gives the code of its capital, and "`" has a code of its own.
// clang-format off
constexpr std::uint8_t kAltScan[0x40] = {
    // sp ! " # $ % & ' ( ) * + , - . /
    0, 0, 0, 0, 0, 0, 0, 40, 0, 0, 0, 0, 51, scan::kAltMinus, 52, 53,
    // 0 1 2 3 4 5 6 7 8 9 : ; < = > ?
    scan::kAlt0, scan::kAlt1, scan::kAlt1 + 1, scan::kAlt1 + 2, scan::kAlt1 + 3,
    scan::kAlt1 + 4, scan::kAlt1 + 5, scan::kAlt1 + 6, scan::kAlt1 + 7, scan::kAlt1 + 8,
    0, 39, 0, scan::kAltEquals, 0, 0,
    // @ A B C D E F G H I J K L M N O
    0, scan::kAltA, scan::kAltB, scan::kAltC, scan::kAltD, scan::kAltE, scan::kAltF,
    scan::kAltG, scan::kAltH, scan::kAltI, scan::kAltJ, scan::kAltK, scan::kAltL,
    scan::kAltM, scan::kAltN, scan::kAltO,
    // P Q R S T U V W X Y Z [ \ ] ^ _
    scan::kAltP, scan::kAltQ, scan::kAltR, scan::kAltS, scan::kAltT, scan::kAltU,
    scan::kAltV, scan::kAltW, scan::kAltX, scan::kAltY, scan::kAltZ, 26, 43, 27, 0, 0,
};
// clang-format on
constexpr std::uint8_t kAltBackquote = 41;

DecodedKey Key(std::size_t consumed, std::uint8_t ch, std::uint8_t scanCode) {
    return DecodedKey{consumed, true, ch, scanCode};
}

DecodedKey Dropped(std::size_t consumed) {
    return DecodedKey{consumed, false, 0, 0};
}

constexpr DecodedKey kNeedMore{0, false, 0, 0};

const SequenceKey* FindSequence(std::string_view seq) {
    for (const SequenceKey& k : kSequences) {
        if (k.bytes == seq) return &k;
    }
    return nullptr;
}

bool IsPrefixOfSequence(std::string_view head) {
    for (const SequenceKey& k : kSequences) {
        if (k.bytes.size() > head.size() && k.bytes.substr(0, head.size()) == head) return true;
    }
    return false;
}

bool IsFunctionKey(std::uint8_t s) {
    return s >= scan::kF1 && s < scan::kF1 + 10;
}

// A key read with xterm's modifier parameter m (1 + shift 1 + alt 2 + ctrl 4).
DecodedKey WithModifier(std::size_t consumed, const SequenceKey& base, int m) {
    const int bits = m - 1;
    if (base.ch == 0 && IsFunctionKey(base.scan)) {
        const int n = base.scan - scan::kF1;
        if (bits & 2) return Key(consumed, 0, static_cast<std::uint8_t>(scan::kAltF1 + n));
        if (bits & 4) return Key(consumed, 0, static_cast<std::uint8_t>(scan::kCtrlF1 + n));
        if (bits & 1) return Key(consumed, 0, static_cast<std::uint8_t>(scan::kShiftF1 + n));
    }
    return Key(consumed, base.ch, base.scan);
}

// "ESC [ params final" not found in the table: try it as a modified form of a plain key.
DecodedKey DecodeModifiedCsi(std::string_view seq) {
    const std::string_view params = seq.substr(2, seq.size() - 3);
    const char final = seq.back();
    const std::size_t semi = params.find(';');
    if (semi == std::string_view::npos) return Dropped(seq.size());
    const std::string_view first = params.substr(0, semi);
    const std::string_view rest = params.substr(semi + 1);
    if (rest.empty() || rest.size() > 2 || rest.find(';') != std::string_view::npos) {
        return Dropped(seq.size());
    }
    int m = 0;
    if (!ReadDigits(rest, m)) return Dropped(seq.size());
    std::string plain;
    if (final == '~') {
        plain = std::string("\x1b[") + std::string(first) + "~";
    } else if (first == "1" || first.empty()) {
        plain = std::string("\x1b[") + final;
        if (!FindSequence(plain)) plain = std::string("\x1bO") + final;
    }
    const SequenceKey* base = FindSequence(plain);
    if (!base || m < 1) return Dropped(seq.size());
    return WithModifier(seq.size(), *base, m);
}

// The head starts with ESC.
DecodedKey DecodeEscape(std::string_view in, bool utf8, bool final) {
    if (in.size() == 1) return final ? Key(1, key::kEscape, 0) : kNeedMore;

    // The longest entry of the table that the head starts with.
    const SequenceKey* best = nullptr;
    for (const SequenceKey& k : kSequences) {
        if (in.substr(0, k.bytes.size()) == k.bytes &&
            (!best || k.bytes.size() > best->bytes.size())) {
            best = &k;
        }
    }
    if (!final && IsPrefixOfSequence(in.substr(0, std::min<std::size_t>(in.size(), 16)))) {
        if (!best || in.size() <= best->bytes.size()) return kNeedMore;
    }
    if (best) return Key(best->bytes.size(), best->ch, best->scan);

    const char second = in[1];
    if (second == '[') {
        // A control sequence: parameter bytes, then one final byte.
        std::size_t i = 2;
        while (i < in.size() && in[i] >= 0x20 && in[i] <= 0x3F) ++i;
        if (i == in.size()) {
            if (!final) return kNeedMore;
            if (i == 2) return Key(2, 0, AltScanCode('['));  // ALT-[
            return Dropped(i);
        }
        if (in[i] < 0x40 || in[i] > 0x7E) return Dropped(i);
        return DecodeModifiedCsi(in.substr(0, i + 1));
    }
    if (second == 'O') {
        // SS3: an optional modifier digit, then the final byte.
        if (in.size() == 2) return final ? Key(2, 0, AltScanCode('O')) : kNeedMore;
        std::size_t i = 2;
        int m = 0;
        if (in[i] >= '0' && in[i] <= '9') {
            m = in[i] - '0';
            ++i;
            if (i == in.size()) return final ? Dropped(i) : kNeedMore;
        }
        const SequenceKey* base = FindSequence(std::string("\x1bO") + in[i]);
        if (!base) return Dropped(i + 1);
        return m ? WithModifier(i + 1, *base, m) : Key(i + 1, base->ch, base->scan);
    }
    if (second == kEsc) {
        // In a run of ESCs the first is the Escape key whatever follows; the run is not
        // searched, which took time and stack in proportion to its length.
        if (in.size() > 2 && in[2] == kEsc) return Key(1, key::kEscape, 0);
        // ESC in front of a key sequence is ALT with that key (rxvt's meta).
        const DecodedKey inner = DecodeEscape(in.substr(1), utf8, final);
        if (inner.consumed == 0) return kNeedMore;
        const bool sequence = in.size() > 2 && (in[2] == '[' || in[2] == 'O');
        if (sequence && inner.isKey && inner.ch == 0 && inner.consumed > 2) {
            if (IsFunctionKey(inner.scan)) {
                return Key(inner.consumed + 1, 0,
                           static_cast<std::uint8_t>(inner.scan - scan::kF1 + scan::kAltF1));
            }
            return Key(inner.consumed + 1, 0, inner.scan);
        }
        return Key(1, key::kEscape, 0);  // Escape, then whatever follows on its own
    }
    const std::uint8_t alt = AltScanCode(static_cast<std::uint8_t>(second));
    if (alt) return Key(2, 0, alt);
    return Key(1, key::kEscape, 0);
}

}  // namespace

std::uint8_t AltScanCode(std::uint8_t ch) {
    if (ch == '`') return kAltBackquote;
    if (ch >= 'a' && ch <= 'z') ch = static_cast<std::uint8_t>(ch - 'a' + 'A');
    if (ch < 0x20 || ch >= 0x60) return 0;
    return kAltScan[ch - 0x20];
}

DecodedKey DecodeKey(std::string_view in, bool utf8, bool final) {
    if (in.empty()) return kNeedMore;
    const auto b = static_cast<std::uint8_t>(in[0]);
    if (b == 0x1B) return DecodeEscape(in, utf8, final);
    if (b == 0x00) return Key(1, 0, 3);  // Ctrl-@, which the BIOS gives as scan code 3
    if (b == 0x7F) return Key(1, key::kBackspace, 0);  // the Backspace key of most terminals
    if (b < 0x80 || !utf8) return Key(1, b, 0);
    char32_t cp;
    const std::size_t n = cp437::DecodeUtf8(in, &cp);
    if (n == 0) return final ? Dropped(in.size()) : kNeedMore;
    std::uint8_t ch;
    if (!cp437::FromUnicode(cp, &ch) || ch < 0x80) return Dropped(n);
    return Key(n, ch, 0);
}

void NoteKeyRead(const DecodedKey& key) {
    if (key.isKey && key.ch == 0 && key.scan == scan::kIns) {
        SetShiftFlags(static_cast<std::uint8_t>(ShiftFlags() ^ 0x80));
    }
}

}  // namespace plat
