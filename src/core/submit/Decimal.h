#pragma once
// Reading the decimal whole numbers that files and replies carry as text.

#include <charconv>
#include <optional>
#include <string_view>

namespace kestrix {

// A decimal whole number: optional blanks around it, an optional sign, one or
// more digits. nullopt for anything else, including a value beyond long long.
inline std::optional<long long> ParseDecimal(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.front() < '0' || text.front() > '9')
        return std::nullopt;
    unsigned long long magnitude = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    constexpr unsigned long long kMax = 9223372036854775807ULL;
    if (!negative && magnitude > kMax)
        return std::nullopt;
    if (negative && magnitude > kMax + 1)
        return std::nullopt;
    if (negative)
        return magnitude == kMax + 1 ? (-static_cast<long long>(kMax) - 1)
                                     : -static_cast<long long>(magnitude);
    return static_cast<long long>(magnitude);
}

}  // namespace kestrix
