// The CSV table reader on arbitrary bytes, then the writer on what it read.
// Whatever was read must come back from the written bytes: the same fields
// and rows, and the same values, except that the writer turns each bare
// line feed inside a value into CR LF. Field names are written unescaped, so the
// check is skipped for tables whose names hold a quote or a line break,
// and for tables without fields, which are written as an empty file.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/store/Mlb2.h"

namespace {

std::string BareLfToCrLf(const std::string& value) {
    std::string out;
    for (std::size_t k = 0; k < value.size(); ++k) {
        if (value[k] == '\n' && (k == 0 || value[k - 1] != '\r'))
            out += '\r';
        out += value[k];
    }
    return out;
}

bool PlainNames(const kestrix::TMlb2& table) {
    for (const std::string& name : table.FieldNames())
        if (name.find_first_of("\"\r\n") != std::string::npos)
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kestrix::TMlb2 table;
    table.LoadFromBytes(std::string(reinterpret_cast<const char*>(data), size));
    const std::string saved = table.SaveToBytes();
    if (table.FieldCount() == 0 || !PlainNames(table))
        return 0;

    kestrix::TMlb2 again;
    again.LoadFromBytes(saved);
    if (again.FieldNames() != table.FieldNames())
        std::abort();
    if (again.RowCount() != table.RowCount())
        std::abort();
    for (long r = 1; r <= table.RowCount(); ++r)
        for (long f = 1; f <= table.FieldCount(); ++f)
            if (again.GetValueAt(f, r) != BareLfToCrLf(table.GetValueAt(f, r)))
                std::abort();
    return 0;
}
