// libvterm behind the small interface tests use to look at a terminal's screen.

#include "tests/support/vterm_screen.h"

#include "platform/cp437.h"

#include <vterm.h>

#include <cstdio>

namespace vantor_test {

namespace {

// ANSI colour index 0-7 to the PC colour number of the same colour.
constexpr std::uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Keeps the last value of three properties in the Props registered by the constructor. It returns
// 1 even for the ones it ignores, because libvterm takes on a new property value only when the
// callback accepts it.
int SetTermProp(VTermProp prop, VTermValue* val, void* user) {
    auto* props = static_cast<VtermScreen::Props*>(user);
    switch (prop) {
        case VTERM_PROP_CURSORVISIBLE:
            props->cursorVisible = val->boolean != 0;
            break;
        case VTERM_PROP_CURSORSHAPE:
            props->cursorShape = val->number;
            break;
        case VTERM_PROP_ALTSCREEN:
            props->altScreen = val->boolean != 0;
            break;
        default:
            break;
    }
    return 1;
}

int Bell(void* user) {
    ++static_cast<VtermScreen::Props*>(user)->bells;
    return 1;
}

// The entries go by position, so SetTermProp and Bell must stay fourth and fifth. libvterm skips
// the null ones; cells are read on request instead of being followed through damage reports.
const VTermScreenCallbacks kCallbacks = {
    nullptr, nullptr, nullptr, SetTermProp, Bell, nullptr, nullptr, nullptr,
};

// The bytes come with a length and no closing null, and one answer may arrive in several pieces,
// so they are appended.
void Answer(const char* bytes, std::size_t len, void* user) {
    static_cast<std::string*>(user)->append(bytes, len);
}

}  // namespace

void AppendUtf8(std::string& out, char32_t cp) {
    plat::cp437::AppendUtf8(out, cp);
}

VtermScreen::VtermScreen(int cols, int rows, bool utf8) : cols_(cols), rows_(rows) {
    vt_ = vterm_new(rows, cols);
    vterm_set_utf8(vt_, utf8 ? 1 : 0);
    screen_ = vterm_obtain_screen(vt_);
    // libvterm keeps the address of props_, and below that of answers_, so the object must stay in
    // place while vt_ lives.
    vterm_screen_set_callbacks(screen_, &kCallbacks, &props_);
    // Gives the screen its second buffer, so a switch to the alternate screen does not overwrite
    // the normal one.
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
    vterm_output_set_callback(vt_, Answer, &answers_);
}

std::string VtermScreen::TakeAnswers() {
    std::string out;
    out.swap(answers_);
    return out;
}

VtermScreen::~VtermScreen() {
    // The screen and state layers belong to vt_ and are freed with it.
    vterm_free(vt_);
}

void VtermScreen::Feed(std::string_view bytes) {
    // The parser keeps its state between calls, so an escape sequence may be split over two feeds.
    vterm_input_write(vt_, bytes.data(), bytes.size());
    vterm_screen_flush_damage(screen_);
}

char32_t VtermScreen::CodePoint(int col, int row) const {
    VTermScreenCell cell;
    // libvterm counts from 0 and takes the row first: column 1, row 1 becomes {0, 0}.
    VTermPos pos{row - 1, col - 1};
    if (!vterm_screen_get_cell(screen_, pos, &cell) || cell.chars[0] == 0) return U' ';
    return cell.chars[0];
}

std::string VtermScreen::CellUtf8(int col, int row) const {
    std::string out;
    AppendUtf8(out, CodePoint(col, row));
    return out;
}

std::uint8_t VtermScreen::Attr(int col, int row) const {
    VTermScreenCell cell;
    VTermPos pos{row - 1, col - 1};
    if (!vterm_screen_get_cell(screen_, pos, &cell)) return 0x07;
    int fg = 7;
    int bg = 0;
    if (VTERM_COLOR_IS_INDEXED(&cell.fg) && !VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)) {
        const int idx = cell.fg.indexed.idx;
        // Index 12 gives kAnsiToPc[4] | 8 = 1 | 8 = 9, bright blue in both schemes.
        fg = kAnsiToPc[idx & 7] | (idx & 8);
    }
    if (cell.attrs.bold) fg |= 8;
    if (VTERM_COLOR_IS_INDEXED(&cell.bg) && !VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)) {
        // Only three bits fit here, since bit 7 of the attribute is blink.
        bg = kAnsiToPc[cell.bg.indexed.idx & 7];
    }
    // The colours change places but the bright bit stays with the foreground: 0x1F reversed gives
    // fg = 8 | 1 = 9 and bg = 7, so 0x79.
    if (cell.attrs.reverse) {
        const int t = fg & 7;
        fg = (fg & 8) | bg;
        bg = t;
    }
    return static_cast<std::uint8_t>((cell.attrs.blink ? 0x80 : 0) | (bg << 4) | fg);
}

std::string VtermScreen::RowText(int row) const {
    std::string out;
    for (int col = 1; col <= cols_; ++col) AppendUtf8(out, CodePoint(col, row));
    return out;
}

int VtermScreen::CursorCol() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.col + 1;
}

int VtermScreen::CursorRow() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.row + 1;
}

std::string VtermScreen::Dump() const {
    std::string out;
    for (int row = 1; row <= rows_; ++row) out += RowText(row) + "\n";
    out += "\n";
    char hex[3];
    for (int row = 1; row <= rows_; ++row) {
        for (int col = 1; col <= cols_; ++col) {
            std::snprintf(hex, sizeof hex, "%02X", Attr(col, row));
            out += hex;
        }
        out += "\n";
    }
    return out;
}

}  // namespace vantor_test
