// The engine database reader on arbitrary bytes. A list it accepts must
// survive writing and reading back unchanged.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/engines/EngineDatabase.h"

// Every list ParseEngineDatabase accepts must serialize and parse back to the same length and the
// same value in each of the kEngineFieldCount fields of every entry.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<kestrix::Engine> list;
    std::string error;
    const bool ok = kestrix::ParseEngineDatabase(
        std::string_view(reinterpret_cast<const char*>(data), size), list, error);
    // A rejected input must leave the list empty and set an error message.
    if (!ok) {
        if (!list.empty() || error.empty())
            std::abort();
        return 0;
    }
    std::vector<kestrix::Engine> again;
    if (!kestrix::ParseEngineDatabase(kestrix::SerializeEngineDatabase(list), again, error))
        std::abort();
    if (again.size() != list.size())
        std::abort();
    for (std::size_t p = 0; p < list.size(); ++p)
        for (std::size_t f = 0; f < kestrix::kEngineFieldCount; ++f)
            if (kestrix::EngineField(again[p], f) != kestrix::EngineField(list[p], f))
                std::abort();
    return 0;
}
