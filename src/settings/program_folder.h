// The folder of the running executable, one unit per platform
// (program_folder_posix.cpp, program_folder_windows.cpp).
#pragma once

#include <string>

namespace settings {

// The folder, UTF-8, without a trailing separator; "." when it cannot be found.
std::string executableFolder();

}  // namespace settings
