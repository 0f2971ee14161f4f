/*
 * Checks the texts shown for a sync result or a refusing server, and the reading of the command
 * line. The tests run small tables of inputs through one function and compare the whole text.
 * Where a function may find nothing, the output starts with a marker such as "old" or "junk",
 * which shows whether it was kept or overwritten.
 */
#include <gtest/gtest.h>

#include <string>

#include "formats.h"

using namespace horlane;

static std::u16string S(const WString& w) { return std::u16string(w.Text(), w.Length()); }

TEST(Formats, Seconds) {
  const WString unit(u"sec");
  // Values count 100 ns units: 12345678 is 1.2345678 s and shows as 1.234, cut rather than
  // rounded. -5000 is -0.0005 s, which cuts to zero and must lose its minus sign too.
  struct Case {
    int64_t value;
    const char16_t* text;
  } cases[] = {
      {12345678, u"1.234 sec"},
      {-200000, u"-0.020 sec"},
      {-5000, u"0.000 sec"},
      {0, u"0.000 sec"},
      {36000000000, u"3600.000 sec"},
  };
  for (const auto& c : cases) {
    WString out;
    ASSERT_TRUE(FormatSeconds(c.value, unit, out));
    EXPECT_EQ(S(out), c.text);
  }
}

TEST(Formats, Precision) {
  WString out;
  ASSERT_TRUE(FormatPrecision(-20, WString(u"sec"), out));
  EXPECT_EQ(S(out), u"2^-20 sec");
  ASSERT_TRUE(FormatPrecision(3, WString(u"sec"), out));
  EXPECT_EQ(S(out), u"2^3 sec");
}

TEST(Formats, ReferenceId) {
  // At strata 0 and 1 the id is read as letters with trailing zero bytes dropped, so 0x47505300
  // gives "GPS". At stratum 3 the same id is printed as four decimal bytes, which is also the
  // fallback for ids that are not such text.
  struct Case {
    uint8_t stratum;
    uint32_t id;
    const char16_t* text;
  } cases[] = {
      {1, 0x47505300, u"GPS"},
      {0, 0x52415445, u"RATE"},
      {1, 0x7F000001, u"127.0.0.1"},
      {3, 0x7F000001, u"127.0.0.1"},
      {3, 0x47505300, u"71.80.83.0"},
      {1, 0x47005300, u"71.0.83.0"},  // a letter after the zero
      {1, 0, u"0.0.0.0"},
  };
  for (const auto& c : cases) {
    WString out;
    ASSERT_TRUE(FormatReferenceId(c.stratum, c.id, out));
    EXPECT_EQ(S(out), c.text);
  }
}

TEST(Formats, KissCode) {
  // All four bytes must be letters: the zero inside 0x52410045 is enough to refuse it, and the
  // output then keeps its old text.
  struct Case {
    uint32_t id;
    bool found;
    const char16_t* code;
  } cases[] = {
      {0x52415445, true, u"RATE"},
      {0x44454E59, true, u"DENY"},
      {0x494E4954, true, u"INIT"},
      {0, false, u"old"},  // an unsynchronised server's stratum 0
      {0x7F000001, false, u"old"},
      {0x52410045, false, u"old"},
  };
  for (const auto& c : cases) {
    WString code(u"old");
    EXPECT_EQ(KissCode(c.id, code), c.found) << c.id;
    EXPECT_EQ(S(code), c.code) << c.id;
  }
}

TEST(Formats, InsertArgument) {
  // Only the first %1 is replaced, and a text without one still counts as success.
  struct Case {
    const char16_t* text;
    const char16_t* result;
  } cases[] = {
      {u"refused (code %1).\nTry later.", u"refused (code RATE).\nTry later."},
      {u"%1", u"RATE"},
      {u"%1 and %1", u"RATE and %1"},
      {u"no argument %", u"no argument %"},
  };
  for (const auto& c : cases) {
    WString text(c.text);
    ASSERT_TRUE(InsertArgument(text, WString(u"RATE")));
    EXPECT_EQ(S(text), c.result);
  }
}

TEST(Formats, FirstArgument) {
  // The program path comes first and is skipped, quoted or not. Having no argument is a success
  // with an empty text, so the marker must be gone.
  struct Case {
    const char16_t* line;
    const char16_t* arg;
  } cases[] = {
      {u"horlane.exe auto", u"auto"},
      {u"\"C:\\Program Files\\horlane.exe\" AUTO", u"AUTO"},
      {u"\"C:\\a b\\h.exe\"  \"sil ent\" x", u"sil ent"},
      {u"h.exe", u""},
      {u"h.exe \"auto", u""},  // unterminated quote ends the scan
      {u"\"C:\\a b\\h.exe", u""},
      {u"", u""},
  };
  for (const auto& c : cases) {
    WString a(u"junk");
    ASSERT_TRUE(GetFirstArgument(c.line, a));
    EXPECT_EQ(S(a), c.arg);
  }
}
