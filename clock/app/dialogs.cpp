/*
 * Builds the visible interface: a tabbed main dialog that holds one child page at a time, and a
 * modal About box. OnMessage creates tabs and page when the window is shown and drops them when it
 * is minimized, so the chosen tab lives on only in selectedTab_. Pages load their controls in
 * OnInitDialog; the two settings pages save in OnDestroy, so changing tabs, minimizing or closing
 * stores the edits. Work on syncs and the clock is handed to g_SyncApp, whose main window calls
 * Refresh to update the page shown.
 */
#include "dialogs.h"

#include <commctrl.h>

#include <new>

#include "app.h"
#include "bound_api.h"
#include "formats.h"
#include "language.h"
#include "resource.h"
#include "time_utils.h"

namespace horlane {
namespace {

const char* const kComctlNames[1] = {"InitCommonControlsEx"};
const char* const kThemeNames[12] = {"OpenThemeData",
                                     "CloseThemeData",
                                     "DrawThemeBackground",
                                     "DrawThemeText",
                                     "GetThemeBackgroundContentRect",
                                     "GetThemeBackgroundExtent",
                                     "IsThemeActive",
                                     "IsAppThemed",
                                     "GetWindowTheme",
                                     "EnableThemeDialogTexture",
                                     "IsThemeDialogTextureEnabled",
                                     "DrawThemeParentBackground"};
// Index into kThemeNames, where counting from 0 puts EnableThemeDialogTexture at 9; reordering the
// names means changing this too.
constexpr unsigned kEnableThemeDialogTexture = 9;

struct EditLimit {
  int id;
  int maxChars;
};
const EditLimit kTimeClientLimits[] = {{IDC_LOCAL_PORT, 5}, {IDC_PERIOD, 2}};
struct UpDownRange {
  int id;
  int lower;
  int upper;
};
// 32-bit ranges: the 16-bit form is signed and stops the port at 32767.
const UpDownRange kTimeClientRanges[] = {{IDC_LOCAL_PORT_SPIN, 0, 65535}, {IDC_PERIOD_SPIN, 0, 99}};

WString LoadText(UINT id) {
  WString s;
  s.LoadResource(id);
  return s;
}

}  // namespace

bool FormatDateTime(uint64_t utc, WString& out) {
  // The conversion works in place, hence the copy. out is assigned only after both parts are
  // formatted, so a failed format leaves it as it was.
  uint64_t local = utc;
  SYSTEMTIME st;
  if (!ToLocalFileTime(local) || !ToSystemTime(local, st)) return false;
  wchar_t date[128], time[128];
  if (!GetDateFormatW(LOCALE_USER_DEFAULT, 0, &st, nullptr, date, 128)) return false;
  if (!GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &st, nullptr, time, 128)) return false;
  WString t;
  return t.AssignText(U(date)) && t.Append(U(time), u' ') && out.Assign(t);
}

// ---- main dialog ------------------------------------------------------------

MainDialog::ComctlBinding::ComctlBinding() : Binding<1>(L"comctl32.dll", kComctlNames) {}
MainDialog::ThemeBinding::ThemeBinding() : Binding<12>(L"uxtheme.dll", kThemeNames) {}

MainDialog::~MainDialog() { Close(); }

bool MainDialog::Open(bool minimized) {
  if (hwnd_) return true;
  if (!smallIcon_)
    smallIcon_ = static_cast<HICON>(
        LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_HORLANE), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR));
  // The tab and up-down classes have to be registered before the dialogs that use them are
  // created, or that creation fails.
  if (!comctl_.IsLoaded() && !comctl_.Load()) return false;
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_TAB_CLASSES | ICC_UPDOWN_CLASS};
  if (!comctl_.Fn<api::InitCommonControlsExFn>(0)(&icc)) return false;
  // Theming is optional: without uxtheme.dll the pointer stays null and CreatePage skips the
  // texture.
  if (!uxtheme_) {
    uxtheme_ = new (std::nothrow) ThemeBinding;
    if (uxtheme_ && !uxtheme_->Load()) {
      delete uxtheme_;
      uxtheme_ = nullptr;
    }
  }
  if (!CreateModeless(nullptr)) return false;
  // The size and position messages this causes make OnMessage build the tabs or, when minimized,
  // possibly move to the tray, which deletes this object; members must not be touched afterwards.
  ShowWindow(hwnd_, minimized ? SW_MINIMIZE : SW_SHOWNORMAL);
  return true;
}

void MainDialog::Close() {
  // The window goes first: its OnDestroy removes the page while the control and theme libraries
  // are still loaded, and the icon is in use until then.
  if (hwnd_) DestroyWindow(hwnd_);
  delete uxtheme_;
  uxtheme_ = nullptr;
  comctl_.Unload();
  if (smallIcon_) DestroyIcon(smallIcon_);
  smallIcon_ = nullptr;
}

bool MainDialog::RefreshPage(unsigned flags) { return page_ ? page_->Refresh(flags) : true; }

bool MainDialog::FilterMessage(MSG& msg) {
  // The page is asked first, since it is a dialog of its own with its own Tab order, and the outer
  // dialog would otherwise handle its keys.
  if (page_ && page_->Handle() && IsDialogMessageW(page_->Handle(), &msg)) return true;
  return hwnd_ && IsDialogMessageW(hwnd_, &msg);
}

bool MainDialog::OnInitDialog() {
  SetText(g_AppInstance->productName);
  if (smallIcon_) Send(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_));
  return true;
}

void MainDialog::BuildTabs() {
  HWND tabs = Item(IDC_TABS);
  const UINT names[3] = {IDS_TAB_TIME_DATA, IDS_TAB_SETTINGS, IDS_TAB_TIME_CLIENT};
  for (int i = 0; i < 3; ++i) {
    WString text = LoadText(names[i]);
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<wchar_t*>(W(text.Text()));
    SendMessageW(tabs, TCM_INSERTITEMW, WPARAM(i), reinterpret_cast<LPARAM>(&item));
  }
  SendMessageW(tabs, TCM_SETCURSEL, WPARAM(selectedTab_), 0);
  // TCM_SETCURSEL sends no TCN_SELCHANGE, so the page is created by hand.
  CreatePage();
}

void MainDialog::RemovePage() {
  Dialog* p = page_;
  // Cleared before DestroyWindow, so that calls made while the page is going away find none.
  page_ = nullptr;
  if (p) {
    if (p->Handle()) DestroyWindow(p->Handle());
    delete p;
  }
}

void MainDialog::CreatePage() {
  HWND tabs = Item(IDC_TABS);
  const LRESULT sel = SendMessageW(tabs, TCM_GETCURSEL, 0, 0);
  if (sel >= 0 && sel <= 2) selectedTab_ = int(sel);
  RemovePage();
  Dialog* p = nullptr;
  switch (selectedTab_) {
    case 0: p = new (std::nothrow) TimeDataPage; break;
    case 1: p = new (std::nothrow) SettingsPage; break;
    default: p = new (std::nothrow) TimeClientPage; break;
  }
  if (!p) return;
  page_ = p;
  if (!p->CreateModeless(hwnd_)) {
    RemovePage();
    return;
  }
  if (uxtheme_) uxtheme_->Fn<api::EnableThemeDialogTextureFn>(kEnableThemeDialogTexture)(p->Handle(), 6);
  RECT area, pageRect;
  GetWindowRect(tabs, &area);
  // GetWindowRect gives screen coordinates, while a child is placed in its parent's client
  // coordinates. TCM_ADJUSTRECT then shrinks the rectangle to the display area inside the tab
  // control.
  MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT*>(&area), 2);
  SendMessageW(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
  GetWindowRect(p->Handle(), &pageRect);
  const int w = pageRect.right - pageRect.left, h = pageRect.bottom - pageRect.top;
  // Centres the page. With the area from 10 to 410 and a page 380 wide, x is 10 + (400 - 380) / 2
  // = 20, and the page is put at 19.
  const int x = area.left + ((area.right - area.left) - w) / 2;
  const int y = area.top + ((area.bottom - area.top) - h) / 2;
  SetWindowPos(p->Handle(), HWND_TOP, x - 1, y, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOOWNERZORDER);
}

INT_PTR MainDialog::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  int state = -1;  // 1 shown, 0 hidden, -1 undetermined
  if (message == WM_SIZE) {
    if (wParam == SIZE_RESTORED) state = 1;
    else if (wParam == SIZE_MINIMIZED) state = 0;
  } else if (message == WM_WINDOWPOSCHANGED) {
    const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
    if (pos->flags & SWP_SHOWWINDOW) state = 1;
    else if (pos->flags & SWP_HIDEWINDOW) state = 0;
  } else {
    return 0;
  }
  // Other sizes, such as maximized, and position changes without a show or hide flag are settled
  // by asking whether the window is an icon.
  if (state < 0) state = IsIconic(hwnd_) ? 0 : 1;
  if (state == 0) {
    if (page_) {
      // Destroying a settings page saves its values; the tabs are deleted so that BuildTabs can
      // insert them afresh.
      RemovePage();
      SendItem(IDC_TABS, TCM_DELETEALLITEMS);
    }
    bool toTray = false;
    g_SyncApp->settings.ReadYesNo(kMinimizeToTray, toTray);
    if (toTray) g_SyncApp->mainWindow.MinimizeToTray();  // destroys this dialog: nothing may follow
    return 0;
  }
  // The page test lets only the first of several show messages build the tabs.
  if (!page_ && IsWindowVisible(hwnd_)) BuildTabs();
  return 0;
}

bool MainDialog::OnNotify(NMHDR* header, LRESULT& result) {
  if (!header || header->idFrom != IDC_TABS) return false;
  if (header->code == UINT(TCN_SELCHANGING)) {
    // The old page goes before the selection moves, so its values are stored before the new page
    // loads. A result of 0 permits the change.
    RemovePage();
    result = 0;
    return true;
  }
  if (header->code == UINT(TCN_SELCHANGE)) {
    CreatePage();
    result = 0;
    return true;
  }
  return false;
}

bool MainDialog::OnCommand(UINT code, WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case IDC_HELP_BUTTON:
      if (!g_AppInstance->ShowHelp(hwnd_)) ShowMessage(IDS_NO_HELP, MB_ICONERROR, hwnd_);
      return true;
    case IDC_ABOUT_BUTTON: {
      AboutDialog about;
      about.RunModal(hwnd_);
      return true;
    }
    case IDC_EXIT_BUTTON:
      Post(WM_CLOSE);
      return true;
    default:
      if (page_ && page_->Handle()) SendMessageW(page_->Handle(), WM_COMMAND, wParam, lParam);
      return true;
  }
}

bool MainDialog::OnClose() {
  // Closing this dialog ends the program: the main window handles WM_CLOSE, and its CloseDialog
  // destroys this one.
  g_SyncApp->mainWindow.Post(WM_CLOSE);
  return true;
}

bool MainDialog::OnDestroy() {
  RemovePage();
  SendItem(IDC_TABS, TCM_DELETEALLITEMS);
  return true;
}

// ---- About box --------------------------------------------------------------

bool AboutDialog::OnInitDialog() {
  VersionInfo version;
  if (version.Load(g_AppInstance->modulePath)) {
    WString v;
    if (version.Query(u"ProductVersion", v)) AppendItemText(IDC_ABOUT_VERSION, v);
    struct Row {
      int id;
      const WChar* name;
    } rows[] = {{IDC_ABOUT_COMMENTS, u"Comments"},
                {IDC_ABOUT_LEGAL, u"LegalCopyright"},
                {IDC_ABOUT_GROUP, u"FileDescription"}};
    for (const Row& r : rows) {
      WString t;
      if (version.Query(r.name, t) && Translate(t)) SetItemText(r.id, t);
    }
  }
  SetItemText(IDC_ABOUT_PRODUCT, g_AppInstance->productName);
  if (LanguagePack* pack = LanguagePack::Current()) SetItemText(IDC_ABOUT_LANGUAGE, pack->Description());
  return true;
}

bool AboutDialog::OnCommand(UINT code, WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
    Post(WM_CLOSE);
    return true;
  }
  return false;
}

bool AboutDialog::OnClose() {
  EndDialog(hwnd_, IDOK);
  return true;
}

// ---- time data page ---------------------------------------------------------

bool TimeDataPage::OnInitDialog() { return Refresh(2); }

bool TimeDataPage::Refresh(unsigned flags) {
  SyncApp& app = *g_SyncApp;
  SyncResult r{};
  const bool has = app.resultSlot.Get(r) == 1;
  // 1 comes from the timer each second and updates just the two clocks; 2 redraws everything after
  // a change of state.
  if (flags == 1 || flags == 2) {
    const uint64_t now = UtcNow100ns();
    WString t;
    if (now && FormatDateTime(now, t)) SetItemText(IDC_LOCAL_TIME, t);
    // A negative offset works too, because the unsigned sum wraps round and so subtracts. In 100
    // ns units, -20000000 gives a time 2 s before now.
    if (has && now && FormatDateTime(now + uint64_t(r.offset), t)) SetItemText(IDC_SERVER_TIME, t);
    else if (has && flags == 2) SetItemText(IDC_SERVER_TIME, LoadText(IDS_UNKNOWN));
  }
  if (flags == 2) {
    const WString unknown = LoadText(IDS_UNKNOWN);
    const WString sec = LoadText(IDS_SEC);
    if (has) {
      WString t;
      SetItemText(IDC_DIFFERENCE, FormatSeconds(r.offset, sec, t) ? t : unknown);
      SetItemText(IDC_DELAY, FormatSeconds(r.delay, sec, t) ? t : unknown);
      SetItemNumber(IDC_STRATUM, r.stratum);
      SetItemNumber(IDC_NTP_VERSION, r.version);
      SetItemText(IDC_PRECISION, FormatPrecision(r.precision, sec, t) ? t : unknown);
      SetItemText(IDC_SERVER_LAST_SYNC, FormatDateTime(r.referenceTime, t) ? t : unknown);
      SetItemText(IDC_REFERENCE_ID, FormatReferenceId(r.stratum, r.referenceId, t) ? t : unknown);
    } else {
      // Relies on the ids from IDC_SERVER_TIME to IDC_REFERENCE_ID being consecutive in
      // resource.h, with no other control between.
      for (int id = IDC_SERVER_TIME; id <= IDC_REFERENCE_ID; ++id) SetItemText(id, unknown);
    }
    SetItemText(IDC_GET_TIME, LoadText(app.syncThread ? IDS_CANCEL_OPERATION : IDS_GET_TIME));
    const bool hadFocus = ItemHasFocus(IDC_ADJUST_CLOCK);
    EnableItem(IDC_ADJUST_CLOCK, has);
    // A disabled button that keeps the focus would swallow the keyboard, so the focus moves to the
    // button that is still usable.
    if (!has && hadFocus) SetFocus(Item(IDC_GET_TIME));
  }
  return true;
}

bool TimeDataPage::OnCommand(UINT code, WPARAM wParam, LPARAM lParam) {
  SyncApp& app = *g_SyncApp;
  if (code != BN_CLICKED) return false;
  if (LOWORD(wParam) == IDC_GET_TIME) {
    if (app.syncThread) {
      const bool focus = ItemHasFocus(IDC_GET_TIME);
      EnableItem(IDC_GET_TIME, false);
      app.StopSync();
      EnableItem(IDC_GET_TIME, true);
      if (focus) SetFocus(Item(IDC_GET_TIME));
    } else {
      app.StartSync(hwnd_);
    }
    Refresh(2);
    return true;
  }
  if (LOWORD(wParam) == IDC_ADJUST_CLOCK) {
    app.AdjustClock(hwnd_);
    Refresh(2);
    return true;
  }
  return false;
}

// ---- settings page ----------------------------------------------------------

bool SettingsPage::OnInitDialog() {
  SettingBinding::Load(kSettingsPageBindings, 2, g_SyncApp->settings, *this);
  bool autostart = false;
  if (IsAutostartEnabled(autostart)) SetItemChecked(IDC_AUTOSTART, autostart);
  LanguagePack* pack = LanguagePack::Current();
  FillLanguageList(Item(IDC_LANGUAGE), g_AppInstance->moduleFolder, pack ? pack->LangId() : kLangEnglish);
  return true;
}

bool SettingsPage::OnCommand(UINT code, WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) != IDC_LANGUAGE || code != CBN_SELCHANGE) return false;
  uint16_t lang = 0;
  if (SelectedLangId(Item(IDC_LANGUAGE), lang)) {
    g_SyncApp->settings.WriteNumber(kLanguageCode, lang);
    // Posted, not sent: the handler destroys the main dialog and this page, which must not happen
    // while this method is still running.
    g_SyncApp->mainWindow.Post(kMsgLanguageChanged);
  }
  return true;
}

bool SettingsPage::OnDestroy() {
  SettingBinding::Save(kSettingsPageBindings, 2, g_SyncApp->settings, *this);
  bool enabled = false, checked = false;
  // The registry is written only when the box differs from the present state, so a page merely
  // looked at changes nothing there.
  if (IsAutostartEnabled(enabled) && IsItemChecked(IDC_AUTOSTART, checked) && enabled != checked)
    SetAutostart(checked);
  return true;
}

// ---- time client page -------------------------------------------------------

bool TimeClientPage::OnInitDialog() {
  for (const EditLimit& l : kTimeClientLimits) SendItem(l.id, EM_LIMITTEXT, WPARAM(l.maxChars));
  for (const UpDownRange& r : kTimeClientRanges) SendItem(r.id, UDM_SETRANGE32, WPARAM(r.lower), LPARAM(r.upper));
  SettingBinding::Load(kTimeClientPageBindings, 2, g_SyncApp->settings, *this);
  // The list index is id - IDS_SECONDS, so IDS_SECONDS gives 0; the order of the ids up to
  // IDS_DAYS must match the unit numbers of PeriodToDisplay and PeriodFromDisplay.
  for (UINT id = IDS_SECONDS; id <= IDS_DAYS; ++id) {
    WString unit = LoadText(id);
    SendItem(IDC_PERIOD_UNIT, CB_INSERTSTRING, WPARAM(id - IDS_SECONDS), reinterpret_cast<LPARAM>(unit.Text()));
  }
  uint32_t value = 0;
  unsigned unit = 0;
  PeriodToDisplay(g_SyncApp->mainWindow.AutosyncPeriod(), value, unit);
  SetItemNumber(IDC_PERIOD, value);
  SendItem(IDC_PERIOD_UNIT, CB_SETCURSEL, WPARAM(unit));
  return true;
}

bool TimeClientPage::OnDestroy() {
  SettingBinding::Save(kTimeClientPageBindings, 2, g_SyncApp->settings, *this);
  uint64_t n = 0, period = 0;
  const LRESULT unit = SendItem(IDC_PERIOD_UNIT, CB_GETCURSEL);
  // If the number cannot be read, no unit is selected or the conversion fails, the old period
  // stays in force.
  if (GetItemNumber(IDC_PERIOD, n) && unit != CB_ERR && PeriodFromDisplay(n, int(unit), period))
    g_SyncApp->mainWindow.SetAutosyncPeriod(period);
  return true;
}

}  // namespace horlane
