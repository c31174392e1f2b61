#pragma once
// Which network addresses the service may fetch pages from on a user's
// behalf. Loopback, private, link-local, carrier-grade NAT, multicast and
// reserved ranges are refused so that a request cannot make the service
// reach machines behind it.

#include <string_view>

struct sockaddr;

namespace kestrix::server {

// True when the address is a public unicast address.
bool IsPublicAddress(const sockaddr* address);

// The same for an address in text form (IPv4 dotted or IPv6); false for
// text that is no address.
bool IsPublicAddressText(std::string_view text);

}  // namespace kestrix::server
