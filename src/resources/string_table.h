// The string table: texts looked up by string ID.
#pragma once

#include <QString>

namespace resources {

// The text with this ID, translated; empty when there is none.
QString LoadString(int stringId);

}  // namespace resources
