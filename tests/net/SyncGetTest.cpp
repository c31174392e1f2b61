/*
 * Checks SyncGet, the blocking GET helper, against local test servers. A table of cases maps each
 * outcome (success, an HTTP error that still has a body, a redirect chain, a refused connection, a
 * peer that never answers) to the expected result fields. Two further tests check that the Qt
 * event loop keeps running while SyncGet waits, that its begin and data callbacks fire, and that a
 * timeout keeps the body read so far.
 */
#include <QTimer>

#include <gtest/gtest.h>

#include "TestServers.h"
#include "net/HttpClient.h"

namespace kestrix::net::test {
namespace {

TEST(SyncGetTest, AnswersPerOutcome) {
    HttpTestServer server;
    SilentServer silent;
    struct Case {
        const char* name;
        std::string url;
        int timeoutMs;
        bool ok;
        int status;
        std::string reason;
        QByteArray body;
    };
    // The 404 case expects Ok false but still the body "status 404". The two cases that never
    // reach HTTP expect status 0 and an empty reason and body. The silent peer gets 300 ms so its
    // timeout ends quickly.
    const std::vector<Case> cases = {
        {"ok", server.Url("/status/200"), 5000, true, 200, "OK", "status 200"},
        {"not found keeps its body", server.Url("/status/404"), 5000, false, 404, "Not Found",
         "status 404"},
        {"redirected", server.Url("/redirect/2"), 5000, true, 200, "OK", "landed"},
        {"closed port", "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/", 5000, false, 0,
         "", ""},
        {"never answers", "http://127.0.0.1:" + std::to_string(silent.Port()) + "/", 300, false, 0,
         "", ""},
    };
    for (const auto& c : cases) {
        const SyncResult r = SyncGet(c.url, c.timeoutMs);
        EXPECT_EQ(r.Ok, c.ok) << c.name;
        EXPECT_EQ(r.Status, c.status) << c.name;
        EXPECT_EQ(r.Reason, c.reason) << c.name;
        EXPECT_EQ(r.Body, c.body) << c.name;
        // Error must be empty exactly when Ok holds; streaming it makes a failing case show the
        // message.
        EXPECT_EQ(r.Error.empty(), c.ok) << c.name << ": " << r.Error;
    }
}

TEST(SyncGetTest, EventLoopRunsWhileWaitingAndCallbacksSeeTheDocument) {
    HttpTestServer server;
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    // A 10 ms timer only ticks if SyncGet runs the event loop during the 200 ms slow route, so
    // ticks > 0 proves that it does.
    timer.start(10);
    int begins = 0;
    QByteArray data;
    const SyncResult r = SyncGet(
        server.Url("/slow/200"), 5000, [&] { ++begins; },
        [&](const QByteArray& chunk) { data += chunk; });
    EXPECT_TRUE(r.Ok) << r.Error;
    EXPECT_GT(ticks, 0);
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(data, "slow");
    EXPECT_EQ(r.Body, "slow");
}

TEST(SyncGetTest, TimeoutKeepsThePartialBody) {
    HttpTestServer server;
    int begins = 0;
    // /drip streams for far longer than 300 ms, so the timeout hits after the headers: status 200
    // is already known, the body holds the first ticks and begin fired once.
    const SyncResult r = SyncGet(server.Url("/drip"), 300, [&] { ++begins; });
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Status, 200);
    EXPECT_TRUE(r.Body.startsWith("tick\n"));
    // "imed out" matches the message whether or not it is capitalised.
    EXPECT_NE(r.Error.find("imed out"), std::string::npos) << r.Error;
    EXPECT_EQ(begins, 1);
}

}  // namespace
}  // namespace kestrix::net::test
