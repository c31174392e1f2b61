#pragma once
// Butler's hint table, rebuilt from the login reply after every login.

#include <functional>
#include <string>
#include <vector>

namespace kestrix {

// Largest hint index and hint count accepted from a reply; anything beyond
// is taken as a damaged reply rather than a reason to allocate.
inline constexpr long long kMaxButlerHintIndex = 10000;

// Rebuilds `hints` from the reply values "nbbutler", "Idx<n>" and
// "Message<n>" (n from 1), `lookup` giving the empty text for a missing name.
// The table keeps at least its previous size and at least one entry; every
// entry is cleared, then message n lands at index Idx<n> (a later message
// with the same index wins, a negative index is ignored).
//
// A "nbbutler" or "Idx<n>" that is not a whole number, or that is beyond
// kMaxButlerHintIndex, stops the fill: the result is false, `error` names
// the value, and the table keeps the messages placed before it, so that
// hints can still be shown.
bool FillButlerHints(const std::function<std::string(const std::string&)>& lookup,
                     std::vector<std::string>& hints, std::string& error);

// The hint at `index`; empty outside the table.
std::string ButlerHintAt(const std::vector<std::string>& hints, long long index);

}  // namespace kestrix
