// The menu's pure rules: item access, bar movement, keys and the screen capture.
#include "menu/navigation.h"

#include "engine/vantor.h"
#include "menu/state.h"
#include "platform/numbers.h"

namespace lumora {

namespace {

std::string UpperChar(std::uint8_t c) {
    return vantor::UpperCase(std::string(1, static_cast<char>(c)));
}

const std::uint8_t* CallerFlagSets() {
    return vantor::Engine().Records.ExitInfo.bytes + vantor::exitinfo::FlagSets.offset;
}

// One flags token ("A1", "B3+", "C2-"): the test it asks for against the flag sets.
bool TokenPasses(std::string_view token, const std::uint8_t flagSets[4]) {
    int set = token[0] - 'A';
    std::uint8_t mask = 0;
    if (token.size() > 1 && token[1] >= '1' && token[1] <= '8')
        mask = static_cast<std::uint8_t>(1u << (token[1] - '1'));
    bool wantClear = token.size() > 2 && token[2] == '-';
    bool isSet = (flagSets[set] & mask) != 0;
    return wantClear ? !isSet : isSet;
}

}  // namespace

bool FlagsMatch(std::string_view flags, const std::uint8_t flagSets[4]) {
    std::string s = vantor::UpperCase(flags);
    std::string_view rest(s);
    std::string_view last;  // the last token taken; a separator tests it again
    while (!rest.empty()) {
        char c = rest[0];
        if (c >= 'A' && c <= 'D') {
            std::size_t len = (rest.size() > 2 && (rest[2] == '+' || rest[2] == '-')) ? 3 : 2;
            if (len > rest.size()) len = rest.size();
            last = rest.substr(0, len);
            rest.remove_prefix(len);
        } else {
            rest.remove_prefix(1);
        }
        if (!last.empty() && !TokenPasses(last, flagSets)) return false;
    }
    return true;
}

bool FlagsMatch(std::string_view flags) {
    return FlagsMatch(flags, CallerFlagSets());
}

bool ItemAllowed(const MenuItem& item, std::uint16_t security, const std::uint8_t flagSets[4]) {
    return FlagsMatch(item.Flags, flagSets) && security >= item.MinSec &&
           (item.MaxSec == 0 || security <= item.MaxSec);
}

bool ItemAllowed(MenuState& state, int item) {
    auto security = static_cast<std::uint16_t>(vantor::ExitNumber(vantor::exitinfo::Security));
    return ItemAllowed(state.Menu.Item(item), security, CallerFlagSets());
}

int MoveDown(const MenuScript& menu, int current) {
    return current + 1 > menu.LastItem ? 0 : current + 1;
}

int MoveUp(const MenuScript& menu, int current) {
    return current - 1 < 0 ? menu.LastItem : current - 1;
}

// Right: the next item on the same row; else, scanning back, each item one row further
// down than the one reached so far (the left-hand item of the next row); else Down.
int MoveRight(const MenuScript& menu, int current) {
    for (int i = current + 1; i <= menu.LastItem; ++i)
        if (menu.Item(i).Row == menu.Item(current).Row) return i;
    int start = current;
    for (int i = start - 1; i >= 0; --i)
        if (menu.Item(i).Row == menu.Item(current).Row + 1) current = i;
    if (current != start) return current;
    return MoveDown(menu, current);
}

// Left: the previous item on the same row; else, scanning on, each item one row further
// up than the one reached so far (the right-hand item of the row above); else Up.
int MoveLeft(const MenuScript& menu, int current) {
    for (int i = current - 1; i >= 0; --i)
        if (menu.Item(i).Row == menu.Item(current).Row) return i;
    int start = current;
    for (int i = start + 1; i <= menu.LastItem; ++i)
        if (menu.Item(i).Row == menu.Item(current).Row - 1) current = i;
    if (current != start) return current;
    return MoveUp(menu, current);
}

int MoveBar(const MenuScript& menu, int current, std::uint8_t extKey) {
    switch (extKey) {
        case vantor::scan::kDown:
            return MoveDown(menu, current);
        case vantor::scan::kUp:
            return MoveUp(menu, current);
        case vantor::scan::kRight:
            return MoveRight(menu, current);
        case vantor::scan::kLeft:
            return MoveLeft(menu, current);
        default:
            return current;
    }
}

HotkeyResult MatchHotkey(const MenuScript& menu, int current, std::uint8_t key,
                         std::uint16_t security, const std::uint8_t flagSets[4]) {
    HotkeyResult r{current, false, key};
    if (key == 0) return r;
    for (int i = 0; i <= menu.LastItem; ++i) {
        const MenuItem& item = menu.Item(i);
        if (UpperChar(item.Hotkey) != UpperChar(r.Key)) continue;
        r.Current = i;
        if (ItemAllowed(item, security, flagSets)) {
            r.Chosen = true;
            r.Key = vantor::key::kEnter;
        }
    }
    return r;
}

bool IsExemptKey(const MenuScript& menu, std::uint8_t key) {
    return key != 0 && menu.ExemptKeys.find(static_cast<char>(key)) != std::string::npos;
}

int StartingItem(const MenuScript& menu, std::uint8_t startKey) {
    int current = 0;
    for (int i = 0; i <= menu.LastItem; ++i)
        if (menu.Item(i).Hotkey == startKey) current = i;
    return current;
}

std::string CaptureScreenText(const std::uint8_t* video, int column, int row, int length) {
    std::string out;
    int previous = -1;  // attribute of the cell before; none for the first
    int first = (row - 1) * vantor::kScreenCols + (column - 1);
    for (int cell = first; cell <= first + length; ++cell) {
        if (cell < 0 || cell >= vantor::kScreenCols * vantor::kScreenRows) continue;
        std::uint8_t ch = video[2 * cell];
        std::uint8_t attr = video[2 * cell + 1];
        bool code = attr != previous;
        if (out.size() + (code ? 5 : 1) > vantor::kMaxText) break;
        if (code) {
            out += '\x0b';
            out += '[';
            out += plat::HexDigitChar(attr >> 4);
            out += plat::HexDigitChar(attr);
        }
        out += static_cast<char>(ch);
        previous = attr;
    }
    return out;
}

std::string CaptureScreenText(int column, int row, int length) {
    return CaptureScreenText(vantor::VideoMemory(), column, row, length);
}

}  // namespace lumora
