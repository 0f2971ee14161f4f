// The in-place editor's rules: what each column's editor opens with, what applying it stores,
// and the hints.
#include "grid_text.h"
#include "mon_editor.h"
#include "mon_test_records.h"
#include "qstring_print.h"

#include <gtest/gtest.h>

namespace {

// Passed to MonApplyEditor in place of the PC's clock, so the date and time function gets a start
// value the test can compare.
const QDateTime Now(QDate(2026, 12, 17), QTime(10, 20, 30));

// What a list editor returns: a position in its list, the other fields left at their defaults.
// Position -1 stands for no choice.
TMonEditorValue Item(int item) {
  TMonEditorValue v;
  v.Item = item;
  return v;
}

// What a number editor returns: the text as typed and the position in the unit list. For voltage,
// 0 is В, 1 is кВ and 2 is МВ.
TMonEditorValue Number(const char* text, int unit) {
  TMonEditorValue v;
  v.Text = QString::fromUtf8(text);
  v.Unit = unit;
  return v;
}

// VoltageTask serves as a record with every kind of field filled in, so the checks below show
// which fields the change resets and which it leaves.
TEST(MonEditor, ChangingTheFunctionResetsTheOtherFields) {
  TMonTask t = VoltageTask();
  MonApplyEditor(2, t, Item(mfEnergy), Now);
  // Bit 7, the enabled mark, is carried over: 0x86 becomes 0x89.
  EXPECT_EQ(t.Func, 0x89);
  EXPECT_EQ(t.DurationSeconds(), 0);
  EXPECT_EQ(t.ValueBits(), 0u);
  EXPECT_EQ(t.Param1, 0);
  EXPECT_EQ(t.Param2, 0);
  // Energy starts with accumulation 2, "за 30 мин.", and not with 0, which its list does not
  // offer.
  EXPECT_EQ(t.Param3, 2);
  // The bits 0x02 (">") and 0x20 (link to an output) are cleared; archive 0x01, ИЛИ 0x04 and kilo
  // 0x08 stay.
  EXPECT_EQ(t.FlagBits(), 0x01 | 0x04 | 0x08);  // "<", a link to task 5
  // The byte itself is unchanged. Without flag 0x20 its number 5 now means task 5 instead of
  // output LQ-.
  EXPECT_EQ(t.Link, 0x85);
  EXPECT_EQ(t.Tariffs, 0x03);
  EXPECT_EQ(t.Output, 0x88);
  EXPECT_EQ(MonTaskTexts(1, t)[10], "5");

  // A task or an output starts with value 1, because 0 would name none. Current and losses start
  // on phase A, and losses also get period 2.
  const struct {
    int func, value, p1, p3;
  } resets[] = {{mfTask, 1, 0, 0}, {mfRelay, 1, 0, 0}, {mfCurrent, 0, 1, 0}, {mfLosses, 0, 1, 2}, {mfState, 0, 0, 0}};
  for (const auto& r : resets) {
    TMonTask x = VoltageTask();
    MonApplyEditor(2, x, Item(r.func), Now);
    EXPECT_EQ(int(x.ValueBits()), r.value) << r.func;
    EXPECT_EQ(x.Param1, r.p1) << r.func;
    EXPECT_EQ(x.Param3, r.p3) << r.func;
  }
  // The date and time function starts at the PC's present time.
  TMonTask d = VoltageTask();
  MonApplyEditor(2, d, Item(mfDateTime), Now);
  EXPECT_EQ(MonDateTimeText(d), "17-12-2026  10:20:30");
  // Choosing the same function changes nothing.
  TMonTask same = VoltageTask();
  MonApplyEditor(2, same, Item(mfVoltage), Now);
  EXPECT_EQ(same, VoltageTask());
}

// Both records start as VoltageTask. The case's function makes the expected change on one,
// MonApplyEditor works on the other, and the whole 16 bytes are compared, so a change to a
// neighbouring field fails too.
TEST(MonEditor, ApplyingEachColumnChangesItsField) {
  struct Case {
    const char* what;
    int col;
    TMonEditorValue value;
    std::function<void(TMonTask&)> expect;  // the expected change on VoltageTask()
  };
  TMonEditorValue tariffs;
  tariffs.Mask = 0x81;
  const Case cases[] = {
      {"tariffs", 1, tariffs, [](TMonTask& t) { t.Tariffs = 0x81; }},
      {"less", 3, Item(0), [](TMonTask& t) { t.SetFlag(1, false); }},
      {"12,5 kV", 4, Number("12,5", 1), [](TMonTask& t) { t.SetValueFloat(12.5f); }},
      {"12.5 MV", 4, Number("12.5", 2),
       [](TMonTask& t) {
         t.SetValueFloat(12.5f);
         // Both unit bits are cleared before the new one is set; otherwise kilo (0x08) would stay
         // next to mega (0x10).
         t.SetFlagBits(uint16_t((t.FlagBits() & ~0x18) | 0x10));
       }},
      {"letters", 4, Number("abc", 0),
       [](TMonTask& t) {
         // The editor takes text that is no number as 0 and does not refuse it, in contrast to the
         // table parser. Unit 0 then clears both unit bits.
         t.SetValueFloat(0);
         t.SetFlagBits(uint16_t(t.FlagBits() & ~0x18));
       }},
      {"70000 s", 5, Number("70000", 0), [](TMonTask& t) { t.SetDuration(65535); }},
      {"-5 s", 5, Number("-5", 0), [](TMonTask& t) { t.SetDuration(0); }},
      {"2.9 s", 5, Number("2.9", 0), [](TMonTask& t) { t.SetDuration(2); }},
      {"phase B", 6, Item(1), [](TMonTask& t) { t.Param1 = 2; }},
      {"И акт. keeps no output number 5", 9, Item(0),
       [](TMonTask& t) {
         // The link changes from an output to a task, so number 5 must go: kept, it would silently
         // point to task 5, which nobody chose.
         t.SetFlagBits(uint16_t(t.FlagBits() & ~0x24));
         t.Link = 0x00;
       }},
      {"ИЛИ выкл. keeps the output", 9, Item(7), [](TMonTask&) {}},
      {"И вкл. keeps the output", 9, Item(4),
       [](TMonTask& t) {
         // Still an output, so number 5 stays. Dropping ИЛИ clears flag 2, and "вкл." instead of
         // "выкл." clears bit 7: 0x85 becomes 0x05.
         t.SetFlag(2, false);
         t.Link = 0x05;
       }},
      {"no item clears the form", 9, Item(-1),
       [](TMonTask& t) {
         // No choice has the same effect as item 0, "И акт.".
         t.SetFlagBits(uint16_t(t.FlagBits() & ~0x24));
         t.Link = 0x00;
       }},
      {"link LP+", 10, Item(2), [](TMonTask& t) { t.Link = 0x82; }},
      {"no archive", 11, Item(0), [](TMonTask& t) { t.SetFlag(0, false); }},
      {"output LED", 12, Item(1), [](TMonTask& t) { t.Output = 0x81; }},
      {"level '0'", 13, Item(0), [](TMonTask& t) { t.Output = 0x08; }},
      {"item outside the list", 12, Item(9), [](TMonTask&) {}},
      {"no parameter 2 for voltage", 7, Item(1), [](TMonTask&) {}},
  };
  for (const Case& c : cases) {
    // For an item outside the list, or a column the function does not use, the expected record
    // stays as it was.
    TMonTask t = VoltageTask(), expected = VoltageTask();
    c.expect(expected);
    MonApplyEditor(c.col, t, c.value, Now);
    // Printed as hex, so a mismatch shows which byte differs.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(&t), 16).toHex(' '),
              QByteArray(reinterpret_cast<const char*>(&expected), 16).toHex(' '))
        << c.what;
  }
}

// The item number works like three bits: 1 for inactive or off, 2 for ИЛИ, 4 for an output. Item 3
// is thus "ИЛИ неакт." and item 5 is "И выкл.". The linked number is kept while bit 4 stays the
// same and cleared when it changes.
TEST(MonEditor, TaskLinkSwitchesKeepOrClearTheNumber) {
  TMonTask t;
  t.Func = 0x81;
  t.Link = 0x8C;  // inactive task 12
  MonApplyEditor(9, t, Item(2), Now);  // ИЛИ акт.: still a task, number kept
  EXPECT_EQ(t.Link, 0x0C);
  EXPECT_TRUE(t.Flag(2));
  MonApplyEditor(9, t, Item(3), Now);  // ИЛИ неакт.
  EXPECT_EQ(t.Link, 0x8C);
  MonApplyEditor(9, t, Item(5), Now);  // И выкл.: to an output, number cleared, bit 7 kept
  // Number 12 is dropped and bit 7 is left, since both "неакт." and "выкл." are written with it.
  EXPECT_EQ(t.Link, 0x80);
  EXPECT_TRUE(t.Flag(5));
}

// Opening only translates a field into a list position or a text; the positions are often not the
// stored values, which the cases below bring out.
TEST(MonEditor, EditorsOpenOnTheRecordsValues) {
  TMonTask t = VoltageTask();
  EXPECT_EQ(MonOpenEditor(0, t).Kind, TMonEditorKind::None);
  EXPECT_EQ(MonOpenEditor(1, t).Kind, TMonEditorKind::Tariffs);
  EXPECT_EQ(MonOpenEditor(1, t).Mask, 0x03);
  EXPECT_EQ(MonOpenEditor(2, t).Item, mfVoltage);
  EXPECT_EQ(MonOpenEditor(3, t).Items, QStringList({"<", ">"}));
  EXPECT_EQ(MonOpenEditor(3, t).Item, 1);
  const TMonEditor value = MonOpenEditor(4, t);
  EXPECT_EQ(value.Kind, TMonEditorKind::Number);
  // The number comes without its unit, which is preselected in the separate list: flag 0x08 gives
  // position 1, "кВ".
  EXPECT_EQ(value.Text, "250");
  EXPECT_EQ(value.Units, QStringList({"В", "кВ", "МВ"}));
  EXPECT_EQ(value.Unit, 1);
  EXPECT_EQ(value.UnitWidth, 75);
  EXPECT_EQ(MonOpenEditor(5, t).Units, QStringList({"с"}));
  EXPECT_EQ(MonOpenEditor(5, t).Text, "10");
  // The voltage list starts with phase A, so the position is the phase mask less one: mask 7, all
  // three phases, opens at 6.
  EXPECT_EQ(MonOpenEditor(6, t).Item, 6);  // "фаза A/B/C"
  EXPECT_EQ(MonOpenEditor(7, t).Kind, TMonEditorKind::None);
  EXPECT_EQ(MonOpenEditor(9, t).Item, 7);  // ИЛИ выкл.
  EXPECT_EQ(MonOpenEditor(10, t).Item, 5);
  EXPECT_EQ(MonOpenEditor(12, t).Items.value(MonOpenEditor(12, t).Item), "RL3");
  // Bit 7 of the output byte 0x88 is the level, here '1'.
  EXPECT_EQ(MonOpenEditor(13, t).Item, 1);

  // Power types: six with an averaging time, four without; reactive units for "Q±".
  TMonTask power;
  power.Func = mfPower;
  // Type 5 is "Q±". Together with averaging (Param3 = 1) it is a valid type, and the choice of
  // phases falls away.
  power.Param2 = 5;
  power.Param3 = 1;
  EXPECT_EQ(MonOpenEditor(7, power).Items.size(), 6);
  EXPECT_EQ(MonOpenEditor(4, power).Units, QStringList({"вар", "квар", "Мвар"}));
  EXPECT_EQ(MonOpenEditor(6, power).Kind, TMonEditorKind::None);
  // Param3 = 0 is instantaneous power: the two ± types are no longer offered, and the phases
  // return with "суммарная" in first place.
  power.Param2 = 1, power.Param3 = 0;
  EXPECT_EQ(MonOpenEditor(7, power).Items.size(), 4);
  EXPECT_EQ(MonOpenEditor(6, power).Items.first(), "суммарная");
  TMonTask energy;
  energy.Func = mfEnergy;
  // Type 7, "R+ - R-", is reactive as well and therefore takes the units in вар•ч.
  energy.Param2 = 7;
  EXPECT_EQ(MonOpenEditor(4, energy).Units, QStringList({"вар•ч", "квар•ч", "Мвар•ч"}));
  EXPECT_EQ(MonOpenEditor(8, energy).Item, 0);  // accumulation 0 opens on the first
  TMonTask state;
  state.Func = mfState;
  // A state's code is not its position in the list: code 124 is looked up by its label here, and
  // choosing position 7 below stores code 100.
  state.SetValueBits(124);
  EXPECT_EQ(MonOpenEditor(4, state).Items.value(MonOpenEditor(4, state).Item), "Изм.индикации");
  MonApplyEditor(4, state, Item(7), Now);
  EXPECT_EQ(state.ValueInt(), 100);
}

// Too large a time part goes to its maximum: hour 24 becomes 23, minute 60 becomes 59. A day
// beyond the end of a valid month goes to its last day, 28 for February 2009. Day 0 or month 0,
// and day 32 with month 13, lead to 1 January.
TEST(MonEditor, AnUnshowableDateOpensClampedAndOnlyApplyingStoresIt) {
  const struct {
    uint8_t sec, min, hour, day, month;
    const char* date;
    const char* time;
  } cases[] = {{0, 0, 24, 1, 1, "01-01-2009", "23:00:00"},  {60, 60, 5, 1, 1, "01-01-2009", "05:59:59"},
               {0, 0, 0, 31, 2, "28-02-2009", "00:00:00"},  {0, 0, 0, 0, 0, "01-01-2009", "00:00:00"},
               {0, 0, 0, 32, 13, "01-01-2009", "00:00:00"}, {0, 0, 0, 29, 2, "28-02-2009", "00:00:00"}};
  for (const auto& c : cases) {
    TMonTask t;
    t.Func = mfDateTime;
    uint8_t* b = t.DateBytes();
    b[0] = c.sec, b[1] = c.min, b[2] = c.hour, b[3] = c.day, b[4] = c.month, b[5] = 9;
    // Kept to prove that opening the editor does not touch the record.
    const TMonTask before = t;
    const TMonEditor e = MonOpenEditor(4, t);
    ASSERT_EQ(e.Kind, TMonEditorKind::DateTime);
    EXPECT_EQ(e.Date.toString("dd-MM-yyyy"), c.date);
    EXPECT_EQ(e.Time.toString("HH:mm:ss"), c.time);
    EXPECT_EQ(t, before);
    // Applying the editor unchanged does alter such a record: the clamped date replaces the one
    // that could not be shown.
    MonApplyEditor(4, t, MonEditorValueOf(e), Now);
    EXPECT_EQ(MonDateTimeText(t), QString::fromUtf8(c.date) + "  " + c.time);
  }
}

// MonHint is given the record and also its decoded row, so the texts must come from the same
// record.
TEST(MonEditor, HintsPerColumn) {
  TMonTask t = VoltageTask();
  const QStringList cells = MonTaskTexts(1, t);
  const char* hints[] = {
      "Задание включено",
      "Действующие тарифы (AB)",
      "Выбор функции (Если Напряжение...)",
      "Если Напряжение больше...",
      "Если Напряжение больше 250 кВ",
      "Через 10 с",
      "Выбор фаз (фаза A/B/C)",
      "Без параметра 2",
      "Без параметра 3",
      "Или выключено Реле...",
      "Или выключено Реле LQ-",
      "При изменении состояния задания делать запись в архив",
      "Номер Реле управления нагрузкой",
      "Логический уровень включения Реле управления",
  };
  for (int c = 0; c < MonGridCols; ++c) EXPECT_EQ(MonHint(c, t, cells), QString::fromUtf8(hints[c])) << c;

  TMonTask empty;
  const QStringList emptyCells = MonTaskTexts(1, empty);
  const char* emptyHints[] = {"Задание выключено", "Действующие тарифы (Без учета тарифов)",
                              "Выбор функции (Без условия)", "Без условия", "Без условия", "Мгновенно",
                              "Без параметра 1", "Без параметра 2", "Без параметра 3", "И активно Задание...",
                              "Без учета другого Задания/Реле",
                              "При изменении состояния задания не делать запись в архив"};
  // For the empty record the comparison stops before the two output columns, 12 and 13.
  for (int c = 0; c < 12; ++c) EXPECT_EQ(MonHint(c, empty, emptyCells), QString::fromUtf8(emptyHints[c])) << c;

  TMonTask event;
  event.Func = mfState;
  event.SetValueBits(110);
  event.SetDuration(4);
  const QStringList eventCells = MonTaskTexts(1, event);
  EXPECT_EQ(MonHint(4, event, eventCells), "Если Состояние 'Изм.пароля'");
  // For this event the 4 seconds concern the cancelling; its activation is immediate.
  EXPECT_EQ(MonHint(5, event, eventCells), "Мгновенно при активации, через 4 с при отмене");
  TMonTask task;
  task.Func = mfTask;
  // Value 0 names no task, so the hint asks for one.
  EXPECT_EQ(MonHint(4, task, MonTaskTexts(1, task)), "Выберите номер Задания");
  TMonTask unknown;
  // Function 40 has no name, and the hint is empty rather than half a sentence.
  unknown.Func = 40;
  EXPECT_EQ(MonHint(3, unknown, MonTaskTexts(1, unknown)), "");
  TMonTask power;
  power.Func = mfPower;
  // Type 9 lies outside the power types. The threshold's hint is empty, since its unit depends on
  // the type, yet the phase hint still works with Param3 = 0.
  power.Param2 = 9;
  EXPECT_EQ(MonHint(4, power, MonTaskTexts(1, power)), "");
  EXPECT_EQ(MonHint(6, power, MonTaskTexts(1, power)), "Выбор фаз (Суммарная мощность)");
}

}  // namespace
