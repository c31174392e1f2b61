/*
 * Builds the service's plain-text replies and cleans values so that each fits on one line. Reply
 * stores one "name=value" string per Add, passing both sides through OneLine. Text then joins the
 * lines with CR LF. CollapseSpace tidies user input before it is checked or echoed.
 */
#include "Reply.h"

namespace kestrix::server {

std::string OneLine(std::string_view value) {
    std::string out(value);
    for (char& c : out) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) c = ' ';
    }
    return out;
}

std::string CollapseSpace(std::string_view text) {
    std::string out;
    bool pendingSpace = false;
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        // Control bytes and space all count as white space here. A space is written only before
        // the next visible character, so leading and trailing runs vanish: "  a \t b  " gives "a
        // b".
        if (u <= 0x20 || u == 0x7f) {
            pendingSpace = !out.empty();
            continue;
        }
        if (pendingSpace) out += ' ';
        pendingSpace = false;
        out += c;
    }
    return out;
}

Reply& Reply::Add(std::string_view name, std::string_view value) {
    lines_.push_back(OneLine(name) + "=" + OneLine(value));
    return *this;
}

Reply& Reply::Add(std::string_view name, long long value) {
    return Add(name, std::to_string(value));
}

std::string Reply::Text() const {
    std::string out;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        // The separator goes before every line but the first, so no break follows the last line.
        if (i) out += "\r\n";
        out += lines_[i];
    }
    return out;
}

}  // namespace kestrix::server
