/*
 * Keeps the service's accounts, per-account site fields, hint texts, settings and password reset
 * tokens in one SQLite connection. Open must succeed before any other call; it creates the tables
 * on first use. Each public method takes mutex_, prepares a Stmt, binds parameters, steps it and
 * turns the result code into a bool or an optional. E-mail addresses are normalised both when
 * stored and when looked up, so the two always compare alike. SetSite and SetHints replace a whole
 * set of rows inside one transaction, so readers see either the old set or the new one.
 */
#include "Store.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>

namespace kestrix::server {
namespace {

// A prepared statement that finalises itself.
class Stmt {
public:
    Stmt(sqlite3* db, const char* sql) {
        // A failed prepare leaves stmt_ null, which operator bool reports; every caller tests that
        // before binding or stepping.
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) stmt_ = nullptr;
    }
    // sqlite3_finalize accepts a null statement, so a failed prepare needs no separate path here.
    ~Stmt() { sqlite3_finalize(stmt_); }
    explicit operator bool() const { return stmt_ != nullptr; }
    Stmt& Bind(int i, const std::string& v) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so a temporary such as NormaliseEmail's
        // result may be bound. The explicit length keeps any embedded NUL bytes.
        sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Stmt& Bind(int i, std::int64_t v) {
        sqlite3_bind_int64(stmt_, i, v);
        return *this;
    }
    int Step() { return sqlite3_step(stmt_); }
    std::string Text(int col) {
        // The text pointer is fetched before the byte count, in the order SQLite asks for. A NULL
        // column gives a null pointer, which becomes an empty string.
        const unsigned char* p = sqlite3_column_text(stmt_, col);
        int n = sqlite3_column_bytes(stmt_, col);
        return p ? std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n))
                 : std::string{};
    }
    std::int64_t Int(int col) { return sqlite3_column_int64(stmt_, col); }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

std::string Lower(std::string s) {
    // Each char goes through unsigned char first, because std::tolower has undefined behaviour for
    // negative values other than EOF.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string NormaliseEmail(std::string email) {
    auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    email.erase(email.begin(), std::find_if(email.begin(), email.end(), notSpace));
    // The reverse iterator's base() points just past the last non-space character. An all-space
    // string was already emptied by the first erase, so this erase removes nothing.
    email.erase(std::find_if(email.rbegin(), email.rend(), notSpace).base(), email.end());
    return Lower(email);
}

}  // namespace

const std::vector<std::string>& SiteKeys() {
    static const std::vector<std::string> keys = {
        "url",   "email",  "title",   "descr",   "keywords", "category",
        "language", "type", "fname",  "lname",   "company",  "phone",
        "address", "city",  "state",  "zip",     "country"};
    return keys;
}

// "Description" lowers to "description" and maps to "descr"; "URL" gives "url"; a name outside
// SiteKeys, such as "fax", gives an empty string.
std::string NormaliseSiteKey(const std::string& name) {
    std::string key = Lower(name);
    if (key == "description") key = "descr";
    const auto& keys = SiteKeys();
    return std::find(keys.begin(), keys.end(), key) != keys.end() ? key : std::string{};
}

Store::~Store() {
    if (db_) sqlite3_close(db_);
}

bool Store::Exec(const char* sql, std::string& error) {
    char* msg = nullptr;
    // sqlite3_exec may run several semicolon-separated statements. The message is copied into
    // error before it is freed.
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &msg) != SQLITE_OK) {
        error = msg ? msg : "database error";
        sqlite3_free(msg);
        return false;
    }
    return true;
}

bool Store::Open(const std::string& path, std::string& error) {
    std::lock_guard lock(mutex_);
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        // On failure SQLite may still have handed back a handle in db_; its message is used here,
        // and the destructor closes that handle.
        error = "cannot open " + path + ": " + (db_ ? sqlite3_errmsg(db_) : "out of memory");
        return false;
    }
    // Commands of the same data folder may write while the server runs.
    sqlite3_busy_timeout(db_, 5000);
    // WAL mode lets readers continue while another connection writes. foreign_keys holds only for
    // this connection, and the cascades rely on it: deleting an account also removes its site
    // fields and reset tokens. The created columns hold Unix seconds.
    return Exec(
        "PRAGMA journal_mode=WAL;"
        "PRAGMA foreign_keys=ON;"
        "CREATE TABLE IF NOT EXISTS accounts("
        "  id INTEGER PRIMARY KEY, email TEXT NOT NULL UNIQUE, pwhash TEXT NOT NULL,"
        "  created INTEGER NOT NULL DEFAULT (strftime('%s','now')));"
        "CREATE TABLE IF NOT EXISTS site_fields("
        "  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
        "  name TEXT NOT NULL, value TEXT NOT NULL, PRIMARY KEY(account_id, name));"
        "CREATE TABLE IF NOT EXISTS hints(idx INTEGER PRIMARY KEY, text TEXT NOT NULL);"
        "CREATE TABLE IF NOT EXISTS settings(name TEXT PRIMARY KEY, value TEXT NOT NULL);"
        "CREATE TABLE IF NOT EXISTS reset_tokens("
        "  digest TEXT PRIMARY KEY,"
        "  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
        "  created INTEGER NOT NULL, expires INTEGER NOT NULL, used INTEGER NOT NULL DEFAULT 0);",
        error);
}

bool Store::AddAccount(const std::string& email, const std::string& hash, std::string& error) {
    std::lock_guard lock(mutex_);
    Stmt s(db_, "INSERT INTO accounts(email, pwhash) VALUES(?, ?)");
    if (!s) {
        error = sqlite3_errmsg(db_);
        return false;
    }
    int rc = s.Bind(1, NormaliseEmail(email)).Bind(2, hash).Step();
    // The UNIQUE email column makes a second account with the same normalised address fail here.
    // Because of the normalisation, "Ann@x" and "ann@x " collide.
    if (rc == SQLITE_CONSTRAINT) {
        error = "an account with this e-mail address exists already";
        return false;
    }
    if (rc != SQLITE_DONE) {
        error = sqlite3_errmsg(db_);
        return false;
    }
    return true;
}

std::optional<Account> Store::FindAccount(const std::string& email) {
    std::lock_guard lock(mutex_);
    Stmt s(db_, "SELECT id, email, pwhash FROM accounts WHERE email = ?");
    if (!s) return std::nullopt;
    // A missing row and a failed prepare both give nullopt, so a caller cannot tell them apart.
    if (s.Bind(1, NormaliseEmail(email)).Step() != SQLITE_ROW) return std::nullopt;
    return Account{s.Int(0), s.Text(1), s.Text(2)};
}

std::optional<std::string> Store::EmailOf(std::int64_t accountId) {
    std::lock_guard lock(mutex_);
    Stmt s(db_, "SELECT email FROM accounts WHERE id = ?");
    if (!s || s.Bind(1, accountId).Step() != SQLITE_ROW) return std::nullopt;
    return s.Text(0);
}

bool Store::SetPasswordHash(std::int64_t accountId, const std::string& hash) {
    std::lock_guard lock(mutex_);
    Stmt s(db_, "UPDATE accounts SET pwhash = ? WHERE id = ?");
    return s && s.Bind(1, hash).Bind(2, accountId).Step() == SQLITE_DONE;
}

bool Store::SetSite(std::int64_t accountId, const std::map<std::string, std::string>& fields,
                    std::string& error) {
    std::lock_guard lock(mutex_);
    // BEGIN IMMEDIATE takes the write lock before the delete. The delete and the inserts then
    // replace the account's fields as a single unit.
    if (!Exec("BEGIN IMMEDIATE", error)) return false;
    bool ok = true;
    {
        Stmt del(db_, "DELETE FROM site_fields WHERE account_id = ?");
        ok = del && del.Bind(1, accountId).Step() == SQLITE_DONE;
    }
    // The map's keys are distinct, so the (account_id, name) primary key cannot clash within one
    // call. An empty map leaves the account with no fields.
    for (const auto& [name, value] : fields) {
        if (!ok) break;
        Stmt ins(db_, "INSERT INTO site_fields(account_id, name, value) VALUES(?, ?, ?)");
        ok = ins && ins.Bind(1, accountId).Bind(2, name).Bind(3, value).Step() == SQLITE_DONE;
    }
    if (!ok) {
        // The message is read before ROLLBACK, so it describes the failed step rather than the
        // rollback.
        error = sqlite3_errmsg(db_);
        std::string ignored;
        Exec("ROLLBACK", ignored);
        return false;
    }
    return Exec("COMMIT", error);
}

std::optional<std::map<std::string, std::string>> Store::GetSite(std::int64_t accountId) {
    std::lock_guard lock(mutex_);
    Stmt s(db_, "SELECT name, value FROM site_fields WHERE account_id = ?");
    if (!s) return std::nullopt;
    s.Bind(1, accountId);
    std::map<std::string, std::string> out;
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW) out[s.Text(0)] = s.Text(1);
    if (rc != SQLITE_DONE) return std::nullopt;
    return out;
}

bool Store::SetHints(const std::vector<std::pair<int, std::string>>& hints, std::string& error) {
    std::lock_guard lock(mutex_);
    // Every old hint is dropped. INSERT OR REPLACE then means that when the input repeats an idx,
    // the last text given for it wins.
    if (!Exec("BEGIN IMMEDIATE; DELETE FROM hints;", error)) return false;
    for (const auto& [idx, text] : hints) {
        Stmt ins(db_, "INSERT OR REPLACE INTO hints(idx, text) VALUES(?, ?)");
        if (!ins || ins.Bind(1, std::int64_t{idx}).Bind(2, text).Step() != SQLITE_DONE) {
            error = sqlite3_errmsg(db_);
            std::string ignored;
            Exec("ROLLBACK", ignored);
            return false;
        }
    }
    return Exec("COMMIT", error);
}

std::optional<std::vector<std::pair<int, std::string>>> Store::GetHints() {
    std::lock_guard lock(mutex_);
    Stmt s(db_, "SELECT idx, text FROM hints ORDER BY idx");
    if (!s) return std::nullopt;
    std::vector<std::pair<int, std::string>> out;
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW) out.emplace_back(static_cast<int>(s.Int(0)), s.Text(1));
    if (rc != SQLITE_DONE) return std::nullopt;
    return out;
}

std::optional<std::string> Store::GetSetting(const std::string& name) {
    std::lock_guard lock(mutex_);
    Stmt s(db_, "SELECT value FROM settings WHERE name = ?");
    if (!s || s.Bind(1, name).Step() != SQLITE_ROW) return std::nullopt;
    return s.Text(0);
}

bool Store::SetSetting(const std::string& name, const std::string& value) {
    std::lock_guard lock(mutex_);
    Stmt s(db_, "INSERT OR REPLACE INTO settings(name, value) VALUES(?, ?)");
    return s && s.Bind(1, name).Bind(2, value).Step() == SQLITE_DONE;
}

bool Store::AddResetToken(const std::string& digest, std::int64_t accountId,
                          std::int64_t expires) {
    std::lock_guard lock(mutex_);
    Stmt s(db_,
           "INSERT INTO reset_tokens(digest, account_id, created, expires) "
           "VALUES(?, ?, strftime('%s','now'), ?)");
    return s && s.Bind(1, digest).Bind(2, accountId).Bind(3, expires).Step() == SQLITE_DONE;
}

std::optional<std::int64_t> Store::UseResetToken(const std::string& digest, std::int64_t now) {
    std::lock_guard lock(mutex_);
    // Marking the token and reading its account happen in one statement under the lock. A second
    // call with the same digest therefore finds used = 1 and gets nullopt. Because the test is
    // strictly expires > now, a token whose expiry equals now is refused.
    Stmt s(db_,
           "UPDATE reset_tokens SET used = 1 WHERE digest = ? AND used = 0 AND expires > ? "
           "RETURNING account_id");
    if (!s || s.Bind(1, digest).Bind(2, now).Step() != SQLITE_ROW) return std::nullopt;
    std::int64_t id = s.Int(0);
    // Steps once more to run the statement to its end before the Stmt is finalised.
    s.Step();
    return id;
}

bool Store::ResetTokenValid(const std::string& digest, std::int64_t now) {
    std::lock_guard lock(mutex_);
    Stmt s(db_, "SELECT 1 FROM reset_tokens WHERE digest = ? AND used = 0 AND expires > ?");
    return s && s.Bind(1, digest).Bind(2, now).Step() == SQLITE_ROW;
}

int Store::CountResetTokensSince(std::int64_t accountId, std::int64_t since) {
    std::lock_guard lock(mutex_);
    // The count covers used and expired tokens as well. A database error reads as 0.
    Stmt s(db_, "SELECT COUNT(*) FROM reset_tokens WHERE account_id = ? AND created >= ?");
    if (!s || s.Bind(1, accountId).Bind(2, since).Step() != SQLITE_ROW) return 0;
    return static_cast<int>(s.Int(0));
}

}  // namespace kestrix::server
