/*
 * Exercises the asynchronous HttpRequest against one shared HttpTestServer, whose echo, status,
 * redirect, drip, slow, big and barrier paths each shape a reply. Each test attaches a Recorded to
 * a request and starts it with GetASync or PostASync. It then waits with WaitUntil until Recorded
 * reports the request done. The fields Recorded exposes (trace, ok, tag, status, reason, body,
 * doneCount) are what the tests compare. TearDown resets the process-wide NetLimits and proxy
 * provider, so limits set by one test never reach the next.
 */
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "TestServers.h"
#include "net/HttpClient.h"
#include "net/NetSettings.h"

namespace kestrix::net::test {
namespace {

class HttpRequestTest : public ::testing::Test {
protected:
    // One server for the whole suite, created before the first test and deleted after the last.
    static void SetUpTestSuite() { server_ = new HttpTestServer; }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void TearDown() override {
        SetNetLimits(NetLimits{});
        SetProxyProvider({});
    }
    static std::string Url(const std::string& path) { return server_->Url(path); }

    static HttpTestServer* server_;
};
HttpTestServer* HttpRequestTest::server_ = nullptr;

TEST_F(HttpRequestTest, GetSendsTheSettingsAndDeliversTheDocument) {
    HttpRequest request;
    Recorded rec;
    rec.Attach(request);
    // The query parameters come back from /echo as param lines, which are checked below.
    request.URL = Url("/echo?name=joe&mail=a@b.c");
    request.Accept = "image/gif, */*";
    request.Agent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";
    request.Reference = "http://example.com/add.html";
    // Tag is handed back with the result and compared as rec.tag.
    request.Tag = 7;
    ASSERT_TRUE(request.GetASync());
    EXPECT_TRUE(request.Running());
    // Events only arrive once control returns to the waiting loop, so the trace is still empty
    // right after the start call.
    EXPECT_EQ(rec.trace, "") << "no event may come from inside GetASync";
    ASSERT_TRUE(WaitUntil([&] { return rec.Done(); }));

    EXPECT_EQ(rec.trace, "BDR");
    EXPECT_TRUE(rec.ok);
    EXPECT_EQ(rec.tag, 7);
    EXPECT_EQ(rec.status, 200);
    EXPECT_EQ(rec.reason, "OK");
    EXPECT_EQ(rec.body, rec.data);
    const std::string body = rec.body.toStdString();
    EXPECT_NE(body.find("method=GET\n"), std::string::npos);
    EXPECT_NE(body.find("Accept=image/gif, */*\n"), std::string::npos);
    EXPECT_NE(body.find("User-Agent=Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)\n"),
              std::string::npos);
    EXPECT_NE(body.find("Referer=http://example.com/add.html\n"), std::string::npos);
    EXPECT_NE(body.find("param name=joe\n"), std::string::npos);
    EXPECT_NE(body.find("param mail=a@b.c\n"), std::string::npos);
    EXPECT_FALSE(request.Running());
    EXPECT_EQ(request.Body(), rec.body);
    // The default limits keep this small reply whole.
    EXPECT_FALSE(request.Truncated());
}

TEST_F(HttpRequestTest, PostSendsBodyAndContentType) {
    struct Case {
        QByteArray body;
        std::string contentType;
        std::string expectType;
    };
    // The empty body still goes out as a POST, and the echo must show Content-Length=0 for it.
    const std::vector<Case> cases = {
        {"url=http%3A%2F%2Fa.com&title=My+site", "application/x-www-form-urlencoded",
         "application/x-www-form-urlencoded"},
        {"", "application/x-www-form-urlencoded", "application/x-www-form-urlencoded"},
        {"a=1", "text/plain", "text/plain"},
    };
    for (const auto& c : cases) {
        HttpRequest request;
        Recorded rec;
        rec.Attach(request);
        request.URL = Url("/echo");
        request.ContentTypePost = c.contentType;
        ASSERT_TRUE(request.PostASync(c.body));
        ASSERT_TRUE(WaitUntil([&] { return rec.Done(); }));
        const std::string body = rec.body.toStdString();
        EXPECT_TRUE(rec.ok);
        EXPECT_NE(body.find("method=POST\n"), std::string::npos) << body;
        EXPECT_NE(body.find("Content-Type=" + c.expectType + "\n"), std::string::npos) << body;
        EXPECT_NE(body.find("Content-Length=" + std::to_string(c.body.size()) + "\n"),
                  std::string::npos)
            << body;
        EXPECT_NE(body.find("body=" + c.body.toStdString() + "\n"), std::string::npos) << body;
    }
}

TEST_F(HttpRequestTest, HeaderValuesCannotAddHeaderLines) {
    HttpRequest request;
    Recorded rec;
    rec.Attach(request);
    request.URL = Url("/echo");
    // CR and LF are removed, so the text after them stays part of the User-Agent value instead of
    // starting a new header; the Referer case uses a bare LF.
    request.Agent = "Bot\r\nX-Evil: 1";
    request.Reference = "http://a.com/\nX-Evil: 2";
    request.GetASync();
    ASSERT_TRUE(WaitUntil([&] { return rec.Done(); }));
    const std::string body = rec.body.toStdString();
    // No echoed line may begin with X-Evil, since that would mean a separate header reached the
    // server.
    EXPECT_EQ(body.find("\nX-Evil="), std::string::npos) << body;
    EXPECT_NE(body.find("User-Agent=BotX-Evil: 1\n"), std::string::npos) << body;
}

TEST_F(HttpRequestTest, UnsafeBytesInTheUrlAreEscapedAndReservedOnesKept) {
    HttpRequest request;
    Recorded rec;
    rec.Attach(request);
    // The ampersand inside the address stays a separator, as typed.
    request.URL = Url("/echo?kw=seo tools&mail=a&b@c.com");
    request.GetASync();
    ASSERT_TRUE(WaitUntil([&] { return rec.Done(); }));
    const std::string body = rec.body.toStdString();
    EXPECT_EQ(rec.status, 200);
    EXPECT_NE(body.find("param kw=seo tools\n"), std::string::npos) << body;
    EXPECT_NE(body.find("param mail=a\n"), std::string::npos) << body;
    EXPECT_NE(body.find("param b@c.com="), std::string::npos) << body;
}

TEST_F(HttpRequestTest, ErrorStatusIsAWholeReplyWithItsReasonAndBody) {
    struct Case {
        int status;
        const char* reason;
    };
    // 201 shows that a non-200 success takes the same path; ok only means a whole reply arrived,
    // not that the status was 2xx.
    for (const Case& c :
         {Case{404, "Not Found"}, Case{500, "Internal Server Error"}, Case{201, "Created"}}) {
        HttpRequest request;
        Recorded rec;
        rec.Attach(request);
        request.URL = Url("/status/" + std::to_string(c.status));
        request.GetASync();
        ASSERT_TRUE(WaitUntil([&] { return rec.Done(); }));
        EXPECT_TRUE(rec.ok);
        EXPECT_EQ(rec.status, c.status);
        EXPECT_EQ(rec.reason, c.reason);
        // The /status/N path answers with the text "status N", for example "status 404".
        EXPECT_EQ(rec.body, "status " + QByteArray::number(c.status));
    }
}

TEST_F(HttpRequestTest, FailuresWithoutAReplyCarryTheErrorText) {
    SilentServer silent;
    struct Case {
        std::string url;
        std::string localAddr;
        int timeoutMs;
    };
    // None of these cases gets an HTTP reply, so status stays 0 and the reason holds the error
    // text instead.
    const std::vector<Case> cases = {
        {"http://127.0.0.1:" + std::to_string(ClosedPort()) + "/", "", 0},     // refused
        {"http://127.0.0.1:" + std::to_string(silent.Port()) + "/", "", 300},  // time-out
        {"file:///etc/passwd", "", 0},                                         // not a web address
        {"not a url at all", "", 0},                                           // no host
        {Url("/echo"), "192.0.2.77", 0},  // a local address this machine does not have
    };
    for (const auto& c : cases) {
        HttpRequest request;
        Recorded rec;
        rec.Attach(request);
        request.URL = c.url;
        request.LocalAddr = c.localAddr;
        request.TimeoutMs = c.timeoutMs;
        request.Tag = 3;
        // The start call still returns true; every failure here is reported later, and the trace
        // holds only the R entry.
        EXPECT_TRUE(request.GetASync());
        ASSERT_TRUE(WaitUntil([&] { return rec.Done(); })) << c.url;
        EXPECT_EQ(rec.trace, "R") << c.url;
        EXPECT_FALSE(rec.ok) << c.url;
        EXPECT_EQ(rec.tag, 3);
        EXPECT_EQ(rec.status, 0) << c.url;
        EXPECT_FALSE(rec.reason.isEmpty()) << c.url;
        EXPECT_TRUE(rec.body.isEmpty()) << c.url;
    }
}

TEST_F(HttpRequestTest, LocalAddressOfThisMachineIsUsed) {
    HttpRequest request;
    Recorded rec;
    rec.Attach(request);
    request.URL = Url("/echo");
    request.LocalAddr = "127.0.0.1";
    request.GetASync();
    ASSERT_TRUE(WaitUntil([&] { return rec.Done(); }));
    EXPECT_TRUE(rec.ok) << rec.reason.toStdString();
    EXPECT_EQ(rec.status, 200);
}

TEST_F(HttpRequestTest, EightRequestsRunAtOnce) {
    // Each reply waits until all eight requests are at the server, so sequential sending
    // would answer "alone".
    std::vector<std::unique_ptr<HttpRequest>> requests;
    // Sized once before any Attach, so the vector never reallocates the attached objects.
    std::vector<Recorded> recs(8);
    for (int i = 0; i < 8; ++i) {
        requests.push_back(std::make_unique<HttpRequest>());
        recs[i].Attach(*requests[i]);
        requests[i]->URL = Url("/barrier/8");
        requests[i]->Tag = i;
        ASSERT_TRUE(requests[i]->GetASync());
    }
    ASSERT_TRUE(WaitUntil([&] {
        for (auto& r : recs)
            if (!r.Done())
                return false;
        return true;
    }));
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(recs[i].tag, i);
        // Exactly one completion per request: waiting at the barrier must not make any of them
        // finish twice.
        EXPECT_EQ(recs[i].doneCount, 1);
        EXPECT_EQ(recs[i].body, "together");
    }
}

TEST_F(HttpRequestTest, AbortFromDocDataEndsWithOneFailedDone) {
    HttpRequest request;
    Recorded rec;
    rec.Attach(request);
    // Counts DocData calls that arrive after the first one has called Abort; the count must stay
    // 0.
    int dataAfterAbort = 0;
    bool aborted = false;
    auto abortOnData = QObject::connect(&request, &HttpRequest::DocData, [&] {
        if (aborted)
            ++dataAfterAbort;
        aborted = true;
        request.Abort();
        request.Abort();  // a second call changes nothing
        EXPECT_EQ(rec.doneCount, 0) << "RequestDone must wait for the handler to return";
    });
    request.URL = Url("/drip");
    request.Tag = 5;
    request.GetASync();
    ASSERT_TRUE(WaitUntil([&] { return rec.Done(); }));
    WaitUntil([] { return false; }, 100);  // let stray events show up
    EXPECT_EQ(rec.doneCount, 1);
    EXPECT_EQ(dataAfterAbort, 0);
    EXPECT_FALSE(rec.ok);
    EXPECT_EQ(rec.tag, 5);
    EXPECT_EQ(rec.reason, "Aborted");
    // Headers had already arrived, so the server's status is kept even though the result is a
    // failure with the reason Aborted.
    EXPECT_EQ(rec.status, 200);
    EXPECT_TRUE(rec.body.startsWith("tick\n"));

    // The object can run the next request.
    QObject::disconnect(abortOnData);
    // A fresh Recorded, since rec has already seen its completion.
    Recorded again;
    again.Attach(request);
    request.URL = Url("/status/200");
    ASSERT_TRUE(request.GetASync());
    ASSERT_TRUE(WaitUntil([&] { return again.Done(); }));
    EXPECT_TRUE(again.ok);
    EXPECT_EQ(again.body, "status 200");
}

TEST_F(HttpRequestTest, AbortBeforeAnyReplyAndStartWhileRunning) {
    HttpRequest request;
    Recorded rec;
    rec.Attach(request);
    // The slow path delays the reply, which leaves time to abort before any header comes in.
    request.URL = Url("/slow/300");
    ASSERT_TRUE(request.GetASync());
    EXPECT_FALSE(request.GetASync()) << "one request at a time per object";
    request.Abort();
    EXPECT_FALSE(request.GetASync()) << "still running until RequestDone is delivered";
    ASSERT_TRUE(WaitUntil([&] { return rec.Done(); }));
    EXPECT_EQ(rec.trace, "R");
    EXPECT_EQ(rec.reason, "Aborted");
    // Nothing arrived before the abort, so unlike the DocData case the status is 0.
    EXPECT_EQ(rec.status, 0);
    EXPECT_FALSE(rec.ok);
}

TEST_F(HttpRequestTest, DeletingRequestsFromTheirHandlersIsSafe) {
    Recorded other;
    HttpRequest keeps;
    other.Attach(keeps);
    // A long download that keeps running while the others are deleted; it must still finish with
    // all 200000 bytes.
    keeps.URL = Url("/big/200000");
    keeps.GetASync();

    // Deleted outright while running, and deleted from inside DocData and RequestDone.
    auto* dropped = new HttpRequest;
    dropped->URL = Url("/drip");
    dropped->GetASync();

    auto* fromData = new HttpRequest;
    // A QPointer clears itself when its object is deleted, so the wait below can see that the
    // handler ran without touching freed memory.
    QPointer<HttpRequest> fromDataGuard(fromData);
    fromData->URL = Url("/drip");
    QObject::connect(fromData, &HttpRequest::DocData, [fromData] { delete fromData; });
    fromData->GetASync();

    auto* fromDone = new HttpRequest;
    QPointer<HttpRequest> fromDoneGuard(fromDone);
    fromDone->URL = Url("/echo");
    QObject::connect(fromDone, &HttpRequest::RequestDone, [fromDone] { delete fromDone; });
    fromDone->GetASync();

    // A short wait with an always-false condition lets the requests get under way before dropped
    // is deleted from outside any handler.
    WaitUntil([] { return false; }, 30);
    delete dropped;
    ASSERT_TRUE(WaitUntil([&] { return !fromDataGuard && !fromDoneGuard && other.Done(); }));
    EXPECT_TRUE(other.ok);
    EXPECT_EQ(other.body.size(), 200000);
}

TEST_F(HttpRequestTest, RedirectsStartNewDocumentsUpToTheLimit) {
    struct Case {
        int hops;
        int maxRedirects;
        bool ok;
        std::string trace;
    };
    // Each case expects one B per document. Three hops within a limit of 10 give four B entries
    // (three redirect replies and the landing page), then D and R. Going over the limit ends with
    // R after the last allowed redirect, and the status stays 302.
    for (const Case& c : {Case{3, 10, true, "BBBBDR"}, Case{2, 2, true, "BBBDR"},
                          Case{3, 2, false, "BBBR"}, Case{1, 0, false, "BR"}}) {
        NetLimits limits;
        limits.MaxRedirects = c.maxRedirects;
        SetNetLimits(limits);
        HttpRequest request;
        Recorded rec;
        rec.Attach(request);
        request.URL = Url("/redirect/" + std::to_string(c.hops));
        request.GetASync();
        ASSERT_TRUE(WaitUntil([&] { return rec.Done(); }));
        EXPECT_EQ(rec.ok, c.ok) << c.hops << " hops, limit " << c.maxRedirects;
        EXPECT_EQ(rec.trace, c.trace) << c.hops << " hops, limit " << c.maxRedirects;
        if (c.ok) {
            EXPECT_EQ(rec.status, 200);
            EXPECT_EQ(rec.body, "landed");
        } else {
            EXPECT_EQ(rec.status, 302);
            EXPECT_TRUE(rec.reason.contains("redirect", Qt::CaseInsensitive))
                << rec.reason.toStdString();
        }
    }
}

TEST_F(HttpRequestTest, BodyCapKeepsWhatArrivedAsACompleteReply) {
    struct Case {
        std::size_t cap;
        int size;
        bool truncated;
    };
    // Cap 1000 with 1000 bytes fits exactly, so nothing is cut. Cap 0 with 10 bytes keeps nothing,
    // yet the reply still counts as OK and truncated.
    for (const Case& c : {Case{1000, 5000, true}, Case{1000, 1000, false},
                          Case{100000, 1000000, true}, Case{0, 10, true}}) {
        NetLimits limits;
        limits.BodyCap = c.cap;
        SetNetLimits(limits);
        HttpRequest request;
        Recorded rec;
        rec.Attach(request);
        request.URL = Url("/big/" + std::to_string(c.size));
        request.GetASync();
        ASSERT_TRUE(WaitUntil([&] { return rec.Done(); }));
        // kept = min(cap, size), for example 1000 for the 5000-byte reply.
        const auto kept = std::min<std::size_t>(c.cap, c.size);
        EXPECT_TRUE(rec.ok) << c.cap << "/" << c.size;
        EXPECT_EQ(rec.status, 200);
        EXPECT_EQ(rec.reason, "OK");
        EXPECT_EQ(static_cast<std::size_t>(rec.body.size()), kept);
        EXPECT_EQ(rec.data, rec.body);
        EXPECT_EQ(request.Truncated(), c.truncated) << c.cap << "/" << c.size;
    }
}

TEST_F(HttpRequestTest, SyncGetInsideAnAsyncHandler) {
    // A handler that waits for a synchronous fetch must not stall or confuse other requests.
    HttpRequest outer;
    Recorded rec;
    rec.Attach(outer);
    SyncResult inner;
    HttpRequest parallel;
    Recorded parallelRec;
    parallelRec.Attach(parallel);
    // The handler runs during outer's first document event. It starts another async request and
    // then blocks on SyncGet with a limit of 5000.
    QObject::connect(&outer, &HttpRequest::DocBegin, [&] {
        parallel.URL = Url("/big/50000");
        parallel.GetASync();
        inner = SyncGet(Url("/slow/50"), 5000);
    });
    outer.URL = Url("/drip");
    outer.GetASync();
    ASSERT_TRUE(WaitUntil([&] { return inner.Ok && parallelRec.Done(); }));
    EXPECT_EQ(inner.Body, "slow");
    EXPECT_EQ(parallelRec.body.size(), 50000);
    // outer is still running at this point and only ends after the Abort below.
    EXPECT_FALSE(rec.Done());
    outer.Abort();
    ASSERT_TRUE(WaitUntil([&] { return rec.Done(); }));
    EXPECT_EQ(rec.doneCount, 1);
}

}  // namespace
}  // namespace kestrix::net::test
