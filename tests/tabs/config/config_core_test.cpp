// Row texts of the configuration tab at the version boundaries, the module row and the ratios.
#include "config_core.h"

#include "display_format.h"
#include "ext_mod_descriptor.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace config;

namespace {

TEST(ConfigRowsTest, TableOfThirtySevenRows) {
  // The table has no stored length; a row without a name ends it, and a loop over the rows depends
  // on that.
  int n = 0;
  while (Rows_3[n].Name) ++n;
  EXPECT_EQ(n, 37);
  EXPECT_STREQ(Rows_3[FixedRowCount - 1].Name, "Ток: единица измерения");
  // All entries have eight digits and differ in the place of the point, so an entry's position in
  // the list, 0 to 6, is its number of decimals.
  EXPECT_STREQ(Rows_3[14].PickList, "00000000\n0000000.0\n000000.00\n00000.000\n0000.0000\n000.00000\n00.000000");
  EXPECT_EQ(Rows_3[7].EditStyle, 0);  // the interface type only turns its byte into text
  EXPECT_EQ(Rows_3[8].EditStyle, 2);
}

TEST(ConfigRowsTest, VersionWithChecksumVerdict) {
  // The checksum is shown only from version 350 on. The next two calls differ only in the second
  // argument: equal to the first it gives "верное", otherwise "неверное", with the same CRC.
  EXPECT_EQ(VersionText("3.49", "3.49", "ABCD", 349), QStringLiteral("3.49"));
  EXPECT_EQ(VersionText("3.50", "3.50", "37E0", 350), QStringLiteral("3.50 (CRC=37E0 - верное)"));
  EXPECT_EQ(VersionText("3.50", "3.51", "37E0", 350), QStringLiteral("3.50 (CRC=37E0 - неверное)"));
}

TEST(ConfigRowsTest, NonExistentSliceAnswerByVersion) {
  // The cases stand on both sides of each version boundary. Version 358 is decided by its
  // checksum: 37E0 answers with status 5, 37E1 with a zero slice. Only in 361 and 399 does the
  // stored byte count and the row offer a choice, any nonzero value (1 or 7) meaning status 5; 400
  // ignores a stored 1.
  const QString zero = QStringLiteral("нулевой срез"), status5 = QStringLiteral("код ответа 5 (блок поврежден)");
  const struct {
    int Version;
    const char* Crc;
    std::uint8_t Stored;
    bool Pick;
    QString Text;
  } cases[] = {
      {215, "", 0, false, zero},    {216, "", 0, false, status5}, {217, "", 0, false, status5},
      {218, "", 0, false, zero},    {321, "", 0, false, zero},    {322, "", 0, false, status5},
      {349, "", 0, false, status5}, {350, "", 0, false, zero},    {358, "37E0", 0, false, status5},
      {358, "37E1", 0, false, zero}, {359, "", 0, false, status5}, {360, "", 0, false, status5},
      {361, "", 0, true, zero},     {361, "", 1, true, status5},  {399, "", 7, true, status5},
      {400, "", 1, false, zero},
  };
  for (const auto& c : cases) {
    const TSliceAnswerRow row = SliceAnswerRow(c.Version, QString::fromLatin1(c.Crc), c.Stored);
    EXPECT_EQ(row.PickList, c.Pick) << c.Version;
    EXPECT_EQ(row.Text, c.Text) << c.Version << " " << c.Crc;
  }
  // The second argument is a bit mask: 0x30 contains 0x10, so the option is allowed, but not 0x40.
  EXPECT_EQ(OptionText(0x30, 0x10), QStringLiteral("разрешена"));
  EXPECT_EQ(OptionText(0x30, 0x40), QStringLiteral("запрещена"));
}

TEST(ConfigRowsTest, ExtensionModuleText) {
  // Builds the 14-byte record: ID in bytes 0 to 7, then items, services, kind and installed
  // module; bytes 10 and 11 stay zero. Exactly eight bytes are copied from `id`, zero bytes
  // included, so a literal must have at least that many.
  const auto module = [](const char* id, std::uint8_t items, std::uint8_t services, std::uint8_t kind,
                         std::uint8_t installed) {
    std::uint8_t b[14] = {};
    std::memcpy(b, id, 8);
    b[8] = items;
    b[9] = services;
    b[12] = kind;
    b[13] = installed;
    return TExtModDescriptor::FromBytes(b);
  };
  // In the first case 0x73 has bits 0, 1, 4, 5 and 6 set, giving two ports and three relays. The
  // part in brackets depends on the installed byte alone: a record of an unknown kind reads "нет"
  // and can still name an installed MOD3.
  const struct {
    TExtModDescriptor Module;
    int Version;
    const char* Text;
  } cases[] = {
      {module("  MOD-A ", 0x73, 0, 1, 1), 350,
       "MOD1, ID=\"MOD-A\", CFG=(Порт 1,Порт 2,Реле 1,Реле 2,Реле 3)   /   [установлен модуль MOD1]"},
      {module("GSM     ", 0x00, 0x07, 2, 0), 350, "MOD2, ID=\"GSM\", CFG=(CSD,SMS,GPRS)   /   [модуль не установлен]"},
      // Padded with zero bytes: the ID ends at the first, then its blanks go.
      {module("GSM\0\0\0\0\0", 0x00, 0x07, 2, 0), 350, "MOD2, ID=\"GSM\", CFG=(CSD,SMS,GPRS)   /   [модуль не установлен]"},
      {module(" GSM \0XY", 0x00, 0x07, 2, 0), 350, "MOD2, ID=\"GSM\", CFG=(CSD,SMS,GPRS)   /   [модуль не установлен]"},
      {module("GSM     ", 0x01, 0x05, 2, 2), 351,
       "MOD2, ID=\"GSM\", CFG=(Порт 1,CSD,SMS,ROUTER)   /   [установлен модуль MOD2]"},
      {module("ETH     ", 0x01, 0x00, 3, 3), 400, "MOD3, ID=\"ETH\", CFG=()   /   [установлен модуль MOD3]"},
      {module("XXXXXXXX", 0x01, 0x00, 9, 0), 400, "нет   /   [модуль не установлен]"},
      {module("        ", 0x00, 0x00, 0, 3), 400, "нет   /   [установлен модуль MOD3]"},
  };
  for (const auto& c : cases) EXPECT_EQ(ExtModuleText(c.Module, c.Version), QString::fromUtf8(c.Text)) << c.Text;
}

TEST(ConfigRowsTest, RatiosReadBackExactly) {
  EXPECT_EQ(ParseRatio(QStringLiteral("600/5")), std::optional<float>(120));
  EXPECT_EQ(ParseRatio(QStringLiteral(" 10 ")), std::optional<float>(10));
  // The separator is asked for at run time, so the test does not depend on whether the display
  // uses a point or a comma.
  const QChar sep = DisplayDecimalSeparator();
  EXPECT_EQ(ParseRatio(QStringLiteral("2") + sep + QStringLiteral("5")), std::optional<float>(2.5f));
  // Bad input gives no value rather than an exception. "1/0" and "inf" are refused as well, so a
  // parsed ratio from these forms is never infinite.
  for (const char* bad : {"", "abc", "1/0", "a/5", "5/", "1/2/3", "inf"})
    EXPECT_EQ(ParseRatio(QString::fromLatin1(bad)), std::nullopt) << bad;

  // Every ratio shown reads back as the float it came from, so an unedited row is not a change.
  for (float v : {1.0f, 120.0f, 1000000.0f, 1234.5677f, 33.333332f, 0.1f, 16777217.0f}) {
    // 16777217 has no exact float and is already 16777216 when it gets here; the text has to
    // restore that float. The exponent is ruled out because a short general format would show a
    // million as 1e+06.
    const QString text = RatioText(v);
    EXPECT_FALSE(text.contains(QLatin1Char('e'))) << text.toStdString();
    EXPECT_EQ(ParseRatio(text), std::optional<float>(v)) << text.toStdString();
  }
  EXPECT_EQ(RatioText(120), QStringLiteral("120"));
}

}  // namespace
