// Clock and date texts built from the platform clock.
#include "engine/util/datetime.h"

#include "engine/util/text.h"
#include "platform/numbers.h"
#include "platform/platform.h"

namespace vantor {

const char* const kMonthNames[13] = {"???", "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kWeekdayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

namespace {

// Characters `count` from 1-based `pos`, as the length-prefixed strings cut them: a
// position before the start counts from the first character.
std::string_view Piece(std::string_view s, int pos, int count) {
    if (pos < 1) pos = 1;
    if (static_cast<std::size_t>(pos) > s.size()) return {};
    return s.substr(static_cast<std::size_t>(pos - 1), static_cast<std::size_t>(count));
}

// A short decimal field; anything that is not all digits counts as 0.
int FieldNumber(std::string_view s) {
    return static_cast<int>(plat::DecimalOrZero(s, {}));
}

}  // namespace

const char* MonthName(int month) {
    return month >= 0 && month <= 12 ? kMonthNames[month] : kMonthNames[0];
}

std::string MonthNameDate(std::string_view date) {
    date = date.substr(0, 8);
    if (date.empty()) return std::string();
    const int len = static_cast<int>(date.size());
    std::string out(Piece(date, len - 4, 2));
    out += '-';
    out += MonthName(FieldNumber(Piece(date, 1, 2)));
    out += '-';
    out += Piece(date, len - 1, 2);
    return out;
}

std::string TimeText() {
    const plat::DateTime now = plat::Now();
    int hour = now.hour;
    const char* suffix = "am";
    if (hour >= 12) {
        hour -= 12;
        suffix = "pm";
    }
    if (hour == 0) hour = 12;
    return "(" + std::to_string(hour) + ":" + NumberText(now.minute, true) + suffix + ")";
}

std::string DateText() {
    const plat::DateTime now = plat::Now();
    const char* weekday = now.weekday >= 0 && now.weekday <= 6 ? kWeekdayNames[now.weekday] : "???";
    return "(" + std::string(weekday) + " " + std::to_string(now.day) + "-" + MonthName(now.month) +
           "-" + NumberText(now.year % 100, true) + ")";
}

std::string AgeText(const std::string& birth) {
    if (birth.empty()) return "0";
    const plat::DateTime now = plat::Now();
    const int len = static_cast<int>(birth.size());
    const int year = FieldNumber(Piece(birth, len - 1, 2)) + 1900;
    const int month = FieldNumber(Piece(birth, 1, 2));
    const int day = FieldNumber(Piece(birth, 4, 2));
    int age = now.year - year;
    if (now.month < month || (now.month == month && now.day < day)) --age;
    // A two-digit year names a year of the last hundred: a caller born in 2005 is not 121.
    if (age >= 100) age %= 100;
    return std::to_string(age);
}

}  // namespace vantor
