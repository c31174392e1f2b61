/*
 * Converts between calendar dates, day numbers since 1970-01-01 and texts in the locale's short
 * date format, using std::chrono for the calendar arithmetic and strftime and strptime for the
 * text. Parsing gives a day number, so the age test in OlderThanDays compares numbers, not texts.
 */
#include "core/util/Dates.h"

#include <langinfo.h>

#include <chrono>
#include <cstring>

namespace kestrix {

std::string ShortDateFormat() {
    const char* fmt = nl_langinfo(D_FMT);
    // A null or empty answer falls back to the C locale's format.
    if (fmt == nullptr || *fmt == '\0')
        return "%m/%d/%y";
    return fmt;
}

long DaysFromCivil(int year, unsigned month, unsigned day) {
    using namespace std::chrono;
    const sys_days d{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}};
    return static_cast<long>(d.time_since_epoch().count());
}

// Example: day 0 gives tm_year 70, tm_mon 0, tm_mday 1 and tm_wday 4, since 1970-01-01 was a
// Thursday. tm_isdst -1 leaves daylight saving undecided.
std::tm CivilFromDays(long days) {
    using namespace std::chrono;
    const sys_days d{std::chrono::days{days}};
    const year_month_day ymd{d};
    std::tm tm{};
    tm.tm_year = static_cast<int>(ymd.year()) - 1900;
    tm.tm_mon = static_cast<int>(static_cast<unsigned>(ymd.month())) - 1;
    tm.tm_mday = static_cast<int>(static_cast<unsigned>(ymd.day()));
    tm.tm_wday = static_cast<int>(weekday{d}.c_encoding());
    tm.tm_yday = static_cast<int>((d - sys_days{ymd.year() / January / 1}).count());
    tm.tm_isdst = -1;
    return tm;
}

std::string FormatShortDate(const std::tm& date, const std::string& fmt) {
    if (fmt.empty())
        return {};
    char buf[256];
    // strftime returns 0 when the result does not fit in 256 bytes, so an overlong result comes
    // back as an empty string.
    const std::size_t n = std::strftime(buf, sizeof buf, fmt.c_str(), &date);
    return std::string(buf, n);
}

std::string FormatShortDate(long days, const std::string& fmt) {
    return FormatShortDate(CivilFromDays(days), fmt);
}

std::optional<long> ParseShortDate(const std::string& text, const std::string& fmt) {
    if (text.empty() || fmt.empty())
        return std::nullopt;
    std::tm tm{};
    // These impossible values mark fields that strptime did not fill, so a format without a day,
    // month or year is rejected below.
    tm.tm_mday = -1;
    tm.tm_mon = -1;
    tm.tm_year = -10000;
    const char* end = strptime(text.c_str(), fmt.c_str(), &tm);
    if (end == nullptr)
        return std::nullopt;
    // Trailing spaces and tabs are allowed; any other leftover character fails the parse.
    while (*end == ' ' || *end == '\t')
        ++end;
    if (*end != '\0')
        return std::nullopt;
    if (tm.tm_mday < 1 || tm.tm_mon < 0 || tm.tm_year == -10000)
        return std::nullopt;
    using namespace std::chrono;
    const year_month_day ymd{year{tm.tm_year + 1900}, month{static_cast<unsigned>(tm.tm_mon + 1)},
                             day{static_cast<unsigned>(tm.tm_mday)}};
    // strptime accepts 30 as a day in any month, so "02/30/24" in "%m/%d/%y" parses. The chrono
    // check then rejects it.
    if (!ymd.ok())
        return std::nullopt;
    return static_cast<long>(sys_days{ymd}.time_since_epoch().count());
}

long TodayDays() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return DaysFromCivil(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                         static_cast<unsigned>(local.tm_mday));
}

std::string TodayShortDate() {
    return FormatShortDate(TodayDays());
}

bool OlderThanDays(const std::string& cell, int days, long today, const std::string& fmt) {
    const std::optional<long> date = ParseShortDate(cell, fmt);
    // Example: with today 20000 and days 30, a cell dated 19969 is older, 19970 is not, and "---"
    // counts as older.
    return !date || *date < today - days;
}

}  // namespace kestrix
