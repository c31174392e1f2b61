#pragma once
// An in-memory table of named text fields and rows with one current row,
// read from and written to one CSV file as a whole.
//
// Rows and field positions are numbered from 1. A value slot may be unset;
// an unset value reads as the empty text wherever a value is read.

#include <cstddef>
#include <optional>
#include <string>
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
    // rename). False if the file cannot be written; the old file stays.
    bool SaveToFile(const std::string& path);
    // The bytes SaveToFile writes.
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
};

}  // namespace kestrix
