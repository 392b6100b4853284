// Golden-file tests: the cells of video memory dumped as their glyphs and their
// attributes, or any other text such as the record layouts, compared with a file under
// tests/golden/.
#pragma once

#include <string>

namespace vantor_test {

// Rows first..last (1-based) of the local screen: first each row's 80 characters as UTF-8
// glyphs, then each row's 80 attributes as two hex digits a cell. Every line starts with
// the row number and a blank, so a difference is easy to place.
std::string ScreenDump(int firstRow = 1, int lastRow = 25);

// Compares ScreenDump(firstRow, lastRow) with tests/golden/<name>.txt as a test
// expectation. With VANTOR_UPDATE_GOLDEN=1 in the environment the file is written instead
// (look at it before keeping it).
void ExpectGolden(const std::string& name, int firstRow = 1, int lastRow = 25);

// Compares any text with tests/golden/<name>.txt the same way.
void ExpectGoldenText(const std::string& name, const std::string& text);

}  // namespace vantor_test
