// The input field: editing keys, the five field types, the Insert state and the cursor.
#include "engine/dialogs/editfield.h"

#include "engine/dialogs/keyboard.h"
#include "tests/engine/dialogs/dialog_fixture.h"
#include "tests/support/screen_dump.h"

namespace dialogtest {
namespace {

using vantor::kFieldDate;
using vantor::kFieldFlags;
using vantor::kFieldNumber;
using vantor::kFieldText;
using vantor::kFieldTime;
using vantor_test::FakePlatform;

// An extended key is two bytes, a NUL and then the scan code. The NUL comes from std::string(1,
// '\0') because a literal that starts with one would turn into an empty string.
const std::string kIns = std::string(1, '\0') + '\x52';
const std::string kDel = std::string(1, '\0') + '\x53';
const std::string kHome = std::string(1, '\0') + '\x47';
const std::string kEnd = std::string(1, '\0') + '\x4F';
const std::string kLeft = std::string(1, '\0') + '\x4B';
const std::string kRight = std::string(1, '\0') + '\x4D';

struct EditCase {
    const char* what;
    int type;
    // Bounds the text, number and flags rows only. Time and date get their width from the type:
    // their rows pass 0 here and still take four or six digits.
    int max;
    std::string initial;
    std::string keys;  // Enter or Escape is added by the case itself
    std::string result;
    int beeps;
};

// The cursor starts on the first character. Text and numbers begin in insert mode, while flags,
// times and dates overwrite. In the "cursor keys" row, End and Left put X before the c, giving
// "abXc"; Home and Right then put Y after the a, giving "aYbXc".
TEST_F(DialogTest, EditingKeys) {
    // A character that the type does not take is ignored even when the field is full, so "12345"
    // stays silent at "a" but beeps at "6". A blank is valid in a number: "a4 b" typed at the end
    // of "12" gives "124 ". Separators are stepped over: two Rights in "05-03-96" reach the 0 of
    // 03, and typing 1 makes it 13.
    const EditCase cases[] = {
        {"insert at the start", kFieldText, 10, "abc", "X\r", "Xabc", 0},
        {"full field beeps", kFieldText, 3, "abc", "Z\r", "abc", 1},
        {"Insert key overwrites", kFieldText, 3, "abc", kIns + "Z\r", "Zbc", 0},
        {"Insert twice inserts again", kFieldText, 5, "ab", kIns + kIns + "Z\r", "Zab", 0},
        {"overwrite past the end appends", kFieldText, 5, "ab", kIns + kEnd + "cd\r", "abcd", 0},
        {"End then type", kFieldText, 5, "ab", kEnd + "c\r", "abc", 0},
        {"cursor keys", kFieldText, 9, "abc", kEnd + kLeft + "X" + kHome + kRight + "Y\r", "aYbXc",
         0},
        {"Right stops at the end", kFieldText, 9, "ab", kRight + kRight + kRight + "c\r", "abc", 0},
        {"Left stops at the start", kFieldText, 9, "ab", kLeft + "c\r", "cab", 0},
        {"Backspace at the start", kFieldText, 9, "abc", "\b\r", "abc", 0},
        {"Backspace", kFieldText, 9, "abc", kEnd + "\b\b\r", "a", 0},
        {"Del at the end", kFieldText, 9, "abc", kEnd + kDel + "\r", "abc", 0},
        {"Del", kFieldText, 9, "abc", kRight + kDel + "\r", "ac", 0},
        {"Tab does nothing", kFieldText, 9, "ab", "\tc\r", "cab", 0},
        {"initial cut to the maximum", kFieldText, 4, "abcdefg", "\r", "abcd", 0},
        {"number ignores letters", kFieldNumber, 5, "12", kEnd + "a4 b\r", "124 ", 0},
        {"full number ignores letters silently", kFieldNumber, 5, "12345", "a\r", "12345", 0},
        {"full number beeps at a digit", kFieldNumber, 5, "12345", "6\r", "12345", 1},
        {"flags overwrite", kFieldFlags, 8, "--------", "Xx-\r", "Xx------", 0},
        {"flags take X, x and - only", kFieldFlags, 8, "--------", "aX1\r", "X-------", 0},
        {"flags past the end", kFieldFlags, 8, "XXXXXXXX", kEnd + "-\r", "XXXXXXXX", 0},
        {"empty time", kFieldTime, 0, "  :  ", "1230\r", "12:30", 0},
        {"time with one digit", kFieldTime, 0, "  :  ", "9\r", "9 :  ", 0},
        {"time overwrites", kFieldTime, 0, "08:15", "1\r", "18:15", 0},
        {"time past the end", kFieldTime, 0, "  :  ", "12345\r", "12:34", 0},
        {"cleared time", kFieldTime, 0, "12:30", kDel + kDel + kDel + kDel + "\r", "  :  ", 0},
        {"time skips letters", kFieldTime, 0, "  :  ", "1a2\r", "12:  ", 0},
        {"date", kFieldDate, 0, "  -  -  ", "122596\r", "12-25-96", 0},
        {"date keeps its digits", kFieldDate, 0, "05-03-96", kEnd + "1\r", "05-03-96", 0},
        {"date edited in the middle", kFieldDate, 0, "05-03-96", kRight + kRight + "1\r",
         "05-13-96", 0},
        {"short time", kFieldTime, 0, "9", "\r", "9 :  ", 0},
        {"Escape gives the initial text", kFieldText, 9, "ab\xB0 ", "xyz" + kDel + "\x1b",
         "ab\xB0 ", 0},
        {"Escape on a time", kFieldTime, 0, "1:5", "1234\x1b", "1:5", 0},
    };
    for (const EditCase& c : cases) {
        // The fake keeps its tones from row to row, so only the growth during this row is
        // compared.
        const std::size_t tonesBefore = keys.fake.Tones().size();
        // The keys must be queued before the call, since the field is edited until it reads Enter
        // or Escape.
        keys.fake.TypeLocal(c.keys);
        const std::string got =
            vantor::EditField(c.initial, 10, 5, 11, 0, c.type, static_cast<std::uint8_t>(c.max));
        EXPECT_EQ(got, c.result) << c.what;
        EXPECT_EQ(keys.fake.Tones().size() - tonesBefore, static_cast<std::size_t>(c.beeps))
            << c.what;
        if (c.beeps) {
            EXPECT_EQ(keys.fake.Tones().back(), (std::pair<unsigned, unsigned>(3000, 10)));
        }
        // A key left in the queue would be read by the next row's field and spoil its result.
        EXPECT_FALSE(keys.fake.LocalKeysLeft()) << c.what;
    }
}

TEST_F(DialogTest, FieldsAsShown) {
    FillScreen(' ');
    struct Field {
        int type;
        int max;
        const char* initial;
        const char* keys;
    };
    const Field fields[] = {
        {kFieldText, 12, "Hello", "\r"},      {kFieldNumber, 5, "100", "\r"},
        {kFieldFlags, 8, "X-X-----", "\r"},   {kFieldTime, 0, "  :  ", "9\r"},
        {kFieldDate, 0, "  -  -  ", "052\r"},
    };
    // The five fields take rows 3 to 7, the same rows that the golden screen covers.
    int row = 3;
    for (const Field& f : fields) {
        keys.fake.TypeLocal(f.keys);
        vantor::EditField(f.initial, 20, row++, 11, 1, f.type, static_cast<std::uint8_t>(f.max));
    }
    vantor_test::ExpectGolden("editfield_types", 3, 7);
    // Row 6 holds the fourth field, the time. Columns count from 1 and the string from 0, so
    // column 20 is index 19. The blanks of "9 :  " are drawn as 0xB0.
    EXPECT_EQ(FakePlatform::ScreenRow(6).substr(19, 5), "9\xB0:\xB0\xB0");
    // Foreground 11 on background 1 is 1 * 16 + 11 = 27, or 0x1B.
    EXPECT_EQ(FakePlatform::AttrAt(20, 3), 0x1B);
}

// The field starts at column 10 and the cursor stays where editing ended. After "12" in a time it
// has jumped the colon at column 12 and stands at 13; five digits of a date pass both dashes and
// end at 17.
TEST_F(DialogTest, CursorSkipsTheSeparators) {
    struct Case {
        int type;
        const char* keys;
        int column;
    };
    const Case cases[] = {
        {kFieldText, "ab\r", 12},    {kFieldTime, "1\r", 11},  {kFieldTime, "12\r", 13},
        {kFieldTime, "1234\r", 15},  {kFieldDate, "12\r", 13}, {kFieldDate, "1234\r", 16},
        {kFieldDate, "12345\r", 17},
    };
    for (const Case& c : cases) {
        keys.fake.TypeLocal(c.keys);
        vantor::EditField("", 10, 5, 7, 0, c.type, 9);
        EXPECT_EQ(plat::WhereX(), c.column) << c.keys;
        EXPECT_EQ(plat::WhereY(), 5);
    }
}

TEST_F(DialogTest, InsertStateAndCursorShape) {
    plat::SetShiftFlags(0x80 | 0x20 | 0x10);  // Insert, Num Lock and Scroll Lock on
    keys.fake.TypeLocal(kIns + "a\r");
    vantor::EditField("", 10, 5, 7, 0, kFieldText, 9);
    // Editing starts with Insert off, the other states untouched; the Insert key made the
    // cursor a block, and the thin cursor is back on return with Insert as the sysop left it.
    EXPECT_EQ(plat::ShiftFlags(), 0x80 | 0x20 | 0x10);
    // The whole list is compared, so an extra change of shape fails as well as a missing one.
    const std::vector<std::pair<int, int>> want{{4, 5}, {0, 8}, {4, 5}};
    EXPECT_EQ(keys.shapes, want);
}

TEST_F(DialogTest, ShiftStates) {
    plat::SetShiftFlags(0x40);
    // The order is Insert, Num Lock, Caps Lock, Scroll Lock. 1 switches a state on, 0 switches it
    // off and another value leaves it alone: here Caps Lock goes off and the 7 keeps Scroll Lock
    // as it was.
    vantor::SetShiftStates(1, 1, 0, 7);
    EXPECT_EQ(plat::ShiftFlags(), 0x80 | 0x20);
    const vantor::ShiftStates s = vantor::ReadShiftStates();
    EXPECT_TRUE(s.insert);
    EXPECT_TRUE(s.numLock);
    EXPECT_FALSE(s.capsLock);
    EXPECT_FALSE(s.scrollLock);
    // The 3 keeps the Insert state set above, so 0x80 survives while Num Lock's 0x20 is cleared.
    vantor::SetShiftStates(3, 0, 1, 1);
    EXPECT_EQ(plat::ShiftFlags(), 0x80 | 0x40 | 0x10);
}

}  // namespace
}  // namespace dialogtest
