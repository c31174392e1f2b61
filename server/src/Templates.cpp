/*
 * Builds the HTML pages the service serves: a page of ready-made submission forms for the listed
 * targets, a page of links grouped by target kind, and the shared page frame. Each target's
 * request template is split into name/value pairs. Values holding a ZOV placeholder become
 * labelled text fields; every other pair becomes a hidden field. A target's category map becomes a
 * select list, and a script at the end of the page picks the chosen entry. Every value from a
 * target passes through HtmlEscape before it reaches the page.
 */
#include "Templates.h"

#include "core/submit/RequestBuilder.h"

#include <map>

#include "EngineList.h"
#include "Query.h"

namespace kestrix::server {
namespace {

// Labels shown beside the fields. No label may contain a placeholder's
// letters, since the program replaces those anywhere in the page.
const std::vector<std::pair<std::string, std::string>>& PlaceholderLabels() {
    // LabelFor returns the first entry whose token occurs in a value, so the order of this list
    // decides which label is shown.
    static const std::vector<std::pair<std::string, std::string>> labels = {
        {"ZOVURL", "Site address"},   {"ZOVJUNKEMAIL", "FFA e-mail"},
        {"ZOVEMAIL", "E-mail"},       {"ZOVTYPE", "Site type"},
        {"ZOVFNAME", "First name"},   {"ZOVLNAME", "Last name"},
        {"ZOVTITLE", "Title"},        {"ZOVDESCR", "Description"},
        {"ZOVKEYWORDS", "Keywords"},  {"ZOVCOMPANY", "Company"},
        {"ZOVPHONE", "Phone"},        {"ZOVADDRESS", "Address"},
        {"ZOVCITY", "City"},          {"ZOVSTATE", "State"},
        {"ZOVZIP", "Zip"},            {"ZOVCOUNTRY", "Country"},
        {"ZOVCATEGORY", "Category"},  {"ZOVLANGUAGE", "Language"}};
    return labels;
}

// A value of "ZOVFNAME ZOVLNAME" gets "First name". A value holding no listed token falls back to
// the parameter's own name.
std::string LabelFor(const std::string& name, const std::string& value) {
    for (const auto& [token, label] : PlaceholderLabels()) {
        if (value.find(token) != std::string::npos) return label;
    }
    return name;
}

const char* kStyle =
    "body{font-family:Arial,Helvetica,sans-serif;font-size:13px;color:#102040;"
    "background:#f4f6fb;margin:0;padding:16px}"
    "h1{font-size:20px;color:#000080;margin:0 0 8px}"
    "h2{font-size:15px;color:#000080;margin:18px 0 6px}"
    ".target{background:#fff;border:1px solid #c8d0e0;border-radius:4px;padding:10px 12px;"
    "margin:0 0 12px}"
    ".target h3{margin:0 0 6px;font-size:14px}.kind{color:#607090;font-weight:normal}"
    "label{display:inline-block;width:110px;vertical-align:top}"
    "input[type=text],select{width:360px}.row{margin:3px 0}"
    "ul{padding-left:20px}li{margin:3px 0}a{color:#0040a0}";

// No URL decoding is done. "a=1&&b&c=" gives (a,1), (b,"") and (c,""); empty parts between
// ampersands are skipped, and empty text gives no pairs.
std::vector<std::pair<std::string, std::string>> SplitPairs(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t amp = text.find('&', pos);
        std::string part = text.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
        if (!part.empty()) {
            std::size_t eq = part.find('=');
            if (eq == std::string::npos)
                pairs.emplace_back(part, "");
            else
                pairs.emplace_back(part.substr(0, eq), part.substr(eq + 1));
        }
        if (amp == std::string::npos) break;
        pos = amp + 1;
    }
    return pairs;
}

// The entry of a key in a category map: from the key up to the next "&ZOV".
std::string MapEntry(const std::string& map, const std::string& key) {
    // For "ZOVCATEGORYNAME=cat&ZOVX=7", the key ZOVCATEGORYNAME spans up to "&ZOVX" and yields
    // "cat". A key that is absent, or an entry without '=', yields an empty string.
    std::size_t pos = map.find(key);
    if (pos == std::string::npos) return {};
    std::size_t end = map.find("&ZOV", pos + 1);
    std::string entry = map.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    std::size_t eq = entry.find('=');
    return eq == std::string::npos ? std::string{} : entry.substr(eq + 1);
}

}  // namespace

// Works byte by byte, so UTF-8 passes through unchanged. The output can sit inside text and inside
// double- or single-quoted attributes.
std::string HtmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string PageFrame(std::string_view title, std::string_view bodyHtml) {
    // The title is escaped; bodyHtml is inserted as it stands, so callers must escape anything
    // they put into it.
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + HtmlEscape(title) +
           "</title><style>" + kStyle + "</style></head>\n<body>\n<h1>" + HtmlEscape(title) +
           "</h1>\n" + std::string(bodyHtml) + "\n</body></html>\n";
}

CategoryParameter ReadCategoryMap(const std::string& map) {
    CategoryParameter p;
    p.name = MapEntry(map, "ZOVCATEGORYNAME");
    if (p.name.empty()) return p;
    // Each known category key adds one choice, even when the map lacks that key; such a choice
    // gets an empty value.
    for (const auto& entry : kestrix::CategoryKeys()) {
        // "ZOVCOMP" must not match inside a longer key, so look for "key=".
        std::string value = MapEntry(map, std::string(entry.Key) + "=");
        p.choices.emplace_back(std::string(entry.Category), value);
    }
    return p;
}

bool HasForm(const Engine& engine) {
    return !engine.URL.empty() && !engine.Request.empty();
}

std::string BuildSemiAutoTemplate(const std::vector<ListedEngine>& engines) {
    std::string body =
        "<p>Each form below is ready for one target. Check the fields, then press its "
        "submit button; use the browser's Back button to return here.</p>\n";
    int count = 0;
    for (const ListedEngine& listed : engines) {
        const Engine& e = listed.engine;
        if (!HasForm(e)) continue;
        ++count;
        // Only "G" gives a GET form; any other method, including an empty one, posts.
        bool get = e.Method == "G";
        std::string action = e.URL;
        std::vector<std::pair<std::string, std::string>> hidden;
        if (get) {
            // A browser drops the query of a GET form's action; carry it as fields.
            std::size_t q = action.find('?');
            // With "add.cgi?id=5", the action becomes "add.cgi" and id=5 travels as a hidden
            // field.
            if (q != std::string::npos) {
                QueryParams fixed(action.substr(q + 1));
                hidden = fixed.Items();
                action.resize(q);
            }
        }
        body += "<div class=\"target\"><h3>" + HtmlEscape(e.Name) + " <span class=\"kind\">" +
                HtmlEscape(e.Type) + "</span></h3>\n<form action=\"" + HtmlEscape(action) +
                "\" method=\"" + (get ? "get" : "post") + "\">\n";
        for (const auto& [name, value] : hidden) {
            body += "<input type=\"hidden\" name=\"" + HtmlEscape(name) + "\" value=\"" +
                    HtmlEscape(value) + "\">\n";
        }
        for (const auto& [name, value] : SplitPairs(e.Request)) {
            // Escaping leaves the letters of a placeholder unchanged, so the program can still
            // find and replace it in the field's value.
            if (value.find("ZOV") == std::string::npos) {
                body += "<input type=\"hidden\" name=\"" + HtmlEscape(name) + "\" value=\"" +
                        HtmlEscape(value) + "\">\n";
            } else {
                body += "<div class=\"row\"><label>" + HtmlEscape(LabelFor(name, value)) +
                        "</label><input type=\"text\" name=\"" + HtmlEscape(name) +
                        "\" value=\"" + HtmlEscape(value) + "\"></div>\n";
            }
        }
        CategoryParameter cat = ReadCategoryMap(e.CategoryMap);
        if (!cat.name.empty()) {
            // The program writes the chosen category's name into data-chosen;
            // the script at the end of the page selects the matching entry.
            body += "<div class=\"row\"><label>Category</label><select name=\"" +
                    HtmlEscape(cat.name) + "\" data-chosen=\"ZOVCATEGORY\">";
            for (const auto& [category, value] : cat.choices) {
                body += "<option value=\"" + HtmlEscape(value) + "\">" + HtmlEscape(category) +
                        "</option>";
            }
            body += "</select></div>\n";
        }
        body += "<div class=\"row\"><input type=\"submit\" value=\"Submit to " +
                HtmlEscape(e.Name) + "\"></div>\n</form></div>\n";
    }
    // The page is still framed and returned when no target has a form.
    if (count == 0) body += "<p>No targets with forms are published at the moment.</p>\n";
    // The script compares each option's text with data-chosen exactly. When nothing matches, the
    // browser keeps its first option.
    body +=
        "<script>\n"
        "document.querySelectorAll('select[data-chosen]').forEach(function (s) {\n"
        "  for (var i = 0; i < s.options.length; i++)\n"
        "    if (s.options[i].text === s.getAttribute('data-chosen')) s.selectedIndex = i;\n"
        "});\n"
        "</script>";
    return PageFrame("Semi-automatic submission", body);
}

std::string BuildLinksPage(const std::vector<ListedEngine>& engines) {
    // Groups in a fixed order; anything else under "Other targets".
    const std::vector<std::pair<std::string, std::string>> groups = {
        {"FFANet", "FFA networks"},
        {"FFA", "Free-for-all link pages"},
        {"CATDir", "Category directories"},
        {"Engine", "Search engines"},
        {"", "Other targets"}};
    std::map<std::string, std::string> sections;
    for (const ListedEngine& listed : engines) {
        const Engine& e = listed.engine;
        // A listed page takes precedence over the target's form address; a target with neither is
        // left out.
        std::string href = listed.page.empty() ? e.URL : listed.page;
        if (href.empty()) continue;
        std::string group;
        for (const auto& [key, title] : groups) {
            // The first group key found in the type wins. "FFANet" must come before "FFA", or a
            // type such as "FFANet" would land under free-for-all pages. The empty key catches
            // every other type.
            if (key.empty() || e.Type.find(key) != std::string::npos) {
                group = key;
                break;
            }
        }
        sections[group] += "<li><a href=\"" + HtmlEscape(href) + "\">" + HtmlEscape(e.Name) +
                           "</a></li>\n";
    }
    std::string body =
        "<p>Open a target's own submission page, click into a field and use the paste "
        "buttons to fill in your site data.</p>\n";
    if (sections.empty()) body += "<p>No targets are published at the moment.</p>\n";
    // Sections are written in the order of groups, not in the map's alphabetical key order, and
    // groups without links are skipped.
    for (const auto& [key, title] : groups) {
        auto it = sections.find(key);
        if (it == sections.end()) continue;
        body += "<h2>" + HtmlEscape(title) + "</h2>\n<ul>\n" + it->second + "</ul>\n";
    }
    return PageFrame("Submission pages", body);
}

}  // namespace kestrix::server
