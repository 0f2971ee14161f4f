// The whole program under Wine (with a display): main dialog, language
// switch, the time client page's settings, and the unattended modes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "settings.h"
#include "time_utils.h"
#include "wine_util.h"

#include <commctrl.h>

using namespace horlane;
using horlane::test::Env;

namespace {

// The parent of the two keys below, so deleting its tree in SetUp clears the settings of both.
const wchar_t kRoot[] = L"Software\\Brenvik\\horlane";
const wchar_t kNtp[] = L"Software\\Brenvik\\horlane\\NTP client";
const wchar_t kGeneral[] = L"Software\\Brenvik\\horlane\\General settings";

// Stores a string value and creates the key if needed. The size is in bytes and counts the closing
// null: "1033" takes (4 + 1) * 2 = 10 bytes.
void RegSet(const wchar_t* key, const wchar_t* name, const std::wstring& value) {
  RegSetKeyValueW(HKEY_CURRENT_USER, key, name, REG_SZ, value.c_str(), DWORD((value.size() + 1) * 2));
}
std::wstring RegGet(const wchar_t* key, const wchar_t* name) {
  wchar_t buf[512];
  DWORD size = sizeof buf;
  if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_SZ, nullptr, buf, &size) != ERROR_SUCCESS) return L"<none>";
  return buf;
}

// Sends WM_GETTEXT itself because GetWindowTextW does not read controls of another process. The
// timeout keeps a hung program from hanging the test; the text is cut to 511 characters.
std::wstring Text(HWND w) {
  wchar_t buf[512] = L"";
  DWORD_PTR r = 0;
  SendMessageTimeoutW(w, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(buf), SMTO_ABORTIFHUNG, 5000, &r);
  return buf;
}

// Sends a message to the program and waits at most 5 s. A timeout gives 0, which looks the same as
// a real result of 0, so a test must check the effect where that matters.
LRESULT Send(HWND w, UINT msg, WPARAM wp = 0, LPARAM lp = 0) {
  DWORD_PTR r = 0;
  SendMessageTimeoutW(w, msg, wp, lp, SMTO_ABORTIFHUNG, 5000, &r);
  return LRESULT(r);
}

// Carries the process id into the EnumWindows callback and the window found back out.
struct FindCtx {
  DWORD pid;
  HWND found;
};
// A visible top-level dialog of the process with the caption "horlane".
HWND FindDialog(DWORD pid) {
  FindCtx ctx{pid, nullptr};
  EnumWindows(
      [](HWND w, LPARAM p) -> BOOL {
        auto* c = reinterpret_cast<FindCtx*>(p);
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        wchar_t cls[64];
        GetClassNameW(w, cls, 64);
        // #32770 is the system's dialog class, which message boxes use too, so a box captioned
        // "horlane" also matches. Text() comes last because it sends a message: windows of other
        // processes are ruled out before one of them could hold up the search.
        if (owner == c->pid && IsWindowVisible(w) && wcscmp(cls, L"#32770") == 0 && Text(w) == L"horlane") {
          c->found = w;
          // Stops the enumeration at the first match; EnumWindows then returns FALSE, which is no
          // error here.
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&ctx));
  return ctx.found;
}

// The visible message boxes of the process (a box has its text at 0xFFFF).
std::vector<HWND> Boxes(DWORD pid) {
  struct Ctx {
    DWORD pid;
    std::vector<HWND> found;
  } ctx{pid, {}};
  EnumWindows(
      [](HWND w, LPARAM p) -> BOOL {
        auto* c = reinterpret_cast<Ctx*>(p);
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        wchar_t cls[64];
        GetClassNameW(w, cls, 64);
        if (owner == c->pid && IsWindowVisible(w) && wcscmp(cls, L"#32770") == 0 && GetDlgItem(w, 0xFFFF))
          c->found.push_back(w);
        // Goes on after a match too, since callers count the boxes.
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&ctx));
  return ctx.found;
}

// The current page: the child dialog of the main dialog.
HWND FindPage(HWND dialog) {
  // Walks the direct children in Z order and takes the first one of the dialog class; buttons and
  // the tab control have other classes. Null when no page exists, as may happen for a moment
  // during a switch.
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    wchar_t cls[64];
    GetClassNameW(c, cls, 64);
    if (wcscmp(cls, L"#32770") == 0) return c;
  }
  return nullptr;
}

template <typename F>
bool WaitFor(F condition, DWORD timeoutMs) {
  // Polls every 50 ms and tests the condition at least once, even with a timeout of 0. The
  // unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 gives 32
  // ms. A slow condition can stretch the wait beyond timeoutMs.
  const DWORD start = GetTickCount();
  while (!condition()) {
    if (GetTickCount() - start > timeoutMs) return false;
    Sleep(50);
  }
  return true;
}

// Writes the virtual desktop as a 24-bit BMP.
bool Screenshot(const std::wstring& name) {
  // HORLANE_SHOTS names the target folder. With an empty value the function returns false, so
  // tests that expect a screenshot need it set.
  const std::wstring dir = Env(L"HORLANE_SHOTS");
  if (dir.empty()) return false;
  CreateDirectoryW(dir.c_str(), nullptr);
  const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, w, h);
  HGDIOBJ old = SelectObject(mem, bmp);
  BitBlt(mem, 0, 0, w, h, screen, 0, 0, SRCCOPY);
  // GetDIBits needs the bitmap not to be selected into a device context, so the old one goes back
  // first.
  SelectObject(mem, old);
  // The positive height asks for rows from bottom to top, the usual order in a BMP file.
  BITMAPINFOHEADER bi{sizeof bi, w, h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  // Rows of a BMP are padded to a multiple of 4 bytes: a width of 1366 gives 4098 bytes of pixels
  // and a stride of 4100.
  const DWORD stride = DWORD((w * 3 + 3) & ~3);
  std::vector<char> pixels(size_t(stride) * h);
  GetDIBits(mem, bmp, 0, UINT(h), pixels.data(), reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS);
  // The file is the two headers followed by the pixels, so the pixel offset is the size of both
  // headers, 14 + 40 = 54 bytes.
  BITMAPFILEHEADER fh{0x4D42, DWORD(sizeof fh + sizeof bi + pixels.size()), 0, 0, DWORD(sizeof fh + sizeof bi)};
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  FILE* f = _wfopen((dir + L"\\" + name).c_str(), L"wb");
  if (!f) return false;
  fwrite(&fh, sizeof fh, 1, f);
  fwrite(&bi, sizeof bi, 1, f);
  fwrite(pixels.data(), 1, pixels.size(), f);
  // Buffered data may be written only on closing, so a full disk can show up here first.
  return fclose(f) == 0;
}

// One run of the program under test. The constructor prepares the clock seam and starts the
// process, the test then steers its windows through Pid(), and the destructor ends a process that
// is still running, closes the handles and deletes the log. A failed start does not throw: check
// Started(), or let a later wait fail.
class Program {
public:
  enum Clock { kLogged, kRefused };
  // Starts horlane with the argument; its clock seam writes to ClockLog(),
  // or refuses every change (as for a user without the right to set it).
  explicit Program(const std::wstring& argument, Clock clock = kLogged) {
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    log_ = std::wstring(tmp) + L"horlane-clock-" + std::to_wstring(GetTickCount()) + L".log";
    // A leftover file of the same name would look like a clock change made by this run.
    DeleteFileW(log_.c_str());
    // A value too long for a path: the seam sets nothing and fails.
    const std::wstring refused(MAX_PATH + 10, L'x');
    // The child inherits this process's environment, so the variable must be set before
    // CreateProcessW. It stays set afterwards, and the next Program overwrites it.
    SetEnvironmentVariableW(L"HORLANE_CLOCK_LOG", clock == kLogged ? log_.c_str() : refused.c_str());
    // The path is quoted because it may contain spaces; the argument is added as it is.
    std::wstring cmd = L"\"" + Env(L"HORLANE_EXE") + L"\"";
    if (!argument.empty()) cmd += L" " + argument;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    // Wine's process creation now and then fails at once, once in some hundred starts; the
    // program under test has not run then, so it is started again.
    for (int attempt = 0; attempt < 3 && !started_; ++attempt) {
      if (attempt > 0) Sleep(200);
      // CreateProcessW may write into the command line, hence the writable buffer of cmd instead
      // of a constant string.
      started_ = CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi_) != FALSE;
      if (!started_) error_ = GetLastError();
    }
  }
  ~Program() {
    // A test that stops at a failed ASSERT leaves the program open, and its windows would disturb
    // the next test. A wait of 0 ms that times out means the process still runs.
    if (started_ && WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi_.hProcess, 99);
    if (started_) {
      CloseHandle(pi_.hProcess);
      CloseHandle(pi_.hThread);
    }
    DeleteFileW(log_.c_str());
  }
  bool Started() const { return started_; }
  // Why it did not start (GetLastError).
  DWORD StartError() const { return error_; }
  // 0 when the process did not start, as pi_ begins zeroed.
  DWORD Pid() const { return pi_.dwProcessId; }
  // Exit code, or 0x7FFFFFFF when it did not end in time.
  DWORD WaitExit(DWORD timeoutMs) {
    // A failed wait counts as not ended as well, which covers a process that never started.
    if (WaitForSingleObject(pi_.hProcess, timeoutMs) != WAIT_OBJECT_0) return 0x7FFFFFFF;
    DWORD code = 0;
    GetExitCodeProcess(pi_.hProcess, &code);
    return code;
  }
  // False both after the end and when there was no start, because waiting on a null handle fails
  // instead of timing out.
  bool Running() const { return WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT; }
  // Reads the whole log afresh on each call, so it can be polled while the program runs. A missing
  // file gives an empty string, which the tests take as "the clock was not set".
  std::string ClockLog() const {
    std::string s;
    FILE* f = _wfopen(log_.c_str(), L"rb");
    if (!f) return s;
    char buf[256];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    fclose(f);
    return s;
  }

private:
  std::wstring log_;
  // Holds the process and thread handles, which this object owns and closes if the start
  // succeeded.
  PROCESS_INFORMATION pi_{};
  bool started_ = false;
  DWORD error_ = 0;
};

// Base of the GUI tests: it resets the settings before each test and offers the steps the tests
// share. The helpers work from outside the process, through window messages and control ids, so
// what they start takes effect later and has to be waited for.
class GuiTest : public testing::Test {
protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running without a program to start.
    ASSERT_FALSE(Env(L"HORLANE_EXE").empty());
    // The order matters: the delete removes what an earlier test left, then the language is fixed
    // to 1033, US English, because most tests compare English texts.
    RegDeleteTreeW(HKEY_CURRENT_USER, kRoot);
    RegSet(kGeneral, L"Language code", L"1033");
  }
  // Empty when no test server is configured; the tests that need one skip themselves then.
  std::wstring ServerWithPort() {
    const std::wstring port = Env(L"HORLANE_TEST_NTP");
    return port.empty() ? std::wstring() : L"127.0.0.1:" + port;
  }
  // Presses a button of a page, as a click does.
  static void Click(HWND page, int id) {
    // Posted, not sent: a handler that opens a modal box would otherwise block the test until the
    // timeout. The control's handle goes along in lParam, as with a real click.
    PostMessageW(page, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(page, id)));
  }
  // Starts "Get time from server" on the time data page and waits for
  // "Adjust clock" to be enabled.
  static bool GetTime(HWND page) {
    // The click returns at once, so success is read from button 110 becoming enabled within 15 s.
    // It must be disabled beforehand, or the wait ends without a new result.
    Click(page, 109);
    return WaitFor([&] { return IsWindowEnabled(GetDlgItem(page, 110)) != FALSE; }, 15000);
  }
  // Waits for exactly one message box starting with text; answers it OK.
  static ::testing::AssertionResult AnswerOneBox(Program& p, const std::wstring& text) {
    std::vector<HWND> boxes;
    // The assignment inside the condition keeps the boxes of the last poll.
    if (!WaitFor([&] { return !(boxes = Boxes(p.Pid())).empty(); }, 15000))
      return ::testing::AssertionFailure() << "no box";
    // Gives a wrong second box time to appear before the count that decides.
    Sleep(300);
    boxes = Boxes(p.Pid());
    if (boxes.size() != 1) return ::testing::AssertionFailure() << boxes.size() << " boxes";
    const std::wstring shown = Text(GetDlgItem(boxes[0], 0xFFFF));
    // The answer is posted before the text is compared, so that even a box with the wrong text
    // closes and the program can go on.
    PostMessageW(boxes[0], WM_COMMAND, IDOK, 0);
    // rfind from position 0 matches at the very start or not at all, which makes it a prefix test.
    if (shown.rfind(text, 0) != 0) return ::testing::AssertionFailure() << "box text differs";
    // Without this wait, a following call could find the same box again and count it twice.
    if (!WaitFor([&] { return Boxes(p.Pid()).empty(); }, 5000)) return ::testing::AssertionFailure() << "box stays";
    return ::testing::AssertionSuccess();
  }
  // Waits for the program to end; fails if a message box showed meanwhile.
  static ::testing::AssertionResult EndsWithoutBox(Program& p) {
    bool boxSeen = false;
    if (!WaitFor(
            [&] {
              // boxSeen stays true once set, so a box that closes before the program ends still
              // counts. Boxes are sampled every 50 ms; one nobody answers keeps the program alive
              // and ends in "still running".
              boxSeen = boxSeen || !Boxes(p.Pid()).empty();
              return !p.Running();
            },
            20000))
      return ::testing::AssertionFailure() << "still running";
    if (boxSeen) return ::testing::AssertionFailure() << "a box showed";
    return ::testing::AssertionSuccess();
  }
  HWND WaitDialog(Program& p) {
    HWND d = nullptr;
    // The result of the wait is not needed: after 20 s without a dialog, d is null and the
    // caller's ASSERT catches it.
    WaitFor([&] { return (d = FindDialog(p.Pid())) != nullptr; }, 20000);
    return d;
  }
  // Moves the tab selection by keyboard, as a user would.
  static HWND SwitchTab(HWND dialog, UINT key) {
    HWND old = FindPage(dialog);
    // 200 is the tab control; VK_LEFT and VK_RIGHT move its selection by one tab.
    Send(GetDlgItem(dialog, 200), WM_KEYDOWN, key, 0);
    HWND page = nullptr;
    // The old page may still be there for a while, so only a different handle counts. Null when no
    // new page comes within 5 s; callers must drop their old page handle either way.
    WaitFor([&] { return (page = FindPage(dialog)) != nullptr && page != old; }, 5000);
    return page;
  }
};

}  // namespace

TEST_F(GuiTest, ShowsMainDialogSwitchesLanguageAndCloses) {
  Program p(L"");
  ASSERT_TRUE(p.Started());
  HWND dlg = WaitDialog(p);
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(Text(GetDlgItem(dlg, 202)), L"Exit");
  HWND page = FindPage(dlg);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Text(GetDlgItem(page, 109)), L"Get time from server");
  EXPECT_EQ(Text(GetDlgItem(page, 102)), L"Unknown");
  // "Adjust clock" has nothing to apply before a first sync.
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, 110)));
  // Leaves the windows time to paint before the picture is taken; the same pause precedes the
  // other screenshots.
  Sleep(300);
  EXPECT_TRUE(Screenshot(L"main-dialog.bmp"));

  page = SwitchTab(dlg, VK_RIGHT);
  ASSERT_NE(page, nullptr);
  HWND combo = GetDlgItem(page, 104);
  ASSERT_NE(combo, nullptr);
  const LRESULT count = Send(combo, CB_GETCOUNT);
  EXPECT_EQ(count, 2);
  LRESULT russian = -1;
  // Finds the entry by its item data, the language id, so the test does not depend on the order of
  // the list. 1049 is Russian; russian stays -1 if it is missing.
  for (LRESULT i = 0; i < count; ++i)
    if (Send(combo, CB_GETITEMDATA, WPARAM(i)) == 1049) russian = i;
  ASSERT_GE(russian, 0);
  EXPECT_EQ(Send(combo, CB_GETITEMDATA, WPARAM(Send(combo, CB_GETCURSEL))), 1033);
  Send(combo, CB_SETCURSEL, WPARAM(russian));
  // CB_SETCURSEL sends no CBN_SELCHANGE to the parent, so the test sends it as the list would
  // after a user's choice.
  Send(page, WM_COMMAND, MAKEWPARAM(104, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));

  HWND ru = nullptr;
  ASSERT_TRUE(WaitFor(
      [&] {
        // The search starts anew on each poll, since the dialog may be rebuilt with another
        // handle. The old dlg and page are not used after this point.
        ru = FindDialog(p.Pid());
        return ru && Text(GetDlgItem(ru, 202)) == L"\x0412\x044B\x0445\x043E\x0434";  // "Выход"
      },
      10000));
  EXPECT_EQ(RegGet(kGeneral, L"Language code"), L"1049");
  // The dialog is back on the time data page, so the two VK_RIGHT steps below reach the settings
  // page and then the time client page.
  page = FindPage(ru);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Text(GetDlgItem(page, 102)), L"\x041D\x0435\x0438\x0437\x0432\x0435\x0441\x0442\x043D\x043E");  // "Неизвестно"
  Sleep(300);
  EXPECT_TRUE(Screenshot(L"main-dialog-russian.bmp"));
  // The other pages in Russian, to be looked at.
  ASSERT_NE(SwitchTab(ru, VK_RIGHT), nullptr);
  Sleep(300);
  EXPECT_TRUE(Screenshot(L"settings-russian.bmp"));
  ASSERT_NE(SwitchTab(ru, VK_RIGHT), nullptr);
  Sleep(300);
  EXPECT_TRUE(Screenshot(L"time-client-russian.bmp"));

  PostMessageW(ru, WM_CLOSE, 0, 0);
  EXPECT_EQ(p.WaitExit(10000), 0u);
  // Looking at pages and switching the language must not touch the clock.
  EXPECT_EQ(p.ClockLog(), "");
}

TEST_F(GuiTest, TimeClientPageShowsAndStoresItsSettings) {
  // 150 seconds is no whole number of minutes: the page shows 150 / 60 = 2 and minutes as the
  // unit. Storing the page writes 2 * 60 = 120, as checked below.
  RegSet(kNtp, L"Autosync period", L"150");
  Program p(L"");
  HWND dlg = WaitDialog(p);
  ASSERT_NE(dlg, nullptr);
  ASSERT_NE(SwitchTab(dlg, VK_RIGHT), nullptr);
  HWND page = SwitchTab(dlg, VK_RIGHT);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Text(GetDlgItem(page, 103)), L"2");
  EXPECT_EQ(Send(GetDlgItem(page, 105), CB_GETCURSEL), 1);  // minutes
  // SetUp removed any stored port, so this is the default.
  EXPECT_EQ(Text(GetDlgItem(page, 101)), L"0");
  Sleep(300);
  EXPECT_TRUE(Screenshot(L"time-client.bmp"));
  Send(GetDlgItem(page, 100), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"127.0.0.1:4444"));
  Send(GetDlgItem(page, 101), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"777"));
  ASSERT_NE(SwitchTab(dlg, VK_LEFT), nullptr);  // leaving the page stores it
  EXPECT_EQ(RegGet(kNtp, L"Server host"), L"127.0.0.1:4444");
  EXPECT_EQ(RegGet(kNtp, L"Local port"), L"777");
  EXPECT_EQ(RegGet(kNtp, L"Autosync period"), L"120");
  PostMessageW(dlg, WM_CLOSE, 0, 0);
  EXPECT_EQ(p.WaitExit(10000), 0u);
}

TEST_F(GuiTest, AutoAndSilentSyncOnceSetTheClockThroughTheSeamAndEnd) {
  if (ServerWithPort().empty()) GTEST_SKIP() << "HORLANE_TEST_NTP not set";
  // The different spellings also show that the mode is read without regard to case.
  for (const wchar_t* mode : {L"auto", L"SILENT"}) {
    RegSet(kNtp, L"Server host", ServerWithPort());
    RegSet(kNtp, L"Last try sync time", L"0");
    // Taken before the start, as the lower bound for the time the program stores.
    uint64_t before = 0;
    ASSERT_TRUE(CurrentLocalSeconds(before));
    Program p(mode);
    ASSERT_EQ(p.WaitExit(30000), 0u) << mode;
    const std::string log = p.ClockLog();
    long long shift = 0;
    // The shift is in units of 100 ns, 10,000,000 to the second, so the limit of 500000 below is
    // 50 ms.
    ASSERT_EQ(std::sscanf(log.c_str(), "shift=%lld", &shift), 1) << log;
    // The first entry starts at position 0; searching from 1 finds a second one, if there is any.
    EXPECT_EQ(log.find("shift=", 1), std::string::npos) << "the clock is set once";
    EXPECT_LT(std::llabs(shift), 500000) << mode;  // same clock as the server: under 50 ms
    const unsigned long long tried = std::stoull(RegGet(kNtp, L"Last try sync time"));
    EXPECT_GE(tried, before);
    EXPECT_LE(tried, before + 60);
    // A sync that worked stores the same time as the try and as the adjustment.
    EXPECT_EQ(RegGet(kNtp, L"Last adjust time"), RegGet(kNtp, L"Last try sync time"));
  }
}

TEST_F(GuiTest, AutoWithUnreachableServerShowsOneMessageAndEnds) {
  // 256 is too large for a part of an IPv4 address, so this host cannot be reached on any machine.
  RegSet(kNtp, L"Server host", L"256.1.1.1");
  Program p(L"Auto");
  HWND box = nullptr;
  // "Auto" shows no main dialog; FindDialog finds the message box here, as it has the same class
  // and caption.
  ASSERT_TRUE(WaitFor([&] { return (box = FindDialog(p.Pid())) != nullptr; }, 20000));
  EXPECT_EQ(Text(GetDlgItem(box, 0xFFFF)).rfind(L"Unable to connect to NTP server.", 0), 0u);
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  // The exit code is 0 although the sync failed.
  EXPECT_EQ(p.WaitExit(10000), 0u);
  EXPECT_EQ(p.ClockLog(), "");
  EXPECT_NE(RegGet(kNtp, L"Last try sync time"), L"<none>");  // a failed try still counts
}

TEST_F(GuiTest, SilentWithUnreachableServerEndsWithoutMessage) {
  RegSet(kNtp, L"Server host", L"256.1.1.1");
  Program p(L"silent");
  bool boxSeen = false;
  const bool ended = WaitFor(
      [&] {
        // FindDialog sees the main dialog as well as a message box with the program's caption, so
        // neither may show in silent mode.
        boxSeen = boxSeen || FindDialog(p.Pid()) != nullptr;
        return !p.Running();
      },
      20000);
  EXPECT_TRUE(ended);
  EXPECT_FALSE(boxSeen);
  EXPECT_EQ(p.WaitExit(1000), 0u);
  EXPECT_EQ(p.ClockLog(), "");
}

TEST_F(GuiTest, AboutBoxShowsTheVersionBlock) {
  Program p(L"");
  HWND dlg = WaitDialog(p);
  ASSERT_NE(dlg, nullptr);
  // Posted, so that the test does not wait inside the program's handler while the About box is
  // open.
  PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(201, BN_CLICKED), 0);
  HWND about = nullptr;
  // FindWindowW searches all processes by class and caption, so another program's dialog named
  // "About" would be taken too.
  ASSERT_TRUE(WaitFor([&] { return (about = FindWindowW(L"#32770", L"About")) != nullptr; }, 10000));
  EXPECT_EQ(Text(GetDlgItem(about, 211)), L"horlane");
  EXPECT_EQ(Text(GetDlgItem(about, 212)), L"Version 2.3");
  EXPECT_EQ(Text(GetDlgItem(about, 210)), L"Time synchronization program");
  EXPECT_EQ(Text(GetDlgItem(about, 213)), L"");  // English has no pack
  PostMessageW(about, WM_COMMAND, IDOK, 0);
  // The box has to be gone before the main dialog is told to close.
  ASSERT_TRUE(WaitFor([&] { return FindWindowW(L"#32770", L"About") == nullptr; }, 5000));
  PostMessageW(dlg, WM_CLOSE, 0, 0);
  EXPECT_EQ(p.WaitExit(10000), 0u);
}

TEST_F(GuiTest, GetTimeThenAdjustClockOnce) {
  if (ServerWithPort().empty()) GTEST_SKIP() << "HORLANE_TEST_NTP not set";
  RegSet(kNtp, L"Server host", ServerWithPort());
  Program p(L"");
  HWND dlg = WaitDialog(p);
  ASSERT_NE(dlg, nullptr);
  HWND page = FindPage(dlg);
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(GetTime(page));
  EXPECT_EQ(Text(GetDlgItem(page, 104)), L"8");  // chronyd's local stratum
  EXPECT_EQ(Text(GetDlgItem(page, 105)), L"4");
  EXPECT_NE(Text(GetDlgItem(page, 102)).find(L" sec"), std::wstring::npos);
  EXPECT_EQ(Text(GetDlgItem(page, 109)), L"Get time from server");
  EXPECT_EQ(p.ClockLog(), "");  // a sync started by hand only shows its result
  Sleep(300);
  EXPECT_TRUE(Screenshot(L"time-data.bmp"));
  Click(page, 110);
  // The log shows that the clock was set; the page follows a little later, hence the separate wait
  // for the button.
  ASSERT_TRUE(WaitFor([&] { return !p.ClockLog().empty(); }, 10000));
  ASSERT_TRUE(WaitFor([&] { return IsWindowEnabled(GetDlgItem(page, 110)) == FALSE; }, 5000));
  EXPECT_EQ(Text(GetDlgItem(page, 102)), L"Unknown");  // the offset is used once
  EXPECT_EQ(p.ClockLog().find("shift=", 1), std::string::npos);
  EXPECT_NE(RegGet(kNtp, L"Last adjust time"), L"<none>");
  PostMessageW(dlg, WM_CLOSE, 0, 0);
  EXPECT_EQ(p.WaitExit(10000), 0u);
}

TEST_F(GuiTest, AutosyncStartsWhenThePeriodHasPassedAndSetsTheClock) {
  if (ServerWithPort().empty()) GTEST_SKIP() << "HORLANE_TEST_NTP not set";
  RegSet(kNtp, L"Server host", ServerWithPort());
  RegSet(kNtp, L"Autosync period", L"3600");
  // A last try at 0 lies far more than 3600 s back, so the autosync is due as soon as the program
  // runs.
  RegSet(kNtp, L"Last try sync time", L"0");
  Program p(L"");
  // No click comes before this: unlike a sync started by hand, an autosync sets the clock itself.
  ASSERT_TRUE(WaitFor([&] { return !p.ClockLog().empty(); }, 15000));
  HWND dlg = WaitDialog(p);
  ASSERT_NE(dlg, nullptr);
  Sleep(1500);  // a second tick must not start another sync within the period
  EXPECT_EQ(p.ClockLog().find("shift=", 1), std::string::npos);
  PostMessageW(dlg, WM_CLOSE, 0, 0);
  EXPECT_EQ(p.WaitExit(10000), 0u);
}

TEST_F(GuiTest, MinimizedToTrayShowsOnlyTheIconUntilClicked) {
  RegSet(kGeneral, L"Start minimized", L"Yes");
  RegSet(kGeneral, L"Minimize to tray", L"Yes");
  Program p(L"");
  HWND hidden = nullptr;
  // FindWindowW finds hidden windows too. This one, of class "horlane", exists without the dialog
  // being visible.
  ASSERT_TRUE(WaitFor([&] { return (hidden = FindWindowW(L"horlane", L"horlane")) != nullptr; }, 15000));
  Sleep(500);
  // FindDialog skips invisible windows, so null means that nothing is on the screen.
  EXPECT_EQ(FindDialog(p.Pid()), nullptr);
  // Imitates the message a click on the notification icon sends to its window: the icon's id in
  // wParam and the mouse message in lParam. No real tray is needed for it.
  PostMessageW(hidden, WM_APP, 1, WM_LBUTTONDOWN);
  HWND dlg = WaitDialog(p);
  ASSERT_NE(dlg, nullptr);
  EXPECT_FALSE(IsIconic(dlg));
  // Minimising with "Minimize to tray" leaves only the icon again.
  PostMessageW(dlg, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(WaitFor([&] { return FindDialog(p.Pid()) == nullptr; }, 5000));
  // With the dialog hidden, the program is closed through its hidden window.
  PostMessageW(hidden, WM_CLOSE, 0, 0);
  EXPECT_EQ(p.WaitExit(10000), 0u);
}

TEST_F(GuiTest, AutostartCheckBoxWritesTheQuotedProgramPath) {
  const wchar_t kRun[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
  // This key lies outside kRoot, so SetUp does not clear it; the test therefore sets its own
  // starting value.
  RegSet(kRun, L"horlane", Env(L"HORLANE_EXE"));  // without quotes: not enabled
  Program p(L"");
  HWND dlg = WaitDialog(p);
  ASSERT_NE(dlg, nullptr);
  HWND page = SwitchTab(dlg, VK_RIGHT);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Send(GetDlgItem(page, 100), BM_GETCHECK), BST_UNCHECKED);
  Sleep(300);
  EXPECT_TRUE(Screenshot(L"settings.bmp"));
  // BM_SETCHECK changes the mark without notifying the page. The values are stored when the page
  // is left, which the next SwitchTab does.
  Send(GetDlgItem(page, 100), BM_SETCHECK, BST_CHECKED);
  Send(GetDlgItem(page, 101), BM_SETCHECK, BST_CHECKED);
  ASSERT_NE(SwitchTab(dlg, VK_RIGHT), nullptr);
  const std::wstring value = RegGet(kRun, L"horlane");
  // A single quote mark would pass both checks below, and front() and back() need a string that is
  // not empty.
  ASSERT_GE(value.size(), 2u);
  EXPECT_EQ(value.front(), L'"');
  EXPECT_EQ(value.back(), L'"');
  EXPECT_EQ(RegGet(kGeneral, L"Minimize to tray"), L"Yes");
  // Coming back gives a new page, so its check box shows what was read back and not the state set
  // above.
  page = SwitchTab(dlg, VK_LEFT);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Send(GetDlgItem(page, 100), BM_GETCHECK), BST_CHECKED);
  Send(GetDlgItem(page, 100), BM_SETCHECK, BST_UNCHECKED);
  ASSERT_NE(SwitchTab(dlg, VK_LEFT), nullptr);
  // Clearing the box removes the value instead of leaving an empty one.
  EXPECT_EQ(RegGet(kRun, L"horlane"), L"<none>");
  PostMessageW(dlg, WM_CLOSE, 0, 0);
  EXPECT_EQ(p.WaitExit(10000), 0u);
}

TEST_F(GuiTest, HelpButtonOpensTheHelpFile) {
  Program p(L"");
  HWND dlg = WaitDialog(p);
  ASSERT_NE(dlg, nullptr);
  // 9 is IDHELP, the standard id of a help button.
  PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(9, BN_CLICKED), 0);
  HWND help = nullptr;
  // The result is kept and checked only after the screenshot, so a picture exists even when the
  // help window did not come.
  const bool shown = WaitFor([&] { return (help = FindWindowW(nullptr, L"horlane Help")) != nullptr; }, 10000);
  Sleep(1000);
  Screenshot(L"help.bmp");
  EXPECT_TRUE(shown);
  PostMessageW(dlg, WM_CLOSE, 0, 0);
  EXPECT_EQ(p.WaitExit(10000), 0u);
}

namespace {
const wchar_t kNoClock[] = L"Unable to set your computer's clock.";
const wchar_t kNoServer[] = L"Unable to connect to NTP server.";

// A UDP port on loopback that never answers.
class SilentServer {
public:
  std::wstring Host() const { return L"127.0.0.1:" + std::to_wstring(udp_.Port()); }

private:
  // Holds the port for as long as the object lives, so a SilentServer has to outlive the program
  // that sends to it.
  horlane::test::LoopbackUdp udp_;
};
}  // namespace

// Without the right to set the clock: "Adjust clock" says so each time the
// user presses it.
TEST_F(GuiTest, RefusedClockByHandShowsOneBoxEachTime) {
  if (ServerWithPort().empty()) GTEST_SKIP() << "HORLANE_TEST_NTP not set";
  RegSet(kNtp, L"Server host", ServerWithPort());
  // kRefused makes each attempt to set the clock fail, whatever rights the test runs with.
  Program p(L"", Program::kRefused);
  HWND dlg = WaitDialog(p);
  ASSERT_NE(dlg, nullptr);
  HWND page = FindPage(dlg);
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(GetTime(page));
  // The second round shows that the message is not limited to one per run when the user asks.
  for (int i = 0; i < 2; ++i) {
    Click(page, 110);
    EXPECT_TRUE(AnswerOneBox(p, kNoClock)) << i;
  }
  EXPECT_NE(IsWindowEnabled(GetDlgItem(page, 110)), FALSE);  // the result stays for another try
  PostMessageW(dlg, WM_CLOSE, 0, 0);
  EXPECT_EQ(p.WaitExit(10000), 0u);
}

// Autosync every second without the right to set the clock: one box, not
// one per period nested in each other, and not again after it is answered.
TEST_F(GuiTest, RefusedClockByAutosyncShowsOneBoxOnce) {
  if (ServerWithPort().empty()) GTEST_SKIP() << "HORLANE_TEST_NTP not set";
  RegSet(kNtp, L"Server host", ServerWithPort());
  RegSet(kNtp, L"Autosync period", L"1");
  RegSet(kNtp, L"Last try sync time", L"0");
  Program p(L"", Program::kRefused);
  ASSERT_TRUE(WaitFor([&] { return !Boxes(p.Pid()).empty(); }, 15000));
  // The highest number of boxes at any one poll. In 4 s about four periods pass, so boxes piling
  // up would push it above 1.
  size_t most = 0;
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < 4000) {
    most = std::max(most, Boxes(p.Pid()).size());
    Sleep(50);
  }
  EXPECT_EQ(most, 1u);
  EXPECT_TRUE(AnswerOneBox(p, kNoClock));
  // Read after the box is answered; with a period of 1 s, the stored time must have grown after
  // the 3 s pause.
  const uint64_t tried = std::stoull(RegGet(kNtp, L"Last try sync time"));
  Sleep(3000);
  EXPECT_TRUE(Boxes(p.Pid()).empty());
  EXPECT_GT(std::stoull(RegGet(kNtp, L"Last try sync time")), tried);  // autosync goes on
  EXPECT_EQ(RegGet(kNtp, L"Last adjust time"), L"<none>");
  // Safe to search by caption now that no box is open, since FindDialog could return a box
  // instead.
  HWND dlg = FindDialog(p.Pid());
  ASSERT_NE(dlg, nullptr);
  PostMessageW(dlg, WM_CLOSE, 0, 0);
  EXPECT_EQ(p.WaitExit(10000), 0u);
}

TEST_F(GuiTest, RefusedClockInAutoModeShowsOneBoxAndInSilentModeNone) {
  if (ServerWithPort().empty()) GTEST_SKIP() << "HORLANE_TEST_NTP not set";
  RegSet(kNtp, L"Server host", ServerWithPort());
  {
    // The block ends this run before the next one starts, so that their windows cannot be mixed
    // up.
    Program p(L"auto", Program::kRefused);
    EXPECT_TRUE(AnswerOneBox(p, kNoClock));
    EXPECT_EQ(p.WaitExit(10000), 0u);
  }
  Program p(L"silent", Program::kRefused);
  EXPECT_TRUE(EndsWithoutBox(p));
  EXPECT_EQ(p.WaitExit(1000), 0u);
  // Checks both runs at once, since the settings are not cleared between them.
  EXPECT_EQ(RegGet(kNtp, L"Last adjust time"), L"<none>");
}

// Replies no careful client trusts, each from its own server on loopback:
// "auto" says why in one box and ends, never that the server could not be
// reached, and the clock is not set; an honest server 1000 s ahead sets it.
TEST_F(GuiTest, AutoRefusesUntrustworthyRepliesAndSaysWhy) {
  using horlane::test::ReplyShape;
  // In seconds: 365 * 86400 = 31,536,000 and 30 * 86400 = 2,592,000. They make the refused replies
  // far wrong, so that accepting one would move the clock visibly.
  const int64_t year = 31536000, month = 2592000;
  const wchar_t* kInvalidReply = L"NTP server sent an invalid reply (wrong NTP version or mode).";
  const wchar_t* kUnsynchronisedRu =  // "Часы сервера NTP не синхронизированы."
      L"\x0427\x0430\x0441\x044B \x0441\x0435\x0440\x0432\x0435\x0440\x0430 NTP \x043D\x0435 "
      L"\x0441\x0438\x043D\x0445\x0440\x043E\x043D\x0438\x0437\x0438\x0440\x043E\x0432\x0430\x043D\x044B.";
  const wchar_t* kZeroStampRu =  // "Сервер NTP прислал ответ с нулевой меткой времени."
      L"\x0421\x0435\x0440\x0432\x0435\x0440 NTP \x043F\x0440\x0438\x0441\x043B\x0430\x043B "
      L"\x043E\x0442\x0432\x0435\x0442 \x0441 \x043D\x0443\x043B\x0435\x0432\x043E\x0439 "
      L"\x043C\x0435\x0442\x043A\x043E\x0439 \x0432\x0440\x0435\x043C\x0435\x043D\x0438.";
  const wchar_t* kInvalidReplyRu =  // "Сервер NTP прислал недопустимый ответ (неверная версия NTP или режим)."
      L"\x0421\x0435\x0440\x0432\x0435\x0440 NTP \x043F\x0440\x0438\x0441\x043B\x0430\x043B "
      L"\x043D\x0435\x0434\x043E\x043F\x0443\x0441\x0442\x0438\x043C\x044B\x0439 \x043E\x0442\x0432\x0435\x0442 "
      L"(\x043D\x0435\x0432\x0435\x0440\x043D\x0430\x044F \x0432\x0435\x0440\x0441\x0438\x044F NTP "
      L"\x0438\x043B\x0438 \x0440\x0435\x0436\x0438\x043C).";
  struct Case {
    const char* name;
    // Fields not named in a case keep the defaults of ReplyShape. head is the first NTP byte: 2
    // bits leap, 3 bits version, 3 bits mode. 0xE4 is 11 100 100, leap 3, version 4, mode 4
    // (server); 0x22 has mode 2, symmetric passive; 0x14 has version 2. The reference id
    // 0x52415445 is "RATE" in ASCII, the code expected in the box.
    ReplyShape reply;
    const wchar_t* mode;
    const wchar_t* language;
    const wchar_t* box;  // null: none
    // File name of a screenshot of the box, or null for none.
    const wchar_t* shot;
  } cases[] = {
      {"kiss-o'-death", {.head = 0xE4, .stratum = 0, .referenceId = 0x52415445, .aheadSeconds = year}, L"auto",
       L"1033", L"NTP server refused to give the time (code RATE).", L"refused-kiss.bmp"},
      {"kiss-o'-death in Russian", {.head = 0xE4, .stratum = 0, .referenceId = 0x52415445, .aheadSeconds = year},
       L"auto", L"1049", L"\x0421\x0435\x0440\x0432\x0435\x0440 NTP \x043E\x0442\x043A\x0430\x0437\x0430\x043B\x0441\x044F \x0441\x043E\x043E\x0431\x0449\x0438\x0442\x044C \x0432\x0440\x0435\x043C\x044F (\x043A\x043E\x0434 RATE).", L"refused-kiss-russian.bmp"},
      {"stratum 16", {.stratum = 16, .aheadSeconds = -month}, L"auto", L"1033",
       L"NTP server's clock is not synchronized.", nullptr},
      {"zero receive", {.zeroReceive = true}, L"auto", L"1033", L"NTP server sent a reply with a zero timestamp.", nullptr},
      {"leap 3", {.head = 0xE4}, L"auto", L"1033", L"NTP server's clock is not synchronized.", nullptr},
      {"leap 3 in Russian", {.head = 0xE4}, L"auto", L"1049", kUnsynchronisedRu, nullptr},
      {"zero transmit", {.zeroTransmit = true}, L"auto", L"1033", L"NTP server sent a reply with a zero timestamp.",
       nullptr},
      {"zero transmit in Russian", {.zeroTransmit = true}, L"auto", L"1049", kZeroStampRu, nullptr},
      {"symmetric passive mode", {.head = 0x22}, L"auto", L"1033", kInvalidReply, L"refused-mode.bmp"},
      {"symmetric passive mode in Russian", {.head = 0x22}, L"auto", L"1049", kInvalidReplyRu,
       L"refused-mode-russian.bmp"},
      {"version 2", {.head = 0x14}, L"auto", L"1033", kInvalidReply, nullptr},
      {"version 2 in Russian", {.head = 0x14}, L"auto", L"1049", kInvalidReplyRu, nullptr},
      {"leap 3, silent", {.head = 0xE4}, L"silent", L"1033", nullptr, nullptr},
      {"kiss-o'-death, silent", {.head = 0xE4, .stratum = 0, .referenceId = 0x44454E59, .aheadSeconds = year},
       L"silent", L"1033", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    // Each case has a server of its own, created before the Program and so destroyed after it. The
    // lambda refers to c, which lives as long as this pass of the loop.
    horlane::test::Responder server(
        [&](const uint8_t* q) { return std::vector<horlane::test::Datagram>{horlane::test::ServerReply(q, c.reply)}; });
    // Host and language must be stored before the program starts. SetUp does not run between the
    // cases, so each case writes both.
    RegSet(kNtp, L"Server host", L"127.0.0.1:" + std::to_wstring(server.Port()));
    RegSet(kGeneral, L"Language code", c.language);
    Program p(c.mode);
    ASSERT_TRUE(p.Started()) << c.name << ", error " << p.StartError();
    if (c.box) {
      // The picture has to be taken before AnswerOneBox closes the box. If no box comes, the
      // screenshot is left out and AnswerOneBox reports the failure.
      if (c.shot && WaitFor([&] { return !Boxes(p.Pid()).empty(); }, 15000)) {
        Sleep(300);
        EXPECT_TRUE(Screenshot(c.shot));
      }
      EXPECT_TRUE(AnswerOneBox(p, c.box)) << c.name;
    } else {
      EXPECT_TRUE(EndsWithoutBox(p)) << c.name;
    }
    EXPECT_EQ(p.WaitExit(10000), 0u) << c.name;
    EXPECT_EQ(p.ClockLog(), "") << c.name;
    // Exactly one request: a refused reply is not followed by another try.
    EXPECT_EQ(server.Requests(), 1) << c.name;
    EXPECT_EQ(RegGet(kNtp, L"Last adjust time"), L"<none>") << c.name;
  }
  // The counterpart to the cases above: a large offset alone is no reason to refuse a reply.
  horlane::test::Responder honest(
      [](const uint8_t* q) { return std::vector<horlane::test::Datagram>{horlane::test::ServerReply(q, {.aheadSeconds = 1000})}; });
  RegSet(kNtp, L"Server host", L"127.0.0.1:" + std::to_wstring(honest.Port()));
  RegSet(kGeneral, L"Language code", L"1033");
  Program p(L"auto");
  EXPECT_TRUE(EndsWithoutBox(p));
  EXPECT_EQ(p.WaitExit(1000), 0u);
  const std::string log = p.ClockLog();
  long long shift = 0;
  ASSERT_EQ(std::sscanf(log.c_str(), "shift=%lld", &shift), 1) << log;
  EXPECT_EQ(log.find("shift=", 1), std::string::npos) << "the clock is set once";
  // 1000 s are 10,000,000,000 units of 100 ns.
  EXPECT_NEAR(double(shift), 1000.0 * 10000000, 500000.0);  // 1000 s, within 50 ms
}

// A server that answers with leap 3: the autosync says nothing, as every
// autosync failure; the same reply to "Get time from server" says why.
TEST_F(GuiTest, UnsynchronisedServerIsSilentForAutosyncAndToldToTheUser) {
  horlane::test::Responder server(
      [](const uint8_t* q) { return std::vector<horlane::test::Datagram>{horlane::test::ServerReply(q, {.head = 0xE4})}; });
  RegSet(kNtp, L"Server host", L"127.0.0.1:" + std::to_wstring(server.Port()));
  // Long enough that just the first autosync falls into the test, which keeps the request count
  // exact.
  RegSet(kNtp, L"Autosync period", L"3600");
  RegSet(kNtp, L"Last try sync time", L"0");
  Program p(L"");
  HWND dlg = WaitDialog(p);
  ASSERT_NE(dlg, nullptr);
  HWND page = FindPage(dlg);
  ASSERT_NE(page, nullptr);
  HWND button = GetDlgItem(page, 109);
  // The button reads "Cancel operation" during a sync, so its usual text together with one request
  // means that the autosync is over.
  ASSERT_TRUE(WaitFor([&] { return server.Requests() == 1 && Text(button) == L"Get time from server"; }, 15000));
  // Time for a wrong message to appear before its absence is checked.
  Sleep(1500);
  EXPECT_TRUE(Boxes(p.Pid()).empty());
  Click(page, 109);
  EXPECT_TRUE(AnswerOneBox(p, L"NTP server's clock is not synchronized."));
  // One request from the autosync and one from the click.
  EXPECT_EQ(server.Requests(), 2);
  EXPECT_EQ(p.ClockLog(), "");
  // A refused reply leaves no offset to apply.
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, 110)));
  PostMessageW(dlg, WM_CLOSE, 0, 0);
  EXPECT_EQ(p.WaitExit(10000), 0u);
}

TEST_F(GuiTest, CancelledSyncShowsNoServerMessage) {
  SilentServer server;
  RegSet(kNtp, L"Server host", server.Host());
  Program p(L"");
  HWND dlg = WaitDialog(p);
  ASSERT_NE(dlg, nullptr);
  HWND page = FindPage(dlg);
  ASSERT_NE(page, nullptr);
  HWND button = GetDlgItem(page, 109);
  Click(page, 109);
  // The same button cancels a running sync, so the second click must wait for the new text. The
  // server never answers, which keeps the sync running until then.
  ASSERT_TRUE(WaitFor([&] { return Text(button) == L"Cancel operation"; }, 5000));
  Click(page, 109);
  // Cancelling is reported with the same text as a server that cannot be reached.
  EXPECT_TRUE(AnswerOneBox(p, kNoServer));
  EXPECT_TRUE(WaitFor([&] { return Text(button) == L"Get time from server"; }, 5000));
  PostMessageW(dlg, WM_CLOSE, 0, 0);
  EXPECT_EQ(p.WaitExit(10000), 0u);
}

// An autosync that cannot start (no port after the colon) shows nothing and
// leaves no trace: the user's next sync only shows its result.
TEST_F(GuiTest, FailedAutosyncStartIsSilentAndLeavesTheNextSyncToTheUser) {
  if (ServerWithPort().empty()) GTEST_SKIP() << "HORLANE_TEST_NTP not set";
  RegSet(kNtp, L"Server host", L"127.0.0.1:");
  RegSet(kNtp, L"Autosync period", L"3600");
  RegSet(kNtp, L"Last try sync time", L"0");
  Program p(L"");
  HWND dlg = WaitDialog(p);
  ASSERT_NE(dlg, nullptr);
  // A failed start still stores the time of the try, which is the one sign that the silent
  // autosync has happened.
  ASSERT_TRUE(WaitFor([&] { return RegGet(kNtp, L"Last try sync time") != L"0"; }, 10000));
  Sleep(1500);
  EXPECT_TRUE(Boxes(p.Pid()).empty());
  // Changed while the program runs: the next sync has to pick up the new host from the registry.
  RegSet(kNtp, L"Server host", ServerWithPort());
  HWND page = FindPage(dlg);
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(GetTime(page));
  // If the failed autosync had left its mark, the program would now set the clock by itself. An
  // empty log and a button that is still enabled show that the result waits for the user.
  Sleep(1500);
  EXPECT_EQ(p.ClockLog(), "");
  EXPECT_NE(IsWindowEnabled(GetDlgItem(page, 110)), FALSE);
  PostMessageW(dlg, WM_CLOSE, 0, 0);
  EXPECT_EQ(p.WaitExit(10000), 0u);
}

TEST_F(GuiTest, LocalPortUpDownReachesTheSettingsRange) {
  Program p(L"");
  HWND dlg = WaitDialog(p);
  ASSERT_NE(dlg, nullptr);
  ASSERT_NE(SwitchTab(dlg, VK_RIGHT), nullptr);
  HWND page = SwitchTab(dlg, VK_RIGHT);
  ASSERT_NE(page, nullptr);
  HWND spin = GetDlgItem(page, 102);
  Send(spin, UDM_SETPOS32, 0, 70000);  // clamped to the range's top
  EXPECT_EQ(Text(GetDlgItem(page, 101)), L"65535");
  // One below the top, so a single step must reach 65535. Both values lie above 32767, where a
  // signed 16-bit position would fail.
  Send(spin, UDM_SETPOS32, 0, 65534);
  Send(GetDlgItem(page, 101), WM_KEYDOWN, VK_UP, 0);  // the arrow key steps the buddy
  EXPECT_EQ(Text(GetDlgItem(page, 101)), L"65535");
  PostMessageW(dlg, WM_CLOSE, 0, 0);
  EXPECT_EQ(p.WaitExit(10000), 0u);
}

// Every text of the Russian About box fits its control on one line.
TEST_F(GuiTest, RussianAboutBoxShowsItsTextsWhole) {
  RegSet(kGeneral, L"Language code", L"1049");
  Program p(L"");
  HWND dlg = WaitDialog(p);
  ASSERT_NE(dlg, nullptr);
  PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(201, BN_CLICKED), 0);
  const wchar_t* caption = L"\x041E \x043F\x0440\x043E\x0433\x0440\x0430\x043C\x043C\x0435";  // "О программе"
  HWND about = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (about = FindWindowW(L"#32770", caption)) != nullptr; }, 10000));
  Sleep(300);
  EXPECT_TRUE(Screenshot(L"about-russian.bmp"));
  HDC dc = GetDC(nullptr);
  // An 8 point font for the screen's resolution: at 96 dpi, 8 * 96 / 72 rounds to 11 pixels. The
  // minus sign asks for the character height without internal leading.
  HFONT font = CreateFontW(-MulDiv(8, GetDeviceCaps(dc, LOGPIXELSY), 72), 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET,
                           0, 0, 0, 0, L"MS Shell Dlg");
  HGDIOBJ old = SelectObject(dc, font);
  // Set when the e-mail label turns up, so that the test cannot pass on a box whose texts were not
  // found.
  bool email = false;
  for (HWND c = GetWindow(about, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    wchar_t cls[64];
    GetClassNameW(c, cls, 64);
    const std::wstring text = Text(c);
    // Only labels with text are measured; buttons and static controls without text are passed
    // over.
    if (_wcsicmp(cls, L"Static") != 0 || text.empty()) continue;
    email = email || text == L"\x042D\x043B. \x043F\x043E\x0447\x0442\x0430:";  // "Эл. почта:"
    SIZE size{};
    // Measures the text as one line; a width beyond the control's client area would be clipped or
    // wrapped.
    GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
    RECT r{};
    GetClientRect(c, &r);
    EXPECT_LE(size.cx, r.right - r.left) << "clipped: " << testing::PrintToString(std::u16string(text.begin(), text.end()));
  }
  // A font that is still selected must not be deleted, so the old one goes back first.
  SelectObject(dc, old);
  DeleteObject(font);
  ReleaseDC(nullptr, dc);
  EXPECT_TRUE(email);
  PostMessageW(about, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(WaitFor([&] { return FindWindowW(L"#32770", caption) == nullptr; }, 5000));
  PostMessageW(dlg, WM_CLOSE, 0, 0);
  EXPECT_EQ(p.WaitExit(10000), 0u);
}

