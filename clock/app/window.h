/*
 * Declares the base classes that windows and dialogs derive from. A subclass overrides hooks, and
 * the static callbacks route messages to them through a pointer kept in the window. Dialog adds a
 * template id and access to controls by id, and implements ControlAccess so that settings code can
 * fill a page without knowing Win32.
 */
#pragma once
// The small window and dialog framework.
#include <cstdint>

#include "settings.h"
#include "win.h"

// The framework's own names, not the A/W macros.
#undef RegisterClass
#undef UnregisterClass

namespace horlane {

class Window {
public:
  Window() = default;
  // Does not destroy the window. The object must outlive it, since the window's data points back
  // here until WM_DESTROY.
  virtual ~Window() = default;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // For this hook and the three below, true means handled and stops the default processing.
  virtual bool OnCommand(UINT code, WPARAM wParam, LPARAM lParam) { return false; }
  virtual bool OnNotify(NMHDR* header, LRESULT& result) { return false; }
  virtual bool OnClose() { return false; }
  virtual bool OnDestroy() { return false; }

  static bool RegisterClass(const WString& className);
  static bool UnregisterClass(const WString& className);
  bool Create(const WString& title, const WString& className);
  bool Destroy();
  // Only stores the handle. It does not subclass the window, so the hooks get no messages from it.
  void Attach(HWND hwnd) { hwnd_ = hwnd; }
  // Gives up the handle without destroying the window.
  HWND Detach() {
    HWND h = hwnd_;
    hwnd_ = nullptr;
    return h;
  }
  bool GetText(WString& text) const;
  bool SetText(const WString& text);
  LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
  bool Post(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
  HWND Handle() const { return hwnd_; }

protected:
  HWND hwnd_ = nullptr;

private:
  static LRESULT CALLBACK SharedProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
};

class Dialog : public Window, public ControlAccess {
public:
  explicit Dialog(int resourceId) : resourceId_(resourceId) {}
  // The result goes back to the dialog manager unchanged, so 0 means not handled.
  virtual INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam) { return 0; }
  virtual bool OnInitDialog() { return true; }
  ~Dialog() override = default;
  virtual bool Refresh(unsigned flags) { return true; }

  // Modeless, as a child or owned window of parent.
  bool CreateModeless(HWND parent);
  INT_PTR RunModal(HWND parent);
  int ResourceId() const { return resourceId_; }

  // Null when the dialog has no such control; the item helpers turn that into false.
  HWND Item(int id) const { return GetDlgItem(hwnd_, id); }
  bool GetItemText(int id, WString& text) override;
  bool SetItemText(int id, const WString& text) override;
  bool AppendItemText(int id, const WString& text);
  bool GetItemNumber(int id, uint64_t& value);
  bool SetItemNumber(int id, uint64_t value);
  bool IsItemChecked(int id, bool& checked) override;
  bool SetItemChecked(int id, bool checked) override;
  bool EnableItem(int id, bool enable);
  bool ItemHasFocus(int id) const;
  LRESULT SendItem(int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;

private:
  static INT_PTR CALLBACK SharedDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  int resourceId_;
};

bool GetWindowTextOf(HWND hwnd, WString& text);

}  // namespace horlane
