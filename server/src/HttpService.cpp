// The one file that includes httplib.h: it turns httplib's requests into
// WebRequest and the answers back.
#include "HttpService.h"

#include <httplib.h>

#include <iostream>
#include <mutex>

#include "Service.h"

namespace kestrix::server {
namespace {

// httplib rejects request bodies larger than this 64 KiB limit.
constexpr std::size_t kMaxBody = 64 * 1024;

bool IsFormBody(const httplib::Request& req) {
    std::string type = req.get_header_value("Content-Type");
    // This is a prefix test, so a header such as "application/x-www-form-urlencoded;
    // charset=UTF-8" still counts as a form.
    return type.rfind("application/x-www-form-urlencoded", 0) == 0;
}

// Serialises log lines written from the pool threads so they do not interleave on stderr.
std::mutex gLogMutex;

}  // namespace

// The handler holds a reference to *service_. Members are destroyed in reverse order, so server_
// goes before service_, and service_ must stay declared first.
HttpService::HttpService(DataPaths paths, Config config, Store& store, ServeOptions options)
    : service_(std::make_unique<Service>(std::move(paths), std::move(config), store,
                                         std::move(options))),
      server_(std::make_unique<httplib::Server>()) {
    Service& service = *service_;
    httplib::Server& svr = *server_;
    std::size_t threads = static_cast<std::size_t>(service.Settings().threads);
    // Each worker thread runs one request at a time, so Settings().threads caps how many requests
    // run at once.
    svr.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    svr.set_payload_max_length(kMaxBody);
    // Headers and body go out in separate writes; without this, delayed
    // acknowledgements hold every keep-alive reply back by about 40 ms.
    svr.set_tcp_nodelay(true);
    svr.set_read_timeout(10, 0);
    svr.set_write_timeout(10, 0);
    svr.set_keep_alive_max_count(1000);
    svr.set_keep_alive_timeout(5);

    // Every method and path ends up in Service::Handle. This lambda only copies the request fields
    // into WebRequest and copies WebResponse back.
    auto handler = [&service](const httplib::Request& req, httplib::Response& res) {
        WebRequest request;
        request.method = req.method;
        request.path = req.path;
        request.target = req.target;
        request.query = std::string(QueryOf(req.target));
        request.remoteAddr = req.remote_addr;
        request.params = QueryParams(request.query);
        if (req.method == "POST" && IsFormBody(req)) {
            request.body = req.body;
            // Form fields from the body are appended after the query parameters, so both sources
            // reach the service.
            request.params.Append(req.body);
        }
        WebResponse response;
        service.Handle(request, response);
        res.status = response.status;
        if (!response.location.empty()) res.set_header("Location", response.location);
        res.set_header("X-Content-Type-Options", "nosniff");
        if (response.noStore) {
            res.set_header("Cache-Control", "no-store");
            res.set_header("Referrer-Policy", "no-referrer");
        }
        // set_content writes the Content-Type header itself, taking it from response.contentType.
        res.set_content(std::move(response.body), response.contentType.c_str());
    };
    svr.Get(".*", handler);
    svr.Post(".*", handler);
    // Any exception a handler throws becomes a 500 with a fixed body, so no exception text reaches
    // the client.
    svr.set_exception_handler([](const httplib::Request&, httplib::Response& res,
                                 std::exception_ptr) {
        res.status = 500;
        res.set_content("result=internal", "text/plain; charset=utf-8");
    });
    if (!service.Options().quiet) {
        // The path only: queries carry passwords.
        svr.set_logger([](const httplib::Request& req, const httplib::Response& res) {
            std::lock_guard lock(gLogMutex);
            std::cerr << req.remote_addr << " " << req.method << " " << req.path << " "
                      << res.status << "\n";
        });
    }
}

HttpService::~HttpService() = default;

bool HttpService::Bind(std::string& error) {
    const ServeOptions& o = service_->Options();
    if (o.port == 0) {
        // With port 0, httplib picks a free port and returns it, or -1 on failure.
        port_ = server_->bind_to_any_port(o.host);
    } else {
        port_ = server_->bind_to_port(o.host, o.port) ? o.port : -1;
    }
    if (port_ <= 0) {
        error = "cannot listen on " + o.host + ":" + std::to_string(o.port);
        return false;
    }
    std::string base = o.baseUrl.empty() ? service_->Settings().baseUrl : o.baseUrl;
    if (base.empty()) {
        std::string host = o.host.find(':') != std::string::npos ? "[" + o.host + "]" : o.host;
        if (host == "0.0.0.0" || host == "[::]") host = "127.0.0.1";
        base = "http://" + host + ":" + std::to_string(port_);
    }
    while (!base.empty() && base.back() == '/') base.pop_back();
    service_->SetBaseUrl(base);
    return true;
}

int HttpService::Port() const { return port_; }

bool HttpService::Listen() { return server_->listen_after_bind(); }

void HttpService::Stop() { server_->stop(); }

}  // namespace kestrix::server
