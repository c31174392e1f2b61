/*
 * Table tests for the curl helpers: ProxyAddress turns the live proxy settings into a proxy
 * address, or an empty string for a direct connection. EscapeUnsafeUrlBytes percent-encodes only
 * the bytes that cannot stand in a URL, and HeaderSafe drops line breaks.
 */
#include <gtest/gtest.h>

#include "net/CurlCommon.h"

namespace kestrix::net {
namespace {

TEST(CurlCommonTest, ProxyAddressFromTheLiveSettings) {
    struct Case {
        ProxySettings settings;
        std::string address;
    };
    const Case cases[] = {
        {{false, "proxy.lan", "8080"}, ""},
        {{true, "proxy.lan", "8080"}, "http://proxy.lan:8080"},
        {{true, "", "8080"}, ""},  // switched on without a host: direct
        {{true, "proxy.lan", ""}, "http://proxy.lan"},
        {{true, "proxy.lan", "80a"}, "http://proxy.lan:80a"},  // passed as typed
        {{true, "http://proxy.lan", "3128"}, "http://proxy.lan:3128"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProxyAddress(c.settings), c.address) << c.settings.Host << ":" << c.settings.Port;
}

TEST(CurlCommonTest, OnlyBytesThatCannotStandInAUrlAreEscaped) {
    struct Case {
        std::string in, out;
    };
    // The existing %41, the plus and the fragment stay as they are, while space, quote, angle
    // brackets, tab and each UTF-8 byte of é become %XX.
    const Case cases[] = {
        {"http://a.com/s.php?q=a b&m=x&y@z.com", "http://a.com/s.php?q=a%20b&m=x&y@z.com"},
        {"http://a.com/?q=%41+b#frag", "http://a.com/?q=%41+b#frag"},
        {"http://a.com/?t=\"<caf\xC3\xA9>\"\t", "http://a.com/?t=%22%3Ccaf%C3%A9%3E%22%09"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EscapeUnsafeUrlBytes(c.in), c.out);
    EXPECT_EQ(HeaderSafe("a\r\nb\nc"), "abc");
}

}  // namespace
}  // namespace kestrix::net
