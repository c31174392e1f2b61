#pragma once
// The web service: the scripts the program calls, its pages, the password
// reset pages and the demo targets, served over HTTP.

#include <functional>
#include <memory>
#include <string>

#include "Config.h"

namespace kestrix::server {

struct ServeOptions {
    std::string host = "127.0.0.1";
    int port = 8417;               // 0: any free port
    std::string baseUrl;           // overrides the configured one
    bool allowPrivateFetch = false;  // local testing only: fetch loopback/private pages
    bool quiet = false;            // no request log
};

class Store;
class Service;
}  // namespace kestrix::server

namespace httplib {
class Server;
}

namespace kestrix::server {

// Serves until Stop() is called (from any thread) or binding fails.
class HttpService {
public:
    HttpService(DataPaths paths, Config config, Store& store, ServeOptions options);
    ~HttpService();

    // Binds; false with `error` set when the address cannot be used.
    bool Bind(std::string& error);
    int Port() const;
    // Runs the accept loop; returns after Stop().
    bool Listen();
    void Stop();

private:
    std::unique_ptr<Service> service_;
    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
};

}  // namespace kestrix::server
