// veltrane-icon-png: writes the application icon (icon 128) as PNG files of
// the hicolor icon theme at build time, so that the installed menu entry shows
// the same icon as the windows. Usage: veltrane-icon-png FOLDER SIZE...
// writes FOLDER/SIZExSIZE/apps/veltrane.png for each size.
#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>

#include <cstdio>

#include "resources/app_icon.h"
#include "resources/resource_ids.h"

namespace {

constexpr const char* kIconName = "veltrane";
constexpr double kOnePixelPerPoint = 1.0;

// One size of the icon, drawn at that size (a scaled-up smaller drawing would
// be blurred, so a size the icon lacks is an error).
bool writeSize(const QIcon& icon, const QString& folder, int size) {
  if (!icon.availableSizes().contains(QSize(size, size))) {
    std::fprintf(stderr, "veltrane-icon-png: the icon is not drawn at %d x %d\n", size, size);
    return false;
  }
  const QString sizeFolder = QStringLiteral("%1/%2x%2/apps").arg(folder).arg(size);
  if (!QDir().mkpath(sizeFolder)) {
    std::fprintf(stderr, "veltrane-icon-png: cannot create %s\n", qPrintable(sizeFolder));
    return false;
  }
  const QString file = QStringLiteral("%1/%2.png").arg(sizeFolder, kIconName);
  const QPixmap pixmap = icon.pixmap(QSize(size, size), kOnePixelPerPoint);
  if (pixmap.size() != QSize(size, size) || !pixmap.save(file, "PNG")) {
    std::fprintf(stderr, "veltrane-icon-png: cannot write %s\n", qPrintable(file));
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: veltrane-icon-png FOLDER SIZE...\n");
    return 2;
  }
  // A build step draws without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  const QIcon icon = resources::LoadIcon(resources::IDR_MAINFRAME);
  const QString folder = QString::fromLocal8Bit(argv[1]);
  for (int i = 2; i < argc; ++i) {
    bool isNumber = false;
    const int size = QString::fromLocal8Bit(argv[i]).toInt(&isNumber);
    if (!isNumber || !writeSize(icon, folder, size)) return 1;
  }
  return 0;
}
