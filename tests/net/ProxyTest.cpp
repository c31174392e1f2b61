/*
 * Sends requests to a local echo server while a TinyProxy runs, with the proxy provider returning
 * the fixture's fields_ each time a request starts. The echoed headers tell whether a request
 * passed through the proxy. Each test edits fields_ between requests, the way a user edits the
 * proxy window. SetUp skips the test when the proxy could not start, and TearDown removes the
 * provider.
 */
#include <gtest/gtest.h>

#include "TestServers.h"
#include "net/HttpClient.h"
#include "net/NetSettings.h"

namespace kestrix::net::test {
namespace {

// The settings stand for the proxy window's fields: the provider reads them at each start.
class ProxyTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!proxy_.Started())
            GTEST_SKIP() << proxy_.Why().toStdString();
        // Captures this, so the current fields_ are read at each start instead of being copied
        // once.
        SetProxyProvider([this] { return fields_; });
    }
    void TearDown() override { SetProxyProvider({}); }

    // Whether the request went through tinyproxy, which adds a Via header.
    std::string Fetch(bool* ok = nullptr) {
        // Uses EXPECT_TRUE rather than ASSERT_TRUE below, since gtest's fatal assertions only work
        // in functions returning void.
        HttpRequest request;
        Recorded rec;
        rec.Attach(request);
        request.URL = server_.Url("/echo");
        request.GetASync();
        EXPECT_TRUE(WaitUntil([&] { return rec.Done(); }));
        if (ok)
            *ok = rec.ok;
        return rec.body.toStdString();
    }
    static bool ViaProxy(const std::string& body) {
        return body.find("Via=") != std::string::npos &&
               body.find("tinyproxy") != std::string::npos;
    }

    HttpTestServer server_;
    TinyProxy proxy_;
    ProxySettings fields_;
};

TEST_F(ProxyTest, RequestsFollowTheFieldsAsTheyStandAtStart) {
    const std::string port = std::to_string(proxy_.Port());
    struct Case {
        const char* name;
        ProxySettings fields;
        bool ok;
        bool via;
    };
    // Off, or on with an empty host, goes direct and still succeeds. A port with a stray x is used
    // as typed, so the request fails instead of going direct.
    const Case cases[] = {
        {"on", {true, "127.0.0.1", port}, true, true},
        {"off, host kept", {false, "127.0.0.1", port}, true, false},
        {"on, empty host", {true, "", port}, true, false},
        {"on again", {true, "127.0.0.1", port}, true, true},
        {"port as typed", {true, "127.0.0.1", port + "x"}, false, false},
    };
    for (const auto& c : cases) {
        fields_ = c.fields;
        bool ok = false;
        const std::string body = Fetch(&ok);
        EXPECT_EQ(ok, c.ok) << c.name;
        EXPECT_EQ(ViaProxy(body), c.via) << c.name << ": " << body;
    }
}

TEST_F(ProxyTest, SyncGetGoesThroughTheProxy) {
    fields_ = {true, "127.0.0.1", std::to_string(proxy_.Port())};
    const SyncResult r = SyncGet(server_.Url("/echo"), 5000);
    EXPECT_TRUE(r.Ok) << r.Error;
    EXPECT_TRUE(ViaProxy(r.Body.toStdString()));
}

}  // namespace
}  // namespace kestrix::net::test
