#pragma once
// The application: process data, the hidden main window with its timer and
// notification-area icon, syncs and setting the clock.
#include <cstdint>

#include "heap.h"
#include "library.h"
#include "registry.h"
#include "sntp_client.h"
#include "tray_icon.h"
#include "window.h"

namespace horlane {

constexpr UINT kMsgLanguageChanged = WM_APP + 1;
constexpr UINT kTimerId = 1;
constexpr UINT kMessageBoxFlags = MB_ICONERROR | MB_SETFOREGROUND | MB_TOPMOST;  // 0x50010

class HelpViewer {
public:
  ~HelpViewer();
  bool Show(HWND owner);
  WString path;

private:
  struct HtmlHelpBinding : Binding<1> {
    HtmlHelpBinding();
  };
  HtmlHelpBinding binding_;
  bool loaded_ = false;
};

struct AppInstance {
  HINSTANCE instance = nullptr;
  PrivateHeap heap;
  WString modulePath;
  WString moduleFolder;
  WString productName;
  HelpViewer* help = nullptr;

  bool Init(HINSTANCE hinstance);
  void Release();
  bool ShowHelp(HWND owner);
};
extern AppInstance* g_AppInstance;

class MainDialog;

class MainWindow : public Window {
public:
  bool Create();
  void SetAutosyncPeriod(uint64_t seconds);
  uint64_t AutosyncPeriod() const { return autosyncPeriod_; }
  void MinimizeToTray();
  bool ShowTrayIcon();
  void HideTrayIcon();
  MainDialog* Dialog() const { return mainDialog_; }
  bool OpenDialog(bool minimized);
  void CloseDialog();
  bool RefreshPage(unsigned flags);
  bool AutosyncRunning() const { return autosyncRunning_ != 0; }
  void ClearAutosync() { autosyncRunning_ = 0; }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  bool OnClose() override;
  bool OnDestroy() override;

private:
  void AutosyncCheck();
  void OnSyncEnded(bool success);
  MainDialog* mainDialog_ = nullptr;
  TrayIcon* trayIcon_ = nullptr;
  UINT_PTR timer_ = 0;
  uint8_t autosyncRunning_ = 0;
  uint64_t autosyncPeriod_ = 0;
  uint8_t closing_ = 0;
};

class SyncApp {
public:
  enum RunMode { kNormal = 0, kAuto = 1, kSilent = 2 };
  // Who asked: the user, the auto/silent start, or the periodic autosync.
  enum Origin { kByUser, kAtStart, kAutosync };
  SyncApp();
  virtual ~SyncApp();
  virtual bool Init();
  virtual int Exit(int code);
  virtual bool PreTranslateMessage(MSG& msg);

  int Run(HINSTANCE hinstance);
  bool StartSync(HWND owner, Origin origin = kByUser);
  // refusal, when given, receives why the ended worker refused its reply.
  bool StopSync(SyncRefusal* refusal = nullptr);
  bool AdjustClock(HWND owner, Origin origin = kByUser);
  // Message 202, 204 or a refused reply's: one box at a time; an autosync failure already
  // shown is not shown again until the clock is set or the user acts.
  // argument takes the place of "%1" in the text.
  void ReportFailure(UINT stringId, HWND owner, Origin origin, const WString* argument = nullptr);
  bool ApplyLanguage();
  bool SaveSyncTimes();

  AppInstance instance;
  int runMode = kNormal;
  RegistrySettingsStore settings;
  MainWindow mainWindow;
  SyncResultSlot resultSlot;
  uint64_t lastTry = 0;
  SyncThread* syncThread = nullptr;

private:
  bool classRegistered_ = false;
  uint8_t boxOpen_ = 0;
  UINT reported_ = 0;  // the autosync failure last shown, 0 = none
};
extern SyncApp* g_SyncApp;

void ShowMessage(UINT stringId, UINT flags, HWND owner, const WString* argument = nullptr);
// The message for a sync that ended without a result: why its reply was
// refused, or 202 when there was none to refuse.
UINT SyncFailureMessage(const SyncRefusal& refusal, WString& argument);
bool IsAutostartEnabled(bool& enabled);
bool SetAutostart(bool on);

}  // namespace horlane
