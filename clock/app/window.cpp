/*
 * Connects Win32 window and dialog callbacks to virtual methods of C++ objects. Creation passes
 * the object pointer along, the first setup message stores it in the window's own data, and later
 * messages find the object there and go to its hooks. WM_DESTROY cuts the link in both directions.
 * The item helpers read and write dialog controls by id through the stored handle.
 */
#include "window.h"

#include "language.h"

namespace horlane {

bool GetWindowTextOf(HWND hwnd, WString& text) {
  if (!hwnd) return false;
  const LRESULT n = SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0);
  if (n < 0) return false;
  if (n == 0) return text.AssignText(u"");
  Buffer b;
  // Room for n UTF-16 units and the terminator, two bytes each: a length of 5 allocates 12 bytes.
  if (!b.Allocate(size_t(n + 1) * 2)) return false;
  const LRESULT got = SendMessageW(hwnd, WM_GETTEXT, WPARAM(n + 1), reinterpret_cast<LPARAM>(b.Data()));
  // The count really copied decides the length, since WM_GETTEXTLENGTH may report more than the
  // text holds.
  return text.AssignText(reinterpret_cast<const WChar*>(b.Data()), got > 0 ? ptrdiff_t(got) : 0);
}

LRESULT Window::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd_, message, wParam, lParam);
}

bool Window::RegisterClass(const WString& className) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = &Window::SharedProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = W(className.Text());
  return RegisterClassW(&wc) != 0;
}

bool Window::UnregisterClass(const WString& className) {
  return UnregisterClassW(W(className.Text()), GetModuleHandleW(nullptr)) != FALSE;
}

bool Window::Create(const WString& title, const WString& className) {
  if (hwnd_) return false;
  // The object travels as the create parameter; SharedProc picks it up at WM_CREATE and sets hwnd_
  // before this call returns.
  return CreateWindowExW(0, W(className.Text()), W(title.Text()), WS_MINIMIZE, 0, 0, 0, 0, nullptr, nullptr,
                         GetModuleHandleW(nullptr), this) != nullptr;
}

bool Window::Destroy() { return hwnd_ && DestroyWindow(hwnd_) != FALSE; }

bool Window::GetText(WString& text) const { return GetWindowTextOf(hwnd_, text); }
bool Window::SetText(const WString& text) { return hwnd_ && SetWindowTextW(hwnd_, W(text.Text())) != FALSE; }
LRESULT Window::Send(UINT message, WPARAM wParam, LPARAM lParam) const {
  return SendMessageW(hwnd_, message, wParam, lParam);
}
bool Window::Post(UINT message, WPARAM wParam, LPARAM lParam) const {
  return hwnd_ && PostMessageW(hwnd_, message, wParam, lParam) != FALSE;
}

// Messages that arrive before WM_CREATE, such as WM_NCCREATE, find no stored object and get the
// default handling at the end.
LRESULT CALLBACK Window::SharedProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  try {
    if (message == WM_CREATE) {
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
      auto* w = static_cast<Window*>(cs->lpCreateParams);
      // Returning -1 from WM_CREATE makes CreateWindowExW destroy the window and return null.
      if (!w) return -1;
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(w));
      w->hwnd_ = hwnd;
    }
    auto* w = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (w) {
      LRESULT result = 0;
      switch (message) {
        case WM_DESTROY: {
          // The hook runs while hwnd_ is still valid. It must not delete the object, because hwnd_
          // is cleared through w right afterwards.
          const bool handled = w->OnDestroy();
          w->hwnd_ = nullptr;
          // With the pointer gone, messages after WM_DESTROY no longer reach the object, and
          // Create may be called on it again.
          SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
          if (handled) return 0;
          break;
        }
        case WM_CLOSE:
          if (w->OnClose()) return 0;
          break;
        case WM_NOTIFY:
          if (w->OnNotify(reinterpret_cast<NMHDR*>(lParam), result)) return result;
          break;
        case WM_COMMAND:
          if (w->OnCommand(HIWORD(wParam), wParam, lParam)) return 0;
          break;
        default:
          // WM_CREATE also ends up here, so a subclass can do its setup in WindowProc with hwnd_
          // already set.
          return w->WindowProc(message, wParam, lParam);
      }
    }
  } catch (...) {
  }
  // Reached when a hook returned false, when no object is attached, and after an exception, which
  // must not travel up into the system's calling code.
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

bool Dialog::CreateModeless(HWND parent) {
  if (hwnd_) return false;
  return CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(resourceId_), parent,
                            &Dialog::SharedDialogProc, reinterpret_cast<LPARAM>(this)) != nullptr;
}

INT_PTR Dialog::RunModal(HWND parent) {
  // Blocks until the dialog is ended and returns the value given to EndDialog, or the failure
  // value of DialogBoxParamW.
  return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(resourceId_), parent, &Dialog::SharedDialogProc,
                         reinterpret_cast<LPARAM>(this));
}

// Works like SharedProc, but the dialog manager does the default handling: FALSE asks for it, so
// DefWindowProcW is never called here.
INT_PTR CALLBACK Dialog::SharedDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  try {
    if (message == WM_INITDIALOG) {
      auto* d = reinterpret_cast<Dialog*>(lParam);
      if (!d) return FALSE;
      SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
      d->hwnd_ = hwnd;
      HWND parent = GetParent(hwnd);
      // Only a dialog that is not a child is centred over its parent or owner; child pages keep
      // their place.
      if (parent && !(GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD)) {
        RECT pr, r;
        GetWindowRect(parent, &pr);
        GetWindowRect(hwnd, &r);
        // For a parent from 100 to 900 and a dialog 300 wide, x is 100 + (800 - 300) / 2 = 350.
        const int x = pr.left + ((pr.right - pr.left) - (r.right - r.left)) / 2;
        const int y = pr.top + ((pr.bottom - pr.top) - (r.bottom - r.top)) / 2;
        SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
      // Runs before OnInitDialog, so texts the hook fills in afterwards do not pass through this
      // call.
      TranslateWindowTree(hwnd);
      // TRUE lets the dialog manager set the default focus; a hook that set the focus itself
      // returns false.
      return d->OnInitDialog() ? TRUE : FALSE;
    }
    auto* d = reinterpret_cast<Dialog*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    // Messages sent before WM_INITDIALOG, such as WM_SETFONT, and those after WM_DESTROY end here.
    if (!d) return FALSE;
    LRESULT result = 0;
    switch (message) {
      case WM_CLOSE:
        return d->OnClose() ? TRUE : FALSE;
      case WM_DESTROY: {
        const bool handled = d->OnDestroy();
        d->hwnd_ = nullptr;
        SetWindowLongPtrW(hwnd, DWLP_USER, 0);
        return handled ? TRUE : FALSE;
      }
      case WM_NOTIFY:
        if (d->OnNotify(reinterpret_cast<NMHDR*>(lParam), result)) {
          // The return value of a dialog procedure only says whether the message was handled; the
          // notification's real answer goes through DWLP_MSGRESULT.
          SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, result);
          return TRUE;
        }
        return FALSE;
      case WM_COMMAND:
        return d->OnCommand(HIWORD(wParam), wParam, lParam) ? TRUE : FALSE;
      default:
        return d->OnMessage(message, wParam, lParam);
    }
  } catch (...) {
    return FALSE;
  }
}

bool Dialog::GetItemText(int id, WString& text) { return GetWindowTextOf(Item(id), text); }

bool Dialog::SetItemText(int id, const WString& text) {
  HWND item = Item(id);
  if (!item) return false;
  // Cleared first because a zero result counts as failure only together with a last error, and an
  // old error would otherwise be mistaken for a new one.
  SetLastError(0);
  const LRESULT r = SendMessageW(item, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.Text()));
  return r == 1 || (r == 0 && GetLastError() == 0);
}

// Reads the whole text, extends the copy and writes it back, so the control is untouched if
// reading or appending fails.
bool Dialog::AppendItemText(int id, const WString& text) {
  WString t;
  return GetItemText(id, t) && t.AppendString(text, u' ') && SetItemText(id, t);
}

bool Dialog::GetItemNumber(int id, uint64_t& value) {
  WString t;
  return GetItemText(id, t) && t.ToNumber(value);
}

bool Dialog::SetItemNumber(int id, uint64_t value) {
  WString t;
  return FormatDecimal64(t, value) && SetItemText(id, t);
}

bool Dialog::IsItemChecked(int id, bool& checked) {
  HWND item = Item(id);
  if (!item) return false;
  // An indeterminate three-state box counts as unchecked.
  checked = SendMessageW(item, BM_GETCHECK, 0, 0) == BST_CHECKED;
  return true;
}

bool Dialog::SetItemChecked(int id, bool checked) {
  HWND item = Item(id);
  if (!item) return false;
  SendMessageW(item, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
  return true;
}

bool Dialog::EnableItem(int id, bool enable) {
  HWND item = Item(id);
  if (!item) return false;
  EnableWindow(item, enable ? TRUE : FALSE);
  return true;
}

bool Dialog::ItemHasFocus(int id) const {
  HWND item = Item(id);
  return item && GetFocus() == item;
}

LRESULT Dialog::SendItem(int id, UINT message, WPARAM wParam, LPARAM lParam) const {
  return SendDlgItemMessageW(hwnd_, id, message, wParam, lParam);
}

}  // namespace horlane
