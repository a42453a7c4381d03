// The desktop application on Windows: places its settings file and event
// log, then runs the one application object, whose start-up runs the
// connection dialog until the end.
#include "dialogs/veltrane_app.h"
#include "locations/file_locations.h"

#include <windows.h>

namespace {

// The one application object, created statically before start-up.
CVeltraneApp theApp;

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  locations::useFileLocationsOfThisProcess();
  theApp.InitInstance();
  return 0;
}
