#pragma once
// The text files an operator feeds to the data folder commands.

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kestrix::server {

// The opening of Butler's message frame, up to the title.
inline constexpr const char* kButlerFrameOpen =
    "<p align=\"center\"><font face=\"Arial\" size=\"10\" color=\"#000080\"><b><br><br>";

// Butler hints: a line "[n] Title" starts hint n, framed with that title;
// "[n]" alone starts a hint whose lines are taken as they are. The lines
// up to the next header are joined by spaces, an empty line between them
// starts a new paragraph. Lines beginning with "#" are comments.
bool ParseHintsFile(const std::string& text, std::vector<std::pair<int, std::string>>& hints,
                    std::string& error);

// Site data: lines "key=value" with the keys of the account data reply
// ("url", "email", "title", "descr", ...) or the program's column names
// ("URL", "Description", ...). "#" starts a comment line.
bool ParseSiteFile(const std::string& text, std::map<std::string, std::string>& fields,
                   std::string& error);

}  // namespace kestrix::server
