/*
 * Serves every path under /demo/ with pages that behave like outside submission targets, a small
 * static site and a search engine. Handle picks the page by exact path or prefix. The search page
 * ranks the index_ that the constructor builds once from text, and index_ is only read afterwards.
 * FFA link pages are the only state that changes between requests: ffaLinks_ keeps recent links
 * per page name and is touched only under mutex_, since requests may run at once.
 */
#include "DemoTargets.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <sstream>
#include <thread>

#include "Reply.h"
#include "Templates.h"

namespace kestrix::server {
namespace {

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// CollapseSpace does the work here; Trim is only a shorter name for it.
std::string Trim(const std::string& s) { return CollapseSpace(s); }

// Splits text into lower-cased words. Every byte that is not an ASCII letter or digit ends a word,
// except bytes of 0x80 and above, which stay inside words so UTF-8 letters are not split. The
// appended space flushes the last word, so "Blue-Widgets 2" gives "blue", "widgets", "2".
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (char c : text + " ") {
        if (std::isalnum(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80) {
            word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    return words;
}

// Categories the demo directory accepts, by its own codes.
const std::map<std::string, std::string>& DirectoryCategories() {
    // The keys are strings, so the map orders them "1", "10", "11", ..., "19", "2", ...; the
    // category select lists them in that order.
    static const std::map<std::string, std::string> codes = {
        {"1", "Autos"},          {"2", "Careers"},         {"3", "Classifieds"},
        {"4", "Computers"},      {"5", "Education"},       {"6", "Entertainment"},
        {"7", "Games"},          {"8", "Health"},          {"9", "Home"},
        {"10", "Lifestyle"},     {"11", "Local"},          {"12", "Money"},
        {"13", "News"},          {"14", "People"},         {"15", "Shopping"},
        {"16", "Small Business"}, {"17", "Sports"},        {"18", "Travel"},
        {"19", "Other"}};
    return codes;
}

// Builds a blank submission form posting back to the given action, with a category select only for
// the directory. The fields url, title, email and cat are the parameters Submission and FfaPage
// read.
std::string FormPage(const std::string& title, const std::string& action, bool withCategory) {
    std::string body =
        "<p>Add your site to " + HtmlEscape(title) + ".</p>\n<form action=\"" +
        HtmlEscape(action) +
        "\" method=\"post\">\n"
        "<div class=\"row\"><label>Site address</label><input type=\"text\" name=\"url\"></div>\n"
        "<div class=\"row\"><label>Title</label><input type=\"text\" name=\"title\"></div>\n"
        "<div class=\"row\"><label>E-mail</label><input type=\"text\" name=\"email\"></div>\n";
    if (withCategory) {
        body += "<div class=\"row\"><label>Category</label><select name=\"cat\">";
        for (const auto& [code, name] : DirectoryCategories())
            body += "<option value=\"" + code + "\">" + HtmlEscape(name) + "</option>";
        body += "</select></div>\n";
    }
    body += "<div class=\"row\"><input type=\"submit\" value=\"Add my site\"></div>\n</form>";
    return PageFrame(title, body);
}


// Unlike PageFrame, this inserts title, metas and body as raw HTML, with no escaping, so callers
// pass markup.
std::string SitePage(const std::string& title, const std::string& metas, const std::string& body) {
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n<title>" + title +
           "</title>\n" + metas + "</head>\n<body>\n" + body + "\n</body></html>\n";
}

}  // namespace

// Lines without a '|' are skipped. When there is no second '|', the rest of the line is the title
// and there are no keywords. For "example.com | Blue Widgets | repair, custom", words becomes the
// lower-cased title and keywords, which Words later splits into blue, widgets, repair, custom.
std::vector<SearchSite> ReadSearchIndex(const std::string& text) {
    std::vector<SearchSite> index;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::size_t a = line.find('|');
        if (a == std::string::npos) continue;
        std::size_t b = line.find('|', a + 1);
        SearchSite s;
        s.url = Trim(line.substr(0, a));
        s.title = Trim(line.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1));
        std::string keywords = b == std::string::npos ? "" : line.substr(b + 1);
        s.words = Lower(s.title + " " + keywords);
        if (!s.url.empty()) index.push_back(std::move(s));
    }
    return index;
}

// A site scores one point for each query word found among its words, and a repeated query word
// counts each time. An empty query has no words, so it returns nothing. The returned pointers
// point into index and stay valid only while that vector is unchanged.
std::vector<const SearchSite*> SearchIndex(const std::vector<SearchSite>& index,
                                           const std::string& query) {
    std::vector<std::string> terms = Words(query);
    std::vector<std::pair<int, const SearchSite*>> scored;
    for (const SearchSite& s : index) {
        std::vector<std::string> words = Words(s.words);
        int score = 0;
        for (const std::string& t : terms) {
            if (std::find(words.begin(), words.end(), t) != words.end()) ++score;
        }
        if (score > 0) scored.emplace_back(score, &s);
    }
    // stable_sort keeps sites with equal scores in index order, which the header promises for
    // ties.
    std::stable_sort(scored.begin(), scored.end(),
                     [](const auto& x, const auto& y) { return x.first > y.first; });
    std::vector<const SearchSite*> out;
    for (const auto& [score, s] : scored) out.push_back(s);
    return out;
}

DemoTargets::DemoTargets(std::string searchIndexText)
    : index_(ReadSearchIndex(searchIndexText)) {}

// Returns true for any path under /demo/, including unknown ones, which get a 404 page. Paths
// outside /demo/ are left to the caller.
bool DemoTargets::Handle(const WebRequest& request, WebResponse& response) {
    const std::string& p = request.path;
    if (p.rfind("/demo/", 0) != 0) return false;
    if (p == "/demo/search") {
        Search(request, response);
    } else if (p.rfind("/demo/ffa/", 0) == 0 && p.size() > 10 &&
               p.find('/', 10) == std::string::npos) {
        FfaPage(request, response, p.substr(10));
    } else if (p == "/demo/ffanet") {
        Submission(request, response, "ffanet");
    } else if (p == "/demo/dir/submit") {
        Submission(request, response, "directory");
    } else if (p == "/demo/engine/addurl") {
        Submission(request, response, "engine");
    } else if (p == "/demo/engine/plain") {
        Submission(request, response, "plain");
    } else if (p == "/demo/engine/busy") {
        Submission(request, response, "busy");
    } else if (p == "/demo/engine/broken") {
        response.status = 500;
        response.body = PageFrame("Server Error", "<p>Internal Server Error. Please try later.</p>");
    } else if (p == "/demo/forbidden") {
        response.status = 403;
        response.body = PageFrame("Forbidden", "<p>Forbidden: submissions from your address are "
                                               "not accepted.</p>");
    } else if (p == "/demo/validate") {
        Submission(request, response, "validate");
    } else if (p == "/demo/slow") {
        Submission(request, response, "slow");
    } else if (p == "/demo/redirect") {
        // Each hop lowers n by one, and n is clamped to 0..20, so n=2 leads to ?n=1, then ?n=0,
        // then /demo/site/: three redirects in all. A value that is not a number counts as 0.
        int n = 0;
        try {
            n = std::clamp(std::stoi(request.params.GetOr("n", "0")), 0, 20);
        } catch (...) {
            n = 0;
        }
        response.status = 302;
        response.location = n > 0 ? "/demo/redirect?n=" + std::to_string(n - 1) : "/demo/site/";
        response.body = "Moved";
    } else if (Site(request, response)) {
    } else {
        response.status = 404;
        response.body = PageFrame("404 Not Found", "<p>The page you asked for does not exist.</p>");
    }
    return true;
}

void DemoTargets::Submission(const WebRequest& request, WebResponse& response,
                             const std::string& kind) {
    // titles.at throws for a kind missing from this map, so each kind that Handle passes must have
    // an entry here.
    static const std::map<std::string, std::string> titles = {
        {"ffanet", "the Demo FFA Network"},    {"directory", "the Demo Directory"},
        {"engine", "the Demo Search Engine"},  {"plain", "the Demo Quiet Engine"},
        {"busy", "the Demo Busy Engine"},      {"validate", "the Demo Validating Directory"},
        {"slow", "the Demo Slow Engine"}};
    const std::string& title = titles.at(kind);
    // A request with no parameters at all gets the blank form. Any parameters count as a
    // submission, even without url, which then gets the empty-URL error.
    if (request.params.Items().empty()) {
        response.body = FormPage(title, request.path, kind == "directory");
        return;
    }
    std::string url = Trim(request.params.GetOr("url"));
    if (url.empty()) {
        response.body = PageFrame("Submission", "<p>Error: the URL field is empty.</p>");
        return;
    }
    std::string site = HtmlEscape(url);
    std::string text;
    if (kind == "ffanet") {
        text = "Your link " + site + " has been added to 12 pages of the network.";
    } else if (kind == "directory") {
        std::string cat = Trim(request.params.GetOr("cat"));
        // The category must be one of the codes, so cat=16 is accepted as Small Business, while
        // cat=Sports is refused.
        auto it = DirectoryCategories().find(cat);
        if (it == DirectoryCategories().end()) {
            text = "Please choose one of our categories; \"" + HtmlEscape(cat) +
                   "\" is not one of them.";
        } else {
            text = "Your site " + site + " has been submitted to the category " +
                   HtmlEscape(it->second) + " and will be reviewed.";
        }
    } else if (kind == "engine") {
        text = "URL received: " + site + " will be visited by our robot soon.";
    } else if (kind == "plain") {
        text = "Thank you for your submission.";
    } else if (kind == "busy") {
        text = "Our submission queue is full at the moment. Please come back tomorrow.";
    } else if (kind == "validate") {
        text = "Almost done: please Validate your submission with the link we sent to your "
               "e-mail address.";
    } else if (kind == "slow") {
        // The delay defaults to 6 seconds and is clamped to 0..20. If the value is not a number,
        // the catch leaves it at 6. The sleep holds the thread serving this request for the whole
        // wait.
        int delay = 6;
        try {
            delay = std::clamp(std::stoi(request.params.GetOr("delay", "6")), 0, 20);
        } catch (...) {
        }
        std::this_thread::sleep_for(std::chrono::seconds(delay));
        text = "URL received after a long wait: " + site + ".";
    }
    response.body = PageFrame("Submission", "<p>" + text + "</p>");
}

void DemoTargets::FfaPage(const WebRequest& request, WebResponse& response,
                          const std::string& page) {
    // Page names are 1 to 20 letters, digits or hyphens. This keeps ffaLinks_ from gaining an
    // entry for every arbitrary path.
    bool pageNameOk = !page.empty() && page.size() <= 20 &&
                      std::all_of(page.begin(), page.end(), [](unsigned char c) {
                          return std::isalnum(c) || c == '-';
                      });
    if (!pageNameOk) {
        response.status = 404;
        response.body = PageFrame("404 Not Found", "<p>No such link page.</p>");
        return;
    }
    std::string url = Trim(request.params.GetOr("url"));
    std::string title = Trim(request.params.GetOr("title"));
    std::string name = "Demo FFA Links " + page;
    std::string message;
    if (!request.params.Items().empty()) {
        if (url.empty()) {
            message = "<p>Error: the URL field is empty.</p>";
        } else {
            std::lock_guard lock(mutex_);
            auto& links = ffaLinks_[page];
            // New links go to the front, and the url and title are cut to 300 and 200 bytes. Each
            // page keeps at most 50 links, and the oldest are dropped first.
            links.emplace_front(url.substr(0, 300), title.substr(0, 200));
            while (links.size() > 50) links.pop_back();
            message = "<p>Thank you! Your link " + HtmlEscape(url) + " has been added to " +
                      HtmlEscape(name) + ".</p>";
        }
    }
    std::string list = "<h2>Latest links</h2>\n<ul>\n";
    {
        std::lock_guard lock(mutex_);
        // operator[] creates an empty list for a valid page name seen for the first time, so a
        // first visit shows an empty list.
        for (const auto& [u, t] : ffaLinks_[page]) {
            std::string href = u.find("://") == std::string::npos ? "http://" + u : u;
            bool web = href.rfind("http://", 0) == 0 || href.rfind("https://", 0) == 0;
            list += "<li>" +
                    (web ? "<a href=\"" + HtmlEscape(href) + "\" rel=\"nofollow\">" +
                               HtmlEscape(t.empty() ? u : t) + "</a>"
                         : HtmlEscape(u)) +
                    "</li>\n";
        }
    }
    list += "</ul>\n";
    std::string form = FormPage(name, request.path, false);
    // The form page's body goes below the message and above the list.
    std::size_t start = form.find("<p>Add your site");
    std::size_t end = form.find("</body>");
    response.body = PageFrame(name, message + form.substr(start, end - start) + list);
}

void DemoTargets::Search(const WebRequest& request, WebResponse& response) {
    std::string q = Trim(request.params.GetOr("q"));
    int page = 1;
    try {
        // The page number is clamped to 1..1000, and a value that is not a number gives page 1.
        page = std::clamp(std::stoi(request.params.GetOr("page", "1")), 1, 1000);
    } catch (...) {
        page = 1;
    }
    const int perPage = 10;
    std::vector<const SearchSite*> hits = SearchIndex(index_, q);
    std::string body = "<form action=\"/demo/search\"><input type=\"text\" name=\"q\" value=\"" +
                       HtmlEscape(q) + "\"> <input type=\"submit\" value=\"Search\"></form>\n";
    // For page 3, first is 20, the list is numbered from 21, and hits 20..29 are shown. With
    // exactly 30 hits, 20 + 10 < 30 fails, so page 3 shows no next link.
    std::size_t first = static_cast<std::size_t>(page - 1) * perPage;
    body += "<p>" + std::to_string(hits.size()) + " results</p>\n<ol start=\"" +
            std::to_string(first + 1) + "\">\n";
    for (std::size_t i = first; i < hits.size() && i < first + perPage; ++i) {
        std::string href = hits[i]->url.find("://") == std::string::npos
                               ? "http://" + hits[i]->url
                               : hits[i]->url;
        // Result anchors carry the class "result" and the next link carries "next", so a search
        // backend whose resultClass is "result" finds exactly the results.
        body += "<li><a class=\"result\" href=\"" + HtmlEscape(href) + "\">" +
                HtmlEscape(hits[i]->title) + "</a></li>\n";
    }
    body += "</ol>\n";
    if (first + perPage < hits.size()) {
        body += "<p><a class=\"next\" href=\"/demo/search?q=" + HtmlEscape(q) +
                "&amp;page=" + std::to_string(page + 1) + "\">Next page</a></p>\n";
    }
    response.body = PageFrame("Demo search", body);
}

bool DemoTargets::Site(const WebRequest& request, WebResponse& response) {
    const std::string& p = request.path;
    const std::string metas =
        "<meta name=\"description\" content=\"Hand-made blue widgets and widget repair "
        "since 1999.\">\n<meta name=\"keywords\" content=\"blue widgets, widget repair, "
        "custom widgets\">\n";
    if (p == "/demo/site/" || p == "/demo/site" || p == "/demo/site/index.html") {
        // The home page links in many forms: relative, absolute path, with a fragment, repeated,
        // fragment-only, mailto, off-site, and to a page without a head. A link fetcher meets each
        // case here.
        response.body = SitePage(
            "Blue Widget Works - hand-made widgets", metas,
            "<h1>Blue Widget Works</h1>\n<p>Welcome to our workshop.</p>\n<ul>\n"
            "<li><a href=\"products.html\">Products</a></li>\n"
            "<li><a href=\"/demo/site/about.html\">About us</a></li>\n"
            "<li><a href=\"contact.html#form\">Contact</a></li>\n"
            "<li><a href=\"products.html\">Products again</a></li>\n"
            "<li><a href=\"#top\">Top</a></li>\n"
            "<li><a href=\"mailto:shop@example.com\">Mail us</a></li>\n"
            "<li><a href=\"http://www.example.org/partner\">A partner elsewhere</a></li>\n"
            "<li><a href=\"nometa.html\">Old page</a></li>\n</ul>");
    } else if (p == "/demo/site/products.html") {
        response.body = SitePage(
            "Our widgets",
            "<meta name=\"description\" content=\"Every widget we make.\">\n"
            "<meta name=\"keywords\" content=\"widgets, catalogue\">\n",
            "<h1>Products</h1><p><a href=\"index.html\">Home</a></p>");
    } else if (p == "/demo/site/about.html") {
        response.body = SitePage(
            "About Blue Widget Works",
            "<meta name=\"description\" content=\"Who we are.\">\n",
            "<h1>About us</h1><p><a href=\"index.html\">Home</a></p>");
    } else if (p == "/demo/site/contact.html") {
        response.body = SitePage("Contact", "", "<h1>Contact</h1><p id=\"form\">Write to us.</p>");
    } else if (p == "/demo/site/nometa.html") {
        response.body = "<html><body><p>A page without a head.</p></body></html>";
    } else if (p == "/demo/site/latin1.html") {
        // The title holds single non-UTF-8 bytes, and the iso-8859-1 charset is declared only in
        // the content type, not in the page.
        response.contentType = "text/html; charset=iso-8859-1";
        response.body = "<html><head><title>Caf\xe9 cr\xe8me</title></head><body></body></html>";
    } else if (p == "/demo/site/big.html") {
        // A page larger than the fetch cap; its head is at the start.
        std::string filler(3 * 1024 * 1024, ' ');
        response.body = SitePage("A very long page", metas, "<p>" + filler + "</p>");
    } else {
        // Returning false tells Handle the path is unknown, and Handle answers 404.
        return false;
    }
    return true;
}

}  // namespace kestrix::server
