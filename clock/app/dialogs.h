/*
 * Declares dialogs that share the Dialog base class and differ in which message hooks they
 * override. MainDialog owns at most one page at a time and reaches it through a Dialog pointer, so
 * calls such as Refresh go to the right page without a check of its type.
 */
#pragma once
// The main dialog with its three pages, and the About box.
#include "library.h"
#include "window.h"

namespace horlane {

class MainDialog : public Dialog {
public:
  MainDialog() : Dialog(101) {}
  ~MainDialog() override;
  bool Open(bool minimized);
  // Called by the destructor as well, so a second call has to do no harm.
  void Close();
  HWND GetHandle() const { return hwnd_; }
  bool RefreshPage(unsigned flags);
  bool FilterMessage(MSG& msg);

  bool OnInitDialog() override;
  INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  bool OnNotify(NMHDR* header, LRESULT& result) override;
  bool OnCommand(UINT code, WPARAM wParam, LPARAM lParam) override;
  bool OnClose() override;
  bool OnDestroy() override;

private:
  struct ComctlBinding : Binding<1> {
    ComctlBinding();
  };
  struct ThemeBinding : Binding<12> {
    ThemeBinding();
  };
  void BuildTabs();
  void RemovePage();
  void CreatePage();
  // Kept while the page is gone, so a restored window shows the same tab.
  int selectedTab_ = 0;
  // Owned; null while the window is minimized.
  Dialog* page_ = nullptr;
  HICON smallIcon_ = nullptr;
  ComctlBinding comctl_;
  // Owned; null when uxtheme.dll could not be loaded.
  ThemeBinding* uxtheme_ = nullptr;
};

class AboutDialog : public Dialog {
public:
  AboutDialog() : Dialog(102) {}
  bool OnInitDialog() override;
  bool OnCommand(UINT code, WPARAM wParam, LPARAM lParam) override;
  bool OnClose() override;
};

class TimeDataPage : public Dialog {
public:
  TimeDataPage() : Dialog(103) {}
  bool OnInitDialog() override;
  bool Refresh(unsigned flags) override;
  bool OnCommand(UINT code, WPARAM wParam, LPARAM lParam) override;
};

class SettingsPage : public Dialog {
public:
  SettingsPage() : Dialog(104) {}
  bool OnInitDialog() override;
  bool OnCommand(UINT code, WPARAM wParam, LPARAM lParam) override;
  bool OnDestroy() override;
};

class TimeClientPage : public Dialog {
public:
  TimeClientPage() : Dialog(105) {}
  bool OnInitDialog() override;
  bool OnDestroy() override;
};

// 100 ns since 1601 (UTC) as local short date and default time.
bool FormatDateTime(uint64_t utc, WString& out);

}  // namespace horlane
