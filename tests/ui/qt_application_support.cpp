// The QApplication of the ui tests.
#include "qt_application_environment.h"
