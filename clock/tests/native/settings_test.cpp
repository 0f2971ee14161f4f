#include <gtest/gtest.h>

#include <map>
#include <string>

#include "settings.h"

using namespace horlane;

namespace {

std::u16string S(const WString& w) { return std::u16string(w.Text(), w.Length()); }

// In-memory store: section/name -> text.
class MemoryStore : public SettingsStore {
public:
  std::map<std::u16string, std::u16string> values;
  // Makes writes fail on demand, to show that a store error reaches the caller of the typed write.
  bool failWrites = false;
  bool IsOpen() const override { return true; }
  bool Close() override { return true; }
  // Section and name joined by a backslash; the tests spell out the same form when they look into
  // the map.
  static std::u16string Key(const SettingKey& k) { return std::u16string(k.section) + u"\\" + k.name; }
  // False stands for a missing value, which the typed readers turn into the default of the
  // setting.
  bool ReadValue(const SettingKey& key, WString& text) override {
    auto it = values.find(Key(key));
    if (it == values.end()) return false;
    return text.AssignText(it->second.c_str(), static_cast<ptrdiff_t>(it->second.size()));
  }
  bool WriteValue(const SettingKey& key, const WString& text) override {
    if (failWrites) return false;
    values[Key(key)] = S(text);
    return true;
  }
};

class FakeDialog : public ControlAccess {
public:
  std::map<int, std::u16string> texts;
  std::map<int, bool> checks;
  bool GetItemText(int id, WString& text) override {
    // Indexing the map creates an empty text for an unknown id, so reading a control that was
    // never set succeeds. The checks below work the same way and start as unchecked.
    auto& t = texts[id];
    return text.AssignText(t.c_str(), static_cast<ptrdiff_t>(t.size()));
  }
  bool SetItemText(int id, const WString& text) override {
    texts[id] = S(text);
    return true;
  }
  bool IsItemChecked(int id, bool& checked) override {
    checked = checks[id];
    return true;
  }
  bool SetItemChecked(int id, bool checked) override {
    checks[id] = checked;
    return true;
  }
};

}  // namespace

TEST(Settings, NumberReadsFallBackToTheDefault) {
  MemoryStore store;
  // Whatever is wrong with the stored text, be it missing, empty, not a number, out of range or
  // too long for 64 bits, the read succeeds and gives the default: 0 for the port, 1024 for the
  // language.
  struct Case {
    unsigned index;
    const char16_t* stored;  // null = missing
    uint64_t expected;
  } cases[] = {
      {kLocalPort, u"70000", 0},    // out of range
      {kLocalPort, u"12a", 0},      // not a number
      {kLocalPort, u"65535", 65535},
      {kLocalPort, nullptr, 0},
      {kAutosyncPeriod, u"", 0},
      {kAutosyncPeriod, u"90000000", 90000000},  // no range
      {kLanguageCode, nullptr, 1024},
      {kLanguageCode, u"99999999999999999999999", 1024},  // overflows 64 bits
  };
  for (const auto& c : cases) {
    store.values.clear();
    const NumberSetting* row = store.NumberDescriptor(c.index);
    ASSERT_NE(row, nullptr);
    if (c.stored) store.values[MemoryStore::Key({row->section, row->name})] = c.stored;
    // A value that no case expects, so a read that leaves the output untouched cannot pass.
    uint64_t v = 12345;
    EXPECT_TRUE(store.ReadNumber(c.index, v));
    EXPECT_EQ(v, c.expected);
  }
}

TEST(Settings, WritingOutOfRangeIsRefused) {
  MemoryStore store;
  // Reading forgives a bad port but writing does not: 70000 is above 65535, and nothing may reach
  // the store.
  EXPECT_FALSE(store.WriteNumber(kLocalPort, 70000));
  EXPECT_TRUE(store.values.empty());
  EXPECT_TRUE(store.WriteNumber(kLocalPort, 123));
  EXPECT_EQ(store.values[u"NTP client\\Local port"], u"123");
  // This count of seconds does not fit in 32 bits, so the whole path has to stay 64-bit.
  EXPECT_TRUE(store.WriteNumber(kLastTrySyncTime, 63113904000ull));
  EXPECT_EQ(store.values[u"NTP client\\Last try sync time"], u"63113904000");
  // Index 5 is not a number setting, so there is no row to write through.
  EXPECT_FALSE(store.WriteNumber(5, 1));
  store.failWrites = true;
  EXPECT_FALSE(store.WriteNumber(kLocalPort, 1));
}

TEST(Settings, YesNoIsCaseSensitive) {
  MemoryStore store;
  // Starts as true so that the missing value has to switch it to false.
  bool v = true;
  EXPECT_TRUE(store.ReadYesNo(kMinimizeToTray, v));
  EXPECT_FALSE(v);
  // Only the exact text "Yes" counts as true; "yes" reads as false without an error.
  store.values[u"General settings\\Minimize to tray"] = u"yes";
  EXPECT_TRUE(store.ReadYesNo(kMinimizeToTray, v));
  EXPECT_FALSE(v);
  ASSERT_TRUE(store.WriteYesNo(kMinimizeToTray, true));
  EXPECT_EQ(store.values[u"General settings\\Minimize to tray"], u"Yes");
  EXPECT_TRUE(store.ReadYesNo(kMinimizeToTray, v));
  EXPECT_TRUE(v);
  EXPECT_FALSE(store.ReadYesNo(2, v));
}

TEST(Settings, TextDefaultAndIndexes) {
  MemoryStore store;
  WString host;
  ASSERT_TRUE(store.ReadText(kServerHost, host));
  EXPECT_EQ(S(host), kDefaultServerHost);
  // Index 1 exists for other kinds of setting but not for texts, so an index is valid only
  // together with its kind.
  EXPECT_FALSE(store.ReadText(1, host));
  EXPECT_EQ(store.TextDescriptor(1), nullptr);
  EXPECT_EQ(store.NumberDescriptor(5), nullptr);
  EXPECT_EQ(store.YesNoDescriptor(2), nullptr);
}

TEST(Settings, BindingLoadsAndSavesEveryRow) {
  MemoryStore store;
  store.values[u"NTP client\\Server host"] = u"10.0.0.1";
  FakeDialog dlg;
  // Control 100 holds the host and 101 the port. The port is not stored, so its default appears as
  // "0" and not as an empty field.
  EXPECT_TRUE(SettingBinding::Load(kTimeClientPageBindings, 2, store, dlg));
  EXPECT_EQ(dlg.texts[100], u"10.0.0.1");
  EXPECT_EQ(dlg.texts[101], u"0");
  dlg.texts[100] = u"127.0.0.1:12323";
  dlg.texts[101] = u"x1";  // does not parse: that row fails, the other is saved
  // Saving goes on past a failed row, and the result is false if one of them failed. The host is
  // therefore stored although the port is not.
  EXPECT_FALSE(SettingBinding::Save(kTimeClientPageBindings, 2, store, dlg));
  EXPECT_EQ(store.values[u"NTP client\\Server host"], u"127.0.0.1:12323");
  EXPECT_EQ(store.values.count(u"NTP client\\Local port"), 0u);
  dlg.texts[101] = u"5000";
  EXPECT_TRUE(SettingBinding::Save(kTimeClientPageBindings, 2, store, dlg));
  EXPECT_EQ(store.values[u"NTP client\\Local port"], u"5000");

  // Texts and checks are separate maps, so id 101 can be a port field on one page and a check box
  // on this one.
  dlg.checks[101] = true;
  EXPECT_TRUE(SettingBinding::Save(kSettingsPageBindings, 2, store, dlg));
  EXPECT_EQ(store.values[u"General settings\\Minimize to tray"], u"Yes");
  EXPECT_EQ(store.values[u"General settings\\Start minimized"], u"No");
  // Forgetting the checks proves that the load below takes them from the store.
  dlg.checks.clear();
  EXPECT_TRUE(SettingBinding::Load(kSettingsPageBindings, 2, store, dlg));
  EXPECT_TRUE(dlg.checks[101]);
  EXPECT_FALSE(dlg.checks[102]);
}

TEST(Settings, LocalSecondsSinceDayZero) {
  // Day zero is 1 January of year 0, a leap year, so year 1 starts after 366 days. The year 2000
  // starts at day 730485, which times 86400 gives 63113904000; 29 February is 59 days later. 1900
  // is no leap year, so that date is refused.
  struct Case {
    unsigned y, mo, d, h, mi, s;
    bool ok;
    uint64_t seconds;
  } cases[] = {
      {0, 1, 1, 0, 0, 0, true, 0},
      {1, 1, 1, 0, 0, 0, true, 366ull * 86400},
      {2000, 1, 1, 0, 0, 0, true, 63113904000ull},
      {1999, 12, 31, 23, 59, 59, true, 63113903999ull},
      {2000, 2, 29, 0, 0, 0, true, 63113904000ull + 59 * 86400},
      {1900, 2, 29, 0, 0, 0, false, 0},
      {2023, 4, 31, 0, 0, 0, false, 0},
      {2023, 13, 1, 0, 0, 0, false, 0},
      {2023, 1, 0, 0, 0, 0, false, 0},
      {2023, 1, 1, 24, 0, 0, false, 0},
      {2023, 1, 1, 0, 60, 0, false, 0},
      {9999, 12, 31, 0, 0, 0, false, 0},  // day number above the limit
  };
  for (const auto& c : cases) {
    uint64_t v = 0;
    EXPECT_EQ(LocalSecondsFromFields(c.y, c.mo, c.d, c.h, c.mi, c.s, v), c.ok) << c.y << "-" << c.mo << "-" << c.d;
    if (c.ok) {
      EXPECT_EQ(v, c.seconds);
    }
  }
}

TEST(Settings, AutosyncPeriodDisplay) {
  // Display keeps a whole number up to 99 and a unit: 0 seconds, 1 minutes, 2 hours, 3 days. 150 s
  // shows as 2 minutes and comes back as 120, and 100 days is capped at 99, so savedBack can be
  // less than period. 90 minutes stays in minutes, where one hour would lose the half.
  struct Case {
    uint64_t period;
    uint32_t value;
    unsigned unit;
    uint64_t savedBack;
  } cases[] = {
      {0, 0, 0, 0},
      {30, 30, 0, 30},
      {48, 48, 0, 48},  // seconds stay seconds, multiple of 24 or not
      {60, 1, 1, 60},
      {150, 2, 1, 120},
      {3600, 1, 2, 3600},
      {86400, 1, 3, 86400},
      {48 * 3600, 2, 3, 2 * 86400},
      {100 * 86400, 99, 3, 99 * 86400},
      {90 * 60, 90, 1, 90 * 60},
  };
  for (const auto& c : cases) {
    uint32_t v;
    unsigned unit;
    PeriodToDisplay(c.period, v, unit);
    EXPECT_EQ(v, c.value) << c.period;
    EXPECT_EQ(unit, c.unit) << c.period;
    uint64_t back;
    ASSERT_TRUE(PeriodFromDisplay(v, int(unit), back));
    EXPECT_EQ(back, c.savedBack);
  }
  // Starts nonzero to show that 0 is really written.
  uint64_t p = 5;
  EXPECT_TRUE(PeriodFromDisplay(0, 3, p));
  EXPECT_EQ(p, 0u);  // 0 with any unit switches autosync off
  EXPECT_FALSE(PeriodFromDisplay(1, -1, p));
}

TEST(Settings, AutosyncDecision) {
  const uint64_t now = 63113904000;  // 2000-01-01 00:00:00
  // A sync is due once a full period has passed, and also when the last try lies in the future;
  // otherwise a clock set back by a day would hold syncing up until it caught up again. Period 0
  // means off and overrides both.
  struct Case {
    uint64_t lastTry, period;
    bool due;
  } cases[] = {
      {now - 3599, 3600, false},
      {now - 3600, 3600, true},  // exactly one period ago
      {now - 3601, 3600, true},
      {now, 3600, false},
      {now + 86400, 3600, true},  // the clock was set back past the last try
      {now + 1, 1, true},
      {0, 0, false},  // off
      {now + 86400, 0, false},
  };
  for (const Case& c : cases) EXPECT_EQ(AutosyncDue(now, c.lastTry, c.period), c.due) << c.lastTry << " " << c.period;
}
