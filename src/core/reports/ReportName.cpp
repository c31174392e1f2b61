/*
 * Builds a report file name from a URL through a fixed chain of case-sensitive text replacements,
 * then appends "Report.html".
 */
#include "core/reports/ReportName.h"

#include <string_view>

namespace kestrix {

namespace {

std::string ReplaceEvery(const std::string& text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    // Searching resumes after each match, so text that was just inserted is never scanned again.
    for (std::size_t at; (at = text.find(from, pos)) != std::string::npos; pos = at + from.size()) {
        out.append(text, pos, at - pos);
        out += to;
    }
    out.append(text, pos, std::string::npos);
    return out;
}

}  // namespace

std::string ReportFileName(const std::string& url) {
    std::string name = ReplaceEvery(url, "Http://", "");
    name = ReplaceEvery(name, "/", "-");
    name = ReplaceEvery(name, ".", "-");
    name = ReplaceEvery(name, "html", "");
    name = ReplaceEvery(name, "htm", "");
    return name + "Report.html";
}

}  // namespace kestrix
