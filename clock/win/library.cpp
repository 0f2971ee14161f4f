/*
 * Loads a DLL at run time and resolves a table of its functions, all or none, then reads version
 * strings through version.dll bound that way. The module handle and the slots change together, so
 * a slot can be read only while the module is held. A version block must be loaded before a query
 * and freed before another load.
 */
#include "library.h"

#include <new>

#include "bound_api.h"

namespace horlane {

bool DynamicLibrary::Load() {
  if (module_) return false;
  HMODULE m = LoadLibraryW(desc_.file);
  if (!m) return false;
  for (unsigned i = desc_.count; i > 0; --i) {
    slots_[i - 1] = GetProcAddress(m, desc_.names[i - 1]);
    if (!slots_[i - 1]) {
      for (unsigned j = 0; j < desc_.count; ++j) slots_[j] = nullptr;
      FreeLibrary(m);
      return false;
    }
  }
  // Set last: Slot returns null until module_ is set, so a half-filled table is never handed out.
  module_ = m;
  return true;
}

bool DynamicLibrary::Unload() {
  if (!module_) return false;
  const bool ok = FreeLibrary(module_) != FALSE;
  module_ = nullptr;
  for (unsigned i = 0; i < desc_.count; ++i) slots_[i] = nullptr;
  return ok;
}

namespace {
const char* const kVersionNames[3] = {"GetFileVersionInfoSizeW", "GetFileVersionInfoW", "VerQueryValueW"};
}  // namespace

VersionInfo::VersionBinding::VersionBinding() : Binding<3>(L"version.dll", kVersionNames) {}

bool VersionInfo::Load(const WString& path) {
  if (binding_) return false;
  binding_ = new (std::nothrow) VersionBinding;
  if (!binding_ || !binding_->Load()) {
    // Drops the binding on failure, so that a later Load is not refused by the first check.
    Free();
    return false;
  }
  DWORD handle = 0;
  const DWORD size = binding_->Fn<api::GetFileVersionInfoSizeWFn>(0)(W(path.Text()), &handle);
  if (size == 0 || !data_.Allocate(size) || !binding_->Fn<api::GetFileVersionInfoWFn>(1)(W(path.Text()), 0, size, data_.Data())) {
    Free();
    return false;
  }
  return true;
}

bool VersionInfo::Query(const WChar* name, WString& text) {
  if (!binding_ || !data_.Data()) return false;
  WString sub(u"\\StringFileInfo\\");
  if (!FormatUnsigned(sub, 8, 0x040904B0, 16) || !sub.AppendChar(u'\\') || !sub.Append(name)) return false;
  void* value = nullptr;
  UINT len = 0;
  // The value points into data_, and len bounds the scan below if no NUL comes first.
  if (!binding_->Fn<api::VerQueryValueWFn>(2)(data_.Data(), W(sub.Text()), &value, &len) || !value) return false;
  const WChar* v = static_cast<const WChar*>(value);
  size_t n = 0;
  while (n < len && v[n]) ++n;
  return text.AssignText(v, ptrdiff_t(n));
}

bool VersionInfo::Free() {
  data_.Clear();
  delete binding_;
  binding_ = nullptr;
  return true;
}

}  // namespace horlane
