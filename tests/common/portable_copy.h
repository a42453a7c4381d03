// A program placed in a test's own folder, as a portable copy is: it keeps
// its Veltrane.ini and log.txt beside itself, so tests that run at the same
// time never share those files. A hard link where the folder is on the same
// file system as the build, a copy elsewhere.
#pragma once

#include <filesystem>
#include <string>

inline std::string portableCopy(const std::string& program, const std::string& folder) {
  const std::filesystem::path copy = std::filesystem::path(folder) / std::filesystem::path(program).filename();
  if (std::filesystem::exists(copy)) return copy.string();
  std::error_code linkError;
  std::filesystem::create_hard_link(program, copy, linkError);
  if (linkError) std::filesystem::copy_file(program, copy);
  return copy.string();
}
