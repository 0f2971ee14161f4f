#pragma once
// UTF-16 strings in a Buffer, with one terminating NUL; empty = no block.
#include <cstddef>
#include <cstdint>

#include "buffer.h"

namespace horlane {

using WChar = char16_t;

// Locale-aware comparison and ANSI conversion: CompareStringW and
// MultiByteToWideChar on Windows, an ordinal fallback natively.
struct TextTable {
  bool (*equal)(const WChar* a, size_t na, const WChar* b, size_t nb, bool ignoreCase);
  // Converts ANSI text to UTF-16; returns the characters written or needed
  // (out may be null), 0 on failure.
  size_t (*fromAnsi)(const char* text, size_t n, WChar* out, size_t capacity);
};
void SetTextTable(const TextTable* table);
const TextTable& CurrentTextTable();

size_t TextLength(const WChar* text);

class WString {
public:
  // Writes into buf (capacity characters) and returns the text length, 0 = failure.
  using Producer = size_t (*)(void* ctx, WChar* buf, size_t capacity);

  WString() = default;
  explicit WString(const WChar* text) { AssignText(text); }
  WString(const WString&) = delete;
  WString& operator=(const WString&) = delete;
  WString(WString&&) noexcept = default;
  WString& operator=(WString&&) noexcept = default;

  bool AssignText(const WChar* text, ptrdiff_t length = -1);
  bool Assign(const WString& other);
  bool FromAnsi(const char* text);
  bool Append(const WChar* text, WChar separator = 0, ptrdiff_t length = -1);
  bool AppendString(const WString& other, WChar separator = 0);
  bool AppendChar(WChar c);
  bool PrependChar(WChar c);
  bool Prepend(const WChar* text, ptrdiff_t length = -1);
  bool Erase(size_t position, ptrdiff_t count = -1);
  void Clear() { buf_.Clear(); }
  size_t Length() const;
  const WChar* Text() const;
  bool Empty() const { return Length() == 0; }
  bool Equals(const WChar* text, ptrdiff_t length, bool ignoreCase) const;
  bool EqualsIgnoreCase(const WString& other) const;
  bool Quote();
  bool Unquote();
  bool UpToLast(const WString& source, WChar c);
  bool ToNumber(uint64_t& value) const;
  bool FillByCallback(Producer producer, void* ctx);
  bool LoadResource(uint32_t id);  // Windows only

private:
  bool Insert(size_t position, const WChar* text, size_t length);
  Buffer buf_;
};

// Digits 0-9 then a-f, left-padded with "0"; appended to out.
bool FormatUnsigned(WString& out, unsigned minDigits, uint64_t value, unsigned base);
bool FormatDecimal64(WString& out, uint64_t value);
// One or more decimal digits and nothing else; false on overflow too.
bool ParseDecimal(const WChar* text, size_t length, uint64_t& value);

// Replaces text by its translation when the current language has one.
bool Translate(WString& text);

}  // namespace horlane
