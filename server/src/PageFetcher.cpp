/*
 * Turns typed addresses into absolute http(s) URLs and fetches pages with libcurl.
 * NormaliseWebAddress checks and canonicalises the input; FetchPage then runs one transfer whose
 * callbacks share a Transfer that links the caller's options to the result being filled.
 * OnOpenSocket sees every connection, including those for redirects, and can refuse it before it
 * opens. OnData enforces the size cap. ResolveUrl and HostOf use curl's URL parser for link
 * handling elsewhere.
 */
#include "PageFetcher.h"

#include <curl/curl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "AddressPolicy.h"

namespace kestrix::server {
namespace {

struct Transfer {
    const FetchOptions* options;
    FetchResult* result;
};

// Keeps at most maxBytes in total. For example, with a cap of 10, a body of 8 and a 5-byte chunk,
// 2 bytes are kept and truncated is set. Returning 0 makes curl abort with CURLE_WRITE_ERROR,
// which FetchPage treats as success when truncated is set.
std::size_t OnData(char* ptr, std::size_t size, std::size_t nmemb, void* userdata) {
    auto* t = static_cast<Transfer*>(userdata);
    std::size_t n = size * nmemb;
    std::size_t room = t->options->maxBytes - t->result->body.size();
    if (n > room) {
        t->result->body.append(ptr, room);
        t->result->truncated = true;
        return 0;  // stop the transfer: the cap is reached
    }
    t->result->body.append(ptr, n);
    return n;
}

curl_socket_t OnOpenSocket(void* clientp, curlsocktype purpose, curl_sockaddr* address) {
    auto* t = static_cast<Transfer*>(clientp);
    // Only ordinary connection sockets are allowed; any other purpose gets no socket.
    if (purpose != CURLSOCKTYPE_IPCXN) return CURL_SOCKET_BAD;
    if (!t->options->allowPrivate && !IsPublicAddress(&address->addr)) {
        // The refused flag lets FetchPage report the policy refusal instead of curl's generic
        // connect error.
        t->result->refused = true;
        return CURL_SOCKET_BAD;
    }
    return ::socket(address->family, address->socktype, address->protocol);
}

using UrlHandle = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

// Returns an empty string when the part is missing or cannot be read, and frees curl's copy before
// returning.
std::string Part(CURLU* u, CURLUPart part) {
    char* text = nullptr;
    if (curl_url_get(u, part, &text, 0) != CURLUE_OK || !text) return {};
    std::string out(text);
    curl_free(text);
    return out;
}

}  // namespace

bool NormaliseWebAddress(const std::string& typed, std::string& url, std::string& error) {
    std::string t = typed;
    auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    t.erase(t.begin(), std::find_if(t.begin(), t.end(), notSpace));
    t.erase(std::find_if(t.rbegin(), t.rend(), notSpace).base(), t.end());
    if (t.empty()) {
        error = "no address given";
        return false;
    }
    if (t.size() > 2048) {
        error = "address too long";
        return false;
    }
    for (unsigned char c : t) {
        if (c < 0x20 || c == 0x7f) {
            error = "address holds control characters";
            return false;
        }
    }
    // The program sends addresses without their scheme; such an address is
    // a plain web address.
    if (t.find("://") == std::string::npos) t = "http://" + t;
    UrlHandle u(curl_url(), curl_url_cleanup);
    // URLENCODE percent-encodes characters such as spaces. NON_SUPPORT_SCHEME lets any scheme
    // parse so that the scheme check below can give a clear error.
    if (!u || curl_url_set(u.get(), CURLUPART_URL, t.c_str(),
                           CURLU_URLENCODE | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        error = "not a web address";
        return false;
    }
    std::string scheme = Part(u.get(), CURLUPART_SCHEME);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (scheme != "http" && scheme != "https") {
        error = "only http and https addresses can be fetched";
        return false;
    }
    if (Part(u.get(), CURLUPART_HOST).empty()) {
        error = "the address has no host";
        return false;
    }
    // The URL curl rebuilds is returned rather than the typed text, so the result is in canonical
    // form.
    url = Part(u.get(), CURLUPART_URL);
    return !url.empty();
}

FetchResult FetchPage(const std::string& url, const FetchOptions& options) {
    FetchResult result;
    Transfer transfer{&options, &result};
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        result.error = "fetch client unavailable";
        return result;
    }
    CURL* c = curl.get();
    char errbuf[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    // Redirects are followed up to maxRedirects, and each new connection passes through
    // OnOpenSocket again.
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, options.maxRedirects);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, options.timeoutSeconds);
    // Connecting gets at most 10 seconds, or the whole time limit when that is shorter.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, std::min(options.timeoutSeconds, 10L));
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // A proxy from the environment would hide the real destination from the
    // address check; the service fetches directly.
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    curl_easy_setopt(c, CURLOPT_USERAGENT, options.userAgent.c_str());
    // An empty string asks for every encoding curl can decode. The cap in OnData applies to the
    // decoded bytes.
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnData);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, OnOpenSocket);
    curl_easy_setopt(c, CURLOPT_OPENSOCKETDATA, &transfer);
    CURLcode rc = curl_easy_perform(c);

    long status = 0;
    // status stays 0 when no reply arrived. finalUrl and contentType come from the last reply
    // after redirects.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    result.status = status;
    char* effective = nullptr;
    if (curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
        result.finalUrl = effective;
    char* type = nullptr;
    if (curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
        result.contentType = type;

    // ok means a reply arrived, whatever its HTTP status.
    if (rc == CURLE_OK || (rc == CURLE_WRITE_ERROR && result.truncated)) {
        result.ok = true;
    } else if (result.refused) {
        result.error = "address not allowed";
    } else {
        // curl's detailed message is preferred when it wrote one; otherwise the generic text for
        // the code is used.
        result.error = errbuf[0] ? errbuf : curl_easy_strerror(rc);
    }
    return result;
}

std::string ResolveUrl(const std::string& base, const std::string& reference) {
    UrlHandle u(curl_url(), curl_url_cleanup);
    if (!u || curl_url_set(u.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK) return {};
    if (curl_url_set(u.get(), CURLUPART_URL, reference.c_str(),
                     CURLU_URLENCODE | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return {};
    curl_url_set(u.get(), CURLUPART_FRAGMENT, nullptr, 0);
    return Part(u.get(), CURLUPART_URL);
}

// Host names are lower-cased so that callers such as SiteLinks can compare them directly.
std::string HostOf(const std::string& url) {
    UrlHandle u(curl_url(), curl_url_cleanup);
    if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
                  CURLUE_OK)
        return {};
    std::string host = Part(u.get(), CURLUPART_HOST);
    std::transform(host.begin(), host.end(), host.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return host;
}

}  // namespace kestrix::server
