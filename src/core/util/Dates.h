#pragma once
// Dates as the program writes them: the system's short date format, no time.
// Dates are compared as day numbers (days since 1970-01-01), never as texts.

#include <ctime>
#include <optional>
#include <string>

namespace kestrix {

// The short date format of the current LC_TIME locale (nl_langinfo(D_FMT));
// "%m/%d/%y" in the C locale. The program calls setlocale(LC_TIME, "") once
// at start-up so that this is the user's format.
std::string ShortDateFormat();

// Days since 1970-01-01 of a calendar date and back.
long DaysFromCivil(int year, unsigned month, unsigned day);
std::tm CivilFromDays(long days);

std::string FormatShortDate(const std::tm& date, const std::string& fmt = ShortDateFormat());
std::string FormatShortDate(long days, const std::string& fmt = ShortDateFormat());

// The day number of a date written in `fmt`; nullopt for a text that is not
// a whole, valid date in that format ("---", "31/02/2024", trailing junk).
std::optional<long> ParseShortDate(const std::string& text,
                                   const std::string& fmt = ShortDateFormat());

// Today's local date as a day number and as text in the short format.
long TodayDays();
std::string TodayShortDate();

// The "> 30 days" test of the engine grid: true when `cell` is not a date in
// `fmt` or is a date earlier than `today` minus `days`.
bool OlderThanDays(const std::string& cell, int days, long today,
                   const std::string& fmt = ShortDateFormat());

}  // namespace kestrix
