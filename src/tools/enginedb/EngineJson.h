#pragma once
// The engine list as JSON: an array of objects whose keys are the nine field
// names ("Name", "URL", ..., "Type"). Texts are bytes; JSON strings carry
// them as UTF-8.

#include <string>
#include <string_view>
#include <vector>

#include "core/engines/EngineDatabase.h"

namespace kestrix {

// Reads a JSON array of engine objects. A missing key is the empty text.
// False with `error` naming the entry and key on: bad JSON, a top level that
// is not an array, an element that is not an object, an unknown key, a value
// that is not a string, or a text longer than the database allows.
bool EnginesFromJson(std::string_view json, std::vector<Engine>& out, std::string& error);

// The list as pretty-printed JSON, keys in field order. Bytes that are not
// valid UTF-8 become U+FFFD; `lossy` (when given) tells whether that happened.
std::string EnginesToJson(const std::vector<Engine>& engines, bool* lossy = nullptr);

}  // namespace kestrix
