#include "servicelog/log_time.h"

#include <ctime>

namespace {

constexpr int64_t SECONDS_PER_DAY = 86400;
constexpr int LATEST_OFFSET_HOURS = 14;  // Kiribati; the westmost is -12

// Digits at text[at..at+n) as a number; false when one is not a digit.
bool digits(std::string_view text, size_t at, size_t n, int &value)
{
    if (at + n > text.size()) return false;
    value = 0;
    for (size_t i = at; i < at + n; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
int64_t days_from_civil(int year, int month, int day)
{
    year -= month <= 2 ? 1 : 0;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t year_of_era = year - era * 400;
    const int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + day_of_era - 719468;
}

struct CivilTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

bool plausible(const CivilTime &t)
{
    return t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31 && t.hour <= 23 && t.minute <= 59 &&
           t.second <= 60;
}

// "YYYY-MM-DD"; with_time: and a blank or 'T' and "HH:MM", then ":SS" when
// seconds_too. The characters taken, or 0.
size_t parse_civil(std::string_view text, bool with_time, bool seconds_too, CivilTime &t)
{
    if (!digits(text, 0, 4, t.year) || text.size() < 10 || text[4] != '-' || !digits(text, 5, 2, t.month) ||
        text[7] != '-' || !digits(text, 8, 2, t.day))
        return 0;
    if (!with_time) return 10;
    if (text.size() < 16 || (text[10] != ' ' && text[10] != 'T') || !digits(text, 11, 2, t.hour) ||
        text[13] != ':' || !digits(text, 14, 2, t.minute))
        return 0;
    if (!seconds_too) return 16;
    if (text.size() < 19 || text[16] != ':' || !digits(text, 17, 2, t.second)) return 0;
    return 19;
}

// "+HH:MM" or "-HH:MM" (or "Z" when zulu is allowed) as seconds east of UTC.
bool parse_offset(std::string_view text, bool zulu, int64_t &east)
{
    if (zulu && text == "Z") {
        east = 0;
        return true;
    }
    int hours = 0, minutes = 0;
    if (text.size() != 6 || (text[0] != '+' && text[0] != '-') || !digits(text, 1, 2, hours) || text[3] != ':' ||
        !digits(text, 4, 2, minutes) || hours > LATEST_OFFSET_HOURS || minutes > 59)
        return false;
    east = (hours * 60 + minutes) * 60;
    if (text[0] == '-') east = -east;
    return true;
}

int64_t utc_of(const CivilTime &t, int64_t east)
{
    return days_from_civil(t.year, t.month, t.day) * SECONDS_PER_DAY + t.hour * 3600 + t.minute * 60 + t.second -
           east;
}

// The PC's local time: the time zone's rules say whether summer time applied.
bool local_utc_of(const CivilTime &t, int64_t &seconds)
{
    std::tm tm{};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    tm.tm_isdst = -1;
    const std::time_t when = std::mktime(&tm);
    if (when == static_cast<std::time_t>(-1)) return false;
    seconds = static_cast<int64_t>(when);
    return true;
}

bool told(std::string_view field) { return !field.empty() && field != "-"; }

}  // namespace

bool log_time_utc(std::string_view start, std::string_view offset, int64_t &seconds)
{
    CivilTime t;
    if (parse_civil(start, true, true, t) != start.size() || start[10] != ' ' || !plausible(t)) return false;
    if (!told(offset)) return local_utc_of(t, seconds);
    int64_t east = 0;
    if (!parse_offset(offset, false, east)) return false;
    seconds = utc_of(t, east);
    return true;
}

bool typed_time_utc(std::string_view text, int64_t &seconds)
{
    CivilTime t;
    size_t taken = parse_civil(text, true, true, t);
    if (taken == 0) taken = parse_civil(text, true, false, t);
    if (taken == 0) taken = parse_civil(text, false, false, t);
    if (taken == 0 || !plausible(t)) return false;
    const std::string_view rest = text.substr(taken);
    if (rest.empty()) return local_utc_of(t, seconds);
    int64_t east = 0;
    if (!parse_offset(rest, true, east)) return false;
    seconds = utc_of(t, east);
    return true;
}
