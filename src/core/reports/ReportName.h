#pragma once
// The file name of a URL's submission report.

#include <string>

namespace kestrix {

// The URL with "Http://" removed, "/" and "." turned into "-", "html" and
// then "htm" removed, followed by "Report.html". No other character changes.
std::string ReportFileName(const std::string& url);

}  // namespace kestrix
