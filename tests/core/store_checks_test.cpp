// The "Check data" advice.

#include <gtest/gtest.h>

#include "core/store/SiteChecks.h"

namespace kestrix {
namespace {

// A failed check returns kHead, then one line per failed rule in rule order, then kTail, so the
// HTML is compared byte for byte.
const std::string kHead =
    "<p align=\"left\"><font face=\"Arial\" size=\"10\" color=\"#000080\"><br><b>Oops I found "
    "some errors :</b></p><p>";
const std::string kTail = "</font>";

// The table is indexed by rule number. Slot 0 is null and never used, so the rules are numbered
// from 1.
const char* const kLines[] = {
    nullptr,
    "- You forgot your URL<br>",
    "- You must leave out http:// in the URL<br>",
    "- You forgot your email<br>",
    "- Missing '@' in your email address<br>",
    "- You forgot your FFA email<br>",
    "- The FFA email is too junky, must contain '@'<br>",
    "- Your email and your FFA email addresses are identical <br>",
    "- You forgot the title<br>",
    "- The title is too long (max 85 characters)<br>",
    "- You forgot the description<br>",
    "- The description is too long (max 255 characters)<br>",
    "- You forgot the keywords<br>",
    "- Too many keywords (max 500 characters)<br>",
    "- The keywords should be separated by commas rather than spaces.<br>",
};

// Passing data yields an empty string, not the head and tail with nothing between them.
std::string Expected(const std::vector<int>& rules) {
    if (rules.empty()) {
        return "";
    }
    std::string text = kHead;
    for (int r : rules) {
        text += kLines[r];
    }
    return text + kTail;
}

// The default values pass every rule, so each case below changes one field and expects only its
// own rules to fire.
struct Input {
    std::string url = "www.example.com";
    std::string email = "me@example.com";
    std::string ffa = "ffa@example.com";
    std::string title = "Example";
    std::string description = "An example site.";
    std::string keywords = "example,site";
};

std::string Check(const Input& in) {
    return CheckSiteData(in.url, in.email, in.ffa, in.title, in.description, in.keywords);
}

TEST(SiteChecks, EverythingEmpty) {
    // With everything empty, each rule for a missing field fires. The missing-@ and length rules
    // stay silent. Two empty addresses also count as identical (rule 7), and empty keywords fail
    // the comma rule (14).
    EXPECT_EQ(CheckSiteData("", "", "", "", "", ""), Expected({1, 3, 5, 7, 8, 10, 12, 14}));
}

TEST(SiteChecks, GoodDataGivesNoMessage) {
    EXPECT_EQ(Check(Input{}), "");
}

TEST(SiteChecks, SingleRules) {
    struct Case {
        const char* name;
        void (*change)(Input&);
        std::vector<int> rules;
    };
    // Titles of 85 bytes, descriptions of 255 and keywords of 500 pass, and one byte more fails.
    // The scheme is caught even deep inside a URL, but only in lower case, and https passes.
    // Keywords without a comma trip rule 14 whatever their length, so 501 bytes with no comma fire
    // both 13 and 14.
    const std::vector<Case> cases = {
        {"scheme", [](Input& i) { i.url = "http://www.example.com"; }, {2}},
        {"scheme inside", [](Input& i) { i.url = "go.to/http:/x"; }, {2}},
        {"capital scheme", [](Input& i) { i.url = "HTTP://www.example.com"; }, {}},
        {"https", [](Input& i) { i.url = "https://www.example.com"; }, {}},
        {"no at", [](Input& i) { i.email = "me.example.com"; }, {4}},
        {"ffa no at", [](Input& i) { i.ffa = "junk"; }, {6}},
        {"same addresses", [](Input& i) { i.ffa = i.email; }, {7}},
        {"same without at", [](Input& i) { i.email = i.ffa = "x"; }, {4, 6, 7}},
        {"title 85", [](Input& i) { i.title = std::string(85, 't'); }, {}},
        {"title 86", [](Input& i) { i.title = std::string(86, 't'); }, {9}},
        {"description 255", [](Input& i) { i.description = std::string(255, 'd'); }, {}},
        {"description 256", [](Input& i) { i.description = std::string(256, 'd'); }, {11}},
        {"keywords 500", [](Input& i) { i.keywords = "a," + std::string(498, 'k'); }, {}},
        {"keywords 501", [](Input& i) { i.keywords = "a," + std::string(499, 'k'); }, {13}},
        {"one keyword", [](Input& i) { i.keywords = "single"; }, {14}},
        {"spaces only", [](Input& i) { i.keywords = "one two three"; }, {14}},
        {"long without comma", [](Input& i) { i.keywords = std::string(501, 'k'); }, {13, 14}},
        {"bytes are counted",
         [](Input& i) { i.title = std::string(43, 'x') + std::string(42, '\xe9') + "\xe9"; },
         {9}},
    };
    for (const auto& c : cases) {
        Input in;
        c.change(in);
        EXPECT_EQ(Check(in), Expected(c.rules)) << c.name;
    }
}

}  // namespace
}  // namespace kestrix
