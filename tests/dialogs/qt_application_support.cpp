// The QApplication of the dialog tests.
#include "qt_application_environment.h"
