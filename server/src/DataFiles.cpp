/*
 * Reads the operator's text files line by line, and each parser stops with a line-numbered message
 * at the first bad line. ParseHintsFile gathers the text under each "[n]" header into one (index,
 * html) pair. ParseSiteFile maps each "key=value" line to a normalised key. Both clear their
 * output first, so after a failure it holds only what came before the bad line. Both drop a
 * trailing carriage return, so Windows line ends read the same.
 */
#include "DataFiles.h"

#include <sstream>

#include "Reply.h"
#include "Store.h"

namespace kestrix::server {

bool ParseHintsFile(const std::string& text, std::vector<std::pair<int, std::string>>& hints,
                    std::string& error) {
    hints.clear();
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    bool open = false;
    std::string title, body;
    bool framed = false, paragraphPending = false;
    int index = -1;
    // Emits the hint being gathered, but only once a header has opened one. It is called before
    // each new header and after the last line, so a hint with no text lines is still emitted.
    // Repeated indexes are all kept, in file order.
    auto finish = [&] {
        if (!open) return;
        // For example "[3] Welcome", "First", "second", "", "Next" gives a body of "First
        // second</p><p>Next", placed after the frame opening and the title Welcome.
        std::string html = framed ? std::string(kButlerFrameOpen) + title + "</b></p><p>" + body
                                  : body;
        hints.emplace_back(index, OneLine(html));
    };
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '#') continue;
        if (!line.empty() && line[0] == '[') {
            std::size_t close = line.find(']');
            std::string number = close == std::string::npos ? "" : line.substr(1, close - 1);
            // The number must be 1 to 6 digits, which keeps std::stoi below from overflowing; "[x]
            // Title" or a "[" line with no "]" fails here.
            if (number.empty() || number.size() > 6 ||
                number.find_first_not_of("0123456789") != std::string::npos) {
                error = "line " + std::to_string(lineNo) + ": expected a header like [5] Title";
                return false;
            }
            finish();
            open = true;
            index = std::stoi(number);
            title = CollapseSpace(line.substr(close + 1));
            framed = !title.empty();
            body.clear();
            paragraphPending = false;
            continue;
        }
        std::string content = CollapseSpace(line);
        if (content.empty()) {
            // A blank line only marks a break, so several blank lines in a row still give one
            // paragraph break. Blank lines before the hint's first text give none.
            paragraphPending = !body.empty();
            continue;
        }
        if (!open) {
            error = "line " + std::to_string(lineNo) + ": text before the first [n] header";
            return false;
        }
        if (paragraphPending) {
            body += "</p><p>";
            paragraphPending = false;
        } else if (!body.empty()) {
            body += ' ';
        }
        body += content;
    }
    finish();
    return true;
}

bool ParseSiteFile(const std::string& text, std::map<std::string, std::string>& fields,
                   std::string& error) {
    fields.clear();
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (CollapseSpace(line).empty() || line[0] == '#') continue;
        std::size_t eq = line.find('=');
        if (eq == std::string::npos) {
            error = "line " + std::to_string(lineNo) + ": expected key=value";
            return false;
        }
        std::string key = NormaliseSiteKey(CollapseSpace(line.substr(0, eq)));
        if (key.empty()) {
            error = "line " + std::to_string(lineNo) + ": unknown field \"" +
                    CollapseSpace(line.substr(0, eq)) + "\"";
            return false;
        }
        // The value is everything after the first '=', so it may itself contain '='. A key that
        // appears again keeps the later value.
        fields[key] = OneLine(line.substr(eq + 1));
    }
    return true;
}

}  // namespace kestrix::server
