#pragma once
// Whole-file writes that never leave a half-written file behind.

#include <string>
#include <string_view>

namespace kestrix {

// Writes bytes to a temporary file in the target's folder, then renames it
// over the target. A symbolic link is followed, so the file it names is
// replaced; an existing file keeps its permission bits. A file the caller may
// not write is refused. On failure the old file is untouched, no temporary
// file remains, the result is false and *error (if given) says why.
bool WriteFileAtomically(const std::string& path, std::string_view bytes,
                         std::string* error = nullptr);

// Reads a whole file. False (out untouched, *error set) if it cannot be opened
// or read, or names a folder.
bool ReadWholeFile(const std::string& path, std::string& out, std::string* error = nullptr);

}  // namespace kestrix
