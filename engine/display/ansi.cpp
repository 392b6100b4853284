// Local ANSI emulation. Each sequence is carried out on the local text window; an ANSI
// caller receives it as it stands, any other caller the same effect in its own graphics
// mode (nothing at all in plain ASCII), so both screens show the same.
#include "engine/display/ansi.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>

#include "engine/bbsfiles/exitinfo.h"
#include "engine/display/sequences.h"
#include "engine/term/output.h"
#include "platform/bytescan.h"
#include "platform/numbers.h"
#include "platform/platform.h"

namespace vantor {

std::uint8_t SavedColumn = 0;
std::uint8_t SavedRow = 0;
bool ReverseVideo = false;

namespace {

constexpr char kEsc = 27;

// Characters that belong to a sequence before its final character; a table, as every
// character of every sequence of a display is tested.
constexpr std::array<bool, 256> kParameterChars = [] {
    std::array<bool, 256> t{};
    for (std::size_t c = '0'; c <= '9'; ++c) t[c] = true;
    for (char c : {':', ';', '?', '[', kEsc}) t[static_cast<std::uint8_t>(c)] = true;
    return t;
}();

bool ParameterChar(char c) {
    return kParameterChars[static_cast<std::uint8_t>(c)];
}

// A decimal number, leading blanks skipped; anything that is not a number in whole is 0.
int Number(std::string_view text) {
    return static_cast<int>(plat::DecimalOrZero(text, {.leadingBlanks = true, .limit = 0xFFFF}));
}

// Takes the next parameter off the front of `params` (the parameters followed by the
// final character): the piece before the first ";", or all but the final character.
int NextParameter(std::string_view& params) {
    const std::size_t semi = params.find(';');
    std::string_view piece;
    if (semi == std::string_view::npos) {
        piece = params.substr(0, params.empty() ? 0 : params.size() - 1);
        params = std::string_view();
    } else {
        piece = params.substr(0, semi);
        params.remove_prefix(semi + 1);
    }
    return Number(piece);
}

// The count of a relative move: the whole parameter text as one number, 0 counting as 1.
int MoveCount(std::string_view params) {
    const int n = Number(params.substr(0, params.size() - 1));
    return n == 0 ? 1 : n;
}

int Clamp(int v, int low, int high) {
    return v < low ? low : (v > high ? high : v);
}

int WindowWidth() {
    const plat::Rect w = plat::Window();
    return w.right - w.left + 1;
}
int WindowHeight() {
    const plat::Rect w = plat::Window();
    return w.bottom - w.top + 1;
}

// Relative moves stop at the window's edge, as a terminal's cursor stops at its screen's;
// true when it stopped there, since the two edges need not be the same.
bool MoveBy(int dx, int dy) {
    const int wantX = plat::WhereX() + dx;
    const int wantY = plat::WhereY() + dy;
    const int x = Clamp(wantX, 1, WindowWidth());
    const int y = Clamp(wantY, 1, WindowHeight());
    plat::GotoXY(x, y);
    return x != wantX || y != wantY;
}

// Row and column; a missing or zero number is 1, as a terminal takes it. A place outside
// the window leaves the local cursor where it is, where a terminal would go to its edge.
bool CursorPosition(std::string_view p) {
    int row = p.empty() ? 0 : NextParameter(p);
    int col = p.empty() ? 0 : NextParameter(p);
    if (row == 0) row = 1;
    if (col == 0) col = 1;
    plat::GotoXY(col, row);
    return plat::WhereX() != col || plat::WhereY() != row;
}

// The local clear also homes the cursor; not every terminal does.
bool ClearWindow(std::string_view) {
    plat::ClrScr();
    return true;
}
bool ClearLine(std::string_view) {
    plat::ClrEol();
    return false;
}

bool SaveCursor(std::string_view) {
    SavedColumn = static_cast<std::uint8_t>(plat::WhereX());
    SavedRow = static_cast<std::uint8_t>(plat::WhereY());
    return false;
}
// The saved place is used up by the restore; terminals differ in this, and some have no
// restore at all.
bool RestoreCursor(std::string_view) {
    plat::GotoXY(SavedColumn, SavedRow);
    SavedColumn = 0;
    SavedRow = 0;
    return true;
}

// What one rendition number does to the attribute: the bits it keeps and the bits it
// sets. Reset gives light grey on black; bold brightens the foreground and 22 takes that
// back; blink sets the blink bit and 25 clears it; 30-37 and 40-47 choose the
// foreground's colour (keeping its brightness) and the background, 39 and 49 the
// default light grey and black; 90-97 are the bright foregrounds; 100-107, the bright
// backgrounds, are the background with the blink bit, which is the high-intensity
// background of a PC screen that has blinking switched off. Today's terminals act on all
// of them, so the local screen must too. Any other number leaves the attribute alone.
struct Rendition {
    std::uint8_t keep;
    std::uint8_t set;
};
constexpr int kRenditions = 108;
constexpr std::array<Rendition, kRenditions + 1> kRendition = [] {
    std::array<Rendition, kRenditions + 1> t{};
    for (Rendition& r : t) r = {0xFF, 0x00};
    t[0] = {0x00, 0x07};
    t[1] = {0xFF, 0x08};
    t[5] = {0xFF, 0x80};
    t[22] = {0xF7, 0x00};
    t[25] = {0x7F, 0x00};
    t[39] = {0xF8, 0x07};
    t[49] = {0x8F, 0x00};
    for (std::size_t c = 0; c < 8; ++c) {
        const auto pc = kPcToAnsiColour[c];
        t[30 + c] = {0xF8, pc};
        t[40 + c] = {0x8F, static_cast<std::uint8_t>(pc << 4)};
        t[90 + c] = {0xF0, static_cast<std::uint8_t>(0x08 | pc)};
        t[100 + c] = {0x0F, static_cast<std::uint8_t>(0x80 | (pc << 4))};
    }
    return t;
}();

// Reverse video (7) swaps the foreground's and the background's colours, brightness and
// blink staying where they are; 27 swaps them back once, and a reset ends it. This is
// state of the local screen, like the saved cursor, since an attribute byte cannot say
// whether it was swapped.
constexpr int kReverse = 7;
constexpr int kReverseOff = 27;

std::uint8_t Swapped(std::uint8_t attr) {
    return static_cast<std::uint8_t>((attr & 0x88) | ((attr & 0x07) << 4) | ((attr >> 4) & 0x07));
}

// What the parameters of a colour sequence (the final character last) do to the
// attribute, applied in turn: one keep-and-set pair for them all, unless a reverse video
// number is among them, which no such pair can say.
struct ColourChange {
    Rendition rendition{0xFF, 0x00};
    bool stepwise = false;
};

ColourChange RenditionOf(std::string_view p) {
    ColourChange total;
    do {
        const int v = NextParameter(p);
        if (v == kReverse || v == kReverseOff) total.stepwise = true;
        const Rendition& r =
            kRendition[static_cast<std::size_t>(v < kRenditions ? v : kRenditions)];
        total.rendition = {static_cast<std::uint8_t>(total.rendition.keep & r.keep),
                           static_cast<std::uint8_t>((total.rendition.set & r.keep) | r.set)};
    } while (!p.empty());
    return total;
}

// The parameters one at a time, for a sequence with reverse video in it.
void SetRenditionStepwise(std::string_view p) {
    std::uint8_t attr = plat::TextAttr();
    do {
        const int v = NextParameter(p);
        if (v == kReverse || v == kReverseOff) {
            if (ReverseVideo != (v == kReverse)) attr = Swapped(attr);
            ReverseVideo = v == kReverse;
            continue;
        }
        if (v == 0) ReverseVideo = false;
        const Rendition& r =
            kRendition[static_cast<std::size_t>(v < kRenditions ? v : kRenditions)];
        attr = static_cast<std::uint8_t>((attr & r.keep) | r.set);
    } while (!p.empty());
    plat::SetTextAttr(attr);
}

void SetRendition(const ColourChange& c, std::string_view params) {
    if (c.stepwise) {
        SetRenditionStepwise(params);
        return;
    }
    if (c.rendition.keep == 0) ReverseVideo = false;  // a reset among the numbers
    plat::SetTextAttr(
        static_cast<std::uint8_t>((plat::TextAttr() & c.rendition.keep) | c.rendition.set));
}

void TranslateCursor() {
    RemoteMoveCursor(-1, -1);
}
void TranslateClear() {
    RemoteClearScreen();
    RemoteMoveCursor(1, 1);
}
void TranslateColour() {
    RemoteSetColour(plat::TextAttr() & 0x0F, -1);
}
void Nothing() {}

enum class FinalKind : std::uint8_t { Colour, Move, Other };

struct AnsiFinal {
    char final;  // upper case
    FinalKind kind;
    int dx, dy;  // a move's direction
    // Carries out any other sequence; true when a terminal may leave its cursor elsewhere,
    // so that an ANSI caller is also sent the local cursor's place.
    bool (*apply)(std::string_view params);
    void (*translate)();  // the same effect for a caller without ANSI
};

constexpr AnsiFinal kFinals[] = {
    {'A', FinalKind::Move, 0, -1, nullptr, TranslateCursor},
    {'B', FinalKind::Move, 0, 1, nullptr, TranslateCursor},
    {'C', FinalKind::Move, 1, 0, nullptr, TranslateCursor},
    {'D', FinalKind::Move, -1, 0, nullptr, TranslateCursor},
    {'H', FinalKind::Other, 0, 0, CursorPosition, TranslateCursor},
    {'F', FinalKind::Other, 0, 0, CursorPosition, TranslateCursor},
    {'J', FinalKind::Other, 0, 0, ClearWindow, TranslateClear},
    {'K', FinalKind::Other, 0, 0, ClearLine, RemoteClearToEol},
    {'S', FinalKind::Other, 0, 0, SaveCursor, Nothing},
    {'U', FinalKind::Other, 0, 0, RestoreCursor, TranslateCursor},
    {'M', FinalKind::Colour, 0, 0, nullptr, TranslateColour},
};

// For each final character, either case, its entry in kFinals plus one; 0 for none.
constexpr std::array<std::uint8_t, 256> kFinalIndex = [] {
    std::array<std::uint8_t, 256> t{};
    for (std::size_t i = 0; i < std::size(kFinals); ++i) {
        const auto upper = static_cast<std::uint8_t>(kFinals[i].final);
        t[upper] = static_cast<std::uint8_t>(i + 1);
        t[static_cast<std::size_t>(upper) - 'A' + 'a'] = static_cast<std::uint8_t>(i + 1);
    }
    return t;
}();

bool StartsSequence(std::string_view text) {
    return text.size() >= 2 && text[0] == kEsc && text[1] == '[';
}

// Position of the final character, or npos when the text ends first.
std::size_t FinalPosition(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && ParameterChar(text[i])) ++i;
    return i < text.size() ? i : std::string_view::npos;
}

// A sequence as the pipeline meets it again and again: its final's entry (0 for a final
// that does nothing) and, read once, what its parameters say for a colour or a move.
struct ReadSequence {
    std::uint8_t final = 0;  // index into kFinals plus one
    ColourChange colour;
    std::uint16_t count = 1;  // a move's count: at most 65535, as the numbers are
};

ReadSequence ReadParameters(std::string_view sequence) {
    ReadSequence r;
    r.final = kFinalIndex[static_cast<std::uint8_t>(sequence.back())];
    if (r.final == 0) return r;
    const std::string_view params = sequence.substr(2);
    switch (kFinals[r.final - 1].kind) {
        case FinalKind::Colour:
            r.colour = RenditionOf(params);
            break;
        case FinalKind::Move:
            r.count = static_cast<std::uint16_t>(MoveCount(params));
            break;
        case FinalKind::Other:
            break;
    }
    return r;
}

// Carries the sequence out on the local screen and fills in what the caller is owed.
[[gnu::always_inline]] inline void CarryOut(std::string_view sequence, const ReadSequence& r,
                                            AnsiStep& step) {
    step.length = sequence.size();
    step.passOn = true;
    if (r.final == 0) return;
    const AnsiFinal& f = kFinals[r.final - 1];
    step.translate = f.translate;
    switch (f.kind) {
        case FinalKind::Colour:
            SetRendition(r.colour, sequence.substr(2));
            break;
        case FinalKind::Move:
            step.placeCursor = MoveBy(f.dx * r.count, f.dy * r.count);
            break;
        case FinalKind::Other:
            step.placeCursor = f.apply(sequence.substr(2));
            break;
    }
}

// Display art uses a few dozen short sequences over and over. The ones met lately are
// kept by their bytes, with their parameters already read, in a small table indexed by a
// hash of the bytes; a sequence not found there is read and takes its slot.
struct KnownSequence {
    std::uint64_t bytes[2] = {0, 0};  // the sequence, zeros after its end
    std::uint8_t length = 0;          // 0 for an empty slot
    ReadSequence read;
};
constexpr unsigned kKnownBits = 9;
KnownSequence g_known[1u << kKnownBits];

// Lanes set where the byte may stand before a sequence's final character.
plat::Bytes16 ParameterLanes(plat::Bytes16 v) {
    using plat::Bytes16;
    const Bytes16 digitsToSemicolon = std::bit_cast<Bytes16>(static_cast<Bytes16>(v - '0') < 12);
    const Bytes16 question = std::bit_cast<Bytes16>(v == '?');
    const Bytes16 bracket = std::bit_cast<Bytes16>(v == '[');
    const Bytes16 esc = std::bit_cast<Bytes16>(v == kEsc);
    return digitsToSemicolon | question | bracket | esc;
}

// Carries out the sequence at the head of `text` through the table; false, with nothing
// done, when its head is not sixteen bytes long or the sequence is longer than that.
bool KnownSequenceAt(std::string_view text, AnsiStep& step) {
    using plat::Bytes16;
    if (text.size() < plat::kScanWidth) return false;
    const Bytes16 v = plat::Load16(text.data());
    const unsigned finalAt = plat::FirstSetLane(~ParameterLanes(v));
    if (finalAt == plat::kScanWidth) return false;
    static constexpr Bytes16 kLane = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    const auto length = static_cast<std::uint8_t>(finalAt + 1);
    const Bytes16 bytes = v & std::bit_cast<Bytes16>(kLane < length);
    std::uint64_t key[2];
    std::memcpy(key, &bytes, sizeof key);
    const std::uint64_t mixed = (key[0] ^ (key[0] >> 29)) + key[1] * 31;
    KnownSequence& slot = g_known[(mixed * 0x9E3779B97F4A7C15ULL) >> (64 - kKnownBits)];
    const std::string_view sequence = text.substr(0, length);
    if (slot.length != length || slot.bytes[0] != key[0] || slot.bytes[1] != key[1]) {
        slot.bytes[0] = key[0];
        slot.bytes[1] = key[1];
        slot.length = length;
        slot.read = ReadParameters(sequence);
    }
    CarryOut(sequence, slot.read, step);
    return true;
}

}  // namespace

bool AnsiLeadByte(std::uint8_t c) {
    return c == kEsc;
}

bool AnsiSequenceIncomplete(std::string_view text) {
    if (text.empty() || text[0] != kEsc) return false;
    if (text.size() < 2) return true;
    return text[1] == '[' && FinalPosition(text) == std::string_view::npos;
}

AnsiStep LocalAnsiEffectAt(std::string_view text, bool more) {
    AnsiStep step;
    if (more && text.size() < 2 && !text.empty() && text[0] == kEsc) {
        step.length = kAnsiSequenceCut;
        return step;
    }
    if (!StartsSequence(text)) return step;
    if (KnownSequenceAt(text, step)) return step;
    const std::size_t finalAt = FinalPosition(text);
    if (finalAt == std::string_view::npos) {
        // Cut short by the end of the text: nothing to carry out, and nothing is sent, so
        // the caller's terminal does not take the following text as its rest.
        step.length = more ? kAnsiSequenceCut : text.size();
        return step;
    }
    const std::string_view sequence = text.substr(0, finalAt + 1);
    CarryOut(sequence, ReadParameters(sequence), step);
    return step;
}

void SendAnsiStep(std::string_view sequence, const AnsiStep& step, bool ansiCaller) {
    if (ansiCaller) {
        if (step.passOn) SendRemote(sequence);
        if (step.placeCursor) RemoteMoveCursor(-1, -1);
    } else if (step.translate != nullptr) {
        step.translate();
    }
}

std::size_t LocalAnsiSequenceAt(std::string_view text, bool more) {
    const AnsiStep step = LocalAnsiEffectAt(text, more);
    if (step.length != 0 && step.length != kAnsiSequenceCut) {
        SendAnsiStep(text.substr(0, step.length), step, CallerTakesAnsiAsSent());
    }
    return step.length;
}

bool LocalAnsiSequence(std::string& text) {
    const std::size_t length = LocalAnsiSequenceAt(text, false);
    if (length == 0) return false;
    text.erase(0, length);
    return true;
}

}  // namespace vantor
