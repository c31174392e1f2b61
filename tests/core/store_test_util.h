/*
 * Gives each store test its own temporary folder and byte-exact file reading and writing.
 * ScratchDir creates a unique folder under the system temp directory with mkdtemp and removes it
 * on destruction. Its / operator and Entries build paths and sorted listings relative to that
 * folder. ReadFile and WriteFile use binary mode so CRLF line ends pass through unchanged, and
 * Dump walks every row of a table, then puts the current row back.
 */
#pragma once
// Helpers shared by the store tests: a scratch folder and whole-file access.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/store/Mlb2.h"

namespace kestrix::testing {

class ScratchDir {
public:
    ScratchDir() {
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "kestrix-store-XXXXXX").string();
        // mkdtemp rewrites the XXXXXX in place, so it needs a writable, NUL-terminated buffer
        // rather than the string's own storage.
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = buf.data();
    }
    ~ScratchDir() {
        std::error_code ec;
        // Owner permissions are added back first so that a folder a test made unreadable or
        // unwritable can still be removed. Errors go into ec because a destructor must not throw.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    // Joins with a plain slash and returns a string, so the result compares directly with the
    // store's path strings.
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

    // Names of the entries in the folder, sorted.
    std::vector<std::string> Entries(const std::string& sub = "") const {
        std::vector<std::string> names;
        for (const auto& e :
             std::filesystem::directory_iterator(sub.empty() ? path_ : path_ + "/" + sub)) {
            names.push_back(e.path().filename().string());
        }
        // directory_iterator yields entries in no set order, so the names are sorted to compare
        // with fixed lists.
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string path_;
};

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as empty text.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The whole table as text rows: field names first, then every row's values
// with an unset slot shown as "<unset>".
inline std::vector<std::vector<std::string>> Dump(TMlb2& t) {
    std::vector<std::vector<std::string>> out;
    out.push_back(t.FieldNames());
    // Rows are numbered from 1. The current row is remembered and restored because GoToRow moves
    // it during the dump.
    const long keep = t.CurrentRow();
    for (long r = 1; r <= t.RowCount(); ++r) {
        t.GoToRow(r);
        std::vector<std::string> row;
        for (const auto& name : t.FieldNames()) {
            auto v = t.GetValue(name);
            row.push_back(v ? *v : "<unset>");
        }
        out.push_back(row);
    }
    t.GoToRow(keep);
    return out;
}

}  // namespace kestrix::testing
