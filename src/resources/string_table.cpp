// The string table's entries.
#include "resources/string_table.h"

#include "resources/resource_ids.h"

#include <QCoreApplication>

namespace resources {

QString LoadString(int stringId) {
  switch (stringId) {
    case IDS_ABOUTBOX:
      return QCoreApplication::translate("resources", "バージョン情報 Veltrane(&A)...");
    default:
      return {};
  }
}

}  // namespace resources
