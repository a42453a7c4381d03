// The save-file question under Qt: Qt's own file dialog, so that it speaks
// the window's language everywhere, opening in the documents folder.
#include "ui/file_dialog.h"

#include "ui/dialog_window_qt.h"
#include "ui/qt_text.h"

#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QMimeDatabase>
#include <QStandardPaths>

namespace ui {

namespace {

// Icons and types of the file dialog's entries by their names alone: the
// usual provider reads a file's first bytes to tell its type, and a named
// pipe or a device in the folder would hold the window for good.
class NameOnlyIconProvider : public QFileIconProvider {
 public:
  using QFileIconProvider::icon;
  QIcon icon(const QFileInfo& info) const override {
    return QFileIconProvider::icon(info.isDir() ? QFileIconProvider::Folder : QFileIconProvider::File);
  }
  QString type(const QFileInfo& info) const override {
    return mimeTypes_.mimeTypeForFile(info, QMimeDatabase::MatchExtension).comment();
  }

 private:
  QMimeDatabase mimeTypes_;
};

}  // namespace

std::optional<std::string> GetSaveFileName(const CDialogBase& owner, const SaveFileQuestion& question) {
  NameOnlyIconProvider iconProvider;
  QFileDialog dialog(qtWindow(owner), qtText(question.title));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setIconProvider(&iconProvider);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(qtText(question.filterText));
  dialog.setDefaultSuffix(qtText(question.extension));
  // The documents folder, or the home folder where the desktop has none.
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  dialog.setDirectory(QDir(documents).exists() ? documents : QDir::homePath());
  dialog.selectFile(qtText(question.proposedName));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return QDir::toNativeSeparators(dialog.selectedFiles().constFirst()).toStdString();
}

}  // namespace ui
