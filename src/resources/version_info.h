// The version block: the application's file version, from the build's
// project version.
#pragma once

#include <string>

namespace resources {

// "1.0.0.0" for project version 1.0.0.0.
std::string FileVersion();

}  // namespace resources
