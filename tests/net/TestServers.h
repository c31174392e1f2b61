#pragma once
// Servers and helpers for the network tests, all on 127.0.0.1.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "net/HttpClient.h"

namespace httplib {
class Server;
}

namespace kestrix::net::test {

// A port nobody listens on (bound, then closed again).
int ClosedPort();

// True once something accepts connections on the port.
bool WaitForPort(int port, int timeoutMs = 5000);

// Runs the event loop until cond() holds or the time is up; answers cond().
bool WaitUntil(const std::function<bool()>& cond, int timeoutMs = 10000);

// An HTTP server on its own thread with the routes the tests use:
//   /echo          GET or POST: "name=value" lines for the method, the request headers that matter,
//                  the query parameters and the body
//   /status/N      status N, body "status N"
//   /redirect/N    302 to /redirect/N-1 (body "hop N"); /redirect/0 answers 200 "landed"
//   /big/N         N bytes of "x"
//   /drip          "tick\n" every 20 ms for up to 10 s
//   /barrier/N     waits (5 s at most) until N requests are inside this route, then answers
//                  "together" (or "alone" when they never met)
//   /slow/MS       answers "slow" after MS milliseconds
class HttpTestServer {
public:
    HttpTestServer();
    ~HttpTestServer();
    int Port() const { return port_; }
    std::string Url(const std::string& path) const;

private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
};

// Listens and never accepts: connections succeed and no reply ever comes.
class SilentServer {
public:
    SilentServer();
    ~SilentServer();
    int Port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// A child process serving on a free port, stopped with the object.
class ChildServer {
public:
    ~ChildServer();
    bool Started() const { return started_; }
    int Port() const { return port_; }
    const QString& Why() const { return why_; }

protected:
    bool Launch(const QString& program, const QStringList& args);
    QProcess process_;
    int port_ = 0;
    bool started_ = false;
    QString why_;
};

// tinyproxy with a generated configuration.
class TinyProxy : public ChildServer {
public:
    TinyProxy();

private:
    QTemporaryDir dir_;
};

// pyftpdlib serving a folder to one user.
class FtpServer : public ChildServer {
public:
    FtpServer(const QString& folder, const QString& user, const QString& password);
};

// What one HttpRequest signalled.
struct Recorded {
    std::string trace;  // "B" per DocBegin, "D" per DocData, "R" per RequestDone
    QByteArray data;    // DocData chunks of the last document
    int doneCount = 0;
    int tag = -1;
    int status = -1;
    QString reason;
    QByteArray body;
    bool ok = false;

    void Attach(HttpRequest& request);
    bool Done() const { return doneCount > 0; }
};

}  // namespace kestrix::net::test
