/*
 * Checks WString's editing, quoting, comparing and number parsing, plus the free functions that
 * format numbers. Each test builds its own strings and compares the whole text after a step, so
 * later lines in a test depend on the steps before them. Failure cases check the returned bool
 * and, in places, that the text was left alone. FillByCallback is driven by a producer that counts
 * its calls.
 */
#include <gtest/gtest.h>

#include <string>

#include "wstring.h"

using horlane::WChar;
using horlane::WString;

// Takes the text by Length(), not up to the null, so a wrong length fails the comparison too.
static std::u16string S(const WString& w) { return std::u16string(w.Text(), w.Length()); }

TEST(WString, EmptyTextMakesEmptyString) {
  WString s(u"abc");
  ASSERT_TRUE(s.AssignText(u""));
  EXPECT_EQ(s.Length(), 0u);
  EXPECT_NE(s.Text(), nullptr);
  EXPECT_EQ(s.Text()[0], 0);
}

TEST(WString, AppendPrependAndErase) {
  WString s;
  ASSERT_TRUE(s.Append(u"b", u','));  // separator also on an empty string
  EXPECT_EQ(S(s), u",b");
  ASSERT_TRUE(s.Append(u"c", u','));
  ASSERT_TRUE(s.PrependChar(u'a'));
  ASSERT_TRUE(s.AppendChar(u'd'));
  EXPECT_EQ(S(s), u"a,b,cd");
  ASSERT_TRUE(s.Prepend(u">>"));
  ASSERT_TRUE(s.Erase(0, 2));
  // Without a count, everything from index 4 on goes: "a,b,cd" becomes "a,b,".
  ASSERT_TRUE(s.Erase(4));
  EXPECT_EQ(S(s), u"a,b,");
  // The text has 4 characters, so position 5 lies past its end.
  EXPECT_FALSE(s.Erase(5));
  WString other(u"xy");
  ASSERT_TRUE(s.AppendString(other, u' '));
  EXPECT_EQ(S(s), u"a,b, xy");
  // The source is the string itself, so growing it must not lose the text being copied.
  ASSERT_TRUE(s.AppendString(s));
  EXPECT_EQ(S(s), u"a,b, xya,b, xy");
}

TEST(WString, QuoteAndUnquote) {
  WString s(u"C:\\x.exe");
  ASSERT_TRUE(s.Quote());
  EXPECT_EQ(S(s), u"\"C:\\x.exe\"");
  ASSERT_TRUE(s.Unquote());
  EXPECT_EQ(S(s), u"C:\\x.exe");
  // A lone quote is first and last character at once and must not count as a pair.
  WString one(u"\"");
  EXPECT_FALSE(one.Unquote());
  EXPECT_EQ(S(one), u"\"");
  WString two(u"\"\"");
  EXPECT_TRUE(two.Unquote());
  EXPECT_TRUE(two.Empty());
  WString half(u"\"abc");
  EXPECT_FALSE(half.Unquote());
}

TEST(WString, UpToLastAndEquals) {
  WString path(u"C:\\Tools\\horlane.exe"), folder;
  ASSERT_TRUE(folder.UpToLast(path, u'\\'));
  EXPECT_EQ(S(folder), u"C:\\Tools\\");
  EXPECT_FALSE(folder.UpToLast(WString(u"none"), u'\\'));
  EXPECT_TRUE(WString(u"AUTO").Equals(u"auto", -1, true));
  EXPECT_FALSE(WString(u"AUTO").Equals(u"auto", -1, false));
  EXPECT_FALSE(WString(u"auto").Equals(u"autos", -1, true));
}

TEST(WString, ToNumber) {
  struct Case {
    const WChar* text;
    bool ok;
    uint64_t value;
  } cases[] = {
      {u"0", true, 0},
      {u"123", true, 123},
      {u"18446744073709551615", true, UINT64_MAX},
      {u"18446744073709551616", false, 0},  // would wrap
      {u"", false, 0},
      {u"12a", false, 0},
      {u"-1", false, 0},
      {u" 1", false, 0},
  };
  for (const auto& c : cases) {
    uint64_t v = 77;
    EXPECT_EQ(WString(c.text).ToNumber(v), c.ok) << std::string(c.text, c.text + horlane::TextLength(c.text));
    if (c.ok) {
      EXPECT_EQ(v, c.value);
    }
  }
}

TEST(WString, FormatUnsigned) {
  WString s;
  ASSERT_TRUE(horlane::FormatUnsigned(s, 3, 7, 10));
  EXPECT_EQ(S(s), u"007");
  WString h;
  ASSERT_TRUE(horlane::FormatUnsigned(h, 8, 0x040904B0, 16));
  EXPECT_EQ(S(h), u"040904b0");
  WString bad;
  EXPECT_FALSE(horlane::FormatUnsigned(bad, 1, 5, 17));
  EXPECT_FALSE(horlane::FormatUnsigned(bad, 0, 5, 10));
  EXPECT_FALSE(horlane::FormatUnsigned(bad, 1, 5, 1));
  ASSERT_TRUE(horlane::FormatUnsigned(bad, 1, 5, 2));
  EXPECT_EQ(S(bad), u"101");
  WString d;
  ASSERT_TRUE(horlane::FormatDecimal64(d, 0));
  // Formatting appends, so the 0 from the call before stays in front.
  ASSERT_TRUE(horlane::FormatDecimal64(d, UINT64_MAX));
  EXPECT_EQ(S(d), u"018446744073709551615");
}

TEST(WString, FillByCallbackDoublesUntilTheTextFits) {
  struct Ctx {
    std::u16string text;
    int calls = 0;
  } ctx{std::u16string(600, u'x')};
  auto producer = [](void* c, WChar* buf, size_t capacity) -> size_t {
    auto* x = static_cast<Ctx*>(c);
    ++x->calls;
    const size_t n = std::min(x->text.size(), capacity - 1);  // truncates like LoadStringW
    std::copy(x->text.begin(), x->text.begin() + n, buf);
    buf[n] = 0;
    return n;
  };
  WString s;
  // A full buffer may mean cut text: 255 and 511 characters fill theirs, while 600 fit into 1024.
  ASSERT_TRUE(s.FillByCallback(producer, &ctx));
  EXPECT_EQ(s.Length(), 600u);
  EXPECT_EQ(ctx.calls, 3);  // 256, 512, 1024 characters
}
