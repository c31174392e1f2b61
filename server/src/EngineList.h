#pragma once
// The engine list an operator publishes: a JSON array of objects whose keys
// are the nine engine fields ("Name", "URL", "Request", "SuccessText1",
// "SuccessText2", "Method", "Referer", "CategoryMap", "Type"); a missing
// key is an empty field. An optional "Page" key names the target's own
// submission page for the link page (the URL serves when it is absent).
// The token {BASE} in any text stands for the service's own address.

#include <string>
#include <vector>

#include "Config.h"
#include "core/engines/EngineDatabase.h"

namespace kestrix::server {

class Store;

struct ListedEngine {
    Engine engine;
    std::string page;
};

bool ParseEngineList(const std::string& json, const std::string& baseUrl,
                     std::vector<ListedEngine>& out, std::string& error);

// Writes newengines.dat into the FTP folder, rebuilds the semi-automatic
// template and the link page, and raises "versionmanual" by one. On
// success `version` holds the new version.
bool PublishEngines(const DataPaths& paths, Store& store, const std::vector<ListedEngine>& list,
                    std::string& version, std::string& error);

// File names of the generated pages inside DataPaths::Generated().
inline constexpr const char* kTemplateFile = "wendrack30.html";
inline constexpr const char* kLinksFile = "ffalinks.html";

}  // namespace kestrix::server
