#pragma once
// The notification-area icon.
#include "library.h"
#include "win.h"
#include <shellapi.h>

namespace horlane {

constexpr UINT kMsgTrayIcon = WM_APP;

class TrayIcon {
public:
  TrayIcon();
  ~TrayIcon();
  // Registers "TaskbarCreated" and adds the icon. Without a notification
  // area yet (log-on) the add fails and the icon waits for the shell.
  bool Add(HWND window, const WString& tip);
  // The shell (re)started: add the icon, also when it was waiting.
  bool Readd();
  bool Remove();
  UINT TaskbarCreated() const { return taskbarCreated_; }
  bool Waiting() const { return taskbarCreated_ != 0 && !added_; }
  // The size passed as cbSize: the layout every shell since 2000 accepts.
  static constexpr DWORD kDataSize = NOTIFYICONDATAW_V2_SIZE;
  // Tests bind a stand-in of shell32.
  static void SetShellFileName(const wchar_t* file);

private:
  struct ShellBinding : Binding<1> {
    ShellBinding();
  };
  bool AddToShell();
  UINT taskbarCreated_ = 0;
  HICON icon_ = nullptr;
  ShellBinding shell_;
  bool added_ = false;
  NOTIFYICONDATAW data_{};
};

}  // namespace horlane
