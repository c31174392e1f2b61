// The synchronous service fetch against local servers: retries, failure
// message, the reply list, the time limit and the encoding of query values.

#include "GuiTestSupport.h"

#include "gui/service/Login.h"
#include "gui/service/Settings.h"
#include "gui/shell/Butler.h"

#include <QLabel>
#include <QListView>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrlQuery>

using namespace kestrix;
using namespace kestrix::test;
using gui::TForm1;

namespace {

// Returns a handler that ignores the request and gives the same status and body every time, so
// Body("missing", 404) answers each retry with the same "404 Not Found" reply.
ScriptedServer::Handler Body(QByteArray body, int status = 200) {
    return [body, status](const ScriptedServer::Request&) {
        ScriptedServer::Answer answer;
        answer.status = status;
        answer.body = body;
        return answer;
    };
}

// The failure text handed to every Fetch; tests compare FormButler->LastHtml() with it to tell
// that the failure path showed its message.
const QString kFailure = "<b>Butler has a message!</b> It failed.";

}  // namespace

class FetchTest : public QObject {
    Q_OBJECT
private slots:
    // Each test gets a new program folder and a new main window, so no reply or window state
    // carries over between tests.
    void init() {
        home_ = std::make_unique<ProgramHome>();
        form_ = StartMainWindow();
    }
    void cleanup() {
        // The window is destroyed before the program folder it was started on is removed and
        // KESTRIX_HOME is unset.
        form_.reset();
        home_.reset();
        // The settings folder is shared by the whole test program, so the 150 ms limit written by
        // silentServiceEndsAtTheTimeLimit is put back here.
        gui::Settings::Write("fetchtimeout", "60000");
    }
    void replyArrivesWhileMainWindowWaits();
    void replyValues_data();
    void replyValues();
    void notFoundGivesSixAttemptsThenTheMessage();
    void unreachableHostKeepsThePreviousReply();
    void silentServiceEndsAtTheTimeLimit();
    void queryValuesReachTheScriptIntact();
    void anyReplyIsSafeToParse_data();
    void anyReplyIsSafeToParse();
    void fetchDuringAFetchLeavesItAlone();
    void gaugeTimer();

private:
    // Fetches with kFailure as the failure message and "Logging in" as the status text; true means
    // a reply was received.
    bool Fetch(const QString& url) {
        return form_->FormLogin->FetchServiceReply(url, kFailure, "Logging in");
    }
    std::unique_ptr<ProgramHome> home_;
    std::unique_ptr<TForm1> form_;
};

void FetchTest::replyArrivesWhileMainWindowWaits() {
    bool enabledDuring = true, gaugeDuring = false, timerDuring = false;
    QString statusDuring;
    // The handler runs in the test's own event loop while the fetch is in progress, so it sees the
    // window as it is mid-fetch; a fetch that blocked the event loop would never get this answer.
    ScriptedServer server([&](const ScriptedServer::Request&) {
        enabledDuring = form_->isEnabled();
        gaugeDuring = form_->CGauge2->isVisible() && form_->Label4->isVisible();
        timerDuring = form_->Timer1->isActive();
        statusDuring = form_->Label4->text();
        ScriptedServer::Answer answer;
        // The blank third line has to survive: four lines are expected in ReplyLines and four rows
        // in TMPListBox, CR LF pairs counting as one break.
        answer.body = "result=OK\r\nanv=abc\r\n\r\nlosen=xyz";
        return answer;
    });
    QVERIFY(Fetch("http://" + server.HostAndPort() + "/admin/vanta/login.php3"));
    QVERIFY(!enabledDuring);
    QVERIFY(gaugeDuring);
    QVERIFY(timerDuring);
    QCOMPARE(statusDuring, QString("Logging in"));
    QCOMPARE(form_->FormLogin->LastAttempts(), 1);
    QVERIFY(form_->isEnabled());
    QVERIFY(!form_->CGauge2->isVisible());
    QVERIFY(!form_->Label4->isVisible());
    QVERIFY(!form_->Timer1->isActive());
    const std::vector<std::string> lines = {"result=OK", "anv=abc", "", "losen=xyz"};
    QCOMPARE(form_->ReplyLines(), lines);
    QCOMPARE(form_->TMPListBox->model()->rowCount(), 4);
    QCOMPARE(form_->ReplyValue("losen"), std::string("xyz"));
    QCOMPARE(form_->FormButler->ShownCount(), 0);
}

// Each row pins one lookup rule: names match regardless of case, the first matching line wins, a
// line without = has no value, spaces are kept, the value is split at the first = only, a NUL ends
// the text, and a lone CR ends a line.
void FetchTest::replyValues_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("name with a capital R")
        << QByteArray("Result=OK") << QByteArray("result") << QByteArray("OK");
    QTest::newRow("first of two") << QByteArray("result=one\nresult=two") << QByteArray("result")
                                  << QByteArray("one");
    QTest::newRow("word without =")
        << QByteArray("result\nx=1") << QByteArray("result") << QByteArray();
    QTest::newRow("value untrimmed")
        << QByteArray("result=OK \r\n") << QByteArray("result") << QByteArray("OK ");
    QTest::newRow("value holds =")
        << QByteArray("url=a=b") << QByteArray("url") << QByteArray("a=b");
    // The explicit length 13 keeps the bytes after the NUL; built from a plain C string the body
    // would stop at "a=1" and the row would test nothing.
    QTest::newRow("NUL ends the text")
        << QByteArray("a=1\0result=OK", 13) << QByteArray("result") << QByteArray();
    QTest::newRow("CR alone ends a line")
        << QByteArray("x=1\rresult=yes\r") << QByteArray("result") << QByteArray("yes");
}

void FetchTest::replyValues() {
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, expected);
    ScriptedServer server(Body(body));
    QVERIFY(Fetch("http://" + server.HostAndPort() + "/x"));
    QCOMPARE(QByteArray::fromStdString(form_->ReplyValue(name.toStdString())), expected);
}

// A 404 counts as a failed attempt: the server records six requests, then the message is shown and
// the window is enabled again with gauge and timer stopped.
void FetchTest::notFoundGivesSixAttemptsThenTheMessage() {
    ScriptedServer server(Body("missing", 404));
    QVERIFY(!Fetch("http://" + server.HostAndPort() + "/admin/forgot.php3?email=a"));
    QCOMPARE(server.Requests().size(), 6);
    QCOMPARE(form_->FormLogin->LastAttempts(), 6);
    QCOMPARE(form_->FormButler->LastHtml(), kFailure);
    QVERIFY(form_->FormButler->isVisible());
    QVERIFY(form_->isEnabled());
    QVERIFY(!form_->CGauge2->isVisible());
    QVERIFY(!form_->Timer1->isActive());
}

// The second fetch fails on all six attempts against a port nobody listens on, yet the values of
// the first reply are still readable afterwards.
void FetchTest::unreachableHostKeepsThePreviousReply() {
    ScriptedServer server(Body("result=OK\nversionmanual=7"));
    QVERIFY(Fetch("http://" + server.HostAndPort() + "/x"));
    QVERIFY(!Fetch(QString("http://127.0.0.1:%1/x").arg(ClosedPort())));
    QCOMPARE(form_->FormLogin->LastAttempts(), 6);
    QCOMPARE(form_->ReplyValue("versionmanual"), std::string("7"));
    QCOMPARE(form_->FormButler->LastHtml(), kFailure);
    QVERIFY(form_->isEnabled());
}

// With a 150 ms limit and a server that never answers, the fetch still reaches six recorded
// requests before giving up with the message.
void FetchTest::silentServiceEndsAtTheTimeLimit() {
    QVERIFY(gui::Settings::Write("fetchtimeout", "150"));
    QCOMPARE(gui::Settings::FetchTimeoutMs(), 150);
    ScriptedServer server;
    server.SetSilent(true);
    QVERIFY(!Fetch("http://" + server.HostAndPort() + "/x"));
    QCOMPARE(server.Requests().size(), 6);
    QCOMPARE(form_->FormButler->LastHtml(), kFailure);
    QVERIFY(form_->isEnabled());
}

// The values hold &, #, +, spaces, = and %, which must be percent-encoded by ServiceUrl for the
// server to decode exactly three items back to the originals.
void FetchTest::queryValuesReachTheScriptIntact() {
    ScriptedServer server(Body("result=OK"));
    const QString email = "a&b#c+d e@example.org";
    const QString password = "p&ss=w rd#+%";
    const QString url =
        gui::ServiceUrl(server.HostAndPort(), "/admin/vanta/login.php3",
                        {{"email", email}, {"pass", password}, {"version", "4.03"}});
    QVERIFY(url.startsWith("http://" + server.HostAndPort() + "/admin/vanta/login.php3?email="));
    QVERIFY(Fetch(url));
    QCOMPARE(server.Requests().size(), 1);
    const QByteArray target = server.Requests().first().target;
    // Takes everything after the first '?' of the raw request target and decodes it the way a
    // server script would.
    QUrlQuery query(QString::fromLatin1(target.mid(target.indexOf('?') + 1)));
    QCOMPARE(query.queryItems(QUrl::FullyDecoded).size(), 3);
    QCOMPARE(query.queryItemValue("email", QUrl::FullyDecoded), email);
    QCOMPARE(query.queryItemValue("pass", QUrl::FullyDecoded), password);
    QCOMPARE(query.queryItemValue("version", QUrl::FullyDecoded), QString("4.03"));
    // An empty password is still sent.
    QCOMPARE(gui::ServiceUrl("h", "/s", {{"pass", ""}, {"version", "4.03"}}),
             QString("http://h/s?pass=&version=4.03"));
}

// Bodies meant to stress the line splitting: random bytes from a fixed seed of 42 so each run
// sends the same data, many empty lines, one 2 MB line of '=' and an empty reply.
void FetchTest::anyReplyIsSafeToParse_data() {
    QTest::addColumn<QByteArray>("body");
    QByteArray noise(3 * 1024 * 1024, '\0');
    QRandomGenerator generator(42);
    for (char& c : noise)
        c = static_cast<char>(generator.bounded(256));
    noise[0] = 'x';  // the first line is not cut short at once
    QTest::newRow("3 MB of noise") << noise;
    QTest::newRow("200,000 empty lines") << QByteArray(200000, '\n');
    QTest::newRow("one long line") << QByteArray(2 * 1024 * 1024, '=');
    QTest::newRow("empty") << QByteArray();
}

// Only a successful fetch and a lookup that returns are checked; the row count can never be
// negative.
void FetchTest::anyReplyIsSafeToParse() {
    QFETCH(QByteArray, body);
    ScriptedServer server(Body(body));
    QVERIFY(Fetch("http://" + server.HostAndPort() + "/x"));
    form_->ReplyValue("result");
    QVERIFY(form_->TMPListBox->model()->rowCount() >= 0);
}

// The handler starts a second fetch while the first is running; it must return false, and the
// first fetch must still finish with its own reply and no message shown.
void FetchTest::fetchDuringAFetchLeavesItAlone() {
    bool nested = true;
    ScriptedServer server([&](const ScriptedServer::Request&) {
        nested = form_->FormLogin->FetchServiceReply("http://127.0.0.1:1/", "nested", "again");
        ScriptedServer::Answer answer;
        answer.body = "result=OK";
        return answer;
    });
    QVERIFY(Fetch("http://" + server.HostAndPort() + "/x"));
    QVERIFY(!nested);
    QCOMPARE(form_->ReplyValue("result"), std::string("OK"));
    QCOMPARE(form_->FormButler->ShownCount(), 0);
}

// Drives Timer1Timer by hand, without any fetch. Traced from 0 of 20: the first tick keeps the
// caption, tick 2 shows "Connecting", tick 11 raises the maximum to 40 with "Verifying", tick 21
// raises it to 300 with "Downloading", and after 421 ticks the value stays capped at 300.
void FetchTest::gaugeTimer() {
    form_->CGauge2->setRange(0, 20);
    form_->CGauge2->setValue(0);
    struct Step {
        int ticks;
        int value;
        int maximum;
        const char* status;
    };
    form_->Label4->setText("caption");
    const Step steps[] = {{1, 1, 20, "caption"},         {1, 2, 20, "Connecting"},
                          {8, 10, 20, "Connecting"},     {1, 11, 40, "Verifying"},
                          {9, 20, 40, "Verifying"},      {1, 21, 300, "Downloading"},
                          {400, 300, 300, "Downloading"}};
    for (const Step& step : steps) {
        for (int i = 0; i < step.ticks; ++i)
            form_->Timer1Timer();
        QCOMPARE(form_->CGauge2->value(), step.value);
        QCOMPARE(form_->CGauge2->maximum(), step.maximum);
        QCOMPARE(form_->Label4->text(), QString(step.status));
    }
}

// Sets up the private environment before QApplication exists, then runs every slot of FetchTest.
KESTRIX_GUI_TEST_MAIN(FetchTest)
#include "FetchTest.moc"
