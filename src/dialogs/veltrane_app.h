// CVeltraneApp: the application object. Its only behaviour is start-up: it
// puts the windows in the desktop's language (Japanese or English, see
// ui/ui_language.h) and runs the connection dialog modally for the whole
// life of the application.
// Needs the toolkit started (a QApplication under Qt).
#pragma once

class CVeltraneApp {
 public:
  // Builds the connection dialog (which reads its settings), runs it until
  // the application is to end, then destroys it. Returns false: no further
  // message loop is wanted, the application exits.
  bool InitInstance();
};
