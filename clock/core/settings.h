#pragma once
// Settings descriptors, typed operations over any store, the binding of
// settings to dialog controls and the day-0 seconds clock.
#include <cstddef>
#include <cstdint>

#include "wstring.h"

namespace horlane {

struct TextSetting {
  const WChar* section;
  const WChar* name;
  const WChar* defaultValue;
};
struct NumberSetting {
  const WChar* section;
  const WChar* name;
  uint16_t defaultValue;
  uint16_t minimum;
  uint16_t maximum;  // minimum == maximum: no range check
};
struct YesNoSetting {
  const WChar* section;
  const WChar* name;
  uint8_t defaultValue;
};

// Section and value name of any row, for the store's read and write.
struct SettingKey {
  const WChar* section;
  const WChar* name;
};

enum TextSettingIndex : unsigned { kServerHost = 0 };
enum NumberSettingIndex : unsigned {
  kLanguageCode = 0,
  kLocalPort = 1,
  kAutosyncPeriod = 2,
  kLastTrySyncTime = 3,
  kLastAdjustTime = 4
};
enum YesNoSettingIndex : unsigned { kMinimizeToTray = 0, kStartMinimized = 1 };

extern const WChar kDefaultServerHost[];

bool ParseSettingNumber(const WString& text, uint64_t& value);
bool NumberInRange(const NumberSetting& row, uint64_t value);

class SettingsStore {
public:
  virtual bool IsOpen() const = 0;
  virtual bool Close() = 0;
  virtual ~SettingsStore() = default;
  virtual bool ReadValue(const SettingKey& key, WString& text) = 0;
  virtual bool WriteValue(const SettingKey& key, const WString& text) = 0;
  virtual const TextSetting* TextDescriptor(unsigned index) const;
  virtual const NumberSetting* NumberDescriptor(unsigned index) const;
  virtual const YesNoSetting* YesNoDescriptor(unsigned index) const;

  bool ReadText(unsigned index, WString& text);
  bool WriteText(unsigned index, const WString& text);
  bool ReadNumber(unsigned index, uint64_t& value);
  bool WriteNumber(unsigned index, uint64_t value);
  bool ReadYesNo(unsigned index, bool& value);
  bool WriteYesNo(unsigned index, bool value);
};

// What the binding needs of a dialog.
class ControlAccess {
public:
  virtual ~ControlAccess() = default;
  virtual bool GetItemText(int id, WString& text) = 0;
  virtual bool SetItemText(int id, const WString& text) = 0;
  virtual bool IsItemChecked(int id, bool& checked) = 0;
  virtual bool SetItemChecked(int id, bool checked) = 0;
};

struct SettingBinding {
  enum Kind : uint32_t { Text = 0, Number = 1, YesNo = 2 };
  uint32_t kind;
  uint8_t index;
  uint8_t controlId;

  static bool Load(const SettingBinding* rows, size_t count, SettingsStore& store, ControlAccess& dialog);
  static bool Save(const SettingBinding* rows, size_t count, SettingsStore& store, ControlAccess& dialog);
};

extern const SettingBinding kSettingsPageBindings[2];
extern const SettingBinding kTimeClientPageBindings[2];

// Seconds since 0000-01-01 00:00:00 (proleptic Gregorian, year 0 leap).
bool LocalSecondsFromFields(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                            unsigned second, uint64_t& seconds);

// Autosync period as shown on the time client page: value 0..99 and unit
// 0 seconds, 1 minutes, 2 hours, 3 days.
void PeriodToDisplay(uint64_t period, uint32_t& value, unsigned& unit);
bool PeriodFromDisplay(uint64_t value, int unit, uint64_t& period);

// Whether an autosync is due: a period is set and at least that much has
// passed since the last try. The difference is unsigned, so a clock set back
// before the last try makes it due at once.
inline bool AutosyncDue(uint64_t now, uint64_t lastTry, uint64_t period) {
  return period != 0 && now - lastTry >= period;
}

}  // namespace horlane
