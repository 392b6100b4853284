// Local ANSI emulation. Each sequence is carried out on the local text window; an ANSI
// caller receives it as it stands, any other caller the same effect in its own graphics
// mode (nothing at all in plain ASCII), so both screens show the same.
#include "engine/display/ansi.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "engine/bbsfiles/exitinfo.h"
#include "engine/display/sequences.h"
#include "engine/term/output.h"
#include "platform/platform.h"

namespace vantor {

std::uint8_t SavedColumn = 0;
std::uint8_t SavedRow = 0;

namespace {

constexpr char kEsc = 27;

// Characters that belong to a sequence before its final character; a table, as every
// character of every sequence of a display is tested.
constexpr std::array<bool, 256> kParameterChars = [] {
    std::array<bool, 256> t{};
    for (int c = '0'; c <= '9'; ++c) t[c] = true;
    for (char c : {':', ';', '?', '[', kEsc}) t[static_cast<std::uint8_t>(c)] = true;
    return t;
}();

bool ParameterChar(char c) {
    return kParameterChars[static_cast<std::uint8_t>(c)];
}

// A decimal number, leading blanks skipped; anything that is not a number in whole is 0.
int Number(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    if (i == text.size()) return 0;
    int value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return 0;
        value = value * 10 + (text[i] - '0');
        if (value > 0xFFFF) return 0;
    }
    return value;
}

// Takes the next parameter off the front of `params` (the parameters followed by the
// final character): the piece before the first ";", or all but the final character.
int NextParameter(std::string_view& params) {
    // A plain loop: the pieces are a few characters long, shorter than a library search
    // is worth calling for.
    std::size_t semi = 0;
    while (semi < params.size() && params[semi] != ';') ++semi;
    if (semi == params.size()) semi = std::string_view::npos;
    std::string_view piece;
    if (semi == std::string_view::npos) {
        piece = params.substr(0, params.size() - 1);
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

bool CursorUp(std::string_view p) {
    return MoveBy(0, -MoveCount(p));
}
bool CursorDown(std::string_view p) {
    return MoveBy(0, MoveCount(p));
}
bool CursorRight(std::string_view p) {
    return MoveBy(MoveCount(p), 0);
}
bool CursorLeft(std::string_view p) {
    return MoveBy(-MoveCount(p), 0);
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

std::uint8_t ApplyRendition(std::uint8_t attr, int v) {
    int f = attr & 0x0F;
    int b = (attr >> 4) & 0x07;
    bool blink = (attr & 0x80) != 0;
    if (v == 0) {
        f = 7;
        b = 0;
        blink = false;
    } else if (v == 1) {
        if (f < 8) f += 8;
    } else if (v == 5) {
        blink = true;
    } else if (v >= 30 && v <= 37) {
        f = kPcToAnsiColour[v - 30] + (f >= 8 ? 8 : 0);
    } else if (v >= 40 && v <= 47) {
        b = kPcToAnsiColour[v - 40];
    }
    return static_cast<std::uint8_t>(b * 16 + f + (blink ? 0x80 : 0));
}

// The parameters are applied in turn to a copy of the attribute, which the screen takes
// once at the end: the same result as setting it after each one, with fewer calls.
bool SelectRendition(std::string_view p) {
    std::uint8_t attr = plat::TextAttr();
    if (p.size() <= 1) {
        attr = ApplyRendition(attr, 0);
    } else {
        while (!p.empty()) attr = ApplyRendition(attr, NextParameter(p));
    }
    plat::SetTextAttr(attr);
    return false;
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

struct AnsiFinal {
    char final;  // upper case
    // Carries the sequence out; true when a terminal may leave its cursor elsewhere, so
    // that an ANSI caller is also sent the local cursor's place.
    bool (*apply)(std::string_view params);
    void (*translate)();  // the same effect for a caller without ANSI
};

constexpr AnsiFinal kFinals[] = {
    {'A', CursorUp, TranslateCursor},
    {'B', CursorDown, TranslateCursor},
    {'C', CursorRight, TranslateCursor},
    {'D', CursorLeft, TranslateCursor},
    {'H', CursorPosition, TranslateCursor},
    {'F', CursorPosition, TranslateCursor},
    {'J', ClearWindow, TranslateClear},
    {'K', ClearLine, RemoteClearToEol},
    {'S', SaveCursor, Nothing},
    {'U', RestoreCursor, TranslateCursor},
    {'M', SelectRendition, TranslateColour},
};

// For each final character, either case, its entry in kFinals plus one; 0 for none.
constexpr std::array<std::uint8_t, 256> kFinalIndex = [] {
    std::array<std::uint8_t, 256> t{};
    for (std::size_t i = 0; i < std::size(kFinals); ++i) {
        const auto upper = static_cast<std::uint8_t>(kFinals[i].final);
        t[upper] = static_cast<std::uint8_t>(i + 1);
        t[upper - 'A' + 'a'] = static_cast<std::uint8_t>(i + 1);
    }
    return t;
}();

const AnsiFinal* FindFinal(char c) {
    const std::uint8_t index = kFinalIndex[static_cast<std::uint8_t>(c)];
    return index == 0 ? nullptr : &kFinals[index - 1];
}

bool StartsSequence(std::string_view text) {
    return text.size() >= 2 && text[0] == kEsc && text[1] == '[';
}

// Position of the final character, or npos when the text ends first.
std::size_t FinalPosition(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && ParameterChar(text[i])) ++i;
    return i < text.size() ? i : std::string_view::npos;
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

std::size_t LocalAnsiSequenceAt(std::string_view text, bool more) {
    if (more && text.size() < 2 && !text.empty() && text[0] == kEsc) return kAnsiSequenceCut;
    if (!StartsSequence(text)) return 0;
    const std::size_t finalAt = FinalPosition(text);
    if (finalAt == std::string_view::npos) {
        if (more) return kAnsiSequenceCut;
        // Cut short by the end of the text: nothing to carry out, and nothing is sent, so
        // the caller's terminal does not take the following text as its rest.
        return text.size();
    }
    const std::size_t length = finalAt + 1;
    const std::string_view sequence = text.substr(0, length);
    const AnsiFinal* final = FindFinal(text[finalAt]);
    const bool placeCursor = final != nullptr && final->apply(sequence.substr(2));
    if (CallerGraphicsMode() == GraphicsMode::Ansi) {
        SendRemote(sequence);
        if (placeCursor) RemoteMoveCursor(-1, -1);
    } else if (final != nullptr) {
        final->translate();
    }
    return length;
}

bool LocalAnsiSequence(std::string& text) {
    const std::size_t length = LocalAnsiSequenceAt(text, false);
    if (length == 0) return false;
    text.erase(0, length);
    return true;
}

}  // namespace vantor
