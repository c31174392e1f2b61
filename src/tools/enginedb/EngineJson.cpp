/*
 * Converts Engine records to and from a JSON array of objects whose keys are the engine field
 * names and whose values are strings. Reading checks the whole document and fills out only when
 * every entry passes; otherwise it names the first bad entry by its 1-based position. Writing
 * emits every field of every engine in field order, indented by two spaces, and reports through
 * lossy when some text was not valid UTF-8 and was written with replacement characters.
 */
#include "enginedb/EngineJson.h"

#include <nlohmann/json.hpp>

namespace kestrix {

namespace {

// Whether `text` is well-formed UTF-8 (no overlongs, surrogates or values
// beyond U+10FFFF), the test the JSON writer applies.
bool ValidUtf8(std::string_view text) {
    std::size_t k = 0;
    while (k < text.size()) {
        const auto c = static_cast<unsigned char>(text[k]);
        std::size_t len;
        unsigned long cp;
        if (c < 0x80) {
            ++k;
            continue;
        } else if ((c & 0xe0) == 0xc0) {
            // The lead byte gives the sequence length and the code point's top bits. For example,
            // C3 A9 gives len 2 and cp 3, then (3 << 6) | 0x29 = 0xE9.
            len = 2, cp = c & 0x1f;
        } else if ((c & 0xf0) == 0xe0) {
            len = 3, cp = c & 0x0f;
        } else if ((c & 0xf8) == 0xf0) {
            len = 4, cp = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is invalid.
        if (k + len > text.size())
            return false;
        for (std::size_t j = 1; j < len; ++j) {
            const auto cc = static_cast<unsigned char>(text[k + j]);
            if ((cc & 0xc0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3f);
        }
        // kMin is indexed by length and holds the smallest code point that needs that many bytes.
        // C0 80 decodes to 0, below 0x80, so it is rejected as overlong.
        static constexpr unsigned long kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMin[len] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
            return false;
        k += len;
    }
    return true;
}

}  // namespace

bool EnginesFromJson(std::string_view json, std::vector<Engine>& out, std::string& error) {
    // Cleared first, so out stays empty on every failure.
    out.clear();
    error.clear();
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(json.begin(), json.end());
    } catch (const nlohmann::json::parse_error& e) {
        error = std::string("Not valid JSON: ") + e.what();
        return false;
    }
    if (!doc.is_array()) {
        error = "The JSON must be an array of engine objects.";
        return false;
    }
    // Entries are collected here and moved to out only after every entry has passed.
    std::vector<Engine> engines;
    engines.reserve(doc.size());
    for (std::size_t p = 0; p < doc.size(); ++p) {
        const nlohmann::json& item = doc[p];
        const std::string where = "Entry " + std::to_string(p + 1);
        if (!item.is_object()) {
            error = where + " is not an object.";
            return false;
        }
        Engine& e = engines.emplace_back();
        for (const auto& [key, value] : item.items()) {
            std::size_t f = 0;
            // A linear search of the field names. When the key matches none, f ends at
            // kEngineFieldCount.
            while (f < kEngineFieldCount && key != EngineFieldNames()[f])
                ++f;
            if (f == kEngineFieldCount) {
                error = where + " has the unknown key \"" + key + "\".";
                return false;
            }
            if (!value.is_string()) {
                error = where + ", key \"" + key + "\": the value is not a string.";
                return false;
            }
            std::string& field = EngineField(e, f);
            field = value.get<std::string>();
            // The oversized text is already stored, but the whole result is dropped on this
            // return.
            if (field.size() > kEngineTextMax) {
                error = where + ", key \"" + key + "\": the text has " +
                        std::to_string(field.size()) + " bytes, more than " +
                        std::to_string(kEngineTextMax) + ".";
                return false;
            }
        }
    }
    out = std::move(engines);
    return true;
}

std::string EnginesToJson(const std::vector<Engine>& engines, bool* lossy) {
    bool replaced = false;
    nlohmann::ordered_json doc = nlohmann::ordered_json::array();
    for (const Engine& e : engines) {
        nlohmann::ordered_json item = nlohmann::ordered_json::object();
        for (std::size_t f = 0; f < kEngineFieldCount; ++f) {
            const std::string& text = EngineField(e, f);
            // Only records the loss. The text itself is handed over unchanged, and the dump's
            // replace handler substitutes the bad bytes.
            if (!ValidUtf8(text))
                replaced = true;
            item[EngineFieldNames()[f]] = text;
        }
        doc.push_back(std::move(item));
    }
    if (lossy)
        *lossy = replaced;
    // ordered_json keeps the keys in insertion order, which is field order. ensure_ascii false
    // writes non-ASCII as UTF-8, not as escapes. A newline ends the output.
    return doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace kestrix
