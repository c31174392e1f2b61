#pragma once
// HTML the service builds: the semi-automatic page template, the link page
// and the frame of its small dynamic pages.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/engines/EngineDatabase.h"

namespace kestrix::server {

struct ListedEngine;


std::string HtmlEscape(std::string_view text);

// A complete page in the service's look.
std::string PageFrame(std::string_view title, std::string_view bodyHtml);

struct CategoryParameter {
    std::string name;                                          // the target's parameter
    std::vector<std::pair<std::string, std::string>> choices;  // category name, target's value
};

// Reads a target's category map; an empty name when it has none.
CategoryParameter ReadCategoryMap(const std::string& map);

// True when the target can be shown as a form (it has an address and a
// request template).
bool HasForm(const Engine& engine);

// One form per target that has one, the site data fields holding the
// program's placeholders, ready to be filled and submitted by hand.
std::string BuildSemiAutoTemplate(const std::vector<ListedEngine>& engines);

// Links to the targets' own submission pages, grouped by kind.
std::string BuildLinksPage(const std::vector<ListedEngine>& engines);

}  // namespace kestrix::server
