/*
 * Decides whether an IPv4 or IPv6 address, given as a socket address or as text, is public. Text
 * is parsed with inet_pton into a socket address and handed to IsPublicAddress, which dispatches
 * on the family. IPv4 is tested against a fixed table of blocked prefixes; IPv6 against blocked
 * prefixes, with the IPv4 address carried in mapped, compatible, NAT64 and 6to4 forms judged by
 * the IPv4 rules. Any other family, a null pointer or unparsable text is refused.
 */
#include "AddressPolicy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace kestrix::server {
namespace {

// Compares the top bits of ip and net; bits 0 matches everything and sidesteps a shift by 32,
// which is undefined for a 32-bit value; bits 12 gives mask 0xFFF00000.
bool InRange(std::uint32_t ip, std::uint32_t net, int bits) {
    std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t{0} << (32 - bits);
    return (ip & mask) == (net & mask);
}

// ip is in host byte order with the first octet in the top byte; a match with any table entry
// refuses it.
bool IsPublicV4(std::uint32_t ip) {
    struct Range {
        std::uint32_t net;
        int bits;
    };
    static const Range blocked[] = {
        {0x00000000, 8},   // "this" network
        {0x0A000000, 8},   // private
        {0x64400000, 10},  // carrier-grade NAT
        {0x7F000000, 8},   // loopback
        {0xA9FE0000, 16},  // link-local
        {0xAC100000, 12},  // private
        {0xC0000000, 24},  // IETF protocol assignments
        {0xC0000200, 24},  // documentation
        {0xC0586300, 24},  // 6to4 relay anycast
        {0xC0A80000, 16},  // private
        {0xC6120000, 15},  // benchmarking
        {0xC6336400, 24},  // documentation
        {0xCB007100, 24},  // documentation
        {0xE0000000, 4},   // multicast
        {0xF0000000, 4},   // reserved and broadcast
    };
    for (const Range& r : blocked) {
        if (InRange(ip, r.net, r.bits)) return false;
    }
    return true;
}

bool IsPublicV6(const unsigned char* a) {
    static const unsigned char zero[16] = {};
    if (std::memcmp(a, zero, 15) == 0 && (a[15] == 0 || a[15] == 1)) return false;  // :: and ::1
    // IPv4-mapped (::ffff:a.b.c.d) and IPv4-compatible forms, NAT64 (64:ff9b::/96): judge the
    // embedded IPv4 address.
    static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    static const unsigned char nat64[12] = {0, 0x64, 0xff, 0x9b, 0, 0, 0, 0, 0, 0, 0, 0};
    if (std::memcmp(a, mapped, 12) == 0 || std::memcmp(a, nat64, 12) == 0 ||
        std::memcmp(a, zero, 12) == 0) {
        std::uint32_t v4 = (std::uint32_t{a[12]} << 24) | (std::uint32_t{a[13]} << 16) |
                           (std::uint32_t{a[14]} << 8) | a[15];
        return IsPublicV4(v4);
    }
    if ((a[0] & 0xfe) == 0xfc) return false;                  // unique local fc00::/7
    if (a[0] == 0xfe && (a[1] & 0xc0) == 0x80) return false;  // link-local fe80::/10
    if (a[0] == 0xfe && (a[1] & 0xc0) == 0xc0) return false;  // site-local fec0::/10
    if (a[0] == 0xff) return false;                           // multicast
    if (a[0] == 0x20 && a[1] == 0x01 && a[2] == 0x0d && a[3] == 0xb8) return false;  // docs
    if (a[0] == 0x20 && a[1] == 0x02) {
        // 6to4 carries an IPv4 address in bits 16..47.
        std::uint32_t v4 = (std::uint32_t{a[2]} << 24) | (std::uint32_t{a[3]} << 16) |
                           (std::uint32_t{a[4]} << 8) | a[5];
        return IsPublicV4(v4);
    }
    // Whatever was not refused above passes only when its top three bits are 001: 2a00:: passes
    // (0x2a & 0xe0 = 0x20), 4000:: does not.
    return (a[0] & 0xe0) == 0x20;  // only global unicast 2000::/3 is public
}

}  // namespace

bool IsPublicAddress(const sockaddr* address) {
    if (!address) return false;
    if (address->sa_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(address);
        // sin_addr is in network order; ntohl puts the first octet in the top byte, as the table
        // expects.
        return IsPublicV4(ntohl(in->sin_addr.s_addr));
    }
    if (address->sa_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
        return IsPublicV6(in6->sin6_addr.s6_addr);
    }
    return false;
}

bool IsPublicAddressText(std::string_view text) {
    std::string s(text);
    sockaddr_in in{};
    if (inet_pton(AF_INET, s.c_str(), &in.sin_addr) == 1) {
        in.sin_family = AF_INET;
        return IsPublicAddress(reinterpret_cast<const sockaddr*>(&in));
    }
    sockaddr_in6 in6{};
    if (inet_pton(AF_INET6, s.c_str(), &in6.sin6_addr) == 1) {
        in6.sin6_family = AF_INET6;
        return IsPublicAddress(reinterpret_cast<const sockaddr*>(&in6));
    }
    // Host names and empty text end here, refused.
    return false;
}

}  // namespace kestrix::server
