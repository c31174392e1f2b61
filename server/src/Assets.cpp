/*
 * Looks up compiled-in files by exact name with a linear scan and picks a Content-Type from a file
 * name's extension, falling back to a generic binary type.
 */
#include "Assets.h"

namespace kestrix::server {

std::optional<std::string_view> BuiltinAsset(std::string_view name) {
    for (const EmbeddedAsset& a : EmbeddedAssets()) {
        if (name == a.name) return std::string_view(a.data, a.size);
    }
    return std::nullopt;
}

std::string ContentTypeFor(std::string_view name) {
    // Matching is case-sensitive, so "INDEX.HTML" gets application/octet-stream.
    auto ends = [&](std::string_view ext) {
        return name.size() >= ext.size() && name.substr(name.size() - ext.size()) == ext;
    };
    if (ends(".html") || ends(".htm")) return "text/html; charset=utf-8";
    if (ends(".gif")) return "image/gif";
    if (ends(".png")) return "image/png";
    if (ends(".css")) return "text/css; charset=utf-8";
    if (ends(".txt")) return "text/plain; charset=utf-8";
    return "application/octet-stream";
}

}  // namespace kestrix::server
