/*
 * Checks the reading of language files and the translation table made from them. A file holds its
 * language ids on the first line, its own description on the second and one text per line after
 * that; LoadLanguage pairs the lines of the English file with those of the wanted one by position.
 * MemorySource and MemoryFolder feed such files from memory through the LngSource and LngFolder
 * interfaces. The tests climb from single lines and escapes through the table to loading and
 * listing whole folders, where a broken file must not spoil the others.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "translation.h"

using namespace horlane;

namespace {

std::u16string S(const WString& w) { return std::u16string(w.Text(), w.Length()); }

class MemorySource : public LngSource {
public:
  // The chunk limits how much one read may return, so the reader has to cope with short reads.
  MemorySource(std::string bytes, uint32_t chunk) : bytes_(std::move(bytes)), chunk_(chunk) {}
  int Read(uint8_t* data, uint32_t size) override {
    // The smallest of the three limits wins; at the end of the data it is 0, which tells the
    // reader that nothing is left.
    const size_t n = std::min<size_t>({size, chunk_, bytes_.size() - pos_});
    std::memcpy(data, bytes_.data() + pos_, n);
    pos_ += n;
    return static_cast<int>(n);
  }

private:
  std::string bytes_;
  size_t pos_ = 0;
  uint32_t chunk_;
};

std::string Utf16(const std::u16string& text, bool bigEndian) {
  // The byte order mark goes first, since the reader has nothing else to tell the two orders apart
  // from 8-bit text.
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t c : text) {
    const char lo = char(c & 0xFF), hi = char(c >> 8);
    out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
  }
  return out;
}

std::vector<std::u16string> ReadAll(const std::string& bytes, uint32_t chunk = 256) {
  // The reader takes ownership of the source. Any result but 1 ends the loop, so the end of a file
  // and a failure look alike here.
  LngFileReader r(std::make_unique<MemorySource>(bytes, chunk));
  std::vector<std::u16string> lines;
  WString line;
  while (r.ReadLine(line) == 1) lines.push_back(S(line));
  return lines;
}

class MemoryFolder : public LngFolder {
public:
  std::vector<std::pair<std::u16string, std::string>> files;
  // The listing runs forward once and is never rewound, so each load or listing in the tests gets
  // a fresh folder.
  size_t next = 0;
  std::u16string unopenable;
  bool NextFile(WString& name) override {
    if (next >= files.size()) return false;
    return name.AssignText(files[next++].first.c_str());
  }
  std::unique_ptr<LngSource> Open(const WString& name) override {
    // The file is still listed by NextFile, like one that exists but cannot be opened.
    if (S(name) == unopenable) return nullptr;
    for (auto& f : files)
      if (f.first == S(name)) return std::make_unique<MemorySource>(f.second, 256);
    return nullptr;
  }
};

std::string Lines(std::initializer_list<const char*> lines) {
  std::string s;
  for (const char* l : lines) s += std::string(l) + "\r\n";
  return s;
}

}  // namespace

TEST(LngReader, LineRules) {
  EXPECT_EQ(ReadAll("a\r\nb\rc\r"), (std::vector<std::u16string>{u"a", u"b", u"c"}));
  // A line counts only once its CR has been read, so the text after the last one is dropped.
  EXPECT_EQ(ReadAll("a\r\nlast"), (std::vector<std::u16string>{u"a"}));  // no CR: not read
  EXPECT_EQ(ReadAll("a\nb\nc\r"), (std::vector<std::u16string>{u"a\nb\nc"}));  // LF alone does not split
  EXPECT_EQ(ReadAll("a\r\n\nb\r"), (std::vector<std::u16string>{u"a", u"\nb"}));  // only one LF skipped
  EXPECT_EQ(ReadAll("\r\r"), (std::vector<std::u16string>{u"", u""}));
  EXPECT_TRUE(ReadAll("").empty());
}

TEST(LngReader, EncodingsReadTheSame) {
  const std::u16string text = u"1049\r\n\x0420\x0443\x0441\x0441\x043A\x0438\x0439\r\nTime data\r\n";
  // After the two bytes of the mark, a read of 3 ends in the middle of a character, so the reader
  // must carry the odd byte over to the next read.
  const auto le = ReadAll(Utf16(text, false), 3);  // odd read sizes split characters
  const auto be = ReadAll(Utf16(text, true), 5);
  ASSERT_EQ(le.size(), 3u);
  EXPECT_EQ(le, be);
  EXPECT_EQ(le[1], u"\x0420\x0443\x0441\x0441\x043A\x0438\x0439");
  // 8-bit text: the native fallback maps bytes one to one.
  EXPECT_EQ(ReadAll("1033\r\nEnglish\r\n"), (std::vector<std::u16string>{u"1033", u"English"}));
}

TEST(LngReader, Escapes) {
  // Only \n, \r and a doubled backslash are escapes. Another letter, or a backslash at the very
  // end, makes the whole line fail.
  struct Case {
    const char16_t* in;
    bool ok;
    const char16_t* out;
  } cases[] = {
      {u"a\\nb", true, u"a\nb"},
      {u"a\\rb\\\\c", true, u"a\rb\\c"},
      {u"plain", true, u"plain"},
      {u"bad\\t", false, nullptr},
      {u"end\\", false, nullptr},
  };
  for (const auto& c : cases) {
    WString w(c.in);
    EXPECT_EQ(DecodeEscapes(w), c.ok);
    if (c.ok) {
      EXPECT_EQ(S(w), c.out);
    }
  }
}

TEST(LngReader, LangIdList) {
  // Whatever is not a digit separates numbers, so "x1033" still gives 1033, and a 0 is dropped.
  // 65537 below is cut to 16 bits and becomes 1.
  EXPECT_EQ(ParseLangIds(WString(u"1049, 2073;0 x1033")), (std::vector<uint16_t>{1049, 2073, 1033}));
  EXPECT_EQ(ParseLangIds(WString(u"65537")), (std::vector<uint16_t>{1}));  // 16 bits
  EXPECT_TRUE(ParseLangIds(WString(u"none")).empty());
}

TEST(TranslationTable, FirstEqualEntryWins) {
  TranslationTable t;
  ASSERT_TRUE(t.Add(WString(u"Time data"), WString(u"X")));
  ASSERT_TRUE(t.Add(WString(u"Sec"), WString(u"s1")));
  ASSERT_TRUE(t.Add(WString(u"Time data"), WString(u"Y")));
  EXPECT_EQ(t.Count(), 3u);
  SetCurrentTranslation(&t);
  // b differs only in case and c is a mere prefix; neither may match. Translate still returns true
  // for them, since a missing translation is not an error.
  WString a(u"Time data"), b(u"time data"), c(u"Time dat");
  EXPECT_TRUE(Translate(a));
  EXPECT_TRUE(Translate(b));
  EXPECT_TRUE(Translate(c));
  EXPECT_EQ(S(a), u"X");
  EXPECT_EQ(S(b), u"time data");
  EXPECT_EQ(S(c), u"Time dat");
  // The current table is a pointer to a local, so it is withdrawn before the table goes out of
  // scope.
  SetCurrentTranslation(nullptr);
  WString d(u"Time data");
  EXPECT_TRUE(Translate(d));
  EXPECT_EQ(S(d), u"Time data");
}

TEST(LoadLanguage, PairsLinesOfTheTwoFiles) {
  MemoryFolder folder;
  folder.files = {
      {u"de.lng", Lines({"1031", "Deutsch", "Zeit"})},
      {u"en.lng", Lines({"1033", "English", "Time data", "sec", "Line\\nbreak"})},
      {u"ru.lng", Lines({"1049 2073", "Russkij", "Vremya", "s", "Stroka\\nperenos", "extra", "more"})},
  };
  WString desc;
  TranslationTable table;
  // 2073 is the second id on the first line of ru.lng, so every id there selects the file. The
  // German file is passed over.
  ASSERT_TRUE(LoadLanguage(folder, 2073, desc, table));
  EXPECT_EQ(S(desc), u"Russkij");
  EXPECT_EQ(table.Count(), 3u);  // extra lines of the longer file are ignored
  const WChar* tr;
  size_t n;
  // Escapes are decoded before a pair is stored, so the key holds a real line feed and is 10
  // characters long.
  ASSERT_TRUE(table.Find(u"Line\nbreak", 10, tr, n));
  EXPECT_EQ(std::u16string(tr, n), u"Stroka\nperenos");
}

TEST(LoadLanguage, FailuresLeaveTheTableAlone) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::u16string, std::string>> files;
  } cases[] = {
      {"empty line", {{u"en.lng", Lines({"1033", "E", "a", "", "c"})}, {u"ru.lng", Lines({"1049", "R", "x", "y", "z"})}}},
      {"bad escape", {{u"en.lng", Lines({"1033", "E", "a"})}, {u"ru.lng", Lines({"1049", "R", "x\\q"})}}},
      {"no English", {{u"ru.lng", Lines({"1049", "R", "x"})}}},
  };
  for (auto& c : cases) {
    MemoryFolder folder;
    folder.files = c.files;
    WString desc(u"old");
    TranslationTable table;
    // An entry from before the load; together with the old description it shows that a failed load
    // replaces nothing, even when the error comes after a good pair.
    ASSERT_TRUE(table.Add(WString(u"k"), WString(u"v")));
    EXPECT_FALSE(LoadLanguage(folder, 1049, desc, table)) << c.name;
    EXPECT_EQ(S(desc), u"old") << c.name;
    EXPECT_EQ(table.Count(), 1u) << c.name;
  }
}

TEST(LoadLanguage, BrokenFileIsSkipped) {
  MemoryFolder folder;
  // bad.lng claims the wanted language but ends after its first line, and gone.lng cannot be
  // opened. Stopping at either would hide the two usable files behind them.
  folder.files = {{u"bad.lng", "1049\r\n"},
                  {u"gone.lng", ""},
                  {u"en.lng", Lines({"1033", "E", "a"})},
                  {u"ru.lng", Lines({"1049", "R", "x"})}};
  folder.unopenable = u"gone.lng";
  WString desc;
  TranslationTable table;
  ASSERT_TRUE(LoadLanguage(folder, 1049, desc, table));
  EXPECT_EQ(table.Count(), 1u);
}

TEST(LoadLanguage, SecondFileOfTheSameLanguageIsSkipped) {
  // The duplicate stands once on the English side and once on the Russian. Had en-old.lng won, the
  // key would be "b"; had ru-old.lng won, the translation would be "y".
  const std::vector<std::pair<std::u16string, std::string>> orders[] = {
      {{u"en.lng", Lines({"1033", "E", "a"})},
       {u"en-old.lng", Lines({"1033", "E old", "b"})},
       {u"ru.lng", Lines({"1049", "R", "x"})}},
      {{u"ru.lng", Lines({"1049", "R", "x"})},
       {u"ru-old.lng", Lines({"1049", "R old", "y"})},
       {u"en.lng", Lines({"1033", "E", "a"})}},
  };
  for (const auto& files : orders) {
    MemoryFolder folder;
    folder.files = files;
    WString desc;
    TranslationTable table;
    ASSERT_TRUE(LoadLanguage(folder, 1049, desc, table));
    EXPECT_EQ(S(desc), u"R");
    const WChar* tr;
    size_t n;
    ASSERT_TRUE(table.Find(u"a", 1, tr, n));  // the first file of each language
    EXPECT_EQ(std::u16string(tr, n), u"x");
  }
}

TEST(ListLanguages, OneItemPerIdAndEnglishWhenNone) {
  MemoryFolder none;
  std::vector<uint16_t> langs;
  ASSERT_TRUE(ListLanguages(none, langs));
  // An empty folder still offers English, so the list is never empty here.
  EXPECT_EQ(langs, (std::vector<uint16_t>{1033}));
  MemoryFolder two;
  two.files = {{u"en.lng", Lines({"1033", "E"})}, {u"ru.lng", Lines({"1049 2073", "R"})}};
  ASSERT_TRUE(ListLanguages(two, langs));
  EXPECT_EQ(langs, (std::vector<uint16_t>{1033, 1049, 2073}));
  MemoryFolder broken;  // a broken file does not empty the list
  // The text of x.lng has no CR and so holds no complete line; its 1049 must not be offered.
  broken.files = {{u"x.lng", "1049"}, {u"gone.lng", ""}, {u"en.lng", Lines({"1033", "E"})}};
  broken.unopenable = u"gone.lng";
  ASSERT_TRUE(ListLanguages(broken, langs));
  EXPECT_EQ(langs, (std::vector<uint16_t>{1033}));
  MemoryFolder twice;  // the second claim is the file the load skips
  twice.files = {{u"en.lng", Lines({"1033", "E"})},
                 {u"ru.lng", Lines({"1049", "R"})},
                 {u"ru-old.lng", Lines({"1049 2073", "R old"})},
                 {u"en-old.lng", Lines({"1033", "E old"})}};
  ASSERT_TRUE(ListLanguages(twice, langs));
  // Repeated ids are listed once, in the order first met, while 2073 is new in the second Russian
  // file and still gets in.
  EXPECT_EQ(langs, (std::vector<uint16_t>{1033, 1049, 2073}));
}
