#pragma once
// Query strings and form bodies, read the way common web servers read them:
// "+" is a space, %XX is one byte, and a "%" that starts no valid escape is
// kept as it stands, so values that arrive unencoded still come through.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrix::server {

std::string DecodeComponent(std::string_view text);

// Encodes a value for use inside a query string (RFC 3986 unreserved kept).
std::string EncodeComponent(std::string_view text);

class QueryParams {
public:
    QueryParams() = default;
    // Parses "a=1&b=2"; a leading "?" is skipped.
    explicit QueryParams(std::string_view query);
    void Append(std::string_view query);

    // First value of a name (names compared exactly); nullopt when absent.
    std::optional<std::string> Get(std::string_view name) const;
    std::string GetOr(std::string_view name, std::string fallback = {}) const;
    bool Has(std::string_view name) const { return Get(name).has_value(); }

    const std::vector<std::pair<std::string, std::string>>& Items() const { return items_; }

private:
    std::vector<std::pair<std::string, std::string>> items_;
};

// The query part of a request target ("/x?y" gives "y"; none gives "").
std::string_view QueryOf(std::string_view target);

// Everything after the first "name=" of a raw query, decoded. Used where one
// parameter is known to be last and may itself hold "&" when sent unencoded.
std::optional<std::string> RawTail(std::string_view query, std::string_view name);

}  // namespace kestrix::server
