// Folder helpers that the location rule shares with its platform unit
// (file_locations_posix.cpp).
#pragma once

#include <string>

namespace locations {

// The folder part of a path: "." for a bare name, "/" for a file at the root.
inline std::string folderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Creates the folder and any missing parents, private to the user. A folder
// that cannot be created leaves its files unwritable, as any unwritable
// place does.
void createPrivateFolders(const std::string& folder);

}  // namespace locations
