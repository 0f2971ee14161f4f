// The task record's 14 texts, and the parser taking them back to the same 16 bytes.
#include "codepage.h"
#include "exception.h"
#include "grid_text.h"
#include "mon_task.h"
#include "qstring_print.h"

#include <QByteArray>

#include <gtest/gtest.h>

namespace {

// Numbers in expected texts are written with "."; the table shows the locale's separator.
QString Loc(const char* text) { return LocalizeDecimal(QString::fromUtf8(text)); }

// Writes the record's raw bytes in memory order: function, tariffs, four value bytes, two duration
// bytes with the low one first, three parameters, link, two flag bytes, output. For the date
// function, bytes 2 to 7 are the date instead, so it takes the duration's place. Bytes not given
// keep their default, and more than 16 must not be passed.
TMonTask Task(std::initializer_list<int> bytes) {
  TMonTask t;
  auto* p = reinterpret_cast<uint8_t*>(&t);
  int i = 0;
  for (int b : bytes) p[i++] = uint8_t(b);
  return t;
}

// Builds a record whose value is a float. The flags combine 0x01 archive, 0x02 ">", 0x04 ИЛИ, 0x08
// kilo, 0x10 mega and 0x20 link to an output. Tariffs and output are left for the caller to set.
TMonTask Threshold(int func, float value, int p1, int p2, int p3, int flags, uint16_t duration = 0, int link = 0) {
  TMonTask t;
  t.Link = uint8_t(link);
  t.Func = uint8_t(func);
  t.SetValueFloat(value);
  t.SetDuration(duration);
  t.Param1 = uint8_t(p1), t.Param2 = uint8_t(p2), t.Param3 = uint8_t(p3);
  t.SetFlagBits(uint16_t(flags));
  return t;
}

// One record and the row it must produce; the same texts must also lead back to the record.
struct Case {
  const char* what;
  TMonTask task;
  QStringList texts;  // columns 1..13; column 0 is built from the row
};

// Each case takes the table row of its position plus one, so the list must not grow beyond the 63
// tasks.
std::vector<Case> Cases() {
  const QStringList noLink = {"-", "-"};
  // Joins columns 1 to 8 with columns 9 to 13, the link, archive and output part.
  auto row = [](QStringList head, QStringList tail) { return head + tail; };
  // A worked one: link 0xBF with flags 0x14 is bit 7 (inactive) and number 63, ИЛИ from 0x04 and
  // mega from 0x10. In the archive column a disabled task shows "-" where an enabled one without
  // the flag shows "нет". The space in unused columns is part of the format and differs from "-".
  return {
      {"empty", TMonTask{}, {"-", "-", " ", " ", " ", " ", " ", " ", "-", "-", "-", "-", " "}},
      {"task, inactive, AND active task 5, archive, output RL1 '1'",
       Task({0x81, 0x05, 0x83, 0, 0, 0, 10, 0, 0, 0, 0, 5, 0x01, 0, 0x86, 0}),
       {"AC", "Задание", "неакт.", "3", "10 с", " ", " ", " ", "И акт.", "5", "да", "RL1", "'1'"}},
      {"date and time, >=, at once",
       Task({0x82, 0, 0, 59, 23, 31, 12, 9, 0, 0, 0, 0, 0x02, 0, 0, 0}),
       {"-", "Дата и Время", ">=", "31-12-2009  23:59:00", "Мгновенно", " ", " ", " ", "-", "-", "нет", "-", " "}},
      {"event, not equal, OR off output RL3",
       Task({0x03, 0, 105, 0, 0, 0, 7, 0, 0, 0, 0, 0x88, 0x26, 0, 0x05, 0}),
       row({"-", "Состояние", "!=", "Изм.времени по сети", "7 с", " ", " ", " "},
           {"ИЛИ выкл.", "RL3", "-", "LQ-", "'0'"})},
      {"state, equal, AND on output LED",
       Task({0x83, 0xFF, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x20, 0, 0, 0}),
       row({"ABCDEFGH", "Состояние", "=", "Снята крышка", "0 с", " ", " ", " "}, {"И вкл.", "LED", "нет", "-", " "})},
      {"frequency", Threshold(0x84, 49.5f, 0, 0, 0, 0x02, 5),
       row({"-", "Частота", ">", Loc("49.5 Гц"), "5 с", " ", " ", " "}, {"-", "-", "нет", "-", " "})},
      {"temperature", Threshold(0x05, -10.25f, 0, 0, 0, 0, 65535),
       row({"-", "Температура", "<", Loc("-10.25 °C"), "65535 с", " ", " ", " "}, {"-", "-", "-", "-", " "})},
      {"voltage, kilo, three phases", Threshold(0x86, 0.25f, 7, 0, 0, 0x0A),
       row({"-", "Напряжение", ">", Loc("0.25 кВ"), "0 с", "фаза A/B/C", " ", " "}, {"-", "-", "нет", "-", " "})},
      {"current, mega, phase C, task link OR inactive 63", Threshold(0x87, 1.5f, 4, 0, 0, 0x14, 0, 0xBF),
       row({"-", "Ток", "<", Loc("1.5 МА"), "0 с", "фаза C", " ", " "}, {"ИЛИ неакт.", "63", "нет", "-", " "})},
      {"instantaneous reactive power, sum of phases", Threshold(0x88, 100, 0, 3, 0, 0),
       row({"-", "Мощность", "<", "100 вар", "0 с", "суммарная", "Q-", "мгновенная"}, {"-", "-", "нет", "-", " "})},
      {"instantaneous power, phases A/B", Threshold(0x88, 2, 3, 1, 0, 0x12),
       row({"-", "Мощность", ">", "2 МВт", "0 с", "фаза A/B", "P-", "мгновенная"}, {"-", "-", "нет", "-", " "})},
      {"averaged P±, kilo", Threshold(0x88, 5, 0, 4, 2, 0x0A),
       row({"-", "Мощность", ">", "5 кВт", "0 с", " ", "P±", "30 мин."}, {"-", "-", "нет", "-", " "})},
      {"energy R+ - R-, tariffs ABCD, total", Threshold(0x89, 1000, 0x0F, 7, 6, 0x08),
       row({"-", "Энергия", "<", "1000 квар•ч", "0 с", "ABCD", "R+ - R-", "суммарная"}, {"-", "-", "нет", "-", " "})},
      {"energy without tariffs, mega", Threshold(0x89, 12.5f, 0, 0, 2, 0x10),
       row({"-", "Энергия", "<", Loc("12.5 МВт•ч"), "0 с", "бестарифная", "E+", "за 30 мин."}, {"-", "-", "нет", "-", " "})},
      {"losses U2, phase B, year", Threshold(0x8A, 3, 2, 1, 5, 0x02),
       row({"-", "Потери", ">", "3 В•В•ч", "0 с", "фаза B", "U2", "за год"}, {"-", "-", "нет", "-", " "})},
      {"losses I2 without phase", Threshold(0x8A, 4, 0, 0, 3, 0),
       row({"-", "Потери", "<", "4 А•А•ч", "0 с", "-", "I2", "за сутки"}, {"-", "-", "нет", "-", " "})},
      {"output off RL2", Task({0x8B, 0, 0x87, 0, 0, 0, 1, 0}),
       row({"-", "Реле", "выкл.", "RL2", "1 с", " ", " ", " "}, {"-", "-", "нет", "-", " "})},
      {"output on, none chosen", Task({0x0B, 0, 0x00}),
       row({"-", "Реле", "вкл.", "-", "0 с", " ", " ", " "}, {"-", "-", "-", "-", " "})},
  };
}

// The decoded rows of all tasks, title row included, as a saved table holds them.
TStringTable Decoded(TMonTasks& tasks) {
  TStringTable table(MonGridCols, MonGridRows);
  for (int c = 0; c < MonGridCols; ++c) table.SetCell(c, 0, QString::fromUtf8(MonGridColumns[c].Title));
  for (int r = 1; r <= MonTaskCount; ++r) {
    // MonTaskTexts may correct the record it is given, for example an instantaneous "P±" to "P+",
    // which is why the tasks are taken by non-const reference.
    const QStringList texts = MonTaskTexts(r, tasks[r]);
    for (int c = 0; c < MonGridCols; ++c) table.SetCell(c, r, texts[c]);
  }
  return table;
}

// Feeds the parser through a function of column and row. It throws at the first cell it refuses,
// and what was read up to then stays in tasks.
void Parse(const TStringTable& table, TMonTasks& tasks) {
  MonParseTaskTable([&](int c, int r) { return table.Cell(c, r); }, tasks);
}

// The cases are decoded one by one, then written together into a single table and parsed from it,
// so rows must not influence each other.
TEST(MonTask, EveryFunctionDecodesToItsTextsAndParsesBackToTheSameBytes) {
  const auto cases = Cases();
  TMonTasks tasks{};
  for (size_t i = 0; i < cases.size(); ++i) {
    const int row = int(i) + 1;
    tasks[row] = cases[i].task;
    // A copy, because decoding may change its argument, and the original bytes are needed for the
    // comparison.
    TMonTask copy = cases[i].task;
    const QStringList texts = MonTaskTexts(row, copy);
    EXPECT_EQ(texts[0], QString::number(row) + (copy.Enabled() ? "." : " ")) << cases[i].what;
    // Column 0 depends on the row and was compared above, so the expected texts start at column 1.
    EXPECT_EQ(texts.mid(1), cases[i].texts) << cases[i].what;
  }
  const TStringTable table = Decoded(tasks);
  TMonTasks parsed{};
  Parse(table, parsed);
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(&parsed[i + 1]), 16),
              QByteArray(reinterpret_cast<const char*>(&cases[i].task), 16))
        << cases[i].what;
}

TEST(MonTask, ADecodedRowIsTheseWindows1251Bytes) {
  // Mask 0x81 is tariffs A and H, type 5 is "R±" and period 4 is the month. Flags 0x0B are
  // archive, ">" and kilo; the link 0x82 set below is inactive task 2.
  TMonTask t = Threshold(0x89, 12.5f, 0x81, 5, 4, 0x0B, 30);
  t.Link = 0x82;
  t.Output = 0x88;
  t.Tariffs = 0x02;
  QString joined = MonTaskTexts(9, t).join(QLatin1Char('|'));
  // Brings the text back to "." so that the expected bytes hold under any locale.
  if (GetLocaleDecimalSeparator() != QLatin1Char('.')) joined.replace(GetLocaleDecimalSeparator(), QLatin1Char('.'));
  const QByteArray row = platform::ToAnsi(joined);
  // Pins the one-byte codes of the saved row, including the less common signs: "•" is 0x95 and "±"
  // is 0xB1.
  EXPECT_EQ(row.toHex(' '),
            QByteArray("9.|B|\xdd\xed\xe5\xf0\xe3\xe8\xff|>|12.5 \xea\xe2\xe0\xf0\x95\xf7|30 \xf1|AH|"
                       "R\xb1|\xe7\xe0 \xec\xe5\xf1\xff\xf6|\xc8 \xed\xe5\xe0\xea\xf2.|2|\xe4\xe0|RL3|'1'")
                .toHex(' '));
  EXPECT_EQ(platform::ToAnsi(QString::fromUtf8(MonGridColumns[0].Title)), QByteArray("\xb9"));
  // The literal is split because "C" is a hex digit and would otherwise be read as part of the
  // escape.
  EXPECT_EQ(platform::ToAnsi(QStringLiteral("°C")), QByteArray("\xb0" "C"));
}

TEST(MonTask, DatesAreMaskedByTheirPeriodAndLoadWithMaskedFieldsAtTheirStart) {
  const char* shapes[] = {"01-02-2009  08:15:07", "XX-XX-XXXX  XX:XX:07", "XX-XX-XXXX  XX:15:07",
                          "XX-XX-XXXX  08:15:07", "01-XX-XXXX  08:15:07", "01-02-XXXX  08:15:07"};
  // Day, month, year - 2000, hour, minute after loading.
  const int loaded[][5] = {{1, 2, 9, 8, 15}, {1, 1, 1, 0, 0}, {1, 1, 1, 0, 15},
                           {1, 1, 1, 8, 15}, {1, 1, 1, 8, 15}, {1, 2, 1, 8, 15}};
  for (int period = 0; period < 6; ++period) {
    TMonTasks tasks{};
    // The bytes are second 7, minute 15, hour 8, day 1, month 2, year 9, and the period goes into
    // Param3. The same moment is thus shown under all six masks; the seconds are visible in each.
    tasks[4] = Task({0x02, 0, 7, 15, 8, 1, 2, 9, 0, 0, uint8_t(period)});
    EXPECT_EQ(MonTaskTexts(4, tasks[4])[4], QString::fromUtf8(shapes[period]));
    EXPECT_EQ(MonTaskTexts(4, tasks[4])[5], MonPeriodNames[period]);
    TMonTasks parsed{};
    Parse(Decoded(tasks), parsed);
    const uint8_t* b = parsed[4].DateBytes();
    // Reordered to day, month, year, hour, minute, second to match the expected rows. A masked
    // day, month or year loads as 1, a masked hour or minute as 0, so period 3 turns 01-02-2009
    // 08:15:07 into 01-01-2001 08:15:07.
    EXPECT_EQ(std::vector<int>({b[3], b[4], b[5], b[2], b[1], b[0]}),
              std::vector<int>({loaded[period][0], loaded[period][1], loaded[period][2], loaded[period][3],
                                loaded[period][4], 7}))
        << period;
  }
  // A year byte of 0 shows as 2000 but does not load.
  TMonTasks tasks{};
  tasks[1] = Task({0x02, 0, 0, 0, 0, 1, 1, 0});
  EXPECT_EQ(MonTaskTexts(1, tasks[1])[4], "01-01-2000  00:00:00");
  TMonTasks parsed{};
  EXPECT_THROW(Parse(Decoded(tasks), parsed), Exception);
}

// Up to seven significant digits are shown. 12345678 has eight before the point and changes to an
// exponent, as does 9999999.6, which rounds up to 1E7. On the small side 0.00001 is still written
// out, and 0.000001 is not.
TEST(MonTask, ThresholdsInTheGeneralFormatOfSevenDigits) {
  const struct {
    double value;
    const char* text;
  } cases[] = {{0, "0"},       {0.5, "0.5"},          {1234567.8, "1234568"}, {12345678, "1.234568E7"},
               {1e20, "1E20"}, {0.00001, "0.00001"},  {0.000001, "1E-6"},     {-2.5e-7, "-2.5E-7"},
               {100, "100"},   {1.0 / 3, "0.3333333"}, {9999999.6, "1E7"}};
  for (const auto& c : cases) EXPECT_EQ(MonFloatText(c.value), Loc(c.text)) << c.value;
  EXPECT_EQ(MonTextToNumber("12,5"), 12.5);
  EXPECT_EQ(MonTextToNumber("12.5"), 12.5);
  EXPECT_EQ(MonTextToNumber("abc"), 0);
  EXPECT_EQ(MonTextToNumber("inf"), 0);
  // 1e39 is beyond the range of a float and becomes 0 instead of infinity.
  EXPECT_EQ(MonTextToThreshold("1e39"), 0.0f);
  const struct {
    const char* text;
    int seconds;
  } durations[] = {{"70000", 65535}, {"-5", 0}, {"2.9", 2}, {"2,9", 2}, {"x", 0}, {"65535", 65535}};
  for (const auto& d : durations) EXPECT_EQ(MonTextToDuration(d.text), d.seconds) << d.text;
}

// Types 4 and 5, "P±" and "Q±", exist for averaged power alone. With Param3 = 0 decoding replaces
// them by "P+" (0) and "Q+" (2), in the text and in the record too.
TEST(MonTask, InstantaneousPowerKnowsNoPlusMinusTypes) {
  TMonTask fromMeter = Threshold(0x88, 1, 0, 4, 0, 0);
  EXPECT_EQ(MonTaskTexts(1, fromMeter)[7], "P+");
  EXPECT_EQ(fromMeter.Param2, 0);
  TMonTask q = Threshold(0x88, 1, 0, 5, 0, 0);
  EXPECT_EQ(MonTaskTexts(1, q)[7], "Q+");
  EXPECT_EQ(q.Param2, 2);

  // A saved "P±" with "3 мин." loads as it is.
  TMonTasks tasks{};
  // Param3 = 1 makes this averaged power, so type 4 is valid and must survive both decoding and
  // parsing.
  tasks[2] = Threshold(0x88, 1, 0, 4, 1, 0);
  TMonTasks parsed{};
  Parse(Decoded(tasks), parsed);
  EXPECT_EQ(parsed[2].Param2, 4);
}

// Values without a name must still decode. A state shows its code in quotes and a linked output
// its number, while an unknown output in the condition and an unknown function become a blank.
TEST(MonTask, OddValuesShowAsNumbersOrBlanks) {
  TMonTask state7 = Task({0x03, 0, 7});
  EXPECT_EQ(MonTaskTexts(1, state7)[4], "'7'");
  TMonTask output9 = Task({0x0B, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x89});
  EXPECT_EQ(MonTaskTexts(1, output9)[4], " ");
  EXPECT_EQ(MonTaskTexts(1, output9)[12], "9");
  TMonTask code40 = Task({40});
  EXPECT_EQ(MonTaskTexts(1, code40)[2], " ");
  // Enabled, but with no function: the number gets its dot and the archive column says "нет"
  // instead of "-".
  TMonTask enabledEmpty = Task({0x80});
  EXPECT_EQ(MonTaskTexts(1, enabledEmpty)[0], "1.");
  EXPECT_EQ(MonTaskTexts(1, enabledEmpty)[11], "нет");
  // Bit 7 is the level and not part of the number: 0x88 is output 8, RL3. Number 12 has no name
  // and shows as it is.
  EXPECT_EQ(MonOutputName(0x88), "RL3");
  EXPECT_EQ(MonOutputName(12), "12");
  EXPECT_EQ(MonTariffLetters(0x81), "AH");
}

// Each case spoils one cell of a table that is otherwise valid, so the refusal can come from
// nothing else. Rows 1 to 4 hold a voltage, an energy, a date and a state, because whether a text
// is allowed depends on the row's function: "за год" is a period, but voltage has none.
TEST(MonTask, EachKindOfBadCellIsRefused) {
  // A valid row 1 (voltage, kilo, phase A, linked to task 2, output RL1 '1') and empty rows.
  TMonTasks tasks{};
  tasks[1] = Threshold(0x86, 1, 1, 0, 0, 0x0B, 3);
  tasks[1].Link = 2;
  tasks[1].Output = 0x86;
  tasks[2] = Threshold(0x89, 1, 0, 0, 2, 0);
  tasks[3] = Task({0x02, 0, 0, 0, 0, 1, 1, 9});
  tasks[4] = Task({0x83, 0, 1});
  // Some refusals come from two cells that do not fit together: "-" as link form beside number 2,
  // or "И акт." without a number. Others are near misses, such as a Latin "s" for the Cyrillic
  // "с", a missing space, or the year 2256, whose offset 256 does not fit into a byte.
  const struct {
    int col, row;
    const char* text;
  } cases[] = {
      {0, 1, "2"},          {0, 1, "1,"},           {1, 1, "AZ"},          {1, 1, "a"},
      {3, 1, "="},          {3, 4, "<"},            {4, 1, "1кВ"},         {4, 1, "1 kV"},
      {4, 1, "1 В•В•ч"},       {4, 4, "'7'"},         {4, 3, "XX-01-2009  00:00:00"},
      {4, 3, "01-01-2009  24:00:00"}, {4, 3, "30-13-2009  00:00:00"}, {4, 3, "01-01-2256  00:00:00"},
      {5, 1, "3 s"},        {5, 1, "3с"},           {5, 3, "Ежесекундно"}, {6, 1, "-"},
      {6, 1, "фаза D"},     {6, 2, "-"},            {6, 4, "фаза A"},      {7, 2, "P+"},
      {7, 1, "E+"},         {8, 2, "за неделю"},    {8, 1, "за год"},      {9, 1, "-"},
      {9, 2, "И акт."},     {9, 1, "И"},            {10, 1, "64"},         {10, 1, "RL1"},
      {11, 1, "может"},     {12, 1, "9"},           {12, 1, "RL4"},        {12, 2, "'1'"},
      {13, 1, "1"},
  };
  for (const auto& c : cases) {
    // Built anew for each case, so earlier bad cells do not pile up.
    TStringTable table = Decoded(tasks);
    table.SetCell(c.col, c.row, QString::fromUtf8(c.text));
    TMonTasks parsed{};
    try {
      Parse(table, parsed);
      ADD_FAILURE() << "accepted " << c.col << "," << c.row << " " << c.text;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "Указанный файл не таблица мониторинга параметров");
    }
  }
  // Column 12 "-" needs an empty column 13.
  TStringTable table = Decoded(tasks);
  table.SetCell(13, 2, QStringLiteral("'0'"));
  TMonTasks parsed{};
  EXPECT_THROW(Parse(table, parsed), Exception);
}

// A threshold or duration typed with a letter O for a zero is no number: the table is refused
// rather than loaded as 0 and written as "voltage > 0 V". The texts the table itself shows for a
// threshold that is no finite number still load, as 0.
TEST(MonTask, ANumberThatIsNoNumberRefusesTheTable) {
  TMonTasks tasks{};
  tasks[1] = Threshold(0x86, 250, 1, 0, 0, 0x02, 10);  // voltage A > 250 V for 10 s
  // The expected threshold and duration count only where loads is true; a refused case leaves them
  // at 0.
  const struct {
    int col;
    const char* text;
    bool loads;
    float threshold;
    int duration;
  } cases[] = {
      {4, "25O В", false, 0, 0},       {4, "O В", false, 0, 0},      {4, "2,5,0 В", false, 0, 0},
      {4, "0x19 В", false, 0, 0},      {4, "inf В", false, 0, 0},    {5, "1O с", false, 0, 0},
      {5, "десять с", false, 0, 0},    {4, "NAN В", true, 0, 10},    {4, "-INF В", true, 0, 10},
      {4, "2,5 В", true, 2.5f, 10},    {4, "1.5E2 В", true, 150, 10}, {5, "70000 с", true, 250, 65535},
      {5, "12.7 с", true, 250, 12},
  };
  // Each case changes the threshold or the duration, and the other one must come through as 250 or
  // 10. "NAN" and "-INF" load as 0 while the lower-case "inf" is refused; 70000 is cut to 65535,
  // and 12.7 loses its fraction.
  for (const auto& c : cases) {
    TStringTable table = Decoded(tasks);
    table.SetCell(c.col, 1, QString::fromUtf8(c.text));
    TMonTasks parsed{};
    if (!c.loads) {
      EXPECT_THROW(Parse(table, parsed), Exception) << c.text;
      continue;
    }
    EXPECT_NO_THROW(Parse(table, parsed)) << c.text;
    EXPECT_EQ(parsed[1].ValueFloat(), c.threshold) << c.text;
    EXPECT_EQ(parsed[1].DurationSeconds(), c.duration) << c.text;
  }
}

// Follows the order in which the parser works: records are cleared, then the cells are read column
// by column, and the callback reports progress up to the cell that is refused.
TEST(MonTask, TheTitleRowIsSkippedAndARefusalKeepsWhatWasRead) {
  TMonTasks tasks{};
  tasks[1] = Task({0x81, 0x03, 2});
  tasks[5] = Threshold(0x84, 50, 0, 0, 0, 0);
  TStringTable table = Decoded(tasks);
  ASSERT_EQ(table.Cell(0, 0), "№");
  // "Hz" in Latin letters is not the unit "Гц", so reading stops at column 4, row 5.
  table.SetCell(4, 5, QStringLiteral("50 Hz"));
  TMonTasks parsed{};
  // A leftover in a row that the table shows as empty; it must not survive, even though the load
  // fails.
  parsed[7].Func = 0x85;  // cleared first
  std::vector<int> shown;
  EXPECT_THROW(MonParseTaskTable([&](int c, int r) { return table.Cell(c, r); }, parsed,
                                 [&](int row, bool) { shown.push_back(row); }),
               Exception);
  EXPECT_EQ(parsed[7].Func, 0);
  EXPECT_EQ(parsed[1].Func, 0x81);     // columns 0 to 3 of every row were read
  EXPECT_EQ(parsed[1].Tariffs, 0x03);
  EXPECT_EQ(parsed[1].Value[0], 2);    // column 4 stopped at row 5
  EXPECT_EQ(parsed[5].ValueBits(), 0u);
  EXPECT_EQ(parsed[5].Func, 0x84);
  // 63 calls for clearing the rows, 4 x 63 for columns 0 to 3, and 4 for rows 1 to 4 of column 4:
  // 319 in all. The refused cell itself is not reported.
  EXPECT_EQ(shown.size(), size_t(63 + 4 * 63 + 4));
}

// The link form and the number are checked as a pair, since a number of 0 names no task.
TEST(MonTask, AZeroLinkNumberIsNoLink) {
  // "-" in "И/ИЛИ" with "0" in "Задание" loads as no link; a link form needs a number.
  TMonTasks tasks{};
  TStringTable table = Decoded(tasks);
  // Row 3 is an empty task with "-" in both link columns; only the number is changed, and "0" has
  // to mean the same as "-".
  table.SetCell(10, 3, QStringLiteral("0"));
  TMonTasks parsed{};
  Parse(table, parsed);
  EXPECT_EQ(parsed[3].Link, 0);
  // With a link form present, the same "0" is refused.
  table.SetCell(9, 3, QStringLiteral("И акт."));
  EXPECT_THROW(Parse(table, parsed), Exception);
}

}  // namespace
