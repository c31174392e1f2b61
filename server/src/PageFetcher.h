#pragma once
// Fetches one web page for the service: http and https only, redirects
// followed up to a limit, a time limit, and a size cap (what arrived before
// the cap is kept). Unless private addresses are allowed, every connection,
// also one made for a redirect, is checked against AddressPolicy before it
// is opened, so neither a host name nor a redirect can lead the service to
// an internal address.

#include <cstddef>
#include <string>

namespace kestrix::server {

struct FetchOptions {
    bool allowPrivate = false;
    long timeoutSeconds = 15;
    std::size_t maxBytes = 2 * 1024 * 1024;
    long maxRedirects = 5;
    std::string userAgent = "Mozilla/5.0 (compatible; KestrixService/1.0)";
};

struct FetchResult {
    bool ok = false;          // a reply arrived (any status)
    bool refused = false;     // an address was refused by the policy
    bool truncated = false;   // the body reached the cap
    long status = 0;          // HTTP status of the last reply
    std::string body;
    std::string finalUrl;     // after redirects
    std::string contentType;
    std::string error;        // what went wrong when !ok
};

// Turns a typed address ("www.x.com/page", "http://x.com") into an
// absolute http(s) URL; false with `error` set for anything else.
bool NormaliseWebAddress(const std::string& typed, std::string& url, std::string& error);

FetchResult FetchPage(const std::string& url, const FetchOptions& options);

// Resolves a reference against a base URL; empty when it cannot.
std::string ResolveUrl(const std::string& base, const std::string& reference);

// Host of an absolute URL in lower case; empty when there is none.
std::string HostOf(const std::string& url);

}  // namespace kestrix::server
