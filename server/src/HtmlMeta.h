#pragma once
// Reads what the service needs from an HTML page with gumbo: the title,
// the description and keywords meta tags, the base address and the links.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix::server {

struct HtmlAnchor {
    std::string href;
    std::string classes;  // the class attribute as written
    std::string text;     // the anchor's text, white space collapsed
};

struct PageMeta {
    std::string title;        // white space collapsed; empty when missing
    std::string description;  // content of <meta name="description">
    std::string keywords;     // content of <meta name="keywords">
    std::string baseHref;     // <base href>, when present
    std::vector<HtmlAnchor> anchors;
};

// The page bytes as UTF-8: pages declared (by header or meta tag) as
// ISO-8859-1 or windows-1252 are converted; others are taken as UTF-8.
std::string PageToUtf8(std::string_view body, std::string_view contentType);

PageMeta ParseHtml(std::string_view utf8);

// Absolute http(s) links of the page that stay on the page's own site (the
// same host, a leading "www." ignored), without fragments, duplicates or
// the page itself, at most `limit`, in page order.
std::vector<std::string> SiteLinks(const PageMeta& page, const std::string& pageUrl,
                                   std::size_t limit);

// True when a class attribute holds the class name as one of its words.
bool HasClass(std::string_view classes, std::string_view name);

}  // namespace kestrix::server
