#pragma once
// The service's plain-text replies: lines of the form name "=" value.

#include <string>
#include <string_view>
#include <vector>

namespace kestrix {

// The reply's lines: split at CR, LF or CR LF; a NUL byte ends the text;
// empty lines count.
std::vector<std::string> SplitReply(std::string_view body);

// The value of the first line whose part before its first "=" equals `name`
// ignoring ASCII letter case: the rest of the line, untrimmed. Lines without
// "=" never match. Empty when no line matches.
std::string ReplyValue(const std::vector<std::string>& lines, std::string_view name);

}  // namespace kestrix
