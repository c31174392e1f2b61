#pragma once
// The service's own data in SQLite: accounts with password hashes, each
// account's stored site data, Butler's hint texts, settings and password
// reset tokens. Every statement is prepared with bound parameters; one
// connection serves all threads, one statement at a time.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;

namespace kestrix::server {

struct Account {
    std::int64_t id = 0;
    std::string email;
    std::string passwordHash;
};

// Site data keys, in the order the account data reply lists them.
const std::vector<std::string>& SiteKeys();
// Maps a key as written in a site file ("descr", "Description", "URL") to
// the reply key; empty for a name that is not a site field.
std::string NormaliseSiteKey(const std::string& name);

class Store {
public:
    Store() = default;
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    bool Open(const std::string& path, std::string& error);

    bool AddAccount(const std::string& email, const std::string& hash, std::string& error);
    std::optional<Account> FindAccount(const std::string& email);
    std::optional<std::string> EmailOf(std::int64_t accountId);
    bool SetPasswordHash(std::int64_t accountId, const std::string& hash);

    bool SetSite(std::int64_t accountId, const std::map<std::string, std::string>& fields,
                 std::string& error);
    // The stored fields; nullopt on a database error.
    std::optional<std::map<std::string, std::string>> GetSite(std::int64_t accountId);

    bool SetHints(const std::vector<std::pair<int, std::string>>& hints, std::string& error);
    std::optional<std::vector<std::pair<int, std::string>>> GetHints();

    std::optional<std::string> GetSetting(const std::string& name);
    bool SetSetting(const std::string& name, const std::string& value);

    bool AddResetToken(const std::string& digest, std::int64_t accountId, std::int64_t expires);
    // Marks the token used and gives its account when it exists, is unused
    // and has not expired.
    std::optional<std::int64_t> UseResetToken(const std::string& digest, std::int64_t now);
    bool ResetTokenValid(const std::string& digest, std::int64_t now);
    int CountResetTokensSince(std::int64_t accountId, std::int64_t since);

private:
    bool Exec(const char* sql, std::string& error);

    std::mutex mutex_;
    sqlite3* db_ = nullptr;
};

}  // namespace kestrix::server
