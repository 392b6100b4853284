// The dialogs' input field: a text T with a cursor index P, edited from the local keyboard
// and drawn in place whenever either changes.
#include "engine/dialogs/editfield.h"

#include <algorithm>

#include "engine/dialogs/box.h"
#include "engine/dialogs/keyboard.h"
#include "engine/term/keycodes.h"
#include "engine/util/beep.h"
#include "engine/util/colour.h"
#include "platform/platform.h"

namespace vantor {

namespace {

constexpr char kEmptyPlace = '\xB0';  // light shade
using key::kBackspace;
constexpr std::uint8_t kTab = 9;
using key::kEnter;
using key::kEscape;

bool TypedInOverwrite(int type) {
    return type == kFieldFlags || type == kFieldTime || type == kFieldDate;
}

// Characters the field holds.
std::size_t Capacity(int type, std::uint8_t maxLength) {
    if (type == kFieldTime) return 4;
    if (type == kFieldDate) return 6;
    return maxLength;
}

bool Accepts(int type, std::uint8_t ch) {
    switch (type) {
        case kFieldNumber:
        case kFieldTime:
        case kFieldDate:
            return (ch >= '0' && ch <= '9') || ch == ' ';
        case kFieldFlags:
            return ch == 'X' || ch == 'x' || ch == '-';
        default:
            return true;
    }
}

// The `count` characters of `text` from `from`, as far as there are any.
std::string Part(std::string_view text, std::size_t from, std::size_t count) {
    if (from >= text.size()) return "";
    return std::string(text.substr(from, count));
}

// The editable characters of the initial text: a time or date loses its separators, and
// one that is all blanks starts empty. A text too short for the form gives only what it
// has, never the same character twice.
std::string StartText(std::string_view initial, int type, std::size_t capacity) {
    std::string t;
    if (type == kFieldTime) {
        const std::size_t tail =
            std::max<std::size_t>(2, initial.size() >= 2 ? initial.size() - 2 : 0);
        t = Part(initial, 0, 2) + Part(initial, tail, 2);
    } else if (type == kFieldDate) {
        const std::size_t tail =
            std::max<std::size_t>(5, initial.size() >= 2 ? initial.size() - 2 : 0);
        t = Part(initial, 0, 2) + Part(initial, 3, 2) + Part(initial, tail, 2);
    } else {
        return Part(initial, 0, capacity);
    }
    if (t.find_first_not_of(' ') == std::string::npos) t.clear();
    return t;
}

// The field as it is shown: the text with its empty places, a time or date with its
// separators.
std::string Shown(const std::string& t, int type, std::size_t capacity) {
    std::string s = t;
    s.resize(std::max(capacity, t.size()), kEmptyPlace);
    if (type == kFieldTime) return s.substr(0, 2) + ":" + s.substr(2, 2);
    if (type == kFieldDate) return s.substr(0, 2) + "-" + s.substr(2, 2) + "-" + s.substr(4, 2);
    return s;
}

// Column offset of the cursor from the field's first character: the separators of a time
// or date are stepped over.
int CursorOffset(int type, std::size_t p) {
    const int pos = static_cast<int>(p);
    if (type == kFieldTime) return pos < 2 ? pos : pos + 1;
    if (type == kFieldDate) return pos < 2 ? pos : (pos < 4 ? pos + 1 : pos + 2);
    return pos;
}

std::string Result(std::string t, int type) {
    if (type == kFieldTime) {
        t.resize(4, ' ');
        return t.substr(0, 2) + ":" + t.substr(2, 2);
    }
    if (type == kFieldDate) {
        t.resize(6, ' ');
        return t.substr(0, 2) + "-" + t.substr(2, 2) + "-" + t.substr(4, 2);
    }
    return t;
}

}  // namespace

std::string EditField(std::string_view initial, int x, int y, int textColour, int backColour,
                      int type, std::uint8_t maxLength) {
    const std::size_t capacity = Capacity(type, maxLength);
    const std::uint8_t attr =
        ColourPair(static_cast<unsigned>(textColour), static_cast<unsigned>(backColour));

    SetShiftStates(0, 3, 3, 3);
    SetCursorShape(false);
    bool insertSeen = false;

    std::string t = StartText(initial, type, capacity);
    std::size_t p = 0;
    std::uint8_t key = 0;
    bool drawn = false;
    std::string drawnText;
    std::size_t drawnPos = 0;

    while (key != kEnter && key != kEscape) {
        const bool insertOn = ReadShiftStates().insert;
        if (insertOn != insertSeen) {
            SetCursorShape(insertOn);
            insertSeen = insertOn;
        }

        if (plat::LocalKeyWaiting()) {
            key = plat::LocalReadKey();
            bool deletion = false;
            bool backspace = false;
            if (key == 0) {
                switch (plat::LocalReadKey()) {
                    case scan::kRight:
                        p = std::min(p + 1, t.size());
                        break;
                    case scan::kLeft:
                        if (p > 0) --p;
                        break;
                    case scan::kHome:
                        p = 0;
                        break;
                    case scan::kEnd:
                        p = t.size();
                        break;
                    case scan::kDel:
                        deletion = true;
                        break;
                    default:
                        break;
                }
            } else if (key == kBackspace) {
                backspace = true;
                key = 0;
            } else if (key == kTab || (key != kEnter && key != kEscape && !Accepts(type, key))) {
                key = 0;  // a tab, or a character the field's type does not take
            }

            std::string a = t.substr(0, p);
            std::string b = t.substr(p);
            if (deletion && !b.empty()) b.erase(0, 1);
            if (backspace && !a.empty()) {
                a.pop_back();
                --p;
            }
            if (key != 0 && key != kEnter && key != kEscape) {
                const bool overwrite = insertOn || TypedInOverwrite(type);
                if (!overwrite && t.size() >= capacity) {
                    Beep();
                } else {
                    if (overwrite && !b.empty()) b.erase(0, 1);
                    if (a.size() + b.size() < capacity) a += static_cast<char>(key);
                    if (p < capacity) ++p;
                }
            }
            t = a + b;
            p = std::min(p, t.size());
        }

        if (!drawn || t != drawnText || p != drawnPos) {
            WriteWindowCells(x, y, Shown(t, type, capacity), attr);
            plat::SetTextAttr(attr);
            plat::GotoXY(x + CursorOffset(type, p), y);
            drawn = true;
            drawnText = t;
            drawnPos = p;
        }
        if (key != kEnter && key != kEscape && IdleUntilLocalKey()) key = kEscape;
    }

    SetCursorShape(false);
    if (key == kEscape) return std::string(initial);
    return Result(t, type);
}

}  // namespace vantor
