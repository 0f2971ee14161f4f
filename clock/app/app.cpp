/*
 * Takes the program from start to exit: process data first, then settings and language, then a
 * hidden main window whose messages drive the rest. SyncApp holds the parts, and the window code
 * reaches them through g_SyncApp and g_AppInstance. A sync goes from StartSync to a worker thread
 * and comes back as kMsgSyncEnded; OnSyncEnded then releases the worker and may call AdjustClock,
 * which reads the offset from resultSlot. The main window's one-second timer refreshes the page
 * and starts autosyncs. Run calls AppInstance::Init before all else and AppInstance::Release last.
 */
#include "app.h"

#include <new>

#include "bound_api.h"
#include "dialogs.h"
#include "formats.h"
#include "language.h"
#include "resource.h"
#include "time_utils.h"

namespace horlane {

AppInstance* g_AppInstance = nullptr;
SyncApp* g_SyncApp = nullptr;

namespace {

const char* const kHtmlHelpNames[1] = {"HtmlHelpW"};
const WChar kRunKey[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr UINT kHelpContext = 0x0F;  // HH_HELP_CONTEXT
constexpr UINT kHelpCloseAll = 0x12;  // HH_CLOSE_ALL

size_t ModulePathProducer(void* ctx, WChar* buf, size_t capacity) {
  const DWORD n = GetModuleFileNameW(static_cast<HINSTANCE>(ctx), W(buf), DWORD(capacity));
  return n;
}

}  // namespace

// ---- help -----------------------------------------------------------------

HelpViewer::HtmlHelpBinding::HtmlHelpBinding() : Binding<1>(L"hhctrl.ocx", kHtmlHelpNames) {}

// Open help windows run code from hhctrl.ocx, so they are closed before the library is unloaded.
HelpViewer::~HelpViewer() {
  if (loaded_) {
    binding_.Fn<api::HtmlHelpWFn>(0)(nullptr, nullptr, kHelpCloseAll, 0);
    binding_.Unload();
  }
}

bool HelpViewer::Show(HWND owner) {
  if (path.Empty()) return false;
  if (!loaded_) loaded_ = binding_.Load();
  if (!loaded_) return false;
  return binding_.Fn<api::HtmlHelpWFn>(0)(owner, W(path.Text()), kHelpContext, 1) != nullptr;
}

// ---- process data -----------------------------------------------------------

bool AppInstance::Init(HINSTANCE hinstance) {
  if (instance || !hinstance) return false;
  if (!heap.Create()) return false;
  InstallWindowsText();
  instance = hinstance;
  if (!modulePath.FillByCallback(ModulePathProducer, hinstance) || !moduleFolder.UpToLast(modulePath, u'\\'))
    return false;
  // The product name is required: it serves as window class name, message caption and autostart
  // value name.
  VersionInfo version;
  return version.Load(modulePath) && version.Query(u"ProductName", productName) && !productName.Empty();
}

void AppInstance::Release() {
  LanguagePack::Release();
  delete help;
  help = nullptr;
  modulePath.Clear();
  moduleFolder.Clear();
  productName.Clear();
  // A sync worker that would not stop still uses the heap; the process end
  // frees it.
  if (SyncThread::AbandonedCount() == 0) heap.Destroy();
  instance = nullptr;
}

bool AppInstance::ShowHelp(HWND owner) {
  if (!help) {
    help = new (std::nothrow) HelpViewer;
    if (!help) return false;
    WString stem;
    // The help path is the module path up to its last dot plus chm, worked out once; without a dot
    // it stays empty and Show returns false.
    if (stem.UpToLast(modulePath, u'.')) {
      stem.Append(u"chm");
      help->path = std::move(stem);
    }
  }
  return help->Show(owner);
}

void ShowMessage(UINT stringId, UINT flags, HWND owner, const WString* argument) {
  WString text;
  text.LoadResource(stringId);
  if (argument) InsertArgument(text, *argument);
  const WChar* caption = g_AppInstance ? g_AppInstance->productName.Text() : u"";
  MessageBoxW(owner, W(text.Text()), W(caption), flags);
}

UINT SyncFailureMessage(const SyncRefusal& refusal, WString& argument) {
  switch (DescribeRefusal(refusal.check, refusal.referenceId, argument)) {
    case SyncFailure::ServerRefused:
      return IDS_SERVER_REFUSED;
    case SyncFailure::ServerUnsynchronised:
      return IDS_SERVER_UNSYNCHRONIZED;
    case SyncFailure::BadTimestamp:
      return IDS_BAD_TIMESTAMP;
    case SyncFailure::NotServerReply:
      return IDS_BAD_REPLY;
    case SyncFailure::NoServer:
      break;
  }
  return IDS_NO_SERVER;
}

// ---- autostart --------------------------------------------------------------

bool IsAutostartEnabled(bool& enabled) {
  // The return value tells whether the question could be answered; enabled holds the answer. A
  // missing key or value is an answer too, namely off, so it returns true.
  enabled = false;
  if (!g_AppInstance) return false;
  RegKey key;
  if (!key.Open(HKEY_CURRENT_USER, kRunKey, KEY_QUERY_VALUE)) return true;
  WString value;
  if (!key.QueryText(g_AppInstance->productName.Text(), value)) return true;
  enabled = value.Unquote() && value.EqualsIgnoreCase(g_AppInstance->modulePath);
  return true;
}

bool SetAutostart(bool on) {
  if (!g_AppInstance) return false;
  RegKey key;
  if (!key.Create(HKEY_CURRENT_USER, kRunKey, KEY_SET_VALUE)) return false;
  if (!on) return key.DeleteValue(g_AppInstance->productName.Text());
  // The path goes in quotes because an unquoted command line is split at spaces, as in C:\Program
  // Files.
  WString quoted;
  return quoted.Assign(g_AppInstance->modulePath) && quoted.Quote() &&
         key.SetText(g_AppInstance->productName.Text(), quoted);
}

// ---- hidden main window -----------------------------------------------------

bool MainWindow::Create() {
  closing_ = 0;
  SyncApp& app = *g_SyncApp;
  if (!Window::Create(app.instance.productName, app.instance.productName)) return false;
  uint64_t period = 0;
  app.settings.ReadNumber(kAutosyncPeriod, period);
  autosyncPeriod_ = period;
  timer_ = SetTimer(hwnd_, kTimerId, 1000, nullptr);
  if (app.runMode != SyncApp::kNormal) {
    // An auto or silent run opens no dialog or icon. If the sync cannot start, no kMsgSyncEnded
    // will come to end the program, so WM_CLOSE is posted here.
    if (!app.StartSync(nullptr, SyncApp::kAtStart)) Post(WM_CLOSE);
    return true;
  }
  bool startMinimized = false, toTray = false;
  app.settings.ReadYesNo(kStartMinimized, startMinimized);
  app.settings.ReadYesNo(kMinimizeToTray, toTray);
  if (startMinimized && toTray) ShowTrayIcon();
  else OpenDialog(startMinimized);
  return true;
}

void MainWindow::SetAutosyncPeriod(uint64_t seconds) {
  autosyncPeriod_ = seconds;
  g_SyncApp->settings.WriteNumber(kAutosyncPeriod, seconds);
}

bool MainWindow::OpenDialog(bool minimized) {
  if (!mainDialog_) {
    mainDialog_ = new (std::nothrow) MainDialog;
    if (!mainDialog_) return false;
  }
  if (mainDialog_->Open(minimized)) return true;
  CloseDialog();
  return false;
}

void MainWindow::CloseDialog() {
  // The pointer is cleared first: DestroyWindow sends messages while it works, and a call that
  // comes back here then finds no dialog and cannot delete it twice.
  MainDialog* d = mainDialog_;
  mainDialog_ = nullptr;
  if (d) {
    d->Close();
    delete d;
  }
}

bool MainWindow::RefreshPage(unsigned flags) { return mainDialog_ ? mainDialog_->RefreshPage(flags) : true; }

void MainWindow::MinimizeToTray() {
  // A dialog being destroyed is hidden first, which MainDialog::OnMessage takes for a minimize.
  // Without this test an exit or a language change could add a tray icon.
  if (closing_) return;
  CloseDialog();
  ShowTrayIcon();
}

bool MainWindow::ShowTrayIcon() {
  if (trayIcon_) return true;
  trayIcon_ = new (std::nothrow) TrayIcon;
  if (!trayIcon_) return false;
  // An icon waiting for the shell stays: it is added on "TaskbarCreated".
  if (!trayIcon_->Add(hwnd_, g_SyncApp->instance.productName) && !trayIcon_->Waiting()) {
    delete trayIcon_;
    trayIcon_ = nullptr;
    return false;
  }
  return true;
}

void MainWindow::HideTrayIcon() {
  delete trayIcon_;
  trayIcon_ = nullptr;
}

void MainWindow::AutosyncCheck() {
  if (autosyncPeriod_ == 0) return;
  SyncApp& app = *g_SyncApp;
  uint64_t now = 0;
  if (!CurrentLocalSeconds(now)) return;
  if (AutosyncDue(now, app.lastTry, autosyncPeriod_) && !app.syncThread) {
    // Marks the coming end message as an autosync's, which OnSyncEnded treats differently; the
    // mark is taken back if the start fails.
    autosyncRunning_ = 1;
    if (!app.StartSync(nullptr, SyncApp::kAutosync)) autosyncRunning_ = 0;
    RefreshPage(2);
  }
}

void MainWindow::OnSyncEnded(bool success) {
  SyncApp& app = *g_SyncApp;
  const bool autosync = autosyncRunning_ != 0;
  autosyncRunning_ = 0;
  SyncRefusal refusal;
  if (app.syncThread) app.StopSync(&refusal);
  HWND owner = mainDialog_ ? mainDialog_->Handle() : nullptr;
  const SyncApp::Origin origin = app.runMode != SyncApp::kNormal ? SyncApp::kAtStart
                                 : autosync                      ? SyncApp::kAutosync
                                                                 : SyncApp::kByUser;
  if (!success && !autosync) {
    WString argument;
    const UINT message = SyncFailureMessage(refusal, argument);
    app.ReportFailure(message, owner, origin, &argument);
  }
  // After an auto or silent sync the program closes either way. In a normal run only an autosync
  // sets the clock by itself; a user's sync leaves the result in resultSlot for the adjust button.
  if (app.runMode != SyncApp::kNormal) {
    if (success) app.AdjustClock(owner, origin);
    Post(WM_CLOSE);
  } else if (autosync && success) {
    app.AdjustClock(owner, origin);
  }
  RefreshPage(2);
}

LRESULT MainWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_TIMER:
      if (wParam == kTimerId && timer_) {
        RefreshPage(1);
        AutosyncCheck();
        return 0;
      }
      break;
    case kMsgTrayIcon:
      if (wParam == 1 && lParam == WM_LBUTTONDOWN) {
        HideTrayIcon();
        OpenDialog(false);
      }
      return 0;
    case kMsgLanguageChanged: {
      // While the dialog is replaced, closing_ keeps its hiding from being taken for a minimize.
      // The old value is put back afterwards, so a close already under way stays marked.
      const uint8_t was = closing_;
      closing_ = 1;
      CloseDialog();
      uint64_t lang = 0;
      g_SyncApp->settings.ReadNumber(kLanguageCode, lang);
      uint16_t l = uint16_t(lang);
      LanguagePack::Select(g_SyncApp->instance.moduleFolder, l);
      OpenDialog(false);
      closing_ = was;
      return 0;
    }
    case kMsgSyncEnded:
      OnSyncEnded(wParam == 1);
      return 0;
    default:
      // The shell's TaskbarCreated message has a number assigned at run time, so it cannot be a
      // case label; 0 is ruled out.
      if (trayIcon_ && trayIcon_->TaskbarCreated() && message == trayIcon_->TaskbarCreated()) {
        trayIcon_->Readd();
        return 0;
      }
  }
  return DefWindowProcW(hwnd_, message, wParam, lParam);
}

bool MainWindow::OnClose() {
  closing_ = 1;
  CloseDialog();
  Destroy();
  return true;
}

bool MainWindow::OnDestroy() {
  closing_ = 1;
  if (timer_) KillTimer(hwnd_, kTimerId);
  timer_ = 0;
  HideTrayIcon();
  // Ends the message loop in Run: GetMessageW returns 0 for the quit message.
  PostQuitMessage(0);
  return true;
}

// ---- application ------------------------------------------------------------

SyncApp::SyncApp() {
  g_SyncApp = this;
  g_AppInstance = &instance;
}

SyncApp::~SyncApp() {
  g_SyncApp = nullptr;
  g_AppInstance = nullptr;
}

int SyncApp::Run(HINSTANCE hinstance) {
  if (!instance.Init(hinstance)) {
    instance.Release();
    return 0;
  }
  int code = 0;
  try {
    if (Init()) {
      MSG msg;
      BOOL r;
      while ((r = GetMessageW(&msg, nullptr, 0, 0)) != 0) {
        // -1 reports an error, yet it is not 0 and would keep the loop going.
        if (r == -1) break;
        if (PreTranslateMessage(msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
      code = r == 0 ? int(msg.wParam) : 0;
    }
    code = Exit(code);
  } catch (...) {
    wchar_t text[512] = L"";
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_PROCESS_ABORTED, 0,
                   text, 512, nullptr);
    MessageBoxW(nullptr, text, W(instance.productName.Text()), kMessageBoxFlags);
  }
  instance.Release();
  return code;
}

bool SyncApp::Init() {
  WString arg;
  GetFirstArgument(U(GetCommandLineW()), arg);
  if (arg.Equals(u"auto", -1, true)) runMode = kAuto;
  else if (arg.Equals(u"silent", -1, true)) runMode = kSilent;
  else runMode = kNormal;
  if (!settings.Open()) return false;
  // The result is ignored: a language that cannot be selected does not stop the start.
  ApplyLanguage();
  if (!resultSlot.Init()) return false;
  settings.ReadNumber(kLastTrySyncTime, lastTry);
  classRegistered_ = Window::RegisterClass(instance.productName);
  // The window comes last: in an auto or silent run Create starts a sync at once, which needs
  // settings and resultSlot ready.
  return classRegistered_ && mainWindow.Create();
}

int SyncApp::Exit(int code) {
  if (classRegistered_) Window::UnregisterClass(instance.productName);
  classRegistered_ = false;
  // The worker was given the address of resultSlot, so it is stopped before the slot is deleted.
  StopSync();
  resultSlot.Delete();
  settings.Close();
  return code;
}

bool SyncApp::PreTranslateMessage(MSG& msg) {
  MainDialog* d = mainWindow.Dialog();
  return d && d->FilterMessage(msg);
}

bool SyncApp::ApplyLanguage() {
  uint64_t stored = 0;
  settings.ReadNumber(kLanguageCode, stored);
  // Only 16 bits are kept. A stored 66569 becomes 1033 (66569 - 65536), which differs from the
  // stored number, so after a successful Select lang is written back.
  uint16_t lang = uint16_t(stored);
  if (!LanguagePack::Select(instance.moduleFolder, lang)) return false;
  if (lang != stored) settings.WriteNumber(kLanguageCode, lang);
  return true;
}

bool SyncApp::StartSync(HWND owner, Origin origin) {
  if (origin == kByUser) reported_ = 0;
  bool ok = !syncThread;
  if (ok) {
    uint64_t now = 0;
    ok = CurrentLocalSeconds(now);
    if (ok) {
      lastTry = now;  // a failed start still counts as a try
      ok = settings.WriteNumber(kLastTrySyncTime, now);
    }
  }
  SyncRequest req;
  if (ok) {
    uint64_t localPort = 0;
    ok = settings.ReadText(kServerHost, req.host) && SplitHostPort(req.host, req.serverPort) &&
         settings.ReadNumber(kLocalPort, localPort);
    req.localPort = uint16_t(localPort);
    req.slot = &resultSlot;
    req.attemptTime = kMaxAttemptTime;
    req.numericOnly = 0;
    req.notify = mainWindow.Handle();
  }
  if (ok) {
    // The last result goes before the worker starts, so a failed sync cannot leave an older offset
    // for AdjustClock.
    resultSlot.Clear();
    syncThread = SyncThread::Create();
    ok = syncThread && syncThread->Start(req);
    if (!ok) SyncThread::Release(syncThread);
  }
  // An autosync that cannot start says nothing: it would say so every period.
  if (!ok && origin != kAutosync) ReportFailure(IDS_NO_SERVER, owner, origin);
  return ok;
}

bool SyncApp::StopSync(SyncRefusal* refusal) {
  mainWindow.ClearAutosync();
  if (!syncThread) return false;
  return SyncThread::Release(syncThread, refusal);
}

void SyncApp::ReportFailure(UINT stringId, HWND owner, Origin origin, const WString* argument) {
  // A failure that arrives while a box is open is dropped, not queued.
  if (runMode == kSilent || boxOpen_) return;
  if (origin == kAutosync) {
    // Only AdjustClock reports with kAutosync, so this holds back a repeated IDS_NO_CLOCK that
    // would otherwise return with each autosync.
    if (reported_ == stringId) return;
    reported_ = stringId;
  }
  // The box runs its own message loop, in which timer ticks go on.
  boxOpen_ = 1;
  ShowMessage(stringId, kMessageBoxFlags, owner, argument);
  boxOpen_ = 0;
}

bool SyncApp::SaveSyncTimes() {
  // Called after the shift, so both times are in the corrected clock's terms. If the clock went
  // back three hours and lastTry stayed, it would lie in the future for AutosyncDue.
  uint64_t now = 0;
  if (!CurrentLocalSeconds(now)) return false;
  lastTry = now;
  const bool a = settings.WriteNumber(kLastTrySyncTime, now);
  const bool b = settings.WriteNumber(kLastAdjustTime, now);
  return a && b;
}

bool SyncApp::AdjustClock(HWND owner, Origin origin) {
  if (origin == kByUser) reported_ = 0;
  SyncResult r;
  if (resultSlot.Get(r) == 1 && ShiftSystemClock(r.offset)) {
    reported_ = 0;
    // The slot is emptied after the shift so that the offset is applied only once: +2 s applied
    // twice would leave the clock 2 s fast.
    const bool cleared = resultSlot.Clear();
    const bool saved = SaveSyncTimes();
    PostMessageW(HWND_BROADCAST, WM_TIMECHANGE, 0, 0);
    // False can also mean that the clock was set but clearing or saving failed.
    return cleared && saved;
  }
  ReportFailure(IDS_NO_CLOCK, owner, origin);
  return false;
}

}  // namespace horlane
