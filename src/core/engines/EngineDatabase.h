#pragma once
// The engine database: the list of submission targets kept in engines.dat.
//
// File layout: a flat run of length-prefixed texts (4-byte little-endian
// length, 0..1,024, then that many bytes). The first text is the entry count
// in decimal digits; each entry follows as nine texts in field order.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix {

struct Engine {
    std::string Name, URL, Request, SuccessText1, SuccessText2, Method, Referer, CategoryMap, Type;
};

// Longest text a length prefix may announce.
inline constexpr std::size_t kEngineTextMax = 1024;

// Reads the bytes of an engine database. On success `out` holds the entries
// in file order and the result is true. On any fault (truncated data, a
// length outside 0..1,024, a count that is not a decimal number, a count the
// data cannot hold) `out` is empty, `error` names the problem and the result
// is false. Bytes after the last entry are ignored.
bool ParseEngineDatabase(std::string_view bytes, std::vector<Engine>& out, std::string& error);

// Reads the file at `path` with ParseEngineDatabase; a missing or unreadable
// file is an error too (empty list, error text naming the file).
bool LoadEngineDatabase(const std::string& path, std::vector<Engine>& out, std::string& error);

// The file bytes of a list. Throws std::length_error when a text is longer
// than 1,024 bytes, since the reader would refuse it.
std::string SerializeEngineDatabase(const std::vector<Engine>& engines);

// Writes the list to `path` atomically (temporary file beside it, then
// rename). False with `error` set when it cannot be written or a text is too
// long; the old file then stays as it was.
bool WriteEngineDatabase(const std::string& path, const std::vector<Engine>& engines,
                         std::string& error);

// The nine fields of an entry in file order, for code that walks them.
inline constexpr std::size_t kEngineFieldCount = 9;
const char* const* EngineFieldNames();  // "Name", "URL", ..., "Type"
std::string& EngineField(Engine& e, std::size_t i);
const std::string& EngineField(const Engine& e, std::size_t i);

}  // namespace kestrix
