/*
 * Checks how TrayIcon adds, re-adds and removes its icon, with fake_shell.dll in place of the
 * shell. FakeShellPresent switches the notification area on or off, and FakeShellLast returns the
 * last message with its data and then forgets it. Each test sets the presence first, because the
 * DLL's state outlives a single binding.
 */
#include <gtest/gtest.h>

#include "tray_icon.h"
#include "wine_util.h"

using namespace horlane;

namespace {

using PresentFn = void (*)(BOOL);
using LastFn = DWORD (*)(NOTIFYICONDATAW*);

class TrayIconTest : public testing::Test {
protected:
  void SetUp() override {
    TrayIcon::SetShellFileName(L"fake_shell.dll");
    fake_ = LoadLibraryW(L"fake_shell.dll");  // keeps its state between bindings
    ASSERT_NE(fake_, nullptr);
    // The step through void* keeps compilers from warning about a cast between unrelated function
    // types.
    present_ = reinterpret_cast<PresentFn>(reinterpret_cast<void*>(GetProcAddress(fake_, "FakeShellPresent")));
    last_ = reinterpret_cast<LastFn>(reinterpret_cast<void*>(GetProcAddress(fake_, "FakeShellLast")));
    ASSERT_TRUE(present_ && last_);
  }
  void TearDown() override {
    // This must come before FreeLibrary, as present_ points into the DLL.
    present_(FALSE);
    FreeLibrary(fake_);
    TrayIcon::SetShellFileName(nullptr);
  }
  HMODULE fake_ = nullptr;
  PresentFn present_ = nullptr;
  LastFn last_ = nullptr;
  test::MessageSink window;
};

}  // namespace

// Autostart at log-on: the notification area does not exist yet. The icon
// waits for "TaskbarCreated" and is added then.
TEST_F(TrayIconTest, IconMadeBeforeTheShellIsAddedWhenTheShellComes) {
  present_(FALSE);
  TrayIcon icon;
  WString tip(u"horlane");
  EXPECT_FALSE(icon.Add(window.Handle(), tip));
  EXPECT_EQ(icon.TaskbarCreated(), RegisterWindowMessageW(L"TaskbarCreated"));
  EXPECT_TRUE(icon.Waiting());

  present_(TRUE);
  // Readd takes no arguments, so the window and tip checked below come from the Add that failed.
  ASSERT_TRUE(icon.Readd());
  EXPECT_FALSE(icon.Waiting());
  NOTIFYICONDATAW data{};
  EXPECT_EQ(last_(&data), DWORD(NIM_ADD));
  EXPECT_EQ(data.cbSize, TrayIcon::kDataSize);
  EXPECT_EQ(data.hWnd, window.Handle());
  EXPECT_EQ(data.uID, 1u);
  EXPECT_EQ(data.uCallbackMessage, kMsgTrayIcon);
  EXPECT_STREQ(data.szTip, L"horlane");

  EXPECT_TRUE(icon.Remove());
  EXPECT_EQ(last_(&data), DWORD(NIM_DELETE));
}

TEST_F(TrayIconTest, ShellRestartAddsTheIconAgain) {
  present_(TRUE);
  TrayIcon icon;
  WString tip(u"horlane");
  ASSERT_TRUE(icon.Add(window.Handle(), tip));
  NOTIFYICONDATAW data{};
  last_(&data);  // forget the first add
  ASSERT_TRUE(icon.Readd());
  EXPECT_EQ(last_(&data), DWORD(NIM_ADD));
}

TEST_F(TrayIconTest, TipThatDoesNotFitShowsNoIcon) {
  present_(TRUE);
  TrayIcon icon;
  WString tip;
  // szTip holds 128 characters with its terminator, so 128 characters of text are one too many.
  for (int i = 0; i < 128; ++i) tip.AppendChar(u'x');
  EXPECT_FALSE(icon.Add(window.Handle(), tip));
  // Waiting for the shell would not help, since the same tip would fail again.
  EXPECT_FALSE(icon.Waiting());
}
