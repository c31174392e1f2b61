/*
 * Fills a list of hint texts through a lookup function supplied by the caller. The entry count
 * comes from nbbutler, and entry n takes its slot from Idxn and its text from Messagen.
 * ButlerHintAt reads a slot back and gives empty text for any index outside the list.
 */
#include "core/shell/ButlerHints.h"

#include <algorithm>

#include "core/submit/Decimal.h"

namespace kestrix {

bool FillButlerHints(const std::function<std::string(const std::string&)>& lookup,
                     std::vector<std::string>& hints, std::string& error) {
    error.clear();
    // Old texts are cleared but the list keeps its size, and it is always at least one slot long.
    for (std::string& h : hints)
        h.clear();
    if (hints.empty())
        hints.resize(1);

    const std::string countText = lookup("nbbutler");
    const auto count = ParseDecimal(countText);
    if (!count) {
        error = "The login reply's nbbutler \"" + countText + "\" is not a whole number.";
        return false;
    }
    // Refused before the loop, so an oversized count triggers no entry lookups.
    if (*count > kMaxButlerHintIndex) {
        error = "The login reply's nbbutler " + countText + " is too large.";
        return false;
    }
    for (long long n = 1; n <= *count; ++n) {
        const std::string idxName = "Idx" + std::to_string(n);
        const std::string idxText = lookup(idxName);
        const auto index = ParseDecimal(idxText);
        if (!index) {
            error = "The login reply's " + idxName + " \"" + idxText + "\" is not a whole number.";
            // An error partway leaves in place the slots filled so far.
            return false;
        }
        if (*index > kMaxButlerHintIndex) {
            error = "The login reply's " + idxName + " " + idxText + " is too large.";
            return false;
        }
        // A negative index skips its message; Idx2=5, by contrast, puts Message2 at slot 5 and
        // grows the list to six slots.
        if (*index < 0)
            continue;
        const auto at = static_cast<std::size_t>(*index);
        if (hints.size() < at + 1)
            hints.resize(at + 1);
        hints[at] = lookup("Message" + std::to_string(n));
    }
    return true;
}

// Both ends are checked, so any index, negative ones included, is safe to pass.
std::string ButlerHintAt(const std::vector<std::string>& hints, long long index) {
    if (index < 0 || static_cast<unsigned long long>(index) >= hints.size())
        return {};
    return hints[static_cast<std::size_t>(index)];
}

}  // namespace kestrix
