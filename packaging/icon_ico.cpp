// veltrane-icon-ico: writes the application icon (icon 128) as a Windows .ico
// file at build time, for the Windows programs' resources, so that Explorer
// and the setup program show the same icon as the windows on Linux. Each size
// the icon is drawn at becomes one PNG-compressed entry (Windows reads those
// since Vista). Usage: veltrane-icon-ico FILE
#include <QBuffer>
#include <QSaveFile>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>

#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "resources/app_icon.h"
#include "resources/resource_ids.h"

namespace {

constexpr double kOnePixelPerPoint = 1.0;
constexpr std::uint16_t kIconFileType = 1;
constexpr int kHeaderBytes = 6;
constexpr int kDirectoryEntryBytes = 16;
constexpr int kLargestSize = 256;  // a size byte of 0 stands for 256
constexpr std::uint16_t kBitsPerPixel = 32;

void appendLittleEndian(QByteArray& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

QByteArray pngOf(const QIcon& icon, int size) {
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  const QPixmap pixmap = icon.pixmap(QSize(size, size), kOnePixelPerPoint);
  if (pixmap.size() != QSize(size, size) || !pixmap.save(&buffer, "PNG")) return {};
  return png;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: veltrane-icon-ico FILE\n");
    return 2;
  }
  // A build step draws without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  const QIcon icon = resources::LoadIcon(resources::IDR_MAINFRAME);

  std::vector<std::pair<int, QByteArray>> images;
  for (const QSize& size : icon.availableSizes()) {
    if (size.width() != size.height() || size.width() > kLargestSize) continue;
    QByteArray png = pngOf(icon, size.width());
    if (png.isEmpty()) {
      std::fprintf(stderr, "veltrane-icon-ico: cannot draw the icon at %d x %d\n", size.width(), size.width());
      return 1;
    }
    images.emplace_back(size.width(), std::move(png));
  }
  if (images.empty()) {
    std::fprintf(stderr, "veltrane-icon-ico: the application icon has no size to write\n");
    return 1;
  }

  QByteArray ico;
  appendLittleEndian(ico, 0, 2);
  appendLittleEndian(ico, kIconFileType, 2);
  appendLittleEndian(ico, static_cast<std::uint32_t>(images.size()), 2);
  std::uint32_t offset = kHeaderBytes + kDirectoryEntryBytes * static_cast<std::uint32_t>(images.size());
  for (const auto& [size, png] : images) {
    appendLittleEndian(ico, size % kLargestSize, 1);  // width
    appendLittleEndian(ico, size % kLargestSize, 1);  // height
    appendLittleEndian(ico, 0, 1);                    // no palette
    appendLittleEndian(ico, 0, 1);                    // reserved
    appendLittleEndian(ico, 1, 2);                    // colour planes
    appendLittleEndian(ico, kBitsPerPixel, 2);
    appendLittleEndian(ico, static_cast<std::uint32_t>(png.size()), 4);
    appendLittleEndian(ico, offset, 4);
    offset += static_cast<std::uint32_t>(png.size());
  }
  for (const auto& image : images) ico.append(image.second);

  QSaveFile file(QString::fromLocal8Bit(argv[1]));
  if (!file.open(QIODevice::WriteOnly) || file.write(ico) != ico.size() || !file.commit()) {
    std::fprintf(stderr, "veltrane-icon-ico: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
