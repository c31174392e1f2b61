/*
 * Loads and saves the data folder's JSON config and provides the file helpers it uses. Load starts
 * from Defaults, overrides each field only where its key is present and not null, clamps thread
 * and page counts, and keeps the parsed object in raw. Save writes the known fields back over raw
 * so unknown top-level keys survive, through WriteFileAtomic with owner-only permissions. Search
 * backends stay a JSON object keyed by engine name and are looked up ignoring case.
 */
#include "Config.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>

#include "core/service/Cipher.h"

namespace kestrix::server {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Missing keys, null values and non-object parents leave the field at its current value; a value
// of the wrong type throws from get, which Load reports as an error.
template <typename T>
void Take(const json& obj, const char* key, T& field) {
    if (obj.is_object() && obj.contains(key) && !obj.at(key).is_null()) {
        field = obj.at(key).get<T>();
    }
}

// Every default engine points at the built-in demo search page with identical settings; {BASE},
// {query} and {page} stay literal text here.
json DefaultSearch() {
    json engines = json::object();
    for (const char* name : {"Altavista", "Google", "Yahoo", "Looksmart", "Lycos"}) {
        engines[name] = {{"url", "{BASE}/demo/search?q={query}&page={page}"},
                         {"result_class", "result"},
                         {"per_page", 10}};
    }
    return engines;
}

}  // namespace

Config Config::Defaults() {
    Config c;
    CipherSettings cipher = CipherSettings::Defaults();
    c.cipherKey = cipher.CipherKey;
    c.keyFill = cipher.KeyFill;
    c.search = DefaultSearch();
    return c;
}

bool Config::Load(const fs::path& dataDir, Config& out, std::string& error) {
    // out is reset first, so after a failure it holds the defaults, or defaults plus the keys
    // applied before a parse step threw.
    out = Defaults();
    std::string text;
    DataPaths paths(dataDir);
    if (!ReadFile(paths.Config(), text)) {
        error = "cannot read " + paths.Config().string() + " (run init first)";
        return false;
    }
    try {
        json j = json::parse(text);
        if (!j.is_object()) {
            error = paths.Config().string() + ": not a JSON object";
            return false;
        }
        // Kept so Save can write back keys this struct does not know.
        out.raw = j;
        Take(j, "cipherkey", out.cipherKey);
        Take(j, "keyfill", out.keyFill);
        if (j.contains("ftp")) {
            Take(j["ftp"], "user", out.ftpUser);
            Take(j["ftp"], "password", out.ftpPassword);
            Take(j["ftp"], "port", out.ftpPort);
        }
        Take(j, "base_url", out.baseUrl);
        if (j.contains("mail")) {
            Take(j["mail"], "smtp_url", out.smtpUrl);
            Take(j["mail"], "smtp_user", out.smtpUser);
            Take(j["mail"], "smtp_password", out.smtpPassword);
            Take(j["mail"], "from", out.mailFrom);
        }
        Take(j, "latest_version", out.latestVersion);
        if (j.contains("limits")) {
            const json& l = j["limits"];
            Take(l, "login_failures_per_account", out.maxFailuresPerAccount);
            Take(l, "login_failures_per_address", out.maxFailuresPerAddress);
            Take(l, "failure_window_seconds", out.failureWindowSeconds);
            Take(l, "reset_mails_per_hour", out.maxResetMailsPerHour);
            Take(l, "reset_requests_per_address", out.maxResetRequestsPerAddress);
        }
        if (j.contains("pwhash")) {
            Take(j["pwhash"], "opslimit", out.pwhashOpsLimit);
            Take(j["pwhash"], "memlimit", out.pwhashMemLimit);
        }
        Take(j, "threads", out.threads);
        if (j.contains("search")) {
            const json& s = j["search"];
            // A missing or non-object "engines" keeps the default engines.
            if (s.contains("engines") && s["engines"].is_object()) out.search = s["engines"];
            Take(s, "max_pages", out.maxRankPages);
        }
    } catch (const std::exception& e) {
        error = paths.Config().string() + ": " + e.what();
        return false;
    }
    // Out-of-range values are accepted and clamped rather than rejected: threads 2 becomes 4,
    // max_pages 0 becomes 1.
    out.threads = std::clamp(out.threads, 4, 256);
    out.maxRankPages = std::clamp(out.maxRankPages, 1, 50);
    return true;
}

bool Config::Save(const fs::path& dataDir, std::string& error) const {
    // Known sections are then replaced whole, so extra keys inside "ftp", "mail", "limits",
    // "pwhash" or "search" are not kept.
    json j = raw.is_object() ? raw : json::object();
    j["cipherkey"] = cipherKey;
    j["keyfill"] = keyFill;
    j["ftp"] = {{"user", ftpUser}, {"password", ftpPassword}, {"port", ftpPort}};
    j["base_url"] = baseUrl;
    j["mail"] = {{"smtp_url", smtpUrl},
                 {"smtp_user", smtpUser},
                 {"smtp_password", smtpPassword},
                 {"from", mailFrom}};
    j["latest_version"] = latestVersion;
    j["limits"] = {{"login_failures_per_account", maxFailuresPerAccount},
                   {"login_failures_per_address", maxFailuresPerAddress},
                   {"failure_window_seconds", failureWindowSeconds},
                   {"reset_mails_per_hour", maxResetMailsPerHour},
                   {"reset_requests_per_address", maxResetRequestsPerAddress}};
    j["pwhash"] = {{"opslimit", pwhashOpsLimit}, {"memlimit", pwhashMemLimit}};
    j["threads"] = threads;
    j["search"] = {{"engines", search}, {"max_pages", maxRankPages}};
    // true makes the file owner-only, since it holds the FTP and SMTP passwords.
    return WriteFileAtomic(DataPaths(dataDir).Config(), j.dump(2) + "\n", error, true);
}

// First object whose name matches ignoring case wins; per_page defaults to 10 and is clamped to
// 1..100, and a missing url returns false with out already partly filled.
bool Config::FindSearchBackend(const std::string& name, SearchBackend& out) const {
    if (!search.is_object()) return false;
    for (auto it = search.begin(); it != search.end(); ++it) {
        if (Lower(it.key()) != Lower(name) || !it.value().is_object()) continue;
        const json& e = it.value();
        out.name = it.key();
        out.urlTemplate = e.value("url", "");
        out.resultClass = e.value("result_class", "");
        out.perPage = std::clamp(e.value("per_page", 10), 1, 100);
        return !out.urlTemplate.empty();
    }
    return false;
}

// nlohmann::json keeps object keys sorted, so the defaults give "Altavista, Google, Looksmart,
// Lycos, Yahoo".
std::string Config::SearchBackendNames() const {
    std::string names;
    if (!search.is_object()) return names;
    for (auto it = search.begin(); it != search.end(); ++it) {
        if (!names.empty()) names += ", ";
        names += it.key();
    }
    return names;
}

// Writes a sibling temp file and renames it over path, so readers see the old content or the new,
// never a partial file; creates parent folders and, on failure, sets error and removes the temp
// file.
bool WriteFileAtomic(const fs::path& path, const std::string& bytes, std::string& error,
                     bool privateFile) {
    std::error_code ec;
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    // One generator shared by all calls under a mutex; together with the pid in the name it makes
    // clashing temp names between writers unlikely.
    static std::mt19937_64 rng{std::random_device{}()};
    static std::mutex rngMutex;
    unsigned long long salt;
    {
        std::lock_guard lock(rngMutex);
        salt = rng();
    }
    fs::path tmp = path;
    tmp += ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(salt % 1000000);
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        if (!f) {
            error = "cannot write " + tmp.string();
            return false;
        }
        // Permissions change before any bytes are written, so the content never sits in a file
        // with default permissions.
        if (privateFile) ::chmod(tmp.c_str(), S_IRUSR | S_IWUSR);
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        f.flush();
        if (!f) {
            error = "cannot write " + tmp.string();
            fs::remove(tmp, ec);
            return false;
        }
    }
    // On POSIX filesystems rename replaces an existing file in one step.
    fs::rename(tmp, path, ec);
    if (ec) {
        error = "cannot replace " + path.string() + ": " + ec.message();
        fs::remove(tmp, ec);
        return false;
    }
    return true;
}

// Reads the whole file as bytes; false only when it cannot be opened, and an empty file gives true
// with empty out.
bool ReadFile(const fs::path& path, std::string& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::ostringstream ss;
    ss << f.rdbuf();
    out = ss.str();
    return true;
}

}  // namespace kestrix::server
