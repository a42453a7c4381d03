// The folder of the running program, where a portable copy keeps its
// Veltrane.ini. One unit per platform (program_folder_posix.cpp here).
#pragma once

#include <string>

namespace settings {

// The folder of the running executable, without a trailing separator; "."
// when it cannot be told.
std::string programFolder();

}  // namespace settings
