// Text helpers shared by every subsystem. Engine strings are byte strings in code page
// 437, capped at 255 characters like the length-prefixed strings they stand for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vantor {

constexpr std::size_t kMaxText = 255;

// The text cut at the 255-character cap.
inline std::string Capped(std::string_view text) {
    return std::string(text.substr(0, kMaxText));
}

// The character repeated `count` times (capped); a count of 0 or less gives "".
std::string RepeatChar(char c, int count);

// "a" to "z" become "A" to "Z"; every other byte, accented letters included, stays.
std::string UpperCase(std::string_view text);

// A text from a caller's record (or other outside text) as it may stand in a line of a
// text file that other programs read line by line: every control byte (0 to 31 and 127)
// becomes a blank, so no line break, end-of-file mark or terminal sequence gets in, words
// stay apart and the text keeps its length. With `keepLineEnds`, CR and LF stay: for a
// transcript whose lines are the writer's own.
std::string TextFileField(std::string_view text, bool keepLineEnds = false);

// A text from outside (the node number of a drop file) as a part of one file name: a
// path separator of either kind, a drive colon, NUL and every other control byte become
// "_", so that the name stays one name in its directory. Every other byte stays.
std::string FileNameText(std::string_view text);

// A text as a terminal may print it: printable ASCII stays, every other byte (control
// bytes, which a terminal would act on, and bytes above 126, which some terminals read
// as controls too) becomes \xNN, and a backslash becomes two.
std::string EscapedText(std::string_view text);

// A typed or stored number read the way the board's programs read one: leading blanks
// are skipped, any other character that is not a digit makes the whole number 0, and a
// value above `cap` is held at `cap`.
std::int64_t NumberValue(std::string_view text, std::int64_t cap);

// The number in decimal; with `twoDigits` a one-character result gets a leading "0".
// Every call also raises NumericMarker.
std::string NumberText(std::int32_t number, bool twoDigits);

// The text without the characters of `blanks` at its start, its end, or both.
std::string_view TrimStart(std::string_view text, std::string_view blanks = " ");
std::string_view TrimEnd(std::string_view text, std::string_view blanks = " ");
std::string_view TrimEnds(std::string_view text, std::string_view blanks = " ");

// A DOS text file's contents before its end-of-file mark (Ctrl-Z), or all of it.
std::string_view BeforeEndOfFile(std::string_view text);

// The line of DOS text that starts at `pos`, which moves on to the next one: CR LF, a
// lone LF and a lone CR each end a line, and a last line without an ending still counts.
// False once the text is used up.
bool NextDosLine(std::string_view text, std::size_t& pos, std::string_view& line);

// The path with "\" appended unless it already ends in a separator; "" gives "\".
std::string AddBackslash(std::string_view path);

}  // namespace vantor
