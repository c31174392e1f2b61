#pragma once
// Demo pages served under /demo/ for a local setup and the tests: submission
// targets that answer like real ones (FFA link pages, an FFA network,
// directories with a category parameter, engines with and without success
// texts, a missing page, one asking to validate, a slow one), a small web
// site whose meta tags and links can be fetched, and a search page over a
// fixed set of sites for the rank check.

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Web.h"

namespace kestrix::server {

struct SearchSite {
    std::string url;
    std::string title;
    std::string words;  // lower-case title and keywords, for matching
};

// Lines of "address | title | keywords" ("#" starts a comment).
std::vector<SearchSite> ReadSearchIndex(const std::string& text);

// The index entries for a query, best first: sites matching more of the
// words come first, ties in index order. Sites matching none are left out.
std::vector<const SearchSite*> SearchIndex(const std::vector<SearchSite>& index,
                                           const std::string& query);

class DemoTargets {
public:
    explicit DemoTargets(std::string searchIndexText);
    // True when the path belongs to the demo pages (the response is filled).
    bool Handle(const WebRequest& request, WebResponse& response);

private:
    void Submission(const WebRequest& request, WebResponse& response, const std::string& kind);
    void FfaPage(const WebRequest& request, WebResponse& response, const std::string& page);
    void Search(const WebRequest& request, WebResponse& response);
    bool Site(const WebRequest& request, WebResponse& response);

    std::vector<SearchSite> index_;
    std::mutex mutex_;
    std::map<std::string, std::deque<std::pair<std::string, std::string>>> ffaLinks_;
};

}  // namespace kestrix::server
