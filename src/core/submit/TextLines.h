#pragma once
// Splitting a text into lines the way the program's line lists read text.

#include <string>
#include <string_view>
#include <vector>

namespace kestrix {

// Lines end at CR, LF or CR LF; a NUL byte ends the text. A line break at the
// very end does not start another line; empty lines in between count.
std::vector<std::string> SplitLines(std::string_view text);

// Every line followed by CR LF.
std::string JoinLinesCrLf(const std::vector<std::string>& lines);

}  // namespace kestrix
