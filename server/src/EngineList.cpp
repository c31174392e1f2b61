/*
 * Turns an operator's JSON engine list into ListedEngine entries and publishes them.
 * ParseEngineList checks every entry, fills the engine's fields by their names, and puts the base
 * address wherever "{BASE}" appears. PublishEngines then writes the engine database and the
 * generated template and links pages, in that order. Only after all three writes succeed does it
 * raise the "versionmanual" setting, so a failed write leaves the stored version as it was.
 */
#include "EngineList.h"

#include <nlohmann/json.hpp>

#include "Store.h"
#include "Templates.h"

namespace kestrix::server {
namespace {

void ReplaceAll(std::string& text, const std::string& token, const std::string& value) {
    // An empty token would be found at every position, and the loop would never end.
    if (token.empty()) return;
    std::size_t pos = 0;
    while ((pos = text.find(token, pos)) != std::string::npos) {
        text.replace(pos, token.size(), value);
        // Skipping past the inserted value keeps a value that contains the token from being
        // replaced again and again.
        pos += value.size();
    }
}

}  // namespace

bool ParseEngineList(const std::string& text, const std::string& baseUrl,
                     std::vector<ListedEngine>& out, std::string& error) {
    out.clear();
    nlohmann::json j;
    try {
        j = nlohmann::json::parse(text);
    } catch (const std::exception& e) {
        error = std::string("not valid JSON: ") + e.what();
        return false;
    }
    if (!j.is_array()) {
        error = "the engine list must be a JSON array of objects";
        return false;
    }
    std::string base = baseUrl;
    while (!base.empty() && base.back() == '/') base.pop_back();
    const char* const* names = EngineFieldNames();
    for (std::size_t i = 0; i < j.size(); ++i) {
        const auto& item = j[i];
        std::string where = "entry " + std::to_string(i + 1);
        if (!item.is_object()) {
            error = where + ": not an object";
            return false;
        }
        ListedEngine listed;
        for (auto it = item.begin(); it != item.end(); ++it) {
            // Every value must be a JSON string; numbers, booleans, null, arrays and nested
            // objects are all refused.
            if (!it.value().is_string()) {
                error = where + ": \"" + it.key() + "\" must be a text";
                return false;
            }
            std::string value = it.value().get<std::string>();
            ReplaceAll(value, "{BASE}", base);
            // The length is checked after "{BASE}" is replaced, so the limit applies to the
            // expanded value.
            if (value.size() > kEngineTextMax) {
                error = where + ": \"" + it.key() + "\" is longer than 1024 bytes";
                return false;
            }
            bool known = false;
            for (std::size_t f = 0; f < kEngineFieldCount; ++f) {
                // Keys must match a field name exactly, case included. "Page" goes to listed.page
                // instead of an engine field, and any other key fails the whole list.
                if (it.key() == names[f]) {
                    EngineField(listed.engine, f) = value;
                    known = true;
                }
            }
            if (it.key() == "Page") {
                listed.page = value;
                known = true;
            }
            if (!known) {
                error = where + ": unknown key \"" + it.key() + "\"";
                return false;
            }
        }
        // Entries are numbered from 1 in messages. On any failure, out keeps the entries already
        // accepted.
        if (listed.engine.Name.empty()) {
            error = where + ": \"Name\" is missing";
            return false;
        }
        out.push_back(std::move(listed));
    }
    return true;
}

bool PublishEngines(const DataPaths& paths, Store& store, const std::vector<ListedEngine>& list,
                    std::string& version, std::string& error) {
    std::vector<Engine> engines;
    for (const auto& l : list) engines.push_back(l.engine);
    std::error_code ec;
    // The error code is not checked here, so whether the folder exists is left to the database
    // write that follows.
    std::filesystem::create_directories(paths.EngineFolder(), ec);
    if (!WriteEngineDatabase(paths.EngineFile().string(), engines, error)) return false;
    if (!WriteFileAtomic(paths.Generated() / kTemplateFile, BuildSemiAutoTemplate(list), error) ||
        !WriteFileAtomic(paths.Generated() / kLinksFile, BuildLinksPage(list), error))
        return false;
    // A missing or unreadable stored version counts as 0, so the first publish gives "1", and a
    // stored "7" gives "8".
    long long current = 0;
    if (auto v = store.GetSetting("versionmanual")) {
        try {
            current = std::stoll(*v);
        } catch (...) {
            current = 0;
        }
    }
    version = std::to_string(current + 1);
    if (!store.SetSetting("versionmanual", version)) {
        error = "cannot store the template version";
        return false;
    }
    return true;
}

}  // namespace kestrix::server
