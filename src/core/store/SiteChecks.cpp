/*
 * Builds the HTML problem notice for the site data by running a fixed series of rules, each adding
 * one "- ...<br>" line. The lines are wrapped in a heading only when at least one rule fired.
 */
#include "core/store/SiteChecks.h"

namespace kestrix {

namespace {

bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

}  // namespace

std::string CheckSiteData(const std::string& url, const std::string& email,
                          const std::string& ffaEmail, const std::string& title,
                          const std::string& description, const std::string& keywords) {
    constexpr size_t kTitleMax = 85;
    constexpr size_t kDescriptionMax = 255;
    constexpr size_t kKeywordsMax = 500;

    std::string lines;
    if (url.empty()) {
        lines += "- You forgot your URL<br>";
    } else if (Contains(url, "http:/")) {
        lines += "- You must leave out http:// in the URL<br>";
    }
    if (email.empty()) {
        lines += "- You forgot your email<br>";
    } else if (!Contains(email, "@")) {
        lines += "- Missing '@' in your email address<br>";
    }
    if (ffaEmail.empty()) {
        lines += "- You forgot your FFA email<br>";
    } else if (!Contains(ffaEmail, "@")) {
        lines += "- The FFA email is too junky, must contain '@'<br>";
    }
    // This rule runs even when both addresses are empty, so two empty emails give three lines: the
    // two "forgot" lines and the identical line.
    if (email == ffaEmail) {
        lines += "- Your email and your FFA email addresses are identical <br>";
    }
    if (title.empty()) {
        lines += "- You forgot the title<br>";
    } else if (title.size() > kTitleMax) {
        lines += "- The title is too long (max 85 characters)<br>";
    }
    if (description.empty()) {
        lines += "- You forgot the description<br>";
    } else if (description.size() > kDescriptionMax) {
        lines += "- The description is too long (max 255 characters)<br>";
    }
    if (keywords.empty()) {
        lines += "- You forgot the keywords<br>";
    } else if (keywords.size() > kKeywordsMax) {
        lines += "- Too many keywords (max 500 characters)<br>";
    }
    // This rule is independent of the emptiness rule above, so empty keywords yield both the
    // "forgot" line and the comma line.
    if (!Contains(keywords, ",")) {
        lines += "- The keywords should be separated by commas rather than spaces.<br>";
    }

    // The empty text is the caller's sign that no rule fired.
    if (lines.empty()) {
        return {};
    }
    return "<p align=\"left\"><font face=\"Arial\" size=\"10\" color=\"#000080\"><br><b>Oops I "
           "found some errors :</b></p><p>" +
           lines + "</font>";
}

}  // namespace kestrix
