#pragma once
// Files compiled in from server/assets: the service's pages, its banner and
// the demo search index. A file of the same name under the data folder's
// "www" folder takes their place, so an operator can change the pages.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix::server {

struct EmbeddedAsset {
    const char* name;
    const char* data;
    std::size_t size;
};

const std::vector<EmbeddedAsset>& EmbeddedAssets();

// The built-in file of that name.
std::optional<std::string_view> BuiltinAsset(std::string_view name);

// MIME type from the file name's extension.
std::string ContentTypeFor(std::string_view name);

}  // namespace kestrix::server
