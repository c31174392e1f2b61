/*
 * Helpers for the network tests, all on the loopback interface. Raw sockets pick free ports and
 * probe for listeners. An httplib server runs its fixed routes on its own thread, and a listening
 * socket that never accepts plays a peer that never replies. Child servers are launched on a port
 * chosen beforehand and waited for until they listen. WaitUntil runs a Qt event loop so
 * asynchronous requests progress while a test waits, and Recorded hooks a request's signals into a
 * compact trace plus the last values reported.
 */
#include "TestServers.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include <httplib.h>

namespace kestrix::net::test {

namespace {

// Binding to port 0 lets the kernel choose a free loopback port; getsockname reads the choice
// back, converted from network byte order. The caller owns the returned descriptor.
int BoundSocket(int* port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    *port = ntohs(addr.sin_port);
    return fd;
}

}  // namespace

// Closing the socket frees the port again, so connections to it are refused. The child servers
// also use it to get a port number for their own listener.
int ClosedPort() {
    int port = 0;
    ::close(BoundSocket(&port));
    return port;
}

// Polls every 20 ms with a fresh socket per attempt, each closed at once. The answer is true on
// the first accepted connect and false once timeoutMs has passed. The thread sleeps between
// attempts and runs no Qt events.
bool WaitForPort(int port, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(port));
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        ::close(fd);
        if (ok)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// A condition that already holds returns without running any loop. Otherwise a 5 ms timer
// re-checks cond and the deadline from inside a local event loop, so queued signals and network
// events keep being delivered. The final cond() call gives the answer even when the loop ended on
// the deadline.
bool WaitUntil(const std::function<bool()>& cond, int timeoutMs) {
    if (cond())
        return true;
    QEventLoop loop;
    QElapsedTimer elapsed;
    elapsed.start();
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (cond() || elapsed.elapsed() > timeoutMs)
            loop.quit();
    });
    tick.start(5);
    loop.exec();
    return cond();
}

HttpTestServer::HttpTestServer() : server_(std::make_unique<httplib::Server>()) {
    auto& s = *server_;
    // Enough workers for every test's kept-alive connections plus a barrier of eight.
    s.new_task_queue = [] { return new httplib::ThreadPool(48); };
    // Kept-alive connections that stay idle are dropped after one second rather than lingering.
    s.set_keep_alive_timeout(1);

    // Only the listed headers are echoed, always in this order, so a test can compare whole
    // answers. Query parameters follow in the order req.params holds them, and the body comes
    // last.
    auto echo = [](const httplib::Request& req, httplib::Response& res) {
        std::string out = "method=" + req.method + "\n";
        for (const char* h : {"Accept", "User-Agent", "Referer", "Content-Type", "Content-Length",
                              "Via", "X-Evil"}) {
            if (req.has_header(h))
                out += std::string(h) + "=" + req.get_header_value(h) + "\n";
        }
        for (const auto& [k, v] : req.params)
            out += "param " + k + "=" + v + "\n";
        out += "body=" + req.body + "\n";
        res.set_content(out, "text/plain");
    };
    s.Get("/echo", echo);
    s.Post("/echo", echo);
    // The regex admits digits only, and the number in the path becomes the status code as it
    // stands.
    s.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        res.status = std::stoi(req.matches[1]);
        res.set_content("status " + std::string(req.matches[1]), "text/plain");
    });
    // Each hop points to the next lower count, so /redirect/2 gives two 302 answers (2, then 1)
    // before 0 answers 200 "landed".
    s.Get(R"(/redirect/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        const int n = std::stoi(req.matches[1]);
        if (n == 0) {
            res.set_content("landed", "text/plain");
            return;
        }
        res.status = 302;
        res.set_header("Location", "/redirect/" + std::to_string(n - 1));
        res.set_content("hop " + std::to_string(n), "text/plain");
    });
    s.Get(R"(/big/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(std::string(std::stoul(req.matches[1]), 'x'), "text/plain");
    });
    s.Get("/drip", [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
            // offset counts the bytes sent so far in 5-byte ticks: writes happen at offsets 0
            // through 2500, which is 501 ticks of 20 ms each, about 10 s, before done() ends the
            // stream.
            if (offset > 500 * 5) {  // 10 s worth of ticks
                sink.done();
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return sink.write("tick\n", 5);
        });
    });
    // The handler threads share this state through shared_ptrs captured by value. Each arrival
    // raises the count and wakes the waiters; a request answers "together" once at least n have
    // arrived, otherwise "alone" after 5 s. The count is never lowered, so it keeps adding up
    // across requests on the same server.
    auto barrier = std::make_shared<std::pair<std::mutex, std::condition_variable>>();
    auto inside = std::make_shared<int>(0);
    s.Get(R"(/barrier/(\d+))",
          [barrier, inside](const httplib::Request& req, httplib::Response& res) {
              const int n = std::stoi(req.matches[1]);
              std::unique_lock lock(barrier->first);
              ++*inside;
              barrier->second.notify_all();
              const bool met = barrier->second.wait_for(lock, std::chrono::seconds(5),
                                                        [&] { return *inside >= n; });
              res.set_content(met ? "together" : "alone", "text/plain");
          });
    s.Get(R"(/slow/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(req.matches[1])));
        res.set_content("slow", "text/plain");
    });

    // Binding before the listen thread starts means port_ is known before any client could
    // connect.
    port_ = s.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // Spinning until is_running ensures the server already serves when the constructor returns, so
    // tests can connect at once.
    while (!server_->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// stop() makes listen_after_bind return, which lets the thread be joined.
HttpTestServer::~HttpTestServer() {
    server_->stop();
    thread_.join();
}

std::string HttpTestServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

// The socket listens but never calls accept, so the kernel completes connections into the backlog
// of 16 while no byte ever comes back.
SilentServer::SilentServer() {
    fd_ = BoundSocket(&port_);
    ::listen(fd_, 16);
}

SilentServer::~SilentServer() {
    ::close(fd_);
}

// Tries SIGTERM with a 2 s wait first, then kills the process and waits again to reap it.
ChildServer::~ChildServer() {
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        if (!process_.waitForFinished(2000))
            process_.kill();
        process_.waitForFinished(2000);
    }
}

// port_ must already be set by the derived class, since success means something answers on it.
// Every failure leaves started_ false and puts the reason in why_. The child's output is
// discarded.
bool ChildServer::Launch(const QString& program, const QStringList& args) {
    if (program.isEmpty() || !QFile::exists(program)) {
        why_ = program + " is not installed";
        return false;
    }
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.setStandardErrorFile(QProcess::nullDevice());
    process_.start(program, args);
    if (!process_.waitForStarted(5000)) {
        why_ = program + " did not start";
        return false;
    }
    if (!WaitForPort(port_)) {
        why_ = program + " does not listen";
        return false;
    }
    started_ = true;
    return true;
}

TinyProxy::TinyProxy() {
    // The port is chosen before the configuration is written so the file and port_ agree. The file
    // lives in dir_, a temporary folder owned by the object.
    port_ = ClosedPort();
    const QString conf = dir_.filePath("tinyproxy.conf");
    QFile f(conf);
    f.open(QIODevice::WriteOnly);
    f.write(QStringLiteral("Port %1\nListen 127.0.0.1\nTimeout 30\nAllow 127.0.0.1\n"
                           "LogLevel Critical\nMaxClients 50\n")
                .arg(port_)
                .toUtf8());
    f.close();
    // The result of Launch is kept only in Started() and Why(), so tests must check them.
    Launch(QStringLiteral(KESTRIX_TINYPROXY), {"-d", "-c", conf});
}

FtpServer::FtpServer(const QString& folder, const QString& user, const QString& password) {
    // The port is picked the same way as for the proxy. The script takes the port, user, password
    // and folder from its arguments and grants that user read-only rights ("elr").
    port_ = ClosedPort();
    // As "python3 -m pyftpdlib", without the pause after a failed sign-in.
    static const char* script = R"(
import sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
port, user, password, folder = sys.argv[1:5]
authorizer = DummyAuthorizer()
authorizer.add_user(user, password, folder, perm="elr")
FTPHandler.authorizer = authorizer
FTPHandler.auth_failed_timeout = 0
FTPServer(("127.0.0.1", int(port)), FTPHandler).serve_forever()
)";
    Launch(QStringLiteral(KESTRIX_SYSTEM_PYTHON),
           {"-c", script, QString::number(port_), user, password, folder});
}

// The connections capture this, so the Recorded object must outlive the request's signals.
// Consecutive DocData signals collapse into one "D", so a two-chunk document traces "BDR".
// DocBegin clears data so only the latest document's chunks stay. Each RequestDone overwrites the
// result fields and raises doneCount.
void Recorded::Attach(HttpRequest& request) {
    QObject::connect(&request, &HttpRequest::DocBegin, [this] {
        trace += "B";
        data.clear();
    });
    QObject::connect(&request, &HttpRequest::DocData, [this](const QByteArray& chunk) {
        if (trace.empty() || trace.back() != 'D')
            trace += "D";
        data += chunk;
    });
    QObject::connect(&request, &HttpRequest::RequestDone,
                     [this](int t, int s, const QString& r, const QByteArray& b, bool o) {
                         trace += "R";
                         ++doneCount;
                         tag = t;
                         status = s;
                         reason = r;
                         body = b;
                         ok = o;
                     });
}

}  // namespace kestrix::net::test
