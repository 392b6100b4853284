// Clock and date texts as the engine shows them (status pages, log lines, the engine-down
// line), the caller's age, and the month and weekday name tables they share.
#pragma once

#include <string>
#include <string_view>

namespace vantor {

// "???" then "Jan" to "Dec", indexed 0-12.
extern const char* const kMonthNames[13];
// "Sun" to "Sat", indexed by the weekday (0 = Sunday).
extern const char* const kWeekdayNames[7];

// The three-letter name of month 1-12; "???" for any other number.
const char* MonthName(int month);

// "MM-DD-YY" as day, "-", month name, "-", year: 05-03-96 gives 03-May-96. "" stays "".
std::string MonthNameDate(std::string_view date);

// The time of day on a 12-hour clock in parentheses, e.g. "(3:07pm)".
std::string TimeText();
// Today with its weekday in parentheses, e.g. "(Tue 5-Mar-96)".
std::string DateText();
// The caller's age in whole years from a birth date such as ExitInfo's Birthdate
// ("MM-DD-YY", a year of the last hundred); "0" when it is empty.
std::string AgeText(const std::string& birth);

}  // namespace vantor
