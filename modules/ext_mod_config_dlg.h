#pragma once
// The extension-module dialog: the serial-port module's two extra interfaces, or the Ethernet
// module's network settings, TCP links, time-outs, live link states, restart and ".mod" files.
// It runs its own connect, work and disconnect on the main window's current connection.
#include "ext_mod_core.h"
#include "ext_mod_descriptor.h"

#include <QDialog>
#include <QFrame>

#include <cstdint>
#include <deque>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class QTimer;
class QToolButton;
class QWidget;
class TMainForm;

// A state lamp: its colour and hint.
class TStateShape : public QFrame {
 public:
  explicit TStateShape(QWidget* owner);
  void SetLook(const extmod::TShapeLook& look);
  const extmod::TShapeLook& Look() const { return FLook; }

 private:
  extmod::TShapeLook FLook;
};

class TDlgExtModConfig : public QDialog {
  Q_OBJECT
 public:
  // Kinds other than the serial-port and Ethernet modules are refused with an exception.
  TDlgExtModConfig(TMainForm* owner, const TExtModDescriptor& module);
  ~TDlgExtModConfig() override;

  // ---- components
  QWidget* TopPanel;
  QLineEdit* KodEdit;
  QLineEdit* TypeEdit;
  QLineEdit* ModEdit;
  QWidget* StateBtnPanel;
  QToolButton* StateBtn;
  QLabel* ShowLabel;
  QTabWidget* PageControl;
  QWidget* Mod1TabSheet;
  QWidget* Mod3TabSheet;
  QComboBox* cbInterface1;
  QComboBox* cbBaud1;
  QComboBox* cbStop1;
  QComboBox* cbParity1;
  QComboBox* cbInterface2;
  QComboBox* cbBaud2;
  QComboBox* cbStop2;
  QComboBox* cbParity2;
  QLineEdit* MacAddrEdit[6];
  QLineEdit* IpAddrEdit[4];
  QLineEdit* MaskEdit[4];
  QLineEdit* GateEdit[4];
  TStateShape* LinkShape;
  QPushButton* ResetBtn;
  QCheckBox* cbLink[4];
  QLineEdit* PortEdit[4];
  TStateShape* LinkShapes[4];
  QCheckBox* cbRoute[4];
  QLineEdit* ExchangeTimeoutEdit;
  QLineEdit* RecoverTimeoutEdit;
  QWidget* BottomPanel;
  QPushButton* ReadBtn;
  QPushButton* WriteBtn;
  QPushButton* CloseBtn;
  QTimer* Timer1;
  QMenu* ConfPopupMenu;
  QAction* SaveMenu;
  QAction* LoadMenu;

  // ---- event handlers
  void FormShow();
  void Timer1Timer();
  void ReadBtnClick();
  void WriteBtnClick();
  void ResetBtnClick();
  void StateBtnClick();
  void CloseBtnClick();
  void SaveMenuClick();
  void LoadMenuClick();
  void cbLinkClick(int link);
  void PortEditChange(int link);
  void BottomPanelResize();

  // Throws the message of the first bad field.
  void ValidateInput();
  void EnsureAccess(std::uint32_t needed);
  void ForgetAccess();
  void DisableControls();
  void EnableControls();

  bool Monitoring() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // What one press of "Записать" sends, taken from the lists and edits at the press.
  struct TWriteValues {
    std::uint16_t Baud[2] = {9600, 9600};  // serial-port module, interfaces 1 and 2
    std::uint8_t Parity[2] = {};
    std::uint8_t StopBits[2] = {1, 1};
    extmod::TModLanBlock Lan;  // Ethernet module
    std::uint16_t ExchangeTimeout = 10;
    std::uint16_t RecoverTimeout = 10;
  };

  void SetControlsEnabled(bool on);
  // From a press to the end of its sequence (also while it waits for the line) the inputs and
  // the settings-file menu take no action.
  bool SequenceBusy() const { return FSequenceRunning || !FPendingSequences.empty() || FMonitorPending; }
  void BuildMod1Page();
  void BuildMod3Page();
  // Steps of one Read, Write or Reset: controls off, wait window, connect, work, disconnect,
  // error box, controls on. A press that finds the line taken (the countdown's hang-up, a poll
  // tick) keeps the controls off and runs once the line is free, as the first read waits for it.
  void RunSequence(std::function<void()> work);
  void RunPendingSequence();
  // Runs the work of a sequence; on a failure the write access it opened ends as RunInSession
  // ends it.
  void WorkInSession(const std::function<void()>& work);
  void ReadWork();
  TWriteValues WriteValuesFromEdits() const;
  void WriteWork(const TWriteValues& values);
  void ReadExtPort(std::uint8_t sub, extmod::TExtPortRecord& record);
  extmod::TModLanBlock LanBlockFromEdits() const;
  void ShowLinkState(const std::uint8_t* record);
  void ClearLinkState();
  extmod::TModFileSettings SettingsFromEdits() const;
  void MonitorLoop();

  TMainForm* FOwner;
  TExtModDescriptor FModule;
  int FLinkPort[4] = {};
  int FHoldSeconds = 0;
  std::uint32_t FAccessHeld = 0;
  extmod::TModuleTimeouts FTimeouts;
  bool FStopMonitor = false;
  bool FResetRequested = false;
  bool FMonitorRunning = false;
  bool FSequenceRunning = false;
  // "Состояние" was pressed while another user had the line.
  bool FMonitorPending = false;
  std::deque<std::function<void()>> FPendingSequences;
  QTimer* FLineWait;
  std::uint8_t FSpinCount = 0;
};
