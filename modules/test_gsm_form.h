#pragma once
// The GSM module's status monitor window: the transmission, profile and time-sync states in
// words, the channel panels and the module restart button. The frame's monitor loop fills it.
#include "gsm_core.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QFrame;

class TTestGSMForm : public QDialog {
  Q_OBJECT
 public:
  explicit TTestGSMForm(QWidget* owner);

  void OkBtnClick() { FClosed = true; }
  void NeedResetBtnClick() { FResetRequested = true; }
  // One turn's texts; the panels and restart button only for meters with channel flags.
  void ShowTexts(const gsm::TMonitorTexts& t);
  void ShowChannels(const std::uint8_t* flags);  // nullptr hides them

  QLineEdit *CurKodEdit, *CurDescrEdit, *TestKodEdit, *TestDescrEdit, *ProfileEdit, *ProfileDescEdit, *SyncKodEdit,
      *SyncDescEdit, *SuccessSyncKodEdit, *SuccessSyncDescEdit, *SuccessTimeEdit;
  QPushButton* OkBtn;
  QFrame* StatPanel;
  QLabel *CSDPanel, *TCPPanel, *NTPPanel, *SMSPanel, *SendPanel;
  QPushButton* NeedResetBtn;

  bool FClosed = false;
  bool FResetRequested = false;

 protected:
  void reject() override { FClosed = true; }  // Esc
};
