#pragma once
// The local address that outgoing submission requests are sent from.

#include <string>
#include <vector>

namespace kestrix::net {

// The first IPv4 address that this machine's host name resolves to, in dotted form, when it is
// usable as a source address; otherwise the empty text, which lets the system choose. Loopback
// addresses (many systems map their host name to 127.0.1.1) and addresses that no local
// interface carries are not usable: binding to them would make every request to another host
// fail.
std::string LocalAddressForRequests();

// The rule above on given data: resolved addresses in the order of the lookup, and the IPv4
// addresses of the machine's interfaces.
std::string PickLocalAddress(const std::vector<std::string>& resolved,
                             const std::vector<std::string>& interfaceAddresses);

}  // namespace kestrix::net
