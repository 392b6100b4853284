// The output of an xterm-like caller line, shaped to follow the DOS console's rules.
#include "platform/screenshape.h"

#include <algorithm>

#include "platform/cp437.h"
#include "platform/utf8line.h"

namespace plat::screenshape {
namespace {

constexpr std::uint8_t kBell = 7;
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kFormFeed = 12;
constexpr std::uint8_t kReturn = 13;
constexpr std::uint8_t kCtrlV = 22;
constexpr std::uint8_t kCtrlY = 25;
constexpr std::uint8_t kEsc = 27;
constexpr std::uint8_t kAvatarLocate = 8;

enum State { kText, kAfterEsc, kSequence, kAfterCtrlV, kAvatarParameters, kPatternLength };

// The control bytes that the local screen acts on; every other byte is drawn.
bool ActedOn(std::uint8_t c) {
    return c == kBell || c == kBackspace || c == kLineFeed || c == kReturn;
}

// A character drawn at the cursor: its glyph, then the DOS console's wrap when it filled
// the last column.
void Glyph(Shaper& s, std::uint8_t c, std::string& out) {
    if (s.utf8 && (c >= 0x80 || c < 0x20 || c == 0x7F)) {
        cp437::AppendUtf8(out, cp437::ToUnicode(c));
    } else {
        out.push_back(static_cast<char>(c));
    }
    if (s.col >= kColumns) {
        out += "\r\n";
        s.col = 1;
    } else {
        ++s.col;
    }
}

// The numbered parameter of the sequence (1-based); `missing` when it is empty or absent.
int Parameter(const std::string& params, int index, int missing) {
    int at = 1;
    int value = -1;
    for (char c : params) {
        if (c == ';') {
            if (at == index) break;
            ++at;
            value = -1;
        } else if (at == index && c >= '0' && c <= '9') {
            value = std::min((value < 0 ? 0 : value) * 10 + (c - '0'), 10000);
        }
    }
    if (at != index || value <= 0) return missing;
    return value;
}

// Where a sequence the door sends leaves the caller's column.
void Follow(Shaper& s, char final) {
    switch (final) {
        case 'H':
        case 'f':
            s.col = std::clamp(Parameter(s.params, 2, 1), 1, kColumns);
            break;
        case 'G':
            s.col = std::clamp(Parameter(s.params, 1, 1), 1, kColumns);
            break;
        case 'C':
            s.col = std::min(s.col + Parameter(s.params, 1, 1), kColumns);
            break;
        case 'D':
            s.col = std::max(s.col - Parameter(s.params, 1, 1), 1);
            break;
        case 'r':  // the scrolling region homes the cursor
            s.col = 1;
            s.region = !s.params.empty();
            break;
        case 's':
            s.savedCol = s.col;
            break;
        case 'u':
            s.col = s.savedCol;
            break;
        default:
            break;
    }
}

void Byte(Shaper& s, std::uint8_t c, std::string& out) {
    switch (s.state) {
        case kAfterCtrlV:
            // An AVATAR caller's codes pass as they stand, as their parameters are numbers,
            // not characters; a Ctrl-V before any other byte is text the local screen draws.
            if (const int parameters = utf8line::AvatarParameters(c); parameters >= 0) {
                out.push_back(static_cast<char>(kCtrlV));
                out.push_back(static_cast<char>(c));
                s.params.assign(1, static_cast<char>(c));
                s.rawLeft = parameters;
                s.state =
                    c == kCtrlY ? kPatternLength : (s.rawLeft > 0 ? kAvatarParameters : kText);
                return;
            }
            s.state = kText;
            Glyph(s, kCtrlV, out);
            break;
        case kAvatarParameters:
            out.push_back(static_cast<char>(c));
            if (s.params[0] == kAvatarLocate && s.rawLeft == 1)
                s.col = std::clamp<int>(c, 1, kColumns);
            if (--s.rawLeft == 0) s.state = kText;
            return;
        case kPatternLength:
            out.push_back(static_cast<char>(c));
            s.rawLeft = c + 1;  // the pattern, then its repeat count
            s.state = kAvatarParameters;
            return;
        case kAfterEsc:
            if (c == '[') {
                out += "\x1b[";
                s.params.clear();
                s.state = kSequence;
                return;
            }
            s.state = kText;
            Glyph(s, kEsc, out);
            break;
        case kSequence:
            if (c >= 0x20 && c <= 0x3F) {
                out.push_back(static_cast<char>(c));
                if (s.params.size() < 32) s.params.push_back(static_cast<char>(c));
                return;
            }
            s.state = kText;
            if (c >= 0x40 && c <= 0x7E) {
                out.push_back(static_cast<char>(c));
                Follow(s, static_cast<char>(c));
                return;
            }
            break;  // not a sequence after all: the byte is text
        default:
            break;
    }
    if (c == kEsc) {
        s.state = kAfterEsc;
    } else if (c == kCtrlV) {
        s.state = kAfterCtrlV;
    } else if (c == kFormFeed) {
        // Only an AVATAR caller is sent a form feed: its clear, which homes the cursor.
        out.push_back(static_cast<char>(c));
        s.col = 1;
    } else if (ActedOn(c)) {
        out.push_back(static_cast<char>(c));
        if (c == kReturn) s.col = 1;
        if (c == kBackspace && s.col > 1) --s.col;
    } else {
        Glyph(s, c, out);
    }
}

}  // namespace

void Shape(Shaper& shaper, const std::uint8_t* data, std::size_t n, std::string& out) {
    for (std::size_t i = 0; i < n; ++i) Byte(shaper, data[i], out);
}

void Finish(Shaper& shaper, std::string& out) {
    if (shaper.state != kAfterEsc && shaper.state != kAfterCtrlV) return;
    const std::uint8_t held = shaper.state == kAfterEsc ? kEsc : kCtrlV;
    shaper.state = kText;
    Glyph(shaper, held, out);
}

}  // namespace plat::screenshape
