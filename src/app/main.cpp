// The desktop application: places its settings file and event log, then runs
// the Qt application and the one application object, whose start-up runs the
// connection dialog until the end.
#include "dialogs/veltrane_app.h"
#include "locations/file_locations.h"
#include "resources/app_icon.h"
#include "ui/dialog_window_qt.h"

#include <QApplication>

namespace {

// The one application object, created statically before start-up.
CVeltraneApp theApp;

// The name of the installed desktop entry, so that the desktop finds the
// application's menu entry and icon for its windows.
constexpr const char* kDesktopFileName = "veltrane";

}  // namespace

int main(int argc, char** argv) {
  locations::useFileLocationsOfThisProcess();
  QApplication application(argc, argv);
  QGuiApplication::setDesktopFileName(kDesktopFileName);
  ui::setQtIconSource(resources::LoadIcon);
  theApp.InitInstance();
  return 0;
}
