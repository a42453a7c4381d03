// The folder of the running program, where a portable copy keeps its
// Veltrane.ini. One unit per platform (program_folder_posix.cpp here).
#pragma once

#include <string>

namespace settings {

// The running executable's own path, as the system tells it; empty when it
// cannot be told.
std::string executablePath();

// The folder of the executable at the path, without a trailing separator;
// empty for an empty path, so that a program that cannot tell where it lies
// never takes the current folder for its own.
std::string programFolder(const std::string& executable = executablePath());

}  // namespace settings
