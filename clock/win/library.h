#pragma once
// Binding of a system library's functions by name at run time.
#include <cstdint>
#include <cstdlib>
#include <new>

#include "win.h"

namespace horlane {

struct LibraryDescriptor {
  const wchar_t* file;
  unsigned count;
  const char* const* names;
};

class DynamicLibrary {
public:
  DynamicLibrary(const LibraryDescriptor& descriptor, FARPROC* slots) : desc_(descriptor), slots_(slots) {}
  virtual ~DynamicLibrary() { Unload(); }
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;

  // Loads the library only when every name is found.
  bool Load();
  bool Unload();
  bool IsLoaded() const { return module_ != nullptr; }
  FARPROC Slot(unsigned i) const { return module_ && i < desc_.count ? slots_[i] : nullptr; }
  template <typename F>
  F Fn(unsigned i) const {
    return reinterpret_cast<F>(reinterpret_cast<void*>(Slot(i)));
  }

private:
  LibraryDescriptor desc_;
  FARPROC* slots_;
  HMODULE module_ = nullptr;
};

template <unsigned N>
class Binding : public DynamicLibrary {
public:
  Binding(const wchar_t* file, const char* const (&names)[N]) : DynamicLibrary({file, N, names}, fn_) {}

private:
  FARPROC fn_[N] = {};
};

// A reference-counted global binding: loaded with the first reference,
// unloaded and destroyed with the last.
template <typename Lib>
class SharedLibrary {
public:
  static bool Acquire() {
    if (!record_) {
      record_ = new (std::nothrow) Record;
      if (!record_) return false;
    }
    if (++record_->count == 0) {
      record_->count = 0xFFFFFFFFu;
      return false;
    }
    if (record_->count == 1 && !record_->lib.Load()) {
      Release();
      return false;
    }
    return true;
  }
  static bool Release() {
    if (!record_ || record_->count == 0) return false;
    if (--record_->count == 0) {
      record_->lib.Unload();
      delete record_;
      record_ = nullptr;
    }
    return true;
  }
  static Lib* Get() { return record_ && record_->lib.IsLoaded() ? &record_->lib : nullptr; }
  static uint32_t Count() { return record_ ? record_->count : 0; }
  // Runs routine (by default: destroy a record still present) when the
  // process ends.
  static void RegisterExit(void (*routine)() = &DestroyAtExit) {
    static bool registered = false;
    if (!registered) registered = atexit(routine) == 0;
  }
  static void DestroyAtExit() {
    delete record_;
    record_ = nullptr;
  }

private:
  struct Record {
    uint32_t count = 0;
    Lib lib;
  };
  static inline Record* record_ = nullptr;
};

// The module's version block.
class VersionInfo {
public:
  ~VersionInfo() { Free(); }
  bool Load(const WString& path);
  // A string of the "040904b0" block, up to its NUL.
  bool Query(const WChar* name, WString& text);
  bool Free();

private:
  struct VersionBinding : Binding<3> {
    VersionBinding();
  };
  VersionBinding* binding_ = nullptr;
  Buffer data_;
};

}  // namespace horlane
