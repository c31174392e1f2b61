/*
 * Pulls the title, description and keywords meta tags, base address and links out of an HTML page,
 * and converts Latin-1 or windows-1252 bytes to UTF-8 before parsing. PageToUtf8 runs first, then
 * ParseHtml has gumbo build a tree that Walk reads into a PageMeta before the tree is freed.
 * SiteLinks then filters the collected anchors down to same-site http(s) addresses. Both tree
 * walks use an explicit stack rather than recursion, and they push children in reverse so that
 * nodes come off the stack in document order.
 */
#include "HtmlMeta.h"

#include <gumbo.h>

#include <algorithm>
#include <cctype>
#include <set>

#include "PageFetcher.h"
#include "Reply.h"

namespace kestrix::server {
namespace {

// ASCII-only lower-casing; casting each byte to unsigned char keeps bytes of 0x80 and above out of
// undefined std::tolower behaviour.
std::string Lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Returns null when the element lacks the attribute, so callers can skip that element.
const char* Attr(const GumboNode* node, const char* name) {
    const GumboAttribute* a = gumbo_get_attribute(&node->v.element.attributes, name);
    return a ? a->value : nullptr;
}

// Appends every text, CDATA and white-space node under root in document order, each followed by a
// space for CollapseSpace to merge. The size check runs before each pop, so the output stops after
// the first node that takes it to 65536 characters or more.
void TextOf(const GumboNode* root, std::string& out) {
    std::vector<const GumboNode*> stack{root};
    while (!stack.empty() && out.size() < 65536) {
        const GumboNode* node = stack.back();
        stack.pop_back();
        if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_CDATA ||
            node->type == GUMBO_NODE_WHITESPACE) {
            out += node->v.text.text;
            out += ' ';
            continue;
        }
        if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) continue;
        const GumboVector& children = node->v.element.children;
        for (unsigned i = children.length; i > 0; --i)
            stack.push_back(static_cast<const GumboNode*>(children.data[i - 1]));
    }
}

// Only the first title, description, keywords and href-bearing base count; later ones are ignored.
// Every anchor with an href is kept in page order. The walk still descends into title and anchor
// elements, so an anchor nested inside another is recorded as well.
void Walk(const GumboNode* root, PageMeta& meta) {
    // Iterative walk: a hostile page may nest elements very deeply.
    std::vector<const GumboNode*> stack{root};
    bool haveTitle = false, haveDescr = false, haveKeywords = false, haveBase = false;
    while (!stack.empty()) {
        const GumboNode* node = stack.back();
        stack.pop_back();
        if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) continue;
        GumboTag tag = node->v.element.tag;
        if (tag == GUMBO_TAG_TITLE && !haveTitle) {
            std::string text;
            TextOf(node, text);
            meta.title = CollapseSpace(text);
            haveTitle = true;
        } else if (tag == GUMBO_TAG_META) {
            const char* name = Attr(node, "name");
            const char* content = Attr(node, "content");
            if (name && content) {
                // Meta names are matched without regard to case or surrounding white space, so
                // name=" Description " counts.
                std::string n = Lower(CollapseSpace(name));
                if (n == "description" && !haveDescr) {
                    meta.description = CollapseSpace(content);
                    haveDescr = true;
                } else if (n == "keywords" && !haveKeywords) {
                    meta.keywords = CollapseSpace(content);
                    haveKeywords = true;
                }
            }
        } else if (tag == GUMBO_TAG_BASE && !haveBase) {
            if (const char* href = Attr(node, "href")) {
                meta.baseHref = CollapseSpace(href);
                haveBase = true;
            }
        } else if (tag == GUMBO_TAG_A) {
            if (const char* href = Attr(node, "href")) {
                HtmlAnchor a;
                a.href = CollapseSpace(href);
                if (const char* cls = Attr(node, "class")) a.classes = cls;
                std::string text;
                TextOf(node, text);
                a.text = CollapseSpace(text);
                meta.anchors.push_back(std::move(a));
            }
        }
        const GumboVector& children = node->v.element.children;
        for (unsigned i = children.length; i > 0; --i)
            stack.push_back(static_cast<const GumboNode*>(children.data[i - 1]));
    }
}

// Returns the lower-cased token after the first "charset", skipping spaces, '=' and quotes. For
// example, text/html; charset="ISO-8859-1" gives iso-8859-1. It returns an empty string when there
// is no such word.
std::string CharsetFrom(std::string_view text) {
    std::string lower = Lower(text);
    std::size_t pos = lower.find("charset");
    if (pos == std::string::npos) return {};
    pos += 7;
    while (pos < lower.size() && (lower[pos] == ' ' || lower[pos] == '=' || lower[pos] == '"' ||
                                  lower[pos] == '\''))
        ++pos;
    std::size_t end = pos;
    while (end < lower.size() && (std::isalnum(static_cast<unsigned char>(lower[end])) ||
                                  lower[end] == '-' || lower[end] == '_'))
        ++end;
    return lower.substr(pos, end - pos);
}

// Encodes one code point of up to three UTF-8 bytes. For example, 0xE9 becomes 0xC3 0xA9
// (0xC0|0xE9>>6, 0x80|0xE9&0x3F).
void AppendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

std::string HostWithoutWww(const std::string& url) {
    std::string host = HostOf(url);
    if (host.rfind("www.", 0) == 0) host.erase(0, 4);
    return host;
}

}  // namespace

std::string PageToUtf8(std::string_view body, std::string_view contentType) {
    std::string charset = CharsetFrom(contentType);
    // A Content-Type header charset wins; failing that, only the first 2048 bytes of the body are
    // searched, where a meta charset tag normally sits.
    if (charset.empty()) charset = CharsetFrom(body.substr(0, std::min<std::size_t>(body.size(), 2048)));
    bool latin1 = charset == "iso-8859-1" || charset == "latin1" || charset == "iso8859-1" ||
                  charset == "us-ascii";
    bool cp1252 = charset == "windows-1252" || charset == "cp1252";
    // UTF-8 and any unrecognised charset pass through byte for byte.
    if (!latin1 && !cp1252) return std::string(body);
    // windows-1252 differs from ISO-8859-1 in 0x80..0x9F; browsers read both
    // labels as windows-1252, and so does this.
    static const unsigned short k1252[32] = {
        0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
    std::string out;
    out.reserve(body.size() + body.size() / 8);
    for (unsigned char c : body) {
        // Bytes 0x80..0x9F index the table at c - 0x80. Every other byte is its own code point.
        if (c >= 0x80 && c < 0xA0) {
            AppendUtf8(out, k1252[c - 0x80]);
        } else {
            AppendUtf8(out, c);
        }
    }
    return out;
}

PageMeta ParseHtml(std::string_view utf8) {
    PageMeta meta;
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, utf8.data(), utf8.size());
    // When the parse fails, the result is an empty PageMeta.
    if (!output) return meta;
    Walk(output->root, meta);
    // The tree is freed here, after Walk has copied everything it needs into meta.
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    return meta;
}

std::vector<std::string> SiteLinks(const PageMeta& page, const std::string& pageUrl,
                                   std::size_t limit) {
    std::vector<std::string> links;
    std::string base = pageUrl;
    // Links are resolved against the base href when it resolves; otherwise they are resolved
    // against the page URL.
    if (!page.baseHref.empty()) {
        std::string resolved = ResolveUrl(pageUrl, page.baseHref);
        if (!resolved.empty()) base = resolved;
    }
    std::string site = HostWithoutWww(pageUrl);
    std::string self = ResolveUrl(pageUrl, "");
    // Seeding with both the raw page URL and its normalised form keeps the page itself out of the
    // result, whichever way an anchor spells it.
    std::set<std::string> seen{self, pageUrl};
    for (const HtmlAnchor& a : page.anchors) {
        if (links.size() >= limit) break;
        // Fragment-only hrefs point back into this same page.
        if (a.href.empty() || a.href[0] == '#') continue;
        std::string url = ResolveUrl(base, a.href);
        if (url.empty()) continue;
        std::string lower = Lower(url.substr(0, 8));
        if (lower.rfind("http://", 0) != 0 && lower.rfind("https://", 0) != 0) continue;
        if (HostWithoutWww(url) != site) continue;
        // The result keeps only the first occurrence of each resolved URL.
        if (!seen.insert(url).second) continue;
        links.push_back(url);
    }
    return links;
}

// Splits the attribute on white space and compares each word exactly. For example, "btn  primary"
// holds "primary", but "primary-x" does not.
bool HasClass(std::string_view classes, std::string_view name) {
    std::size_t pos = 0;
    while (pos < classes.size()) {
        while (pos < classes.size() && std::isspace(static_cast<unsigned char>(classes[pos]))) ++pos;
        std::size_t end = pos;
        while (end < classes.size() && !std::isspace(static_cast<unsigned char>(classes[end]))) ++end;
        if (end > pos && classes.substr(pos, end - pos) == name) return true;
        pos = end;
    }
    return false;
}

}  // namespace kestrix::server
