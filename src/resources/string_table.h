// The string table: texts looked up by string ID.
#pragma once

#include <string>

namespace resources {

// The text with this ID, translated; empty when there is none.
std::string LoadString(int stringId);

}  // namespace resources
