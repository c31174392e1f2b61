/*
 * Finds the source address for outgoing requests. It resolves this machine's host name to IPv4
 * addresses and lists the IPv4 addresses its interfaces carry. Both lists go to PickLocalAddress.
 * A failing gethostname or getaddrinfo gives the empty text, and so does a failing getifaddrs,
 * since the empty interface list matches nothing.
 */
#include "net/LocalAddress.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>

namespace kestrix::net {

namespace {

// Reads the address as IPv4, so callers pass only AF_INET entries. A failed conversion gives the
// empty text.
std::string Dotted(const sockaddr* sa) {
    char text[INET_ADDRSTRLEN] = {};
    const auto* in = reinterpret_cast<const sockaddr_in*>(sa);
    return inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) ? text : "";
}

}  // namespace

std::string PickLocalAddress(const std::vector<std::string>& resolved,
                             const std::vector<std::string>& interfaceAddresses) {
    if (resolved.empty())
        return {};
    const std::string& first = resolved.front();
    if (first.rfind("127.", 0) == 0)
        return {};
    if (std::find(interfaceAddresses.begin(), interfaceAddresses.end(), first) ==
        interfaceAddresses.end())
        return {};
    return first;
}

std::string LocalAddressForRequests() {
    char host[256] = {};
    // One byte is kept back so the zeroed buffer stays terminated even if the name is cut short.
    if (gethostname(host, sizeof host - 1) != 0)
        return {};

    std::vector<std::string> resolved;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &list) != 0)
        return {};
    for (addrinfo* a = list; a; a = a->ai_next)
        if (a->ai_family == AF_INET)
            resolved.push_back(Dotted(a->ai_addr));
    freeaddrinfo(list);

    std::vector<std::string> local;
    ifaddrs* ifs = nullptr;
    if (getifaddrs(&ifs) == 0) {
        for (ifaddrs* i = ifs; i; i = i->ifa_next)
            if (i->ifa_addr && i->ifa_addr->sa_family == AF_INET)
                local.push_back(Dotted(i->ifa_addr));
        freeifaddrs(ifs);
    }
    return PickLocalAddress(resolved, local);
}

}  // namespace kestrix::net
