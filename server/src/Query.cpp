/*
 * Turns query strings and form bodies into ordered name/value pairs and builds encoded values.
 * Append splits the text at "&" and then at the first "=", and decodes both sides with
 * DecodeComponent. Items keep their order and any duplicates, and Get returns the first match.
 * EncodeComponent goes the other way, and QueryOf and RawTail work on the raw request target
 * without splitting it.
 */
#include "Query.h"

namespace kestrix::server {
namespace {

// Gives -1 for any character that is not a hex digit, so DecodeComponent can tell a real escape
// from a lone "%".
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string DecodeComponent(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            // Skips the two digits just used; the loop's own increment then moves past the "%".
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::string EncodeComponent(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // The high nibble comes first, so a space (0x20) becomes "%20". Reading bytes as
            // unsigned char keeps bytes of 0x80 and above inside the 16-entry table.
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

QueryParams::QueryParams(std::string_view query) { Append(query); }

void QueryParams::Append(std::string_view query) {
    if (!query.empty() && query.front() == '?') query.remove_prefix(1);
    while (!query.empty()) {
        std::size_t amp = query.find('&');
        std::string_view part = query.substr(0, amp);
        // When no "&" is left, this piece is the last one and the loop ends.
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        // Skips the empty pieces that "a=1&&b=2" or a trailing "&" leave behind.
        if (part.empty()) continue;
        std::size_t eq = part.find('=');
        // A bare name such as "flag" is stored with an empty value, so Has still finds it.
        if (eq == std::string_view::npos) {
            items_.emplace_back(DecodeComponent(part), std::string{});
        } else {
            items_.emplace_back(DecodeComponent(part.substr(0, eq)),
                                DecodeComponent(part.substr(eq + 1)));
        }
    }
}

std::optional<std::string> QueryParams::Get(std::string_view name) const {
    for (const auto& [k, v] : items_) {
        if (k == name) return v;
    }
    return std::nullopt;
}

std::string QueryParams::GetOr(std::string_view name, std::string fallback) const {
    auto v = Get(name);
    return v ? *v : fallback;
}

std::string_view QueryOf(std::string_view target) {
    std::size_t q = target.find('?');
    // With no "?" the target has no query, and the empty view parses to no items.
    if (q == std::string_view::npos) return {};
    std::string_view query = target.substr(q + 1);
    std::size_t hash = query.find('#');
    return query.substr(0, hash);
}

std::optional<std::string> RawTail(std::string_view query, std::string_view name) {
    std::string key = std::string(name) + "=";
    std::size_t pos = 0;
    while (true) {
        pos = query.find(key, pos);
        if (pos == std::string_view::npos) return std::nullopt;
        // The key counts only where a parameter starts, so "myurl=x" never matches "url=". A false
        // hit moves the search past it.
        if (pos == 0 || query[pos - 1] == '&' || query[pos - 1] == '?') break;
        pos += key.size();
    }
    // Takes everything to the end, including any later "&name=value" pieces.
    return DecodeComponent(query.substr(pos + key.size()));
}

}  // namespace kestrix::server
