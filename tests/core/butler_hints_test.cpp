/*
 * Checks FillButlerHints and ButlerHintAt. FillButlerHints reads a count under "nbbutler" and then
 * the pairs IdxN/MessageN through a lookup callback, storing each message in a vector at its
 * index. ButlerHintAt reads that vector and gives empty text for any index outside it. LookupIn
 * turns a map into the callback, with a missing key reading as empty text. The tests cover
 * duplicate and negative indices, a rebuild that clears old texts but keeps the size, and bad
 * numbers that fail with an error naming the key while the table stays readable.
 */
#include <gtest/gtest.h>

#include <map>

#include "core/shell/ButlerHints.h"

namespace kestrix {
namespace {

using Reply = std::map<std::string, std::string>;

// The lambda holds the map by reference, so the map must outlive every call. Inline maps passed to
// LookupIn are temporaries that live until the end of the full expression, which includes the
// whole FillButlerHints call.
auto LookupIn(const Reply& reply) {
    return [&reply](const std::string& name) {
        auto it = reply.find(name);
        return it == reply.end() ? std::string() : it->second;
    };
}

TEST(ButlerHints, FillsByIndex) {
    const Reply reply{
        {"nbbutler", "4"},      {"Idx1", "20"}, {"Message1", "<p>auto</p>"}, {"Idx2", "5"},
        {"Message2", "five"},   {"Idx3", "20"}, {"Message3", "later wins"},  {"Idx4", "-3"},
        {"Message4", "ignored"}};
    std::vector<std::string> hints;
    std::string error;
    ASSERT_TRUE(FillButlerHints(LookupIn(reply), hints, error)) << error;
    // The highest index is 20, so the table needs 21 slots. Index -3 is skipped, and index 20 is
    // set twice; the later message wins.
    ASSERT_EQ(hints.size(), 21u);
    EXPECT_EQ(hints[20], "later wins");
    EXPECT_EQ(hints[5], "five");
    EXPECT_EQ(hints[0], "");
    EXPECT_EQ(ButlerHintAt(hints, 20), "later wins");
    EXPECT_EQ(ButlerHintAt(hints, 21), "");
    EXPECT_EQ(ButlerHintAt(hints, -1), "");
}

TEST(ButlerHints, RebuildClearsOldTextsAndNeverShrinks) {
    std::vector<std::string> hints;
    std::string error;
    ASSERT_TRUE(FillButlerHints(LookupIn({{"nbbutler", "1"}, {"Idx1", "9"}, {"Message1", "old"}}),
                                hints, error));
    ASSERT_TRUE(FillButlerHints(LookupIn({{"nbbutler", "1"}, {"Idx1", "2"}, {"Message1", "new"}}),
                                hints, error));
    // The first fill grew the table to 10 slots for index 9. The second fill needs only 3 slots
    // but keeps all 10, and it empties slot 9.
    EXPECT_EQ(hints.size(), 10u);
    EXPECT_EQ(hints[2], "new");
    EXPECT_EQ(hints[9], "");

    std::vector<std::string> fresh;
    ASSERT_TRUE(FillButlerHints(LookupIn({{"nbbutler", "0"}}), fresh, error));
    // A count of zero still leaves one empty slot, at index 0.
    EXPECT_EQ(fresh, std::vector<std::string>{""});
}

TEST(ButlerHints, BadNumbersStopWithErrorAndKeepTableUsable) {
    struct Case {
        const char* what;
        Reply reply;
        std::size_t size;
        const char* mentions;
    };
    const Case cases[] = {
        {"missing count", {}, 1, "nbbutler"},
        {"count not a number", {{"nbbutler", "many"}}, 1, "nbbutler"},
        {"count absurd", {{"nbbutler", "2000000000"}}, 1, "too large"},
        {"index not a number",
         {{"nbbutler", "2"}, {"Idx1", "3"}, {"Message1", "three"}, {"Idx2", "x"}},
         4,
         "Idx2"},
        {"index missing", {{"nbbutler", "1"}}, 1, "Idx1"},
        {"index absurd", {{"nbbutler", "1"}, {"Idx1", "99999999999"}}, 1, "too large"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> hints;
        std::string error;
        EXPECT_FALSE(FillButlerHints(LookupIn(c.reply), hints, error)) << c.what;
        // A failure leaves one slot, or four when Idx1=3 was stored before Idx2 failed.
        EXPECT_EQ(hints.size(), c.size) << c.what;
        EXPECT_NE(error.find(c.mentions), std::string::npos) << c.what << ": " << error;
        // After every failure, a lookup past the end still yields empty text.
        EXPECT_EQ(ButlerHintAt(hints, 20), "") << c.what;
    }
}

}  // namespace
}  // namespace kestrix
