#pragma once
// The main window: the connection list, the buttons and menus of the actions, the status bar
// and the page control that holds one tab frame per tab.
#include "action.h"
#include "application.h"
#include "controls.h"
#include "exception.h"
#include "line_hold.h"
#include "macro_core.h"

#include <QDateTime>
#include <QMainWindow>
#include <QMargins>
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QTabWidget;
class QTimer;
class TFrameBase;
class TForConnectionForm;
class TIniFile;

// The line for one of the main window's users of the link, with the busy lock set alongside, so
// that actions and macros asked for meanwhile are swallowed. Nothing may go out unless Held().
class TBusyLine {
 public:
  explicit TBusyLine(TActionManager* actions);
  ~TBusyLine();
  TBusyLine(const TBusyLine&) = delete;
  TBusyLine& operator=(const TBusyLine&) = delete;
  bool Held() const { return FLine.Held(); }

 private:
  TLineHold FLine;
  TActionManager* FActions;
};

class TMainForm : public QMainWindow {
  Q_OBJECT
 public:
  explicit TMainForm(QWidget* parent = nullptr);
  ~TMainForm() override;

  // ---- components of the form
  QWidget* Panel;
  TSpeedButton* sbRead;
  TSpeedButton* sbAuto;
  TSpeedButton* sbWrite;
  QLabel* lbConnect;
  TOwnerDrawComboBox* cbConnection;
  QMenu* popMenuConnection;
  QWidget* NetAdrPanel;
  QLineEdit* eNetAdr;
  TUpDown* NetAdrUpDown;
  QWidget* ConnectBtnPanel;
  TSpeedButton* sbConnect;
  TSpeedButton* sbDisconnect;
  TStatusBar* StatusBar;
  QTabWidget* PageControl;
  TActionManager* ActionManager = nullptr;
  QTimer* Timer;
  QTimer* ConnectTimer;
  QMenu* AutoPopupMenu;
  QAction* AutoDelay[10];  // AutoDelay1 .. AutoDelay10, tags (data) 1..10
  QMenuBar* MainMenu;
  QMenu* mnuFile;
  QMenu* mnuMacros;
  QMenu* mnuSettings;
  QMenu* mnuService;
  QMenu* mnuHelp;
  QAction* mnuExit;
  QAction* mnuAbout;

  // ---- the actions, in the order of the action list (main_actions.cpp)
  TAction* Read;
  TAction* Auto;
  TAction* Write;
  TAction* AddConnection;
  TAction* DeleteConnection;
  TAction* EditConnection;
  TAction* ConfigModem;
  TAction* SyncTime;
  TAction* SetTime;
  TAction* NewParol;
  TAction* ClearComercArh;
  TAction* ClearEx;
  TAction* Special;
  TAction* ConfigLED;
  TAction* SelectPage;
  TAction* ReadHash;
  TAction* SaveToFile;
  TAction* LoadFromFile;
  TAction* PrintChart;
  TAction* PrintTable;
  TAction* SaveToXLS;
  TAction* ForConnection;
  TAction* NextConnection;
  TAction* SetStamp;
  TAction* ClickButton;
  TAction* SetNetAdr;
  TAction* Pause;
  TAction* RepeatLastMacro;
  TAction* Repeat;
  TAction* ResursBattery;
  TAction* SelectTab;
  TAction* SetResursBattery;
  TAction* SetBaudRate;
  TAction* SetGSM1;
  TAction* ControlLoad;
  TAction* SetTransit;
  TAction* SetupTransit;
  TAction* SetExtMod;

  // ---- own fields
  TFrameBase* FCurrentFrame = nullptr;
  int FBusyTabIndex = -1;
  int FHoldSeconds = 0;
  QDateTime FTimeToSet;
  int FTimeMode = 0;
  TMacroContext FMacro;
  TForConnectionForm* FForConnectionForm = nullptr;
  bool FMacroRunning = false;
  // The window was closed while an operation or macro ran: it is cancelled, and the window
  // closes (and the program ends) as soon as nothing runs.
  bool FCloseRequested = false;
  QTimer* CloseRetryTimer;

  // ---- event handlers (main.cpp)
  void FormCreate();
  void FormActivate();
  void FormClose();
  void FormDestroy();
  void ShowHint(const QString& hint);
  void cbConnectionSelect();
  void cbConnectionDrawItem(QPainter* painter, int index, const QRect& rect, bool selected);
  void PanelResize();
  void AddConnectionExecute();
  void EditConnectionExecute();
  void DeleteConnectionExecute();
  // False when the key is not taken.
  bool eNetAdrKeyPress(QChar key);
  void eNetAdrChange();
  void lbConnectMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
  void mnuExitClick();
  void mnuAboutClick();
  void PageControlChange();
  // The Tab key of the window; true when the current tab took it.
  bool CMDialogKey(int key);

  // ---- the runner, auto-poll and macros (main_actions.cpp)
  void TimerTimer();
  void ConnectTimerTimer();
  // Closes the held link with a wait window shown, so that a modem call is hung up.
  void CloseHeldLink();
  // An operation, poll, hang-up or macro is under way.
  bool Busy() const;
  // A modem call is up on the link, held or left by a failed operation.
  bool CallHeld() const;
  // The link is a modem whose call is down.
  bool HeldCallGone() const;
  // Hangs up a call that no countdown holds, after a failed step that keeps its link.
  void HangUpUncounted();
  void AutoDelay1Click(QAction* item);
  void mnuMacrosClick(QAction* item);
  // 0 when the operation ran without an exception, -1 otherwise (shown with ShowError).
  int RunDeviceOperation(const std::function<void()>& operation);
  void ActionManagerExecute(TAction* action, bool& handled);
  void AutoExecute();
  void sbConnectClick();
  void sbDisconnectClick();
  void StatusBarMouseDown(Qt::MouseButton button, int panel, bool doubleClick);
  void SetMeterTime();
  void ChangePassword();
  void WriteNetAddress(std::uint8_t address);
  void setBaudRate(std::uint16_t rate);
  void ReadExtModuleInfo();
  void ReadMeterIdentity();
  // How long the identity read (ReadHash) runs before its wait window comes up.
  static constexpr int IdentityWaitDelayMs = 500;
  int SelectPageByCaption(const QString& caption);
  // False when an action failed and stopped the macro.
  bool RunMacro(const QString& fileName);
  void ForConnectionExecute();
  // Binds the buttons and the status bar to their handlers once the components exist.
  void ConnectActionControls();
  // Module descriptor (meter parameter 68) last read by SetExtMod.
  std::uint8_t FExtModule[14] = {};

  // The current connection string: the whole selected item.
  QString CurrentConnection() const;
  // The items of the connection list, in its order.
  QStringList ConnectionItems() const;
  // Writes the list to "connection.cfg" in the current directory.
  void SaveConnections();
  // Adds an item where the sorted list puts it; returns its index.
  int AddConnectionItem(const QString& item);
  void SetStatusPanelText(int panel, const QString& text);
  QString StatusPanelText(int panel) const;
  // Shows the window at its restored place, fitted once onto the screens. The saved and design
  // bounds are the frame's.
  void ShowOnScreen();

  // Runs a handler as the application runs an event: an exception is shown, not passed on.
  template <class F>
  static void Guarded(F f) {
    try {
      f();
    } catch (const std::exception& e) {
      ShowException(e);
    } catch (...) {
      ShowException(Exception(QString()));
    }
  }

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  void CreateComponents();
  void CreateActions();
  void CreateMenus();
  void BindActionKeys();
  void ShowNetAddress();
  void FindMacroFiles();
  void RestorePlacement(TIniFile& ini);
  void NoteNormalBounds();
  void FrameTold(const QMargins& margins);
  void FirstShown();
  bool FFormCreated = false;
  // The saved frame bounds and state; the frame and its least size the window opens with.
  QRect FPlacement;
  Qt::WindowStates FPlacementState;
  QRect FOpenFrame;
  QSize FMinimumFrame;
  // The window manager tells the frame only once it has framed the window.
  bool FFrameUnknown = false;
  bool FMaximiseWhenShown = false;
  // The window's bounds in the normal state, where a restore brings it back, once ShowOnScreen
  // has shown it; the frame's margins around them, as the window manager told them at the show.
  QRect FNormalBounds;
  QMargins FNormalMargins;
  bool FNoteQueued = false;
  // Auto-poll as AutoExecute last put it into effect: a swallowed press of the button goes back
  // to it.
  bool FAutoPolling = false;
};

// The main window, set as soon as it is being created; nullptr before and after.
extern TMainForm* MainForm;
// The command-line tail as the program received it.
extern QString CommandLine;
extern bool CommandLineMacroPending;
// The macro menu item last clicked; nullptr until the first click.
extern QAction* LastMacroItem;

// Runs a main-window action by name as a command (no sending component); true when it
// succeeded. Throws "Команда <name> не найдена !" for a name that is no action.
bool ExecuteAction(const QString& name);

// Fills the empty list control with the lines of a connection list in one insert, in the order
// that inserting them one by one into the sorted list gives; nothing is selected by it.
void LoadConnectionItems(QComboBox* combo, const QStringList& lines);

// A new INI file object on velmar.cfg next to the program; open it, use it, drop it.
std::unique_ptr<TIniFile> CreateConfigIni();
