// The version block's values, set by the build.
#include "resources/version_info.h"

namespace resources {

std::string FileVersion() { return VELTRANE_FILE_VERSION; }

}  // namespace resources
