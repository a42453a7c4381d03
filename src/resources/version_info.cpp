// The version block's values, set by the build.
#include "resources/version_info.h"

namespace resources {

QString FileVersion() { return QStringLiteral(VELTRANE_FILE_VERSION); }

}  // namespace resources
