/*
 * Puts the program's icon into the notification area through Shell_NotifyIconW, looked up by name
 * at run time. Add fills one icon record that stays in the object; AddToShell hands it to the
 * shell, and Readd can repeat that after the shell restarts, without the caller supplying the
 * window or tip again.
 */
#include "tray_icon.h"

#include "bound_api.h"
#include "resource.h"

namespace horlane {
namespace {

const char* const kShellNames[1] = {"Shell_NotifyIconW"};
const wchar_t* g_shellFile = L"shell32.dll";

}  // namespace

#if defined(__i386__)
static_assert(TrayIcon::kDataSize == 936, "the 32-bit program passes the 936-byte icon record");
#endif

void TrayIcon::SetShellFileName(const wchar_t* file) { g_shellFile = file ? file : L"shell32.dll"; }

TrayIcon::ShellBinding::ShellBinding() : Binding<1>(g_shellFile, kShellNames) {}

TrayIcon::TrayIcon() { data_.cbSize = kDataSize; }

TrayIcon::~TrayIcon() {
  Remove();
  if (icon_) DestroyIcon(icon_);
}

bool TrayIcon::Add(HWND window, const WString& tip) {
  // The terminator has to fit as well: with 128 units in szTip, 127 characters pass and 128 are
  // refused before the record changes.
  if (tip.Length() + 1 > sizeof data_.szTip / sizeof data_.szTip[0]) return false;
  for (size_t i = 0; i <= tip.Length(); ++i) data_.szTip[i] = wchar_t(tip.Text()[i]);
  data_.uFlags |= NIF_TIP;
  icon_ = static_cast<HICON>(
      LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_HORLANE), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR));
  if (icon_) {
    data_.hIcon = icon_;
    data_.uFlags |= NIF_ICON;
  }
  data_.uCallbackMessage = kMsgTrayIcon;
  data_.uFlags |= NIF_MESSAGE;
  data_.cbSize = kDataSize;
  data_.hWnd = window;
  data_.uID = 1;
  // Registered before the first attempt, so that Waiting() reports true when the add below fails.
  taskbarCreated_ = RegisterWindowMessageW(L"TaskbarCreated");
  return AddToShell();
}

bool TrayIcon::AddToShell() {
  if (!shell_.IsLoaded() && !shell_.Load()) return false;
  if (!shell_.Fn<api::Shell_NotifyIconWFn>(0)(NIM_ADD, &data_)) return false;
  added_ = true;
  return true;
}

// hWnd stays null until Add has accepted a tip, so an earlier call returns false without reaching
// the shell.
bool TrayIcon::Readd() { return data_.hWnd && AddToShell(); }

bool TrayIcon::Remove() {
  bool ok = false;
  if (added_) ok = shell_.Fn<api::Shell_NotifyIconWFn>(0)(NIM_DELETE, &data_) != FALSE;
  added_ = false;
  // Unloading comes last because the delete call above still goes through this binding.
  shell_.Unload();
  return ok;
}

}  // namespace horlane
