/*
 * Reads language files and keeps the English-to-translation pairs that Translate looks up.
 * LoadLanguage finds the English file and the wanted one through their head lines, then reads both
 * line by line, decodes the escapes and adds each pair to a fresh table. That table replaces the
 * caller's only when everything has succeeded. Translate works on whichever table
 * SetCurrentTranslation last set, a global pointer shared by all callers.
 */
#include "translation.h"

#include <algorithm>
#include <cstring>

namespace horlane {
namespace {

// Not owned: the table must outlive its use here, or be unset first.
const TranslationTable* g_current = nullptr;

uint32_t Get32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
void Put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
// Bytes for the text rounded up to a multiple of 4, so the 32-bit field after it stays aligned: 3
// characters take 6 bytes and are padded to 8.
uint32_t Padded(size_t chars) { return static_cast<uint32_t>((chars * 2 + 3) & ~size_t(3)); }

}  // namespace

void SetCurrentTranslation(const TranslationTable* table) { g_current = table; }
const TranslationTable* CurrentTranslation() { return g_current; }

bool Translate(WString& text) {
  const TranslationTable* table = g_current;
  if (!table || text.Empty()) return true;
  const WChar* tr;
  size_t trLen;
  // A text without a translation is no error: it stays as it is and the call succeeds. Only a
  // failed assignment returns false.
  if (!table->Find(text.Text(), text.Length(), tr, trLen)) return true;
  return text.AssignText(tr, static_cast<ptrdiff_t>(trLen));
}

uint32_t TranslationTable::Count() const {
  if (buf_.Size() < 4) return 0;
  // The index runs from the offset in the head to the end of the buffer, 4 bytes an entry.
  return (buf_.Size() - Get32(buf_.Data())) / 4;
}

bool TranslationTable::Add(const WString& english, const WString& translation) {
  // Two 32-bit lengths plus both padded texts: "Yes" with "Ja" takes 8 + 8 + 4 = 20 bytes.
  const uint64_t entry = 8ull + Padded(english.Length()) + Padded(translation.Length());
  if (buf_.Size() == 0) {
    uint8_t head[4];
    Put32(head, 4);
    if (!buf_.Assign(head, 4)) return false;
  }
  const uint32_t old = buf_.Size();
  // Tested before Resize, with 4 more bytes for the new index slot, so the 32-bit offsets cannot
  // overflow.
  if (entry + 4 > kBufferMaxSize - old) return false;
  const uint32_t indexAt = Get32(buf_.Data());
  if (!buf_.Resize(old + entry + 4)) return false;
  uint8_t* d = buf_.Data();
  // The new entry goes where the index began and the index moves up behind it. Earlier entries
  // stay put, so their stored offsets remain valid. The regions can overlap, hence memmove.
  std::memmove(d + indexAt + entry, d + indexAt, old - indexAt);
  uint8_t* e = d + indexAt;
  std::memset(e, 0, static_cast<size_t>(entry));
  Put32(e, static_cast<uint32_t>(english.Length()));
  std::memcpy(e + 4, english.Text(), english.Length() * 2);
  uint8_t* t = e + 4 + Padded(english.Length());
  Put32(t, static_cast<uint32_t>(translation.Length()));
  std::memcpy(t + 4, translation.Text(), translation.Length() * 2);
  Put32(d, static_cast<uint32_t>(indexAt + entry));
  // For the first 20-byte entry the head changes from 4 to 24, and the slot at 24 holds 4, the
  // entry's own offset.
  Put32(d + old + entry, indexAt);
  return true;
}

bool TranslationTable::Find(const WChar* text, size_t length, const WChar*& translation,
                            size_t& translationLength) const {
  if (buf_.Size() < 4) return false;
  const uint8_t* d = buf_.Data();
  const uint32_t indexAt = Get32(d);
  const TextTable& tt = CurrentTextTable();
  // A linear search in insertion order; Add accepts duplicates, and the earliest one wins here.
  for (uint32_t i = indexAt; i + 4 <= buf_.Size(); i += 4) {
    const uint8_t* e = d + Get32(d + i);
    const uint32_t n = Get32(e);
    if (n != length) continue;
    const auto* eng = reinterpret_cast<const WChar*>(e + 4);
    if (!tt.equal(eng, n, text, length, false)) continue;
    const uint8_t* t = e + 4 + Padded(n);
    translationLength = Get32(t);
    // Points into the table's buffer, so it holds only until the table changes. The text is not
    // reliably terminated; use the length.
    translation = reinterpret_cast<const WChar*>(t + 4);
    return true;
  }
  return false;
}

LngFileReader::LngFileReader(std::unique_ptr<LngSource> source) : source_(std::move(source)) {}

int LngFileReader::NextByte() {
  // Refills in blocks once the last one is used up. End and error leave pos_ and count_ alone, so
  // a further call asks the source again.
  if (pos_ >= count_) {
    if (!source_) return -2;
    if (!data_.Data() && !data_.Allocate(258)) return -2;
    const int n = source_->Read(data_.Data(), 256);
    if (n < 0) return -2;
    if (n == 0) return -1;
    pos_ = 0;
    count_ = static_cast<uint32_t>(n);
  }
  return data_.Data()[pos_++];
}

int LngFileReader::NextUnit() {
  const int a = NextByte();
  if (a < 0 || encoding_ == LngEncoding::Ansi) return a;
  const int b = NextByte();
  if (b == -2) return -2;
  if (b < 0) return -1;  // a lone last byte is no character
  // Bytes 0x41 0x00 give 0x0041 in little-endian and 0x4100 in big-endian order.
  return encoding_ == LngEncoding::Utf16LE ? (a | (b << 8)) : ((a << 8) | b);
}

int LngFileReader::ReadLine(WString& line) {
  if (encoding_ == LngEncoding::Unknown) {
    const int first = NextByte();
    if (first == -2) return -1;
    // Ansi stands unless a byte order mark is found below. After a read error the encoding stays
    // Unknown, so the next call tries the detection again.
    encoding_ = LngEncoding::Ansi;
    if (first == -1) return 0;
    pos_ = 0;  // the first read holds the head bytes
    const uint8_t* d = data_.Data();
    if (count_ >= 2 && d[0] == 0xFF && d[1] == 0xFE) {
      encoding_ = LngEncoding::Utf16LE;
      pos_ = 2;
    } else if (count_ >= 2 && d[0] == 0xFE && d[1] == 0xFF) {
      encoding_ = LngEncoding::Utf16BE;
      pos_ = 2;
    }
  }
  Buffer units;
  for (;;) {
    int u = NextUnit();
    if (u == -2) return -1;
    if (u == -1) return 0;
    // The LF of a CR LF pair is dropped at the start of the next line, which is why the flag is a
    // member. An LF that does not follow a CR stays in the text.
    if (skipLf_) {
      skipLf_ = false;
      if (u == 10) continue;
    }
    if (u == 13) {
      skipLf_ = true;
      break;
    }
    if (encoding_ == LngEncoding::Ansi) {
      const uint8_t c = static_cast<uint8_t>(u);
      if (!units.Insert(&c, 1)) return -1;
    } else {
      const WChar c = static_cast<WChar>(u);
      if (!units.Insert(&c, 2)) return -1;
    }
  }
  // Handled apart because the ANSI path below takes a converted length of 0 as an error.
  if (units.Size() == 0) {
    line.Clear();
    return 1;
  }
  if (encoding_ != LngEncoding::Ansi)
    return line.AssignText(reinterpret_cast<const WChar*>(units.Data()), units.Size() / 2) ? 1 : -1;
  const TextTable& tt = CurrentTextTable();
  const char* bytes = reinterpret_cast<const char*>(units.Data());
  // The first call only asks for the length, the second converts. The line is converted whole, so
  // a multi-byte character is not split.
  const size_t need = tt.fromAnsi(bytes, units.Size(), nullptr, 0);
  if (need == 0) return -1;
  Buffer wide;
  if (!wide.Allocate(need * 2)) return -1;
  const size_t got = tt.fromAnsi(bytes, units.Size(), reinterpret_cast<WChar*>(wide.Data()), need);
  if (got == 0) return -1;
  return line.AssignText(reinterpret_cast<const WChar*>(wide.Data()), static_cast<ptrdiff_t>(got)) ? 1 : -1;
}

bool DecodeEscapes(WString& line) {
  const WChar* t = line.Text();
  const size_t n = line.Length();
  bool any = false;
  for (size_t i = 0; i < n; ++i) any = any || t[i] == u'\\';
  if (!any) return true;
  // Decoded into a separate string, so a bad escape leaves line unchanged.
  WString out;
  for (size_t i = 0; i < n; ++i) {
    WChar c = t[i];
    if (c == u'\\') {
      if (i + 1 >= n) return false;
      const WChar e = t[++i];
      if (e == u'\\') c = u'\\';
      else if (e == u'n') c = 10;
      else if (e == u'r') c = 13;
      else return false;
    }
    if (!out.AppendChar(c)) return false;
  }
  return line.Assign(out);
}

std::vector<uint16_t> ParseLangIds(const WString& line) {
  std::vector<uint16_t> ids;
  const WChar* t = line.Text();
  const size_t n = line.Length();
  size_t i = 0;
  while (i < n) {
    if (t[i] < u'0' || t[i] > u'9') {
      ++i;
      continue;
    }
    uint32_t v = 0;
    while (i < n && t[i] >= u'0' && t[i] <= u'9') {
      v = v * 10 + static_cast<uint32_t>(t[i] - u'0');
      ++i;
    }
    // Only the low 16 bits count: 66569 gives 1033, and 65536 becomes 0 and is dropped.
    const uint16_t id = static_cast<uint16_t>(v);
    if (id != 0) ids.push_back(id);
  }
  return ids;
}

namespace {

// After OpenHead the reader stands at the first text line, where LoadLanguage goes on reading.
struct LngFile {
  std::unique_ptr<LngFileReader> reader;
  std::vector<uint16_t> ids;
  WString description;
};

// Opens a file and reads its two head lines; a file that fails is skipped,
// so one broken file neither hides the others nor empties the list.
bool OpenHead(LngFolder& folder, const WString& name, LngFile& file) {
  auto src = folder.Open(name);
  if (!src) return false;
  file.reader = std::make_unique<LngFileReader>(std::move(src));
  WString first;
  if (file.reader->ReadLine(first) != 1) return false;
  if (file.reader->ReadLine(file.description) != 1) return false;
  file.ids = ParseLangIds(first);
  return true;
}

}  // namespace

bool LoadLanguage(LngFolder& folder, uint16_t lang, WString& description, TranslationTable& table) {
  LngFile english, own;
  bool haveEnglish = false, haveOwn = false;
  int used = 0;
  WString name;
  while (used < 2 && folder.NextFile(name)) {
    LngFile file;
    if (!OpenHead(folder, name, file)) continue;
    // A second file claiming a language already found is skipped: the
    // first one stands, and the search goes on for the missing one.
    for (uint16_t id : file.ids) {
      // English is tested first, so a request for 1033 itself never fills own and the load returns
      // false. A file listing both languages serves only as the one it names first.
      if (id == kLangEnglish) {
        if (!haveEnglish) {
          english = std::move(file);
          haveEnglish = true;
          ++used;
        }
        // The loop must end here: file.ids, which it walks, may just have been moved away.
        break;
      }
      if (id == lang) {
        if (!haveOwn) {
          own = std::move(file);
          haveOwn = true;
          ++used;
        }
        break;
      }
    }
  }
  if (!haveEnglish || !haveOwn) return false;
  TranslationTable fresh;
  for (;;) {
    WString eng, tr;
    const int a = english.reader->ReadLine(eng);
    const int b = own.reader->ReadLine(tr);
    if (a < 0 || b < 0) return false;
    // Pairs are matched by line number alone, and the shorter file ends the table; further lines
    // of the longer one are ignored.
    if (a == 0 || b == 0) break;
    if (!DecodeEscapes(eng) || !DecodeEscapes(tr)) return false;
    if (eng.Empty() || tr.Empty()) return false;
    if (!fresh.Add(eng, tr)) return false;
  }
  // The description comes first because its copy can fail; the table is replaced last, so a
  // failure changes neither.
  if (!description.Assign(own.description)) return false;
  table = std::move(fresh);
  return true;
}

// Reads head lines only. A listed language can still fail to load, as LoadLanguage also needs an
// English file and valid pairs.
bool ListLanguages(LngFolder& folder, std::vector<uint16_t>& langs) {
  std::vector<uint16_t> all;
  WString name;
  while (folder.NextFile(name)) {
    LngFile file;
    if (!OpenHead(folder, name, file)) continue;
    // A language claimed again is the file the load skips: listed once.
    for (uint16_t id : file.ids)
      if (std::find(all.begin(), all.end(), id) == all.end()) all.push_back(id);
  }
  if (all.empty()) all.push_back(kLangEnglish);
  langs = std::move(all);
  return true;
}

}  // namespace horlane
