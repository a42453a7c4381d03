// The desktop application: the Qt application and the one application
// object, whose start-up runs the connection dialog until the end.
#include "dialogs/veltrane_app.h"

#include <QApplication>

namespace {

// The one application object, created statically before start-up.
CVeltraneApp theApp;

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  theApp.InitInstance();
  return 0;
}
