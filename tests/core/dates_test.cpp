/*
 * Checks date handling based on day numbers counted from 1970-01-01. FormatShortDate and
 * ParseShortDate convert between day numbers and texts using strftime-style formats, and
 * ParseShortDate rejects impossible or trailing input. OlderThanDays compares a table cell against
 * today minus a number of days. ShortDateFormat and the Today helpers follow the LC_TIME locale.
 */
#include <gtest/gtest.h>

#include <clocale>

#include "core/util/Dates.h"

namespace kestrix {
namespace {

TEST(Dates, FormatAndParseRoundTrip) {
    const long d = DaysFromCivil(2026, 3, 5);
    EXPECT_EQ(d, 20517);
    EXPECT_EQ(DaysFromCivil(1970, 1, 1), 0);
    EXPECT_EQ(FormatShortDate(d, "%d/%m/%Y"), "05/03/2026");
    EXPECT_EQ(FormatShortDate(d, "%m/%d/%y"), "03/05/26");
    EXPECT_EQ(FormatShortDate(d, "%Y-%m-%d"), "2026-03-05");
    EXPECT_EQ(FormatShortDate(d, ""), "");
    // The round trip covers day -1, which is 1969-12-31, and a leap day, in four formats,
    // including a two-digit year.
    for (const char* fmt : {"%d/%m/%Y", "%m/%d/%y", "%Y-%m-%d", "%d.%m.%Y"})
        for (long day : {-1L, 0L, 11016L, 20517L, DaysFromCivil(2024, 2, 29)})
            EXPECT_EQ(ParseShortDate(FormatShortDate(day, fmt), fmt), day) << fmt << " " << day;
}

TEST(Dates, ParseRejectsWhatIsNotADate) {
    const char* fmt = "%d/%m/%Y";
    // Invalid days, day zero, month 13, trailing characters, a missing year and a leap day in a
    // common year are all rejected.
    for (const char* text : {"---", "", "31/02/2026", "00/01/2026", "1/13/2026", "12/03/2026x",
                             "12/03", "abc", "29/02/2025"})
        EXPECT_EQ(ParseShortDate(text, fmt), std::nullopt) << text;
    // Single-digit days and months are accepted.
    EXPECT_EQ(ParseShortDate("5/3/2026", fmt), DaysFromCivil(2026, 3, 5));
    EXPECT_EQ(ParseShortDate("29/02/2024", fmt), DaysFromCivil(2024, 2, 29));
}

// A date of last year is earlier even when its day-first text sorts later.
TEST(Dates, OlderThanComparesDaysNotTexts) {
    const char* fmt = "%d/%m/%Y";
    // Today minus 30 days is 14/12/2025. A cell counts as older only when it is strictly before
    // that day.
    const long today = DaysFromCivil(2026, 1, 13);  // threshold 14/12/2025
    struct Case {
        const char* cell;
        bool older;
    };
    const Case cases[] = {
        {"20/12/2024", true},  // sorts after "14/12/2025" as text
        {"13/12/2025", true},
        {"14/12/2025", false},  // exactly 30 days: not earlier than the threshold
        {"20/12/2025", false},
        {"13/01/2026", false},
        {"01/01/2027", false},
        {"---", true},
        {"", true},
        {"garbage", true},
    };
    // A cell that is not a valid date counts as older.
    for (const Case& c : cases)
        EXPECT_EQ(OlderThanDays(c.cell, 30, today, fmt), c.older) << c.cell;
}

TEST(Dates, TodayInTheLocaleFormat) {
    // This sets the process-wide time locale, and that setting stays for any test that runs after
    // this one.
    std::setlocale(LC_TIME, "C");
    EXPECT_EQ(ShortDateFormat(), "%m/%d/%y");
    const std::string today = TodayShortDate();
    EXPECT_EQ(ParseShortDate(today), TodayDays()) << today;
    const std::tm tm = CivilFromDays(TodayDays());
    EXPECT_EQ(FormatShortDate(tm), today);
}

}  // namespace
}  // namespace kestrix
