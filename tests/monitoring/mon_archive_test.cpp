// The monitoring archive's row texts and sentences, and the outputs' texts and requests.
#include "grid_text.h"
#include "mon_archive.h"
#include "mon_outputs.h"
#include "qstring_print.h"

#include <gtest/gtest.h>

namespace {

// Builds an archive record for task 7. The time bytes run second, minute, hour, day, month, year,
// so they read 02-01-26 03:04:05. The fill function runs last and works on the copy of the task,
// so it can also override Func; an empty one is skipped.
TMonArchiveRecord Record(int func, std::function<void(TMonTask&)> fill = {}) {
  TMonArchiveRecord r;
  r.Task = 7;
  const uint8_t when[6] = {5, 4, 3, 2, 1, 26};
  std::copy(when, when + 6, r.Time);
  r.Copy.Func = uint8_t(func);
  if (fill) fill(r.Copy);
  return r;
}

// The cases go through the functions in order and then the special codes. Units come from flag
// bits 0x08 (kilo) and 0x10 (mega). The link's tail depends on flag 0x04 (ИЛИ instead of И), flag
// 0x20 (output instead of task) and bit 7 of Link (inactive or off): flags 0x24 with Link 0x86
// give "ИЛИ выключено Реле RL1", since the low bits, 6, are RL1.
TEST(MonArchive, EveryFunctionHasItsSentence) {
  const struct {
    // Parts that make no sense are left out of the sentence. Losses of type 3 lose type, phase,
    // period and unit, and instantaneous power drops the P± type. Code 0xFE mentions its duration,
    // or "постоянно" when that is 0, while codes 126 and 127 ignore duration and link.
    TMonArchiveRecord record;
    const char* text;
  } cases[] = {
      {Record(0x80), "Без условия"},
      {Record(1, [](TMonTask& t) { t.Value[0] = 0xC5, t.SetDuration(3); }), "Задание 5 неактивно в течение 3 с"},
      {Record(2,
              [](TMonTask& t) {
                uint8_t* b = t.DateBytes();
                // Year 9 is set although the sentence hides it: the yearly period chosen by Param3
                // = 5 turns the year into XXXX.
                b[0] = 0, b[1] = 30, b[2] = 8, b[3] = 15, b[4] = 3, b[5] = 9;
                t.Param3 = 5;
                // Flag 1 selects "больше"; without it the comparison reads "меньше".
                t.SetFlag(1, true);
              }),
       "Дата и время больше 15-03-XXXX  08:30:00 (Ежегодно)"},
      {Record(3, [](TMonTask& t) { t.SetValueBits(6), t.SetFlag(1, true); }), "Нет состояния 'Сбой часов'"},
      {Record(3, [](TMonTask& t) { t.SetValueBits(124); }), "Состояние 'Изм.индикации'"},
      {Record(3, [](TMonTask& t) { t.SetValueBits(50); }), "Состояние '50'"},
      {Record(4, [](TMonTask& t) { t.SetValueFloat(51), t.SetFlag(1, true); }), "Частота сети больше 51 Гц"},
      {Record(5, [](TMonTask& t) { t.SetValueFloat(-20); }), "Температура меньше -20 °C"},
      {Record(6, [](TMonTask& t) { t.SetValueFloat(250), t.SetFlag(1, true), t.Param1 = 1, t.SetDuration(10), t.Link = 3; }),
       "Напряжение фазы A больше 250 В в течение 10 с  И активно Задание 3"},
      {Record(7, [](TMonTask& t) { t.SetValueFloat(2), t.SetFlagBits(0x08); }), "Ток меньше 2 кА"},
      {Record(8, [](TMonTask& t) { t.SetValueFloat(5), t.SetFlagBits(0x0A), t.Param2 = 4, t.Param3 = 2; }),
       "Мощность активная P± 30 мин. усреднения больше 5 кВт"},
      {Record(8, [](TMonTask& t) { t.SetValueFloat(5), t.SetFlagBits(0x0A), t.Param2 = 4; }),
       "Мощность мгновенная суммарная больше 5 кВт"},
      {Record(8, [](TMonTask& t) { t.SetValueFloat(1), t.Param2 = 3, t.Param1 = 6; }),
       "Мощность реактивная Q- мгновенная фазы B/C меньше 1 вар"},
      {Record(9, [](TMonTask& t) { t.SetValueFloat(100), t.Param1 = 0x05, t.Param2 = 7, t.Param3 = 6, t.SetFlagBits(0x10); }),
       "Энергия реактивная R+ - R- тарифа AC суммарная меньше 100 Мвар•ч"},
      {Record(9, [](TMonTask& t) { t.SetValueFloat(1), t.Param3 = 1; }), "Энергия активная E+ бестарифная меньше 1 Вт•ч"},
      {Record(10, [](TMonTask& t) { t.SetValueFloat(7), t.Param1 = 4, t.Param2 = 1, t.Param3 = 4; }),
       "Потери U2 фазы C за месяц меньше 7 В•В•ч"},
      {Record(10, [](TMonTask& t) { t.SetValueFloat(7), t.Param2 = 3, t.Param3 = 6; }), "Потери меньше 7"},
      {Record(11, [](TMonTask& t) { t.Value[0] = 0x88, t.SetFlagBits(0x24), t.Link = 0x86; }),
       "Реле RL3 выключено  ИЛИ выключено Реле RL1"},
      {Record(0xFE, [](TMonTask& t) { t.Output = 0x87; }), "Ручное управление реле RL2 постоянно"},
      {Record(0xFE, [](TMonTask& t) { t.Output = 0x87, t.SetDuration(30); }), "Ручное управление реле RL2 в течение 30 с"},
      {Record(126, [](TMonTask& t) { t.Output = 0x87, t.SetDuration(30), t.Link = 3; }), "Ручное управление реле RL2"},
      {Record(127, [](TMonTask& t) { t.Link = 3; }), "Изменение конфигурации мониторинга"},
      {Record(40, [](TMonTask& t) { t.SetFlagBits(0x20), t.Link = 0x08; }), "Неизвестное событие (40)  И включено Реле RL3"},
  };
  for (const auto& c : cases) {
    const QString expected = QString::fromUtf8(c.text);
    EXPECT_EQ(MonArchiveDescription(c.record), expected) << c.text;
  }
}

// Bit 7 of Func tells the start of a task, marked "*", from its end. Bit 7 of Output is the level
// at the start, so 0x86 is RL1 going to '1'.
TEST(MonArchive, RowTextsShowTheMarkAndTheOutputLevel) {
  TMonArchiveRecord r = Record(0x86, [](TMonTask& t) { t.Output = 0x86, t.Tariffs = 0x81; });
  EXPECT_EQ(MonArchiveTexts(r).mid(0, 4), QStringList({"02-01-26 03:04:05", "*", "7", "AH"}));
  EXPECT_EQ(MonArchiveTexts(r)[5], "RL1 = '1'");
  r.Copy.Func = 0x06;  // the task ended: the output went to the other level
  EXPECT_EQ(MonArchiveTexts(r)[5], "RL1 = '0'");
  EXPECT_EQ(MonArchiveTexts(r)[1], "");
  // 126 is 0xFE without bit 7. Unlike an ordinary end, it shows no level.
  r.Copy.Func = 126;  // end of a manual switching
  EXPECT_EQ(MonArchiveTexts(r)[5], "");
  // Output 0 means that no output was chosen, so there is no level even at a start.
  r.Copy.Output = 0;
  r.Copy.Func = 0x86;
  EXPECT_EQ(MonArchiveTexts(r)[5], "");
  // A task number of 0 is shown as a blank.
  r.Task = 0;
  EXPECT_EQ(MonArchiveTexts(r)[2], "");
  EXPECT_EQ(MonArchiveTexts(MonArchiveDefault())[0], "01-01-01 00:00:00");
  EXPECT_EQ(MonArchiveIndex(0), 255);
  // Indexes count down from 255 as the rows go up: 255 - 62 = 193.
  EXPECT_EQ(MonArchiveIndex(62), 193);
}

// Bit 0 says whether the output is on, and bit 7 is the level that means "on". An output that is
// off therefore shows the opposite level: 0xC9 is on at '1', 0xC8 is off at '0', 0x48 is off at
// '1'. 0x41 differs from 0x49 only in bit 3 and gets neither state nor level. Of these states, the
// manual one, 0x78, shows its seconds.
TEST(MonOutputs, StatesShowAsTexts) {
  EXPECT_EQ(MonOutputTexts(0x49, 0), QStringList({"включено", "'0'", ""}));
  EXPECT_EQ(MonOutputTexts(0xC9, 0), QStringList({"включено", "'1'", ""}));
  EXPECT_EQ(MonOutputTexts(0x48, 0), QStringList({"выключено", "'1'", ""}));
  EXPECT_EQ(MonOutputTexts(0xC8, 0), QStringList({"выключено", "'0'", ""}));
  EXPECT_EQ(MonOutputTexts(0x78, 12), QStringList({"вручную", "'1'", "12"}));
  EXPECT_EQ(MonOutputTexts(0x41, 0), QStringList({"-", "", ""}));
}

// The steps form a ring: 0x48, 0x78 (to '1'), 0x58 (to '0') and back to 0x48, where no request is
// left.
TEST(MonOutputs, RequestsCycleAndTheirSecondsAreHeldToAByte) {
  uint8_t state = 0x48;
  QString changeTo, seconds = QStringLiteral("7");
  MonStepRequest(state, changeTo, seconds);
  EXPECT_EQ(state, 0x78);
  EXPECT_EQ(changeTo, "'1'");
  // The first step overwrites whatever stood there, here "7", with the default of 3 seconds.
  EXPECT_EQ(seconds, "3");
  seconds = QStringLiteral("9");
  MonStepRequest(state, changeTo, seconds);
  EXPECT_EQ(state, 0x58);
  EXPECT_EQ(changeTo, "'0'");
  // From one request to the other the entered seconds are kept; they are cleared when the ring
  // closes.
  EXPECT_EQ(seconds, "9");
  MonStepRequest(state, changeTo, seconds);
  EXPECT_EQ(state, 0x48);
  EXPECT_EQ(changeTo, "");
  EXPECT_EQ(seconds, "");

  const struct {
    const char* text;
    int seconds;
  } cases[] = {{"300", 255}, {"-1", 3}, {"abc", 3}, {"", 3}, {"0", 0}, {"255", 255}, {"99999999999999999999", 255}, {"12", 12}};
  for (const auto& c : cases) EXPECT_EQ(MonRequestSeconds(QString::fromUtf8(c.text)), c.seconds) << c.text;
}

}  // namespace
