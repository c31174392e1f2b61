/*
 * Checks where a site ranks for some keywords on a configured search backend. CheckRank first
 * validates the site, keywords, backend name and page count, each failure becoming a sentence. It
 * then fetches result pages one at a time through the caller's PageGetter, filling each page into
 * the backend's URL template. Result links are counted across pages and tested with
 * ResultMatchesSite, and the first match ends the walk. Both the site and each link are reduced by
 * KeyOf to a host and path before they are compared.
 */
#include "RankChecker.h"

#include <algorithm>
#include <cctype>

#include "HtmlMeta.h"
#include "Query.h"
#include "Reply.h"

namespace kestrix::server {
namespace {

// Searching resumes after the inserted value, so a value that contains the token cannot make the
// loop run forever.
void ReplaceAll(std::string& text, const std::string& token, const std::string& value) {
    std::size_t pos = 0;
    while ((pos = text.find(token, pos)) != std::string::npos) {
        text.replace(pos, token.size(), value);
        pos += value.size();
    }
}

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

struct SiteKey {
    std::string host;
    std::string path;
};

SiteKey KeyOf(const std::string& address) {
    std::string a = address;
    std::size_t scheme = a.find("://");
    if (scheme != std::string::npos) a.erase(0, scheme + 3);
    std::size_t end = a.find_first_of("/?#");
    SiteKey key{Lower(a.substr(0, end)), end == std::string::npos ? "" : a.substr(end)};
    std::size_t q = key.path.find_first_of("?#");
    if (q != std::string::npos) key.path.resize(q);
    while (!key.path.empty() && key.path.back() == '/') key.path.pop_back();
    std::size_t colon = key.host.find(':');
    if (colon != std::string::npos) key.host.resize(colon);
    if (key.host.rfind("www.", 0) == 0) key.host.erase(0, 4);
    return key;
}

}  // namespace

// A site with an empty host matches nothing. Adding "/" before the prefix test keeps "/shop" from
// matching "/shopping" while "/shop/cart" still matches.
bool ResultMatchesSite(const std::string& resultUrl, const std::string& site) {
    SiteKey want = KeyOf(site);
    SiteKey got = KeyOf(resultUrl);
    if (want.host.empty() || want.host != got.host) return false;
    if (want.path.empty()) return true;
    return got.path == want.path || got.path.rfind(want.path + "/", 0) == 0;
}

RankAnswer CheckRank(const Config& config, const std::string& baseUrl, const RankRequest& request,
                     const PageGetter& get) {
    RankAnswer answer;
    // The program joins keywords with "%2b" before it sends them; once the
    // query is decoded that is "+", or "%2b" when the program encoded the
    // value as a whole. Both, and plain spaces, separate keywords.
    std::string words = request.keywords;
    // The "%2b" joiners must be replaced before "+" becomes a space. For example,
    // "seo%2btools+web" ends up as "seo tools web".
    for (const char* joiner : {"%2b", "%2B"}) {
        std::size_t pos;
        while ((pos = words.find(joiner)) != std::string::npos) words.replace(pos, 3, " ");
    }
    std::replace(words.begin(), words.end(), '+', ' ');
    words = CollapseSpace(words);
    std::string site = CollapseSpace(request.site);
    if (site.empty()) {
        answer.sentence = "Please enter the address of your site.";
        return answer;
    }
    if (words.empty()) {
        answer.sentence = "Please enter one or more keywords.";
        return answer;
    }
    SearchBackend backend;
    if (!config.FindSearchBackend(request.engine, backend)) {
        answer.sentence = "The search engine \"" + CollapseSpace(request.engine) +
                          "\" is not supported. Choose one of: " + config.SearchBackendNames() +
                          ".";
        return answer;
    }
    int pages = 0;
    std::string p = CollapseSpace(request.pages);
    // At most three digits are accepted, so stoi cannot overflow, and "0" is refused. An allowed
    // count is then capped at maxRankPages, so "50" with a cap of 10 searches 10 pages.
    if (p.empty() || p.size() > 3 || !std::all_of(p.begin(), p.end(), [](unsigned char c) {
            return std::isdigit(c);
        }) || (pages = std::stoi(p)) < 1) {
        answer.sentence = "The number of pages to search must be a whole number from 1 to " +
                          std::to_string(config.maxRankPages) + ".";
        return answer;
    }
    pages = std::min(pages, config.maxRankPages);

    std::string query;
    {
        std::size_t pos = 0;
        // Each word is encoded on its own and the words are joined with "+". Because CollapseSpace
        // left single spaces only, "seo tools" becomes "seo+tools" with no empty words.
        while (pos < words.size()) {
            std::size_t sp = words.find(' ', pos);
            if (!query.empty()) query += '+';
            query += EncodeComponent(words.substr(pos, sp == std::string::npos ? sp : sp - pos));
            if (sp == std::string::npos) break;
            pos = sp + 1;
        }
    }
    std::string base = baseUrl;
    while (!base.empty() && base.back() == '/') base.pop_back();

    int position = 0;
    for (int page = 1; page <= pages; ++page) {
        std::string url = backend.urlTemplate;
        ReplaceAll(url, "{BASE}", base);
        ReplaceAll(url, "{query}", query);
        ReplaceAll(url, "{page}", std::to_string(page));
        // "{start}" is the zero-based offset of the page's first result. With 10 per page, page 3
        // starts at 20.
        ReplaceAll(url, "{start}", std::to_string((page - 1) * backend.perPage));
        ReplaceAll(url, "{per_page}", std::to_string(backend.perPage));
        FetchResult r = get(url);
        // Only a failure on the first page is reported as unreachable. A failure on a later page
        // ends the walk, and the answer reports the pages searched so far.
        if (!r.ok || r.status >= 400) {
            if (page == 1) {
                answer.sentence = "I could not reach " + backend.name + ", please try again later.";
                return answer;
            }
            break;
        }
        PageMeta meta = ParseHtml(PageToUtf8(r.body, r.contentType));
        // Links are resolved against the address after redirects when one is given, otherwise
        // against the requested one.
        std::string searchHost = HostOf(r.finalUrl.empty() ? url : r.finalUrl);
        int onPage = 0;
        for (const HtmlAnchor& a : meta.anchors) {
            std::string link = ResolveUrl(r.finalUrl.empty() ? url : r.finalUrl, a.href);
            if (link.empty()) continue;
            // Without a result class, every absolute http or https link that leaves the search
            // host counts as a result. With a class set, only anchors that carry it count.
            if (backend.resultClass.empty()) {
                std::string lower = Lower(link.substr(0, 8));
                bool web = lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
                if (!web || HostOf(link) == searchHost) continue;
            } else if (!HasClass(a.classes, backend.resultClass)) {
                continue;
            }
            ++onPage;
            // The position runs on across pages, so the first result on page 2 with 10 results per
            // page is number 11.
            ++position;
            if (ResultMatchesSite(link, site)) {
                answer.found = true;
                answer.position = position;
                answer.page = page;
                answer.sentence = "Your site " + site + " is ranked number " +
                                  std::to_string(position) + " on " + backend.name + " for \"" +
                                  words + "\" (result page " + std::to_string(page) + ").";
                return answer;
            }
        }
        // A page without results ends the walk. pagesSearched then stays at the last page that had
        // results, which is 0 when page 1 had none.
        if (onPage == 0) break;  // no more results
        answer.pagesSearched = page;
    }
    answer.sentence = "Your site " + site + " was not found in the first " +
                      std::to_string(answer.pagesSearched) +
                      (answer.pagesSearched == 1 ? " page" : " pages") + " of " + backend.name +
                      " results for \"" + words + "\".";
    return answer;
}

}  // namespace kestrix::server
