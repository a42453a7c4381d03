#include "qt_application_environment.h"
