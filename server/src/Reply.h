#pragma once
// The service's plain-text replies: one "name=value" entry per line. The
// program splits replies at CR, LF or CR LF and a NUL ends its text, so a
// value never carries any of them; they become spaces here.

#include <string>
#include <string_view>
#include <vector>

namespace kestrix::server {

class Reply {
public:
    Reply& Add(std::string_view name, std::string_view value);
    Reply& Add(std::string_view name, long long value);
    std::size_t LineCount() const { return lines_.size(); }
    // Lines joined by CR LF, without a line break after the last one, so
    // that every reader counts the same number of lines.
    std::string Text() const;

private:
    std::vector<std::string> lines_;
};

// A value made safe for one reply line (CR, LF, NUL and other control
// characters become spaces).
std::string OneLine(std::string_view value);

// Runs of white space become one space; leading and trailing space go.
std::string CollapseSpace(std::string_view text);

}  // namespace kestrix::server
