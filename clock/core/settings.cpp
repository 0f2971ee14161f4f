/*
 * Describes the stored settings in tables, reads and writes them as text, and moves them between
 * the store and dialog controls. An index picks a table row; SettingsStore turns that row into a
 * ReadValue or WriteValue call, and SettingBinding runs a list of bindings against a dialog. Reads
 * fall back to the row's default, while number writes refuse values out of range. Helpers at the
 * end convert calendar fields to seconds, and periods to a value with a unit.
 */
#include "settings.h"

namespace horlane {

const WChar kDefaultServerHost[] = u"pool.ntp.org";

namespace {

const WChar kGeneral[] = u"General settings";
const WChar kNtpClient[] = u"NTP client";

// A row's position is its index, here and in the two tables below, so reordering rows changes
// which setting an index constant reaches.
const TextSetting kTextSettings[] = {
    {kNtpClient, u"Server host", kDefaultServerHost},
};
// The last two numbers are the bounds. Only the port has real ones; a pair of equal bounds means
// no limit.
const NumberSetting kNumberSettings[] = {
    {kGeneral, u"Language code", 1024, 0, 0},
    {kNtpClient, u"Local port", 0, 0, 65535},
    {kNtpClient, u"Autosync period", 0, 0, 0},
    {kNtpClient, u"Last try sync time", 0, 0, 0},
    {kNtpClient, u"Last adjust time", 0, 0, 0},
};
const YesNoSetting kYesNoSettings[] = {
    {kGeneral, u"Minimize to tray", 0},
    {kGeneral, u"Start minimized", 0},
};

template <typename T, size_t N>
const T* Row(const T (&table)[N], unsigned index) {
  // An index past the end gives null, which the read and write methods turn into false.
  return index < N ? &table[index] : nullptr;
}

}  // namespace

// The last column holds control ids as literals, because this code does not include the resource
// header; they must match the settings page ids there.
const SettingBinding kSettingsPageBindings[2] = {
    {SettingBinding::YesNo, kMinimizeToTray, 101},
    {SettingBinding::YesNo, kStartMinimized, 102},
};
// These ids belong to the time client page, where 100 and 101 are different controls from those on
// other pages.
const SettingBinding kTimeClientPageBindings[2] = {
    {SettingBinding::Text, kServerHost, 100},
    {SettingBinding::Number, kLocalPort, 101},
};

bool ParseSettingNumber(const WString& text, uint64_t& value) { return text.ToNumber(value); }

bool NumberInRange(const NumberSetting& row, uint64_t value) {
  if (row.minimum == row.maximum) return true;
  return value >= row.minimum && value <= row.maximum;
}

const TextSetting* SettingsStore::TextDescriptor(unsigned index) const { return Row(kTextSettings, index); }
const NumberSetting* SettingsStore::NumberDescriptor(unsigned index) const { return Row(kNumberSettings, index); }
const YesNoSetting* SettingsStore::YesNoDescriptor(unsigned index) const { return Row(kYesNoSettings, index); }

bool SettingsStore::ReadText(unsigned index, WString& text) {
  const TextSetting* row = TextDescriptor(index);
  if (!row) return false;
  WString stored;
  // A value that cannot be read is not an error: the caller gets the default and true.
  if (ReadValue({row->section, row->name}, stored)) return text.Assign(stored);
  return text.AssignText(row->defaultValue);
}

bool SettingsStore::WriteText(unsigned index, const WString& text) {
  const TextSetting* row = TextDescriptor(index);
  return row && WriteValue({row->section, row->name}, text);
}

bool SettingsStore::ReadNumber(unsigned index, uint64_t& value) {
  const NumberSetting* row = NumberDescriptor(index);
  if (!row) return false;
  WString stored;
  uint64_t v;
  // Missing, unparsable and out-of-range values all lead to the default. A stored port of 70000
  // exceeds 65535, so 0 is returned.
  if (ReadValue({row->section, row->name}, stored) && ParseSettingNumber(stored, v) && NumberInRange(*row, v))
    value = v;
  else
    value = row->defaultValue;
  return true;
}

bool SettingsStore::WriteNumber(unsigned index, uint64_t value) {
  const NumberSetting* row = NumberDescriptor(index);
  // Out-of-range numbers are refused, not clamped, and the stored value stays.
  if (!row || !NumberInRange(*row, value)) return false;
  WString text;
  return FormatDecimal64(text, value) && WriteValue({row->section, row->name}, text);
}

bool SettingsStore::ReadYesNo(unsigned index, bool& value) {
  const YesNoSetting* row = YesNoDescriptor(index);
  if (!row) return false;
  WString stored;
  // Set first, so a missing value or any text other than the two words leaves the default in
  // place.
  value = row->defaultValue != 0;
  if (ReadValue({row->section, row->name}, stored)) {
    if (stored.Equals(u"Yes", 3, false)) value = true;
    else if (stored.Equals(u"No", 2, false)) value = false;
  }
  return true;
}

bool SettingsStore::WriteYesNo(unsigned index, bool value) {
  const YesNoSetting* row = YesNoDescriptor(index);
  if (!row) return false;
  WString text(value ? u"Yes" : u"No");
  return WriteValue({row->section, row->name}, text);
}

bool SettingBinding::Load(const SettingBinding* rows, size_t count, SettingsStore& store, ControlAccess& dialog) {
  bool ok = true;
  for (size_t i = 0; i < count; ++i) {
    const SettingBinding& r = rows[i];
    WString text;
    bool flag = false;
    uint64_t number = 0;
    switch (r.kind) {
      case Text:
        // Putting ok last makes each row run even after an earlier one failed, while the failure
        // still reaches the result.
        ok = store.ReadText(r.index, text) && dialog.SetItemText(r.controlId, text) && ok;
        break;
      case Number:
        ok = store.ReadNumber(r.index, number) && FormatDecimal64(text, number) &&
             dialog.SetItemText(r.controlId, text) && ok;
        break;
      case YesNo:
        ok = store.ReadYesNo(r.index, flag) && dialog.SetItemChecked(r.controlId, flag) && ok;
        break;
      default:
        ok = false;
    }
  }
  return ok;
}

bool SettingBinding::Save(const SettingBinding* rows, size_t count, SettingsStore& store, ControlAccess& dialog) {
  bool ok = true;
  for (size_t i = 0; i < count; ++i) {
    const SettingBinding& r = rows[i];
    WString text;
    bool flag = false;
    uint64_t number = 0;
    switch (r.kind) {
      case Text:
        ok = dialog.GetItemText(r.controlId, text) && store.WriteText(r.index, text) && ok;
        break;
      case Number:
        // Text that is not a number stops the chain before the write, so the old setting survives.
        // Rows saved before or after it are kept; there is no rollback.
        ok = dialog.GetItemText(r.controlId, text) && text.ToNumber(number) && store.WriteNumber(r.index, number) &&
             ok;
        break;
      case YesNo:
        ok = dialog.IsItemChecked(r.controlId, flag) && store.WriteYesNo(r.index, flag) && ok;
        break;
      default:
        ok = false;
    }
  }
  return ok;
}

namespace {
// By this rule 2000 is a leap year and 1900 is not; year 0 counts as one as well.
bool IsLeap(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
const unsigned kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
}  // namespace

// Counts from the first day of year 0 as day 0. The output is written only after all checks have
// passed.
bool LocalSecondsFromFields(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                            unsigned second, uint64_t& seconds) {
  if (day < 1 || month < 1 || month > 12 || year > 9999) return false;
  const bool leap = IsLeap(year);
  if (month == 2 && day == 29 && !leap) return false;
  if (day > kMonthDays[month - 1] + (month == 2 && leap ? 1 : 0)) return false;
  uint64_t dayNumber = 0;
  if (year > 0) {
    const uint64_t y = year;
    // Whole years before this one: 365 days each, a leap day for each leap year from 1 to y - 1,
    // and 1 more for leap year 0. Year 1 gives 365 + 0 - 0 + 0 + 1 = 366.
    dayNumber = y * 365 + (y - 1) / 4 - (y - 1) / 100 + (y - 1) / 400 + 1;
  }
  for (unsigned m = 1; m < month; ++m) dayNumber += kMonthDays[m - 1];
  // The month table gives February 28 days, so the leap day is added once February has passed.
  if (month > 2 && leap) dayNumber += 1;
  dayNumber += day - 1;
  if (hour > 23 || minute > 59 || second > 59) return false;
  const uint64_t ofDay = uint64_t(hour) * 3600 + minute * 60 + second;
  if (dayNumber > 3649999 || ofDay > 86399) return false;
  // March 1 of year 1 is day 366 + 31 + 28 = 425, so its midnight is 425 * 86400 = 36720000.
  seconds = dayNumber * 86400 + ofDay;
  return true;
}

// Moves to a larger unit while the value needs more than two digits or fills a whole larger unit.
// 5400 seconds stop at 90 minutes; 86400 go through 1440 minutes and 24 hours to 1 day. Division
// drops the remainder, so 150 seconds show as 2 minutes.
void PeriodToDisplay(uint64_t period, uint32_t& value, unsigned& unit) {
  uint32_t s = static_cast<uint32_t>(period);
  unit = 0;
  if (s > 99 || s == 60) {
    s /= 60;
    unit = 1;
    if (s > 99 || s == 60) {
      s /= 60;
      unit = 2;
      if (s > 99 || s % 24 == 0) {
        s /= 24;
        unit = 3;
        // Days are the largest unit, so longer periods show as 99.
        if (s > 99) s = 99;
      }
    }
  }
  value = s;
}

bool PeriodFromDisplay(uint64_t value, int unit, uint64_t& period) {
  // Indexed by the same unit numbers that PeriodToDisplay returns: 90 with unit 1 gives 5400
  // seconds. Another unit leaves period untouched.
  static const uint64_t kFactor[4] = {1, 60, 3600, 86400};
  if (unit < 0 || unit > 3) return false;
  period = value * kFactor[unit];
  return true;
}

}  // namespace horlane
