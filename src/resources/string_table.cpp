// The string table's entries.
#include "resources/string_table.h"

#include "resources/resource_ids.h"

namespace resources {

QString LoadString(int stringId) {
  switch (stringId) {
    case IDS_ABOUTBOX:
      return QStringLiteral("バージョン情報 Veltrane(&A)...");
    default:
      return {};
  }
}

}  // namespace resources
