/*
 * Splits text into lines and joins them back with CR LF. SplitLines walks the text once, treating
 * CR, LF or CR LF as one break, and JoinLinesCrLf builds one string sized in advance.
 */
#include "core/submit/TextLines.h"

namespace kestrix {

// Example: "a\r\n\nb\r" gives "a", "" and "b". The CR LF pair counts as one break, the lone LF
// gives the empty line, and the final CR starts no fourth line because the loop stops once `start`
// reaches the end.
std::vector<std::string> SplitLines(std::string_view text) {
    const std::size_t nul = text.find('\0');
    if (nul != std::string_view::npos)
        text = text.substr(0, nul);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = start;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n')
            ++end;
        if (end == text.size()) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
        // Skipping the LF right after a CR keeps CR LF from also counting as an empty line.
        if (text[end] == '\r' && start < text.size() && text[start] == '\n')
            ++start;
    }
    return lines;
}

std::string JoinLinesCrLf(const std::vector<std::string>& lines) {
    // Each line adds two bytes for CR LF, so the reserve is exact. An empty list gives an empty
    // string.
    std::size_t total = 0;
    for (const auto& l : lines)
        total += l.size() + 2;
    std::string out;
    out.reserve(total);
    for (const auto& l : lines) {
        out += l;
        out += "\r\n";
    }
    return out;
}

}  // namespace kestrix
