#pragma once
// The settings of one data folder, kept in "config.json" inside it. The
// file is written by "init" and read at every command; keys missing from it
// take the defaults below.

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

namespace kestrix::server {

struct SearchBackend {
    std::string name;
    // Address of one result page; {query} is the encoded keywords, {page}
    // the 1-based page number, {start} the 0-based offset of its first
    // result, {BASE} the service's own address.
    std::string urlTemplate;
    // Result links are the anchors carrying this class; empty means every
    // absolute http(s) link that leaves the search site.
    std::string resultClass;
    int perPage = 10;
};

struct Config {
    // Cipher settings for the download account; they must equal the
    // program's.
    std::string cipherKey;
    std::string keyFill;

    // The FTP download account and port of the engine database.
    std::string ftpUser = "kestrix";
    std::string ftpPassword;
    int ftpPort = 2121;

    // The service's public address (reset links, {BASE}); empty means the
    // address "serve" listens on.
    std::string baseUrl;

    // Outgoing mail: SMTP when smtpUrl is set (smtp:// or smtps://),
    // otherwise .eml files in the outbox folder.
    std::string smtpUrl;
    std::string smtpUser;
    std::string smtpPassword;
    std::string mailFrom = "Kestrix service <noreply@kestrix.test>";

    std::string latestVersion = "4.03";

    // Login failures allowed per account and per address within the window.
    int maxFailuresPerAccount = 5;
    int maxFailuresPerAddress = 20;
    int failureWindowSeconds = 900;
    // Password reset mails per account per hour, and reset requests per
    // address within the failure window.
    int maxResetMailsPerHour = 3;
    int maxResetRequestsPerAddress = 10;

    // Cost of new password hashes (libsodium argon2id).
    unsigned long long pwhashOpsLimit = 0;  // 0: interactive
    std::size_t pwhashMemLimit = 0;         // 0: interactive

    int threads = 32;

    // Rank check backends by the name the program sends ("engine=").
    nlohmann::json search = nlohmann::json::object();
    int maxRankPages = 20;

    nlohmann::json raw = nlohmann::json::object();  // the file as read

    static Config Defaults();
    static bool Load(const std::filesystem::path& dataDir, Config& out, std::string& error);
    bool Save(const std::filesystem::path& dataDir, std::string& error) const;

    // The configured backend of that name (case-insensitive); false when none.
    bool FindSearchBackend(const std::string& name, SearchBackend& out) const;
    std::string SearchBackendNames() const;
};

// Paths inside a data folder.
struct DataPaths {
    std::filesystem::path root;
    explicit DataPaths(std::filesystem::path r) : root(std::move(r)) {}
    std::filesystem::path Config() const { return root / "config.json"; }
    std::filesystem::path Database() const { return root / "kestrix.db"; }
    std::filesystem::path FtpRoot() const { return root / "ftp"; }
    std::filesystem::path EngineFolder() const { return FtpRoot() / "zorvane-www" / "admin"; }
    std::filesystem::path EngineFile() const { return EngineFolder() / "newengines.dat"; }
    std::filesystem::path Outbox() const { return root / "outbox"; }
    std::filesystem::path Www() const { return root / "www"; }
    std::filesystem::path Generated() const { return root / "generated"; }
};

// Writes a file atomically (temporary file beside it, then rename).
bool WriteFileAtomic(const std::filesystem::path& path, const std::string& bytes,
                     std::string& error, bool privateFile = false);
bool ReadFile(const std::filesystem::path& path, std::string& out);

}  // namespace kestrix::server
