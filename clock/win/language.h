#pragma once
// Language packs: "Languages\*.lng" next to the program; English needs none.
#include <cstdint>

#include "translation.h"
#include "win.h"

namespace horlane {

class LanguagePack {
public:
  // Makes lang current (0x400-style defaults become the user's language);
  // lang comes back as the language actually selected. On failure English
  // is current and false is returned.
  static bool Select(const WString& moduleFolder, uint16_t& lang);
  // The current pack; null = English.
  static LanguagePack* Current();
  static void Release();

  uint16_t LangId() const { return langId_; }
  const WString& Description() const { return description_; }
  const WString& Folder() const { return folder_; }

private:
  uint16_t langId_ = kLangEnglish;
  WString folder_;
  WString description_;
  TranslationTable table_;
};

// "*.lng" files of a folder through FindFirstFileW/CreateFileW.
class WinLngFolder : public LngFolder {
public:
  explicit WinLngFolder(const WString& folder);
  ~WinLngFolder() override;
  bool NextFile(WString& name) override;
  std::unique_ptr<LngSource> Open(const WString& name) override;

private:
  WString folder_;
  HANDLE find_ = INVALID_HANDLE_VALUE;
  bool done_ = false;
};

bool TranslateWindowTree(HWND window);
// Items = languages of the files, text = the system's name, data = LANGID.
bool FillLanguageList(HWND combo, const WString& moduleFolder, uint16_t current);
bool SelectedLangId(HWND combo, uint16_t& lang);
// The folder "Languages\" inside the module folder.
bool LanguageFolder(const WString& moduleFolder, WString& folder);

}  // namespace horlane
