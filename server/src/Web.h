#pragma once
// A request and a response as the service's handlers see them, so that the
// handlers do not depend on the HTTP library.

#include <string>

#include "Query.h"

namespace kestrix::server {

struct WebRequest {
    std::string method;
    std::string path;    // decoded path, no query
    std::string target;  // the raw target as sent
    std::string query;   // the raw query
    std::string body;
    std::string remoteAddr;
    QueryParams params;  // query and form body together, query first
};

struct WebResponse {
    int status = 200;
    std::string contentType = "text/html; charset=utf-8";
    std::string body;
    std::string location;  // for redirects
    bool noStore = false;  // keep it out of caches (reset pages)
};

}  // namespace kestrix::server
