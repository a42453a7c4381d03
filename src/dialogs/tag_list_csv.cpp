// CSV text of the inventory list and its whole-or-nothing write.
#include "dialogs/tag_list_csv.h"

#include <QDateTime>
#include <QSaveFile>

namespace {

const char kByteOrderMark[] = "\xEF\xBB\xBF";
const char kLineEnd[] = "\r\n";
const char* const kTimeFormat = "yyyy/MM/dd HH:mm:ss.zzz";

QString csvField(const QString& text) {
  if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\r')) &&
      !text.contains(QLatin1Char('\n')))
    return text;
  QString quoted = text;
  quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString localTime(std::chrono::system_clock::time_point time) {
  if (time == std::chrono::system_clock::time_point{}) return {};
  const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
  return QDateTime::fromMSecsSinceEpoch(milliseconds).toString(QString::fromLatin1(kTimeFormat));
}

void appendLine(QByteArray& csv, const QStringList& fields) {
  QStringList quoted;
  for (const QString& field : fields) quoted << csvField(field);
  csv += quoted.join(QLatin1Char(',')).toUtf8();
  csv += kLineEnd;
}

}  // namespace

QByteArray tagListCsv(const QStringList& headers, const TagListRows* rows, const std::vector<int>& order) {
  QByteArray csv(kByteOrderMark);
  appendLine(csv, headers);
  if (rows == nullptr) return csv;
  for (int row : order) {
    QStringList fields;
    for (int column = 0; column < kTagListColumnCount; ++column) {
      QString cell = rows->cell(row, column);
      if (column == kColumnEpc) cell.remove(QLatin1Char(' '));
      fields << cell;
    }
    const TagRecord& record = rows->record(row);
    fields << localTime(record.firstSeen) << localTime(record.lastSeen);
    appendLine(csv, fields);
  }
  return csv;
}

bool writeFileWhole(const QString& path, const QByteArray& content, QString& reason) {
  QSaveFile file(path);
  // Straight writes would leave a partial file where the folder forbids a
  // new one; here the save fails instead.
  file.setDirectWriteFallback(false);
  if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit()) {
    reason = file.errorString();
    file.cancelWriting();
    return false;
  }
  return true;
}
