/*
 * Checks PickLocalAddress and LocalAddressForRequests. PickLocalAddress returns the first resolved
 * address of the host name when an interface carries that very address, and an empty string
 * otherwise, even if a later resolved address is local. LocalAddressForRequests must find an
 * address that works as a request's local address against a test server.
 */
#include <gtest/gtest.h>

#include "TestServers.h"
#include "net/LocalAddress.h"

namespace kestrix::net {
namespace {

TEST(LocalAddressTest, FirstResolvedAddressOnlyWhenAnInterfaceCarriesIt) {
    const std::vector<std::string> ifs = {"127.0.0.1", "192.168.1.20", "10.0.0.5"};
    struct Case {
        std::vector<std::string> resolved;
        std::string picked;
    };
    const Case cases[] = {
        {{"192.168.1.20", "10.0.0.5"}, "192.168.1.20"},
        {{"10.0.0.5", "192.168.1.20"}, "10.0.0.5"},  // the first, not the "best"
        {{"127.0.1.1", "192.168.1.20"}, ""},         // host name mapped to loopback
        {{"203.0.113.9"}, ""},                       // resolves to an address not ours
        {{}, ""},                                    // lookup failed
    };
    for (const auto& c : cases)
        EXPECT_EQ(PickLocalAddress(c.resolved, ifs), c.picked)
            << (c.resolved.empty() ? "none" : c.resolved.front());
}

TEST(LocalAddressTest, ThisMachinesAddressCanSendRequests) {
    const std::string address = LocalAddressForRequests();
    if (address.empty())
        GTEST_SKIP() << "the host name has no usable address here";
    test::HttpTestServer server;
    HttpRequest request;
    test::Recorded rec;
    rec.Attach(request);
    request.URL = server.Url("/echo");
    request.LocalAddr = address;
    request.GetASync();
    ASSERT_TRUE(test::WaitUntil([&] { return rec.Done(); }));
    EXPECT_TRUE(rec.ok) << address << ": " << rec.reason.toStdString();
    EXPECT_EQ(rec.status, 200);
}

}  // namespace
}  // namespace kestrix::net
