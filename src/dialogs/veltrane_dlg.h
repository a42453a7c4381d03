// CVeltraneDlg: the connection dialog (template 102) and the application's
// main window for the whole run. It reads the connection settings when it is
// constructed, connects the one CReaderSession over TCP or a serial port,
// then hides itself and owns the inventory window. Its destruction tears the
// reader connection down, saves the connection settings and closes the
// event log. The about box is offered from the window's system menu and
// from F1.
#pragma once

#include "ui/dialog_base.h"

#include <memory>
#include <string>

class CMainDlg;
class CReaderSession;

class CVeltraneDlg : public ui::CDialogBase {
 public:
  explicit CVeltraneDlg(ui::CDialogBase* parent = nullptr);
  ~CVeltraneDlg() override;

 protected:
  void OnInitDialog() override;
  void OnCommand(int id) override;
  // Enter sends OK, which the dialog ignores: it has no default button.
  void OnOK() override {}
  void OnDestroy() override;

 private:
  void initialiseControls();
  void offerAboutBox();
  void ShowAboutBox();
  void Connect();
  void openInventoryWindow();
  // The reader's side of the teardown: its specs deleted, the connection
  // closed, the session destroyed.
  void disconnectReader();
  // Lets the worker end at once, destroys the session and holds none.
  void destroySession();
  void saveConnectionSettings();
  int baudRateOfList() const;

  int connectionType_;
  std::string ipAddress_;
  int comPort_;
  int baudRate_;
  int singulationSessionSetting_;
  int tagPopulationSetting_;
  int reportNSetting_;
  // How often the reader is asked for a keepalive; 0: never.
  int keepaliveMs_;
  CReaderSession* session_ = nullptr;
  std::unique_ptr<CMainDlg> inventoryWindow_;
};
