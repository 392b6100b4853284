// A real terminal emulator (libvterm) for tests: feed it the bytes a program sent to a
// terminal, then read back what a person would see, cell by cell, as CP437-style
// characters and PC text attributes. Used for the local console and the caller's screen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

namespace vantor_test {

class VtermScreen {
  public:
    // A terminal of the given size, decoding its input as UTF-8 (or as single bytes).
    explicit VtermScreen(int cols = 80, int rows = 25, bool utf8 = true);
    ~VtermScreen();
    VtermScreen(const VtermScreen&) = delete;
    VtermScreen& operator=(const VtermScreen&) = delete;

    void Feed(std::string_view bytes);
    // What the terminal has sent back since the last call (its answers to requests such
    // as the cursor-position report), so a test can play a terminal that answers.
    std::string TakeAnswers();

    int Cols() const { return cols_; }
    int Rows() const { return rows_; }

    // Cells are addressed 1-based, column then row. An empty cell reads as a blank.
    char32_t CodePoint(int col, int row) const;
    std::string CellUtf8(int col, int row) const;
    // The cell's colours as a PC attribute: foreground 0-15 (bold lifts 0-7 to 8-15),
    // background 0-7 in bits 4-6, blink in bit 7. Default colours read as 7 on 0.
    std::uint8_t Attr(int col, int row) const;
    // The row's text as UTF-8, all columns.
    std::string RowText(int row) const;

    int CursorCol() const;  // 1-based
    int CursorRow() const;
    bool CursorVisible() const { return props_.cursorVisible; }
    // The shape last set (VTERM_PROP_CURSORSHAPE_*: 1 block, 2 underline, 3 bar), 0 if never.
    int CursorShape() const { return props_.cursorShape; }
    bool AltScreen() const { return props_.altScreen; }
    int Bells() const { return props_.bells; }

    // The whole screen for golden files: the text rows, then a blank line, then one row
    // of attributes per screen row as two hex digits per cell.
    std::string Dump() const;

  private:
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    int cols_;
    int rows_;

  public:
    // Terminal properties that the emulator reports through its callbacks.
    struct Props {
        bool cursorVisible = true;
        int cursorShape = 0;
        bool altScreen = false;
        int bells = 0;
    };

  private:
    Props props_;
    std::string answers_;
};

// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace vantor_test
