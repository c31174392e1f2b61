#pragma once
// An in-memory table of named text fields and rows with one current row,
// read from and written to one CSV file as a whole.
//
// Rows and field positions are numbered from 1. A value slot may be unset;
// an unset value reads as the empty text wherever a value is read.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix {

class TMlb2 {
public:
    enum class FieldType { String, Float };
    enum Direction : int { Backward = 0, Forward = 1 };

    TMlb2() = default;

    // Replaces the whole table by the file's contents. False if the file
    // cannot be opened; the table is then left as it was.
    bool LoadFromFile(const std::string& path);
    // Same reader over bytes already in memory (used by tests and fuzzing).
    void LoadFromBytes(const std::string& bytes);
    // Writes the whole table atomically (temporary file beside it, then
    // rename). False if the file cannot be written; the old file stays, the
    // current row is kept and LastFileError() says why. On success the last
    // row becomes current.
    bool SaveToFile(const std::string& path);
    // The bytes SaveToFile writes: a quoted header line, then one line per
    // row, CR LF line ends, quotes doubled in values and names, a line feed
    // inside a value written as CR LF unless a CR already precedes it. Values
    // of a Float field go without quotes, except those the reader would not
    // give back unchanged that way (holding a quote, comma, space, CR or LF).
    std::string SaveToBytes() const;

    void AddField(const std::string& name);
    void AddRow();
    bool DeleteRow();
    bool GoToRow(long n);
    bool GoLast();
    long RowCount() const;
    long FieldCount() const;
    long CurrentRow() const;

    std::optional<std::string> GetValue(const std::string& field) const;
    // GetValue with none read as the empty text.
    std::string Value(const std::string& field) const;
    bool SetValue(const std::string& field, const std::string& value);

    bool SavePosition();
    bool RestorePosition();

    bool InitSearch(int direction);
    bool Seek(const std::string& field, const std::string& op, const std::string& value);
    bool EndSearch();

    void Clear();
    std::string GetValueAt(long fieldPos, long row);

    const std::vector<std::string>& FieldNames() const;
    FieldType TypeOf(long fieldPos) const;

    // Why the last LoadFromFile or SaveToFile failed; empty after a success.
    const std::string& LastFileError() const { return lastFileError_; }

private:
    using Row = std::vector<std::optional<std::string>>;

    // Position (0-based) of the first field of that name, or -1.
    long FieldIndex(const std::string& name) const;
    bool ValidRow(long n) const { return n >= 1 && n <= RowCount(); }

    std::vector<std::string> names_;
    std::vector<FieldType> types_;
    std::vector<Row> rows_;
    long current_ = 0;
    long savedPosition_ = 0;
    bool searching_ = false;
    int direction_ = Forward;
    std::string lastFileError_;
};

// True when the value matches the pattern of the "LIKE" operator: * any run,
// ? any one byte, # one digit, [set] / [a-z] / [!set] one byte of (or not of)
// the set; case-sensitive, the whole value must be covered.
bool LikeMatch(std::string_view value, std::string_view pattern);

}  // namespace kestrix
