#pragma once
// The rank check: walks the result pages of a configured search backend for
// the given keywords and finds the first result that belongs to the site.

#include <functional>
#include <string>

#include "Config.h"
#include "PageFetcher.h"

namespace kestrix::server {

struct RankRequest {
    std::string engine;    // backend name as the program sends it
    std::string site;      // address, with or without scheme
    std::string keywords;  // words separated by spaces or "+"
    std::string pages;     // number of result pages to search, as sent
};

struct RankAnswer {
    bool found = false;
    int position = 0;  // 1-based over all pages searched
    int page = 0;
    int pagesSearched = 0;
    std::string sentence;  // the "result" text for the program
};

using PageGetter = std::function<FetchResult(const std::string& url)>;

RankAnswer CheckRank(const Config& config, const std::string& baseUrl, const RankRequest& request,
                     const PageGetter& get);

// True when a result link belongs to the site (same host, a leading "www."
// ignored on both, and under the site's path when it has one).
bool ResultMatchesSite(const std::string& resultUrl, const std::string& site);

}  // namespace kestrix::server
