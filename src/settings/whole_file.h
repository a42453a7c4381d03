// Whole-file reading and atomic replacement for the settings file: a reader
// sees either the old or the new text, never a half-written file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace settings {

// The file's bytes; empty when there is no such file; nullopt when it exists
// but cannot be read (a writer must then leave it alone).
std::optional<std::string> readWholeFile(const std::string& path);

// Writes the bytes to a new file in the same folder and renames it over the
// path, keeping the old file's permissions. False on any failure, with the
// old file untouched and no temporary file left behind.
bool replaceFileAtomically(const std::string& path, std::string_view contents);

}  // namespace settings
