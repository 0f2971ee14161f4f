#pragma once
// The GSM modem tab: the module's settings, its four recipients with their send profiles, the
// test transmission and time sync, and the status monitor.
#include "frame_base.h"
#include "gsm_exchange.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTableWidget;
class TTestGSMForm;

// A refusal the user was told of (or a macro keeps quiet about): the operation fails without
// a further box.
extern const char* const GsmNoSupportText;

class TFrameSetGSM : public TFrameBase, public gsm::TGsmModel {
  Q_OBJECT
 public:
  explicit TFrameSetGSM(QWidget* owner);

  void Read() override;
  void Write() override;
  void Special() override;

  // Read with Ctrl+Alt: the monitor; Write with Ctrl+Alt: the test transmission.
  virtual bool CtrlAltHeld() const;
  // The status monitor, until its window is closed. `onTurn` (tests) runs after each turn's
  // messages.
  void ShowMonitor();
  std::function<void(TTestGSMForm&)> OnMonitorTurn;

  void TestBtnClick();
  void SyncBtnClick();
  void btnEditDstClick();
  void MailToOkBtnClick();
  void MailToCancelBtnClick();
  void btnDelDstClick();
  void cbMailToChange();
  void cbEnableProfileClick();
  void sgParamClick(int row, int column);
  // The period columns share the frame's width left of the first column, never narrower than
  // their titles; the grid is as tall as its rows.
  void ScrollBoxResize();

  QScrollArea* ScrollBox;
  QLabel* lbHeader;
  QWidget* Panel2;
  QGroupBox *GroupBox1, *GroupBox2, *GroupBox3, *GroupBox4, *GroupBox5;
  QLineEdit *SmtpServerEdit, *SmtpPortEdit, *SmtpUserEdit, *SmtpPasswordEdit, *MailFromNameEdit, *MailFromEdit,
      *ApnEdit, *ApnUserEdit, *ApnPasswordEdit;
  QCheckBox* cbShowPasswords;
  QCheckBox *cbServer, *cbEnableInputSMS, *cbEnableRouter, *cbEnableModem, *cbEnableNTP;
  QLineEdit *ServerPortEdit, *RepeatTimeoutEdit, *ExchangeTimeoutEdit, *ServerTimeoutEdit, *SmsEdit;
  QLabel* ServerTimeoutLabel;
  QCheckBox *cbCSD, *cbSMS, *cbGPRS, *cbROUTER;
  QLineEdit *NTPServerEdit, *NTPPortEdit, *UTCEdit, *SyncTimeEdit, *AboveTimeEdit, *BelowTimeEdit;
  QPushButton* SyncBtn;
  QComboBox* cbMailTo;
  QWidget *DstBtnPanel, *MailToBtnPanel;
  QPushButton *btnEditDst, *btnDelDst, *MailToOkBtn, *MailToCancelBtn, *TestBtn;
  QLineEdit* MailToEdit;
  QCheckBox* cbEnableProfile;
  QTableWidget* sgParam;

  const gsm::TProfileRow* FRowTable = gsm::ProfileRows;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Runs a meter sequence; a meter without GSM support is told (unless a macro runs) and the
  // operation ends there without error (false).
  bool Guard(const std::function<void()>& work);
  void ShowInfo();
  void ShowModel();
  void RefillRecipients();
  void RefreshGrid();
  int Selected() const;
  gsm::TGsmMeterInfo FInfo;
  bool FFilling = false;
};
