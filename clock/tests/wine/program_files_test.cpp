// What ships beside the code: the program's manifest and the compiled help
// file, whose context the program asks for must resolve to its main page.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "wine_util.h"

#include <objbase.h>

using horlane::test::Env;

// A program started at log-on or by a standard user runs unelevated; the
// manifest says so itself instead of leaving it to the system's guess.
TEST(Manifest, StatesTheExecutionLevelAsInvoker) {
  const std::wstring exe = Env(L"HORLANE_EXE");
  ASSERT_FALSE(exe.empty());
  HMODULE m = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(m, nullptr);
  HRSRC r = FindResourceW(m, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
  ASSERT_NE(r, nullptr);
  const char* text = static_cast<const char*>(LockResource(LoadResource(m, r)));
  const std::string manifest(text, SizeofResource(m, r));
  FreeLibrary(m);
  EXPECT_NE(manifest.find("<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>"), std::string::npos);
  EXPECT_NE(manifest.find("Microsoft.Windows.Common-Controls"), std::string::npos);
}

// The help file's storage interface. Declared outside the anonymous
// namespace: there the compiler may take its methods for never defined.
struct IITStorage : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE StgCreateDocfile(const WCHAR*, DWORD, DWORD, IStorage**) = 0;
  virtual HRESULT STDMETHODCALLTYPE StgCreateDocfileOnILockBytes(ILockBytes*, DWORD, DWORD, IStorage**) = 0;
  virtual HRESULT STDMETHODCALLTYPE StgIsStorageFile(const WCHAR*) = 0;
  virtual HRESULT STDMETHODCALLTYPE StgIsStorageILockBytes(ILockBytes*) = 0;
  virtual HRESULT STDMETHODCALLTYPE StgOpenStorage(const WCHAR*, IStorage*, DWORD, SNB, DWORD, IStorage**) = 0;
};

namespace {
// The help file's storage, read through the system's own reader.
const GUID kClsidITStorage = {0x5d02926a, 0x212e, 0x11d0, {0x9d, 0xf9, 0x00, 0xa0, 0xc9, 0x22, 0xe6, 0xec}};
const GUID kIidITStorage = {0x88cc31de, 0x27ab, 0x11d0, {0x9d, 0xf9, 0x00, 0xa0, 0xc9, 0x22, 0xe6, 0xec}};

// The whole content of a file of the storage; false when it is missing.
bool ReadStream(IStorage* storage, const std::wstring& name, std::string& out) {
  IStream* s = nullptr;
  if (FAILED(storage->OpenStream(name.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &s)) || !s) return false;
  out.clear();
  char buf[4096];
  ULONG n = 0;
  while (SUCCEEDED(s->Read(buf, sizeof buf, &n)) && n > 0) out.append(buf, n);
  s->Release();
  return true;
}
}  // namespace

// The program asks for context 1: it must resolve to the main page.
TEST(HelpFile, ContextOneResolvesToTheMainPage) {
  std::wstring chm = Env(L"HORLANE_EXE");
  ASSERT_FALSE(chm.empty());
  chm = chm.substr(0, chm.rfind(L'.') + 1) + L"chm";
  ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  IITStorage* its = nullptr;
  ASSERT_TRUE(SUCCEEDED(CoCreateInstance(kClsidITStorage, nullptr, CLSCTX_INPROC_SERVER, kIidITStorage,
                                         reinterpret_cast<void**>(&its))));
  IStorage* storage = nullptr;
  EXPECT_TRUE(SUCCEEDED(its->StgOpenStorage(chm.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &storage)));
  std::string ivb, strings, page, main;
  if (storage) {
    EXPECT_TRUE(ReadStream(storage, L"#IVB", ivb));
    EXPECT_TRUE(ReadStream(storage, L"#STRINGS", strings));
    // #IVB: the byte count of the pairs, then (context id, offset into #STRINGS).
    std::string topic;
    for (size_t p = 4; p + 8 <= ivb.size(); p += 8) {
      uint32_t id = 0, offset = 0;
      std::memcpy(&id, &ivb[p], 4);
      std::memcpy(&offset, &ivb[p + 4], 4);
      if (id == 1 && offset < strings.size()) topic = strings.c_str() + offset;
    }
    EXPECT_EQ(topic, "index.html");
    EXPECT_TRUE(!topic.empty() && ReadStream(storage, std::wstring(topic.begin(), topic.end()), page)) << topic;
    EXPECT_TRUE(ReadStream(storage, L"index.html", main));
    EXPECT_EQ(page, main);
    EXPECT_NE(main.find("<title>horlane</title>"), std::string::npos);
    storage->Release();
  }
  its->Release();
  CoUninitialize();
}
