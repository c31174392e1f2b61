#pragma once
// The handlers of the web service, free of the HTTP library.

#include <mutex>
#include <string>

#include "Config.h"
#include "DemoTargets.h"
#include "HttpService.h"
#include "RateLimiter.h"
#include "Store.h"
#include "Web.h"

namespace kestrix::server {

class Service {
public:
    Service(DataPaths paths, Config config, Store& store, ServeOptions options);

    // Answers one request; every failure becomes a reply, never an exception.
    void Handle(const WebRequest& request, WebResponse& response);

    void SetBaseUrl(std::string url) { baseUrl_ = std::move(url); }
    const std::string& BaseUrl() const { return baseUrl_; }
    const ServeOptions& Options() const { return options_; }
    const Config& Settings() const { return config_; }

private:
    void Login(const WebRequest& request, WebResponse& response);
    void Forgot(const WebRequest& request, WebResponse& response);
    void ReadData(const WebRequest& request, WebResponse& response);
    void MetaTags(const WebRequest& request, WebResponse& response, bool withLinks);
    void SiteRanker(const WebRequest& request, WebResponse& response);
    void Template(const WebRequest& request, WebResponse& response);
    void UpdatePage(const WebRequest& request, WebResponse& response);
    void ResetPage(const WebRequest& request, WebResponse& response);
    bool StaticPage(const std::string& name, WebResponse& response);

    enum class Check { Ok, UnknownAccount, BadPassword, Throttled };
    // Checks e-mail and password with the failure limits; `account` is set
    // on success.
    Check CheckCredentials(const std::string& email, const std::string& password,
                           const std::string& address, Account& account);

    DataPaths paths_;
    Config config_;
    Store& store_;
    ServeOptions options_;
    std::string baseUrl_;
    RateLimiter failures_;
    RateLimiter resetRequests_;
    DemoTargets demo_;
};

}  // namespace kestrix::server
