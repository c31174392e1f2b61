#pragma once
// Small helpers shared by the HTTP and FTP transfers.

#include <curl/curl.h>

#include <string>

#include "net/NetSettings.h"

namespace kestrix::net {

// The proxy address for libcurl from the live settings; empty means direct.
std::string ProxyAddress(const ProxySettings& p);

// Percent-encodes the bytes that cannot stand in a URL at all (blanks, control characters,
// non-ASCII, quotes and angle brackets) and leaves everything else, reserved characters
// included, as given: "a b&c" is sent as "a%20b&c".
std::string EscapeUnsafeUrlBytes(const std::string& url);

// Drops CR and LF so a value cannot add header lines of its own.
std::string HeaderSafe(const std::string& value);

// The error text of a failed transfer: libcurl's detailed message when it gave one.
std::string CurlErrorText(CURLcode code, const char* errorBuffer);

}  // namespace kestrix::net
