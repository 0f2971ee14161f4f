#pragma once
// Language files: line reader, escapes, LANGID lists, the translation table
// and the language load, free of Windows so they are tested natively.
#include <cstdint>
#include <memory>
#include <vector>

#include "buffer.h"
#include "wstring.h"

namespace horlane {

constexpr uint16_t kLangEnglish = 1033;

// All pairs in one Buffer: a 32-bit offset to the index area, the entries,
// then one 32-bit entry offset per entry in insertion order.
class TranslationTable {
public:
  bool Add(const WString& english, const WString& translation);
  // The translation of the first entry whose English text equals text.
  bool Find(const WChar* text, size_t length, const WChar*& translation, size_t& translationLength) const;
  uint32_t Count() const;
  void Clear() { buf_.Clear(); }

private:
  Buffer buf_;
};

// The table Translate consults; null = English.
void SetCurrentTranslation(const TranslationTable* table);
const TranslationTable* CurrentTranslation();

class LngSource {
public:
  virtual ~LngSource() = default;
  // Bytes read, 0 at the end, -1 on error.
  virtual int Read(uint8_t* data, uint32_t size) = 0;
};

enum class LngEncoding { Unknown, Ansi, Utf16LE, Utf16BE };

class LngFileReader {
public:
  explicit LngFileReader(std::unique_ptr<LngSource> source);
  // 1 = a line, 0 = no further line (a last line without CR is not one), -1 = error.
  int ReadLine(WString& line);
  LngEncoding Encoding() const { return encoding_; }

private:
  int NextByte();  // 0..255, -1 end, -2 error
  int NextUnit();  // UTF-16 unit or ANSI byte, -1 end, -2 error
  std::unique_ptr<LngSource> source_;
  LngEncoding encoding_ = LngEncoding::Unknown;
  uint32_t pos_ = 0;
  uint32_t count_ = 0;
  Buffer data_;
  bool skipLf_ = false;
};

// "\\", "\n", "\r"; any other escape or a trailing backslash fails.
bool DecodeEscapes(WString& line);
// Every run of decimal digits is one LANGID (16 bits); zeros are ignored.
std::vector<uint16_t> ParseLangIds(const WString& line);

class LngFolder {
public:
  virtual ~LngFolder() = default;
  // Starts or continues the enumeration of "*.lng"; false at its end.
  virtual bool NextFile(WString& name) = 0;
  // null when the file cannot be opened
  virtual std::unique_ptr<LngSource> Open(const WString& name) = 0;
};

// Loads language lang from the folder: the English file and lang's file are
// read in parallel. On failure table and description are left untouched.
bool LoadLanguage(LngFolder& folder, uint16_t lang, WString& description, TranslationTable& table);
// The LANGIDs of every readable file in enumeration order, each once;
// English alone when there is none.
bool ListLanguages(LngFolder& folder, std::vector<uint16_t>& langs);

}  // namespace horlane
