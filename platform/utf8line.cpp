// The UTF-8 option of a caller line. The line cannot see the engine, so it cannot know
// which graphics mode the caller has; instead it follows the AVATAR codes in the stream
// with a small state machine, because their parameter bytes (a colour, a row, a count)
// are numbers, not characters, and must reach the caller as they were sent.
#include "platform/utf8line.h"

#include "platform/cp437.h"

namespace plat::utf8line {
namespace {

constexpr std::uint8_t kCtrlV = 22;
constexpr std::uint8_t kCtrlY = 25;

enum State {
    kText,           // ordinary text
    kAfterCtrlV,     // the next byte names the Ctrl-V code
    kPatternLength,  // Ctrl-V Ctrl-Y: the next byte is the pattern's length
};

// The AVATAR codes after Ctrl-V: the code and how many bytes of parameters follow it.
// Ctrl-V Ctrl-Y (a pattern of n bytes, then a count) and Ctrl-Y on its own (a character
// and a count) are handled by the state machines themselves.
struct CtrlVCode {
    std::uint8_t code;
    int parameters;
};
constexpr CtrlVCode kCtrlVCodes[] = {
    {1, 1},   // colour: the attribute
    {2, 0},   // blink on
    {3, 0},   // cursor up
    {4, 0},   // cursor down
    {5, 0},   // cursor left
    {6, 0},   // cursor right
    {7, 0},   // clear to the end of the line
    {8, 2},   // cursor position: row, column
    {10, 5},  // scroll area up: lines, top, left, bottom, right
    {11, 5},  // scroll area down: the same
    {12, 3},  // clear area: attribute, lines, columns
    {13, 4},  // fill area: attribute, character, lines, columns
    {kCtrlY, 0},
};

int ParametersOf(std::uint8_t code) {
    const int n = AvatarParameters(code);
    return n < 0 ? 0 : n;
}

void Raw(std::uint8_t byte, std::string& out) {
    out.push_back(static_cast<char>(byte));
}

}  // namespace

int AvatarParameters(std::uint8_t code) {
    for (const CtrlVCode& c : kCtrlVCodes)
        if (c.code == code) return c.parameters;
    return -1;
}

void Encode(Encoder& e, std::uint8_t byte, std::string& out) {
    if (e.rawLeft > 0) {
        --e.rawLeft;
        Raw(byte, out);
        return;
    }
    switch (e.state) {
        case kAfterCtrlV:
            e.state = byte == kCtrlY ? kPatternLength : kText;
            e.rawLeft = ParametersOf(byte);
            Raw(byte, out);
            return;
        case kPatternLength:
            e.state = kText;
            e.rawLeft = byte + 1;  // the pattern, then its repeat count
            Raw(byte, out);
            return;
        default:
            break;
    }
    if (byte == kCtrlV) {
        e.state = kAfterCtrlV;
    } else if (byte == kCtrlY) {
        e.rawLeft = 2;  // the character and the count
    }
    // Control bytes and ASCII are the same in both character sets.
    if (byte < 0x80) {
        Raw(byte, out);
        return;
    }
    cp437::AppendUtf8(out, cp437::ToUnicode(byte));
}

void Decode(std::string& pending, std::string& out) {
    std::size_t pos = 0;
    while (pos < pending.size()) {
        char32_t cp = 0;
        const std::size_t used = cp437::DecodeUtf8(std::string_view(pending).substr(pos), &cp);
        if (used == 0) break;  // the rest of a sequence is still on its way
        pos += used;
        std::uint8_t b = 0;
        if (cp == 0xFFFD || !cp437::FromUnicode(cp, &b)) b = '?';
        out.push_back(static_cast<char>(b));
    }
    pending.erase(0, pos);
}

}  // namespace plat::utf8line
