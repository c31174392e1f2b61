/*
 * Reads the service's name=value reply lines: SplitReply leaves the splitting to SplitLines, and
 * ReplyValue scans the lines in order for the first name that matches regardless of ASCII case.
 */
#include "core/service/Reply.h"

#include "core/submit/TextLines.h"

namespace kestrix {

namespace {
// Only A to Z are folded, so every other byte, non-ASCII ones included, must match exactly.
bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t k = 0; k < a.size(); ++k) {
        char x = a[k], y = b[k];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}
}  // namespace

std::vector<std::string> SplitReply(std::string_view body) {
    return SplitLines(body);
}

std::string ReplyValue(const std::vector<std::string>& lines, std::string_view name) {
    for (const std::string& line : lines) {
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        // Only the text before the first "=" is the name: for the name "key", the line "Key=a=b"
        // gives "a=b".
        if (EqualIgnoringAsciiCase(std::string_view(line).substr(0, eq), name))
            return line.substr(eq + 1);
    }
    return {};
}

}  // namespace kestrix
