/*
 * Opens, reads and writes registry keys through advapi32 functions bound on demand, and keeps
 * settings as text values in one subkey per section below a root key. Each open key holds one
 * reference on the shared binding, so the library stays loaded until the last key closes. The
 * store needs its root opened first; reads and writes fail without it.
 */
#include "registry.h"

#include "bound_api.h"

namespace horlane {
namespace {

const char* const kNames[8] = {"RegCreateKeyExW", "RegOpenKeyExW",    "RegCloseKey",   "RegEnumKeyExW",
                               "RegQueryValueExW", "RegSetValueExW", "RegDeleteKeyW", "RegDeleteValueW"};
// Indexes into kNames, so both lists must keep the same order: kSet is 5 and names RegSetValueExW.
enum { kCreate, kOpen, kClose, kEnum, kQuery, kSet, kDeleteKey, kDeleteValue };

template <typename F>
F Get(int slot) {
  RegistryBinding* b = RegistryLibrary::Get();
  return b ? b->Fn<F>(unsigned(slot)) : nullptr;
}

}  // namespace

const WChar kRootKeyPath[] = u"Software\\Brenvik\\horlane";

RegistryBinding::RegistryBinding() : Binding<8>(L"advapi32.dll", kNames) {}

bool RegKey::Create(HKEY parent, const WChar* path, REGSAM access) {
  if (key_ || !RegistryLibrary::Acquire()) return false;
  RegistryLibrary::RegisterExit();
  auto f = Get<api::RegCreateKeyExWFn>(kCreate);
  HKEY k = nullptr;
  if (!f || f(parent, W(path), 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, &k, nullptr) != ERROR_SUCCESS) {
    // The reference is given back on failure, because Close releases one only when key_ is set.
    RegistryLibrary::Release();
    return false;
  }
  key_ = k;
  return true;
}

bool RegKey::Open(HKEY parent, const WChar* path, REGSAM access) {
  if (key_ || !RegistryLibrary::Acquire()) return false;
  RegistryLibrary::RegisterExit();
  auto f = Get<api::RegOpenKeyExWFn>(kOpen);
  HKEY k = nullptr;
  if (!f || f(parent, W(path), 0, access, &k) != ERROR_SUCCESS) {
    RegistryLibrary::Release();
    return false;
  }
  key_ = k;
  return true;
}

bool RegKey::Close() {
  if (!key_) return false;
  auto f = Get<api::RegCloseKeyFn>(kClose);
  const bool ok = f && f(key_) == ERROR_SUCCESS;
  key_ = nullptr;
  // Release comes first in the condition, so the reference is dropped even when closing the key
  // failed.
  return RegistryLibrary::Release() && ok;
}

bool RegKey::QueryText(const WChar* name, WString& text) {
  auto f = Get<api::RegQueryValueExWFn>(kQuery);
  // Both tests are needed: another open key can keep the binding loaded while this one is closed.
  if (!key_ || !f) return false;
  DWORD type = 0, size = 0;
  if (f(key_, W(name), nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ || size == 0) return false;
  Buffer data;
  if (!data.Allocate(size)) return false;
  DWORD got = size;
  // The value may change between the two calls, so its type and size are checked again. Stored
  // text may also lack a NUL: 6 bytes give 3 characters, and the scan stops there.
  if (f(key_, W(name), nullptr, &type, data.Data(), &got) != ERROR_SUCCESS || type != REG_SZ || got > size)
    return false;
  const WChar* t = reinterpret_cast<const WChar*>(data.Data());
  const size_t chars = got / 2;
  size_t n = 0;
  while (n < chars && t[n]) ++n;
  return text.AssignText(t, ptrdiff_t(n));
}

bool RegKey::SetText(const WChar* name, const WString& text) {
  auto f = Get<api::RegSetValueExWFn>(kSet);
  if (!key_ || !f) return false;
  // The size counts the NUL: 3 characters are written as 8 bytes.
  const DWORD bytes = DWORD((text.Length() + 1) * 2);
  return f(key_, W(name), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.Text()), bytes) == ERROR_SUCCESS;
}

bool RegKey::DeleteValue(const WChar* name) {
  auto f = Get<api::RegDeleteValueWFn>(kDeleteValue);
  return key_ && f && f(key_, W(name)) == ERROR_SUCCESS;
}

bool RegistrySettingsStore::Open() { return root_.Create(HKEY_CURRENT_USER, kRootKeyPath, KEY_ALL_ACCESS); }

bool RegistrySettingsStore::ReadValue(const SettingKey& key, WString& text) {
  if (!root_.Handle()) return false;
  RegKey section;
  if (!section.Open(root_.Handle(), key.section, KEY_QUERY_VALUE)) return false;
  return section.QueryText(key.name, text);
}

bool RegistrySettingsStore::WriteValue(const SettingKey& key, const WString& text) {
  if (!root_.Handle()) return false;
  RegKey section;
  if (!section.Create(root_.Handle(), key.section, KEY_SET_VALUE)) return false;
  const bool ok = section.SetText(key.name, text);
  // Closed explicitly so that a failed close is reported; the destructor would drop that result.
  return section.Close() && ok;
}

}  // namespace horlane
