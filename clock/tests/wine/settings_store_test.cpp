/*
 * Checks the settings store against the live registry under HKEY_CURRENT_USER. Each test starts
 * from a deleted key tree and an open store, then works from two sides: it writes through the
 * store and looks at the raw value, or plants a raw value and reads it through the store. Reads
 * are expected to succeed and give a default when the stored value is missing or unusable.
 */
#include <gtest/gtest.h>

#include "registry.h"
#include "wine_util.h"

using namespace horlane;
using horlane::test::S;

namespace {

const wchar_t kNtp[] = L"Software\\Brenvik\\horlane\\NTP client";
const wchar_t kGeneral[] = L"Software\\Brenvik\\horlane\\General settings";

// Reads a value straight from the registry; empty + false when missing.
bool Raw(const wchar_t* key, const wchar_t* name, std::wstring& value) {
  wchar_t buf[256];
  DWORD size = sizeof buf, type = 0;
  if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_ANY, &type, buf, &size) != ERROR_SUCCESS) return false;
  // The size comes back in bytes with the terminator counted: "12323" gives 12, so 12 / 2 - 1 = 5
  // characters. A size of 0 would wrap below zero without the test.
  value.assign(buf, size / 2 ? size / 2 - 1 : 0);
  return type == REG_SZ;
}
void RawSet(const wchar_t* key, const wchar_t* name, const wchar_t* value) {
  RegSetKeyValueW(HKEY_CURRENT_USER, key, name, REG_SZ, value, DWORD((wcslen(value) + 1) * 2));
}

class SettingsStoreTest : public testing::Test {
protected:
  void SetUp() override {
    // The result is ignored because the tree may not exist yet.
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Brenvik\\horlane");
    ASSERT_TRUE(store.Open());
  }
  void TearDown() override {
    store.Close();
    // Close has to run first, since an open store may still hold the library.
    EXPECT_EQ(RegistryLibrary::Count(), 0u);
  }
  RegistrySettingsStore store;
};

}  // namespace

TEST_F(SettingsStoreTest, MissingSubkeyGivesDefaultsAndFirstWriteCreatesIt) {
  WString host;
  ASSERT_TRUE(store.ReadText(kServerHost, host));
  EXPECT_EQ(S(host), kDefaultServerHost);
  // Starts at 9 so that a 0 afterwards must have come from the read.
  uint64_t v = 9;
  ASSERT_TRUE(store.ReadNumber(kAutosyncPeriod, v));
  EXPECT_EQ(v, 0u);
  std::wstring raw;
  EXPECT_FALSE(Raw(kNtp, L"Local port", raw));
  ASSERT_TRUE(store.WriteNumber(kLocalPort, 12323));
  ASSERT_TRUE(Raw(kNtp, L"Local port", raw));
  EXPECT_EQ(raw, L"12323");
  ASSERT_TRUE(store.ReadNumber(kLocalPort, v));
  EXPECT_EQ(v, 12323u);
}

TEST_F(SettingsStoreTest, WrittenValuesAreTextAndReadBack) {
  ASSERT_TRUE(store.WriteText(kServerHost, WString(u"127.0.0.1:12323")));
  ASSERT_TRUE(store.WriteYesNo(kStartMinimized, true));
  ASSERT_TRUE(store.WriteNumber(kLastTrySyncTime, 63113904000ull));
  std::wstring raw;
  ASSERT_TRUE(Raw(kNtp, L"Server host", raw));
  EXPECT_EQ(raw, L"127.0.0.1:12323");
  ASSERT_TRUE(Raw(kGeneral, L"Start minimized", raw));
  EXPECT_EQ(raw, L"Yes");
  ASSERT_TRUE(Raw(kNtp, L"Last try sync time", raw));
  EXPECT_EQ(raw, L"63113904000");
  WString host;
  ASSERT_TRUE(store.ReadText(kServerHost, host));
  EXPECT_EQ(S(host), u"127.0.0.1:12323");
}

TEST_F(SettingsStoreTest, OutOfRangeWriteChangesNothing) {
  ASSERT_TRUE(store.WriteNumber(kLocalPort, 5));
  EXPECT_FALSE(store.WriteNumber(kLocalPort, 70000));
  std::wstring raw;
  ASSERT_TRUE(Raw(kNtp, L"Local port", raw));
  EXPECT_EQ(raw, L"5");
}

TEST_F(SettingsStoreTest, BadStoredValuesReadAsDefaults) {
  RawSet(kNtp, L"Local port", L"70000");
  RawSet(kNtp, L"Autosync period", L"");
  // Differs only in case from the "Yes" that the store writes, and must not count as true.
  RawSet(kGeneral, L"Minimize to tray", L"yes");
  RegSetKeyValueW(HKEY_CURRENT_USER, kGeneral, L"Start minimized", REG_DWORD, "\1\0\0\0", 4);
  uint64_t v = 1;
  ASSERT_TRUE(store.ReadNumber(kLocalPort, v));
  EXPECT_EQ(v, 0u);
  v = 1;
  ASSERT_TRUE(store.ReadNumber(kAutosyncPeriod, v));
  EXPECT_EQ(v, 0u);
  bool flag = true;
  ASSERT_TRUE(store.ReadYesNo(kMinimizeToTray, flag));
  EXPECT_FALSE(flag);
  flag = true;
  ASSERT_TRUE(store.ReadYesNo(kStartMinimized, flag));  // not REG_SZ
  EXPECT_FALSE(flag);
}

TEST_F(SettingsStoreTest, ValueWithoutTerminatorIsReadToItsEnd) {
  RegSetKeyValueW(HKEY_CURRENT_USER, kNtp, L"Server host", REG_SZ, L"abcd", 6);  // "abc", no NUL
  WString host;
  ASSERT_TRUE(store.ReadText(kServerHost, host));
  EXPECT_EQ(S(host), u"abc");
}
