#pragma once
// The registry through advapi32 bound at run time, and the settings store
// over it.
#include "library.h"
#include "settings.h"
#include "win.h"

namespace horlane {

class RegistryBinding : public Binding<8> {
public:
  RegistryBinding();
};
using RegistryLibrary = SharedLibrary<RegistryBinding>;

// One open key; holds one reference of the registry binding while open.
class RegKey {
public:
  ~RegKey() { Close(); }
  bool Create(HKEY parent, const WChar* path, REGSAM access);
  bool Open(HKEY parent, const WChar* path, REGSAM access);
  bool Close();
  bool QueryText(const WChar* name, WString& text);
  bool SetText(const WChar* name, const WString& text);
  bool DeleteValue(const WChar* name);
  HKEY Handle() const { return key_; }

private:
  HKEY key_ = nullptr;
};

extern const WChar kRootKeyPath[];

class RegistrySettingsStore : public SettingsStore {
public:
  bool Open();  // opens or creates the root key
  bool IsOpen() const override { return root_.Handle() != nullptr; }
  bool Close() override { return root_.Close(); }
  ~RegistrySettingsStore() override = default;
  bool ReadValue(const SettingKey& key, WString& text) override;
  bool WriteValue(const SettingKey& key, const WString& text) override;

private:
  RegKey root_;
};

}  // namespace horlane
