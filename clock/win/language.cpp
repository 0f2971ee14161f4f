/*
 * Finds language files, loads one as the current translation and applies it to windows and to the
 * language list. Select owns the single global pack: it reads a file through WinLngFolder and
 * FileSource, and only a complete load is moved into the pack and published. English is the state
 * without a pack, so choosing it or failing to load ends in Release. TranslateWindowTree then
 * works with whatever translation is current.
 */
#include "language.h"

#include <new>

namespace horlane {
namespace {

LanguagePack* g_pack = nullptr;

class FileSource : public LngSource {
public:
  explicit FileSource(HANDLE f) : file_(f) {}
  ~FileSource() override { CloseHandle(file_); }
  // Returns -1 for a read error, while 0 means the end of the file.
  int Read(uint8_t* data, uint32_t size) override {
    DWORD got = 0;
    if (!ReadFile(file_, data, size, &got, nullptr)) return -1;
    return static_cast<int>(got);
  }

private:
  HANDLE file_;
};

}  // namespace

bool LanguageFolder(const WString& moduleFolder, WString& folder) {
  return folder.Assign(moduleFolder) && folder.Append(u"Languages\\");
}

WinLngFolder::WinLngFolder(const WString& folder) { folder_.Assign(folder); }

WinLngFolder::~WinLngFolder() {
  if (find_ != INVALID_HANDLE_VALUE) FindClose(find_);
}

bool WinLngFolder::NextFile(WString& name) {
  if (done_) return false;
  WIN32_FIND_DATAW fd;
  for (;;) {
    // The search starts with the first call, and later calls continue it. Once it fails or runs
    // out, done_ keeps further calls from starting it over.
    if (find_ == INVALID_HANDLE_VALUE) {
      WString pattern;
      if (!pattern.Assign(folder_) || !pattern.Append(u"*.lng")) return done_ = true, false;
      find_ = FindFirstFileW(W(pattern.Text()), &fd);
      if (find_ == INVALID_HANDLE_VALUE) return done_ = true, false;
    } else if (!FindNextFileW(find_, &fd)) {
      return done_ = true, false;
    }
    // A folder whose name matches *.lng is passed over and the loop goes on.
    if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return name.AssignText(U(fd.cFileName));
  }
}

std::unique_ptr<LngSource> WinLngFolder::Open(const WString& name) {
  WString path;
  if (!path.Assign(folder_) || !path.AppendString(name)) return nullptr;
  HANDLE f = CreateFileW(W(path.Text()), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (f == INVALID_HANDLE_VALUE) return nullptr;
  return std::make_unique<FileSource>(f);
}

LanguagePack* LanguagePack::Current() { return g_pack; }

void LanguagePack::Release() {
  // The current translation points into the pack's table, so it is cleared before the pack is
  // deleted.
  SetCurrentTranslation(nullptr);
  delete g_pack;
  g_pack = nullptr;
}

bool LanguagePack::Select(const WString& moduleFolder, uint16_t& lang) {
  // The folder is set only when the pack is made; while a pack exists, a different moduleFolder
  // has no effect.
  if (!g_pack) {
    g_pack = new (std::nothrow) LanguagePack;
    if (!g_pack || !LanguageFolder(moduleFolder, g_pack->folder_)) {
      Release();
      lang = kLangEnglish;
      return false;
    }
  }
  uint16_t l = lang;
  // The low 10 bits hold the primary language. 0x400 has none of them set, so it becomes the
  // user's language, while 0x407 stays as it is.
  if ((l & 0x3FF) == 0) l = GetUserDefaultLangID();
  if (l == kLangEnglish) {
    Release();
    lang = kLangEnglish;
    return true;
  }
  WinLngFolder folder(g_pack->folder_);
  WString description;
  // Loading into locals keeps a half-read file out of the pack.
  TranslationTable table;
  if (!LoadLanguage(folder, l, description, table)) {
    Release();
    lang = kLangEnglish;
    return false;
  }
  g_pack->langId_ = l;
  g_pack->description_ = std::move(description);
  g_pack->table_ = std::move(table);
  SetCurrentTranslation(&g_pack->table_);
  lang = l;
  return true;
}

namespace {
bool TranslateOne(HWND w) {
  const LRESULT n = SendMessageW(w, WM_GETTEXTLENGTH, 0, 0);
  // A window without text has nothing to translate and counts as success.
  if (n <= 0) return true;
  Buffer b;
  // Room for n characters and the terminator, 2 bytes each.
  if (!b.Allocate(size_t(n + 1) * 2)) return false;
  const LRESULT got = SendMessageW(w, WM_GETTEXT, WPARAM(n + 1), reinterpret_cast<LPARAM>(b.Data()));
  WString text;
  if (got <= 0 || !text.AssignText(reinterpret_cast<const WChar*>(b.Data()), ptrdiff_t(got))) return false;
  WString before;
  if (!before.Assign(text) || !Translate(text)) return false;
  // Unchanged text is not set again, which spares the window a needless update.
  if (before.Equals(text.Text(), ptrdiff_t(text.Length()), false)) return true;
  return SendMessageW(w, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.Text())) != FALSE;
}
}  // namespace

bool TranslateWindowTree(HWND window) {
  if (!window) return false;
  bool ok = TranslateOne(window);
  // The recursive call stands left of &&, so one failure does not keep the remaining children from
  // being translated.
  for (HWND c = GetWindow(window, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) ok = TranslateWindowTree(c) && ok;
  return ok;
}

bool FillLanguageList(HWND combo, const WString& moduleFolder, uint16_t current) {
  // The list is cleared first, so a false return leaves it empty.
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  WString path;
  if (!LanguageFolder(moduleFolder, path)) return false;
  WinLngFolder folder(path);
  std::vector<uint16_t> langs;
  if (!ListLanguages(folder, langs)) return false;
  for (uint16_t id : langs) {
    wchar_t name[128];
    // A language the system cannot name is left out of the list.
    if (!GetLocaleInfoW(MAKELCID(id, SORT_DEFAULT), LOCALE_SLANGUAGE, name, 128)) continue;
    const LRESULT i = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    // A sorted combo box may insert anywhere, so the id goes to the index that CB_ADDSTRING
    // returned.
    if (i >= 0) SendMessageW(combo, CB_SETITEMDATA, WPARAM(i), LPARAM(id));
  }
  // If no item carries current, the box stays without a selection.
  SendMessageW(combo, CB_SETCURSEL, WPARAM(-1), 0);
  const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = count - 1; i >= 0; --i) {
    if (SendMessageW(combo, CB_GETITEMDATA, WPARAM(i), 0) == LRESULT(current)) {
      SendMessageW(combo, CB_SETCURSEL, WPARAM(i), 0);
      break;
    }
  }
  return true;
}

bool SelectedLangId(HWND combo, uint16_t& lang) {
  const LRESULT i = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  // With nothing selected, lang keeps its old value.
  if (i == CB_ERR) return false;
  const LRESULT data = SendMessageW(combo, CB_GETITEMDATA, WPARAM(i), 0);
  if (data == CB_ERR) return false;
  lang = static_cast<uint16_t>(data);
  return true;
}

}  // namespace horlane
