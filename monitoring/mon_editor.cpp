/*
 * Maps the cells of the monitoring task table to in-place editors and back. MonOpenEditor
 * describes the editor for a column from the task's current bytes, MonEditorValueOf takes the
 * starting value out of that description, and MonApplyEditor writes an edited value into the task.
 * MonHint words the hint for the same columns. Nothing is stored here: applying rebuilds the
 * editor from the column and the task, so both must be the ones it was opened for. Each offset
 * between a list index and a stored code appears in both opening and applying, and the two have to
 * stay inverse.
 */
#include "mon_editor.h"

#include <algorithm>

namespace {

// Copies names from index from up to but not including to; a negative to means the whole table.
template <typename Names>
QStringList ListOf(const Names& names, int from = 0, int to = -1) {
  QStringList l;
  const int end = to < 0 ? int(names.size()) : to;
  for (int i = from; i < end; ++i) l << names.at(size_t(i));
  return l;
}

// Both ends are included, unlike ListOf, so Numbers(1, 63) gives 63 items and item k stands for
// number k + 1.
QStringList Numbers(int from, int to) {
  QStringList l;
  for (int i = from; i <= to; ++i) l << QString::number(i);
  return l;
}

// Phase code 0 is left out, so item k stands for code k + 1. Voltage, current and losses shift by
// one for this; power puts its total in front and needs no shift.
QStringList PhaseTexts() {
  QStringList l;
  for (int i = 1; i < 8; ++i) l << QStringLiteral("фаза ") + MonPhaseNames[i];
  return l;
}

// The index is three bits: 4 for an output instead of a task, 2 for ИЛИ instead of И, 1 for
// negation. Index 5 is thus "И выкл.". Opening and applying column 9 both work on these bits, so
// the order is fixed.
const QStringList LinkForms = {"И акт.", "И неакт.", "ИЛИ акт.", "ИЛИ неакт.", "И вкл.", "И выкл.", "ИЛИ вкл.", "ИЛИ выкл."};

// An item outside the list becomes -1, no selection, so a record with an odd code still opens. The
// check reads e.Items because items has already been moved from.
TMonEditor List(QStringList items, int item) {
  TMonEditor e;
  e.Kind = TMonEditorKind::List;
  e.Items = std::move(items);
  e.Item = item >= 0 && item < e.Items.size() ? item : -1;
  return e;
}

// Relies on the threshold functions being numbered without gaps from mfFrequency to mfLosses.
bool IsThreshold(int f) { return f >= mfFrequency && f <= mfLosses; }

}  // namespace

// Which editor a cell gets depends on the task's function as well as the column, and Kind None
// means the cell cannot be edited.
TMonEditor MonOpenEditor(int col, const TMonTask& t) {
  const int f = t.Function();
  TMonEditor none;
  switch (col) {
    case 1: {
      TMonEditor e;
      e.Kind = TMonEditorKind::Tariffs;
      e.Mask = t.Tariffs;
      return e;
    }
    case 2: return List(ListOf(MonFunctionNames), f);
    case 3:
      // For tasks and relays the negation is bit 7 of the first value byte, beside the number; the
      // other functions keep their comparison in flag 1.
      if (f == mfTask) return List({"акт.", "неакт."}, (t.Value[0] >> 7) & 1);
      if (f == mfRelay) return List({"вкл.", "выкл."}, (t.Value[0] >> 7) & 1);
      if (f == mfState) return List({"=", "!="}, t.Flag(1));
      if (f == mfDateTime || IsThreshold(f)) return List({"<", ">"}, t.Flag(1));
      return none;
    case 4:
      if (f == mfTask) return List(Numbers(1, 63), (t.Value[0] & 0x3F) - 1);
      if (f == mfRelay) {
        const int n = t.Value[0] & 0x7F;
        return List(ListOf(MonOutputNames, 1), n >= 1 && n <= 8 ? n - 1 : -1);
      }
      if (f == mfState) {
        const int32_t code = t.ValueInt();
        // Two code ranges share one list: 0 to 6 keep their index, and 100 to 124 follow as items
        // 7 to 31. Any other code opens on item 0.
        const int item = code >= 0 && code <= 6 ? code : code >= 100 && code <= 124 ? code - 93 : 0;
        return List(ListOf(MonMeterStateNames) + ListOf(MonEventNames), item);
      }
      if (f == mfDateTime) {
        // Month, day, hour, minute and second each held to their range, the day to its month.
        const uint8_t* b = t.DateBytes();
        const int month = b[4] >= 1 && b[4] <= 12 ? b[4] : 1;
        const int year = 2000 + b[5];
        // The month is settled first because the day limit depends on it: day 31 in month 2 of
        // 2023 opens as 28. A day outside 1 to 31 opens as 1.
        const int day = b[3] >= 1 && b[3] <= 31 ? std::min<int>(b[3], QDate(year, month, 1).daysInMonth()) : 1;
        TMonEditor e;
        e.Kind = TMonEditorKind::DateTime;
        e.Date = QDate(year, month, day);
        e.Time = QTime(std::min<int>(b[2], 23), std::min<int>(b[1], 59), std::min<int>(b[0], 59));
        return e;
      }
      if (IsThreshold(f)) {
        TMonEditor e;
        e.Kind = TMonEditorKind::Number;
        e.Text = MonFloatText(t.ValueFloat());
        e.Units = MonValueUnits(t);
        // Scale 3, or one the quantity has no unit for, opens on the first unit.
        e.Unit = t.UnitScale() == 3 || t.UnitScale() >= e.Units.size() ? 0 : t.UnitScale();
        e.UnitWidth = 75;
        return e;
      }
      return none;
    case 5:
      // For the date function this column holds the repeat period from Param3, not a duration.
      if (f == mfDateTime) return List(ListOf(MonPeriodNames), t.Param3);
      if (f >= mfTask && f <= mfRelay) {
        TMonEditor e;
        e.Kind = TMonEditorKind::Number;
        e.Text = QString::number(t.DurationSeconds());
        e.Units = QStringList{QStringLiteral("с")};
        e.UnitWidth = 45;
        return e;
      }
      return none;
    case 6:
      if (f == mfVoltage || f == mfCurrent || f == mfLosses) return List(PhaseTexts(), t.Param1 - 1);
      // Phases can be chosen for instantaneous power only; item 0 is the total, so Param1 is the
      // index itself.
      if (f == mfPower && t.Param3 == 0) return List(QStringList{"суммарная"} + PhaseTexts(), t.Param1);
      if (f == mfEnergy) {
        TMonEditor e;
        e.Kind = TMonEditorKind::Tariffs;
        e.Mask = t.Param1;
        return e;
      }
      return none;
    case 7:
      // Averaged power offers six types, instantaneous power four. A type 4 or 5 left over from
      // averaging opens with nothing selected.
      if (f == mfPower) return List(ListOf(MonPowerTypeNames, 0, t.Param3 ? 6 : 4), t.Param2);
      if (f == mfEnergy) return List(ListOf(MonEnergyTypeNames), t.Param2);
      if (f == mfLosses) return List(ListOf(MonLossTypeNames), t.Param2);
      return none;
    case 8:
      if (f == mfPower) return List(ListOf(MonAveragingNames), t.Param3);
      // Accumulation codes begin at 2, so code 4 opens on item 2. A code outside the range opens
      // on the first item; losses have only four choices.
      if (f == mfEnergy) return List(ListOf(MonAccumulationNames), t.Param3 >= 2 && t.Param3 <= 6 ? t.Param3 - 2 : 0);
      if (f == mfLosses) return List(ListOf(MonAccumulationNames, 0, 4), t.Param3 >= 2 && t.Param3 <= 5 ? t.Param3 - 2 : 0);
      return none;
    case 9: return List(LinkForms, 4 * t.Flag(5) + 2 * t.Flag(2) + ((t.Link >> 7) & 1));
    case 10:
      if (t.Flag(5)) {
        const int n = t.Link & 0x7F;
        return List(ListOf(MonOutputNames), n <= 8 ? n : -1);
      }
      // The leading "-" stands for number 0, no link, which makes the item equal to the stored
      // number.
      return List(QStringList{"-"} + Numbers(1, 63), t.Link & 0x3F);
    case 11: return List({"нет", "да"}, t.Flag(0));
    case 12: {
      // A number above 8 opens on "-", which the record gets only when the editor is applied.
      const int n = t.Output & 0x7F;
      return List(ListOf(MonOutputNames), n <= 8 ? n : 0);
    }
    case 13: return List({"'0'", "'1'"}, (t.Output >> 7) & 1);
    default: return none;
  }
}

// Gives the value an editor holds before the user touches it, in the form MonApplyEditor takes.
TMonEditorValue MonEditorValueOf(const TMonEditor& e) {
  TMonEditorValue v;
  v.Item = e.Item;
  v.Text = e.Text;
  v.Unit = e.Unit;
  v.Date = e.Date;
  v.Time = e.Time;
  v.Mask = e.Mask;
  return v;
}

// Stores one edited value in the task. The time now serves only as the starting date when the
// function is changed to date and time.
void MonApplyEditor(int col, TMonTask& t, const TMonEditorValue& v, const QDateTime& now) {
  const TMonEditor e = MonOpenEditor(col, t);
  if (e.Kind == TMonEditorKind::None) return;
  const bool inList = v.Item >= 0 && v.Item < e.Items.size();
  // Without a valid list item the task stays as it is. Column 9 is let through: there a missing
  // item clears the link's form bits, which is the first form, "И акт.".
  if (e.Kind == TMonEditorKind::List && !inList && col != 9) return;
  const int f = t.Function();
  const int item = v.Item;
  auto setBit7 = [](uint8_t& b, bool on) { b = on ? b | 0x80 : b & 0x7F; };
  switch (col) {
    case 1: t.Tariffs = v.Mask; return;
    case 2: {
      // Choosing the same function again must not wipe its value and parameters, which the lines
      // below reset.
      if (item == f) return;
      // Bit 7 is not part of the function number and has to survive the change.
      t.Func = uint8_t((t.Func & 0x80) | item);
      t.SetDuration(0);
      // Task and relay numbers start at 1, so a zero value would match no item in their lists.
      t.SetValueBits(item == mfTask || item == mfRelay ? 1 : 0);
      if (item == mfDateTime) {
        uint8_t* b = t.DateBytes();
        const QDate d = now.date();
        const QTime tm = now.time();
        b[0] = uint8_t(tm.second()), b[1] = uint8_t(tm.minute()), b[2] = uint8_t(tm.hour());
        b[3] = uint8_t(d.day()), b[4] = uint8_t(d.month()), b[5] = uint8_t(std::clamp(d.year() - 2000, 0, 255));
      }
      // These defaults are the first items of the new function's lists: phase code 1 where there
      // is no total, and accumulation code 2 where codes start at 2.
      t.Param1 = item == mfVoltage || item == mfCurrent || item == mfLosses ? 1 : 0;
      t.Param2 = 0;
      t.Param3 = item == mfEnergy || item == mfLosses ? 2 : 0;
      t.SetFlag(1, false);
      t.SetFlag(5, false);
      return;
    }
    case 3:
      if (f == mfTask || f == mfRelay) setBit7(t.Value[0], item == 1);
      else t.SetFlag(1, item == 1);
      return;
    case 4:
      switch (f) {
        case mfTask:
        // The number is rewritten while the negation bit is kept: item 4 on a negated task gives
        // 0x85, task 5.
        case mfRelay: t.SetValueBits(uint32_t((t.Value[0] & 0x80) | (item + 1))); return;
        // Undoes the shift made on opening: item 7 becomes code 100 and item 31 code 124.
        case mfState: t.SetValueBits(uint32_t(item <= 6 ? item : item + 93)); return;
        case mfDateTime: {
          // An invalid date or time leaves all six bytes untouched rather than storing part of
          // them.
          if (!v.Date.isValid() || !v.Time.isValid()) return;
          uint8_t* b = t.DateBytes();
          b[0] = uint8_t(v.Time.second()), b[1] = uint8_t(v.Time.minute()), b[2] = uint8_t(v.Time.hour());
          b[3] = uint8_t(v.Date.day()), b[4] = uint8_t(v.Date.month());
          b[5] = uint8_t(std::clamp(v.Date.year() - 2000, 0, 255));
          return;
        }
        default: {
          t.SetValueFloat(MonTextToThreshold(v.Text));
          const int unit = v.Unit >= 0 && v.Unit < e.Units.size() ? v.Unit : 0;
          // The unit sits in bits 3 and 4 of the flags, so unit 2 is stored as 0x10 and the other
          // flags are kept.
          t.SetFlagBits(uint16_t((t.FlagBits() & ~0x18) | unit << 3));
          return;
        }
      }
    case 5:
      if (f == mfDateTime) t.Param3 = uint8_t(item);
      else t.SetDuration(MonTextToDuration(v.Text));
      return;
    case 6:
      if (f == mfEnergy) t.Param1 = v.Mask;
      else t.Param1 = uint8_t(f == mfPower ? item : item + 1);
      return;
    case 7: t.Param2 = uint8_t(item); return;
    case 8: t.Param3 = uint8_t(f == mfPower ? item : item + 2); return;
    case 9: {
      const bool wasOutput = t.Flag(5);
      const bool output = inList && item >= 4;
      t.SetFlag(5, output);
      t.SetFlag(2, inList && (item & 2));
      setBit7(t.Link, inList && (item & 1));
      const int n = t.Link & 0x7F;
      // A number means something else once the link changes between task and output, so it is
      // reset to 0 and only the negation stays. Going from "И акт." with task 5 to "И выкл."
      // leaves Link at 0x80. A number too large for its kind is reset as well.
      if (wasOutput != output || (output ? n > 8 : n > 63)) t.Link &= 0x80;
      return;
    }
    case 10: t.Link = uint8_t((t.Link & 0x80) | item); return;
    case 11: t.SetFlag(0, item == 1); return;
    case 12: t.Output = uint8_t((t.Output & 0x80) | item); return;
    case 13: setBit7(t.Output, item == 1); return;
    default: return;
  }
}

// Words the hint from the task's codes and the row's displayed texts; cells must belong to the
// same task. An empty result means there is no hint.
QString MonHint(int col, const TMonTask& t, const QStringList& cells) {
  const int f = t.Function();
  const QString cell = cells.value(col);
  const QString name = f <= 11 ? MonFunctionNames[f] : QString();
  // Mirrors column 3 of the editor: negation in the value byte for task and relay, flag 1 for the
  // rest.
  const bool bit = (f == mfTask || f == mfRelay) ? (t.Value[0] & 0x80) : t.Flag(1);
  // Columns 3 to 8 take their meaning from the function, so an unknown one gets no hint; the
  // remaining columns do not need it.
  if (col >= 3 && col <= 8 && f > 11) return QString();
  auto arg = [&](const char* text) { return QString::fromUtf8(text).arg(cell); };
  auto pick = [&](const char* set, const char* clear) { return QString::fromUtf8(bit ? set : clear); };
  switch (col) {
    case 0: return t.Enabled() ? QStringLiteral("Задание включено") : QStringLiteral("Задание выключено");
    case 1:
      return t.Tariffs ? QStringLiteral("Действующие тарифы (") + MonTariffLetters(t.Tariffs) + QLatin1Char(')')
                       : QStringLiteral("Действующие тарифы (Без учета тарифов)");
    case 2:
      if (f == mfNone) return QStringLiteral("Выбор функции (Без условия)");
      if (f > 11) return QString();
      return QStringLiteral("Выбор функции (Если %1...)").arg(name);
    case 3:
      switch (f) {
        case mfNone: return QStringLiteral("Без условия");
        case mfTask: return pick("Если неактивно Задание...", "Если активно Задание...");
        case mfDateTime: return pick("Если Дата и Время больше...", "Если Дата и Время меньше...");
        case mfState: return pick("Если нет Состояния ...", "Если Состояние ...");
        case mfRelay: return pick("Если выключено Реле...", "Если включено Реле...");
        default: return QString::fromUtf8(bit ? "Если %1 больше..." : "Если %1 меньше...").arg(name);
      }
    case 4:
      switch (f) {
        case mfNone: return QStringLiteral("Без условия");
        case mfTask:
          if (!(t.Value[0] & 0x3F)) return QStringLiteral("Выберите номер Задания");
          return arg(bit ? "Если неактивно Задание %1" : "Если активно Задание %1");
        case mfDateTime: return arg(bit ? "Если Дата и Время больше %1" : "Если Дата и Время меньше %1");
        case mfState: return arg(bit ? "Если нет Состояния '%1'" : "Если Состояние '%1'");
        case mfRelay: {
          const int n = t.Value[0] & 0x7F;
          if (n < 1 || n > 8) return QStringLiteral("Выберите номер Реле");
          return arg(bit ? "Если выключено Реле %1" : "Если включено Реле %1");
        }
        default: {
          // The threshold hint is given only when the type code is one that the function, and for
          // power its averaging, allows.
          const bool shown = f <= mfCurrent || (f == mfPower && (t.Param2 < 4 || (t.Param2 <= 5 && t.Param3 != 0))) ||
                             (f == mfEnergy && t.Param2 < 8) || (f == mfLosses && t.Param2 < 2);
          if (!shown) return QString();
          // Passing both texts in one arg call replaces them together, so a percent sign within
          // the name cannot be taken for a marker.
          return QString::fromUtf8(bit ? "Если %1 больше %2" : "Если %1 меньше %2").arg(name, cell);
        }
      }
    case 5: {
      if (f == mfNone) return QStringLiteral("Мгновенно");
      if (f == mfDateTime) return t.Param3 <= 5 ? MonPeriodNames[t.Param3] : QStringLiteral(" ");
      if (cell.isEmpty() || cell == QStringLiteral(" ") || t.DurationSeconds() == 0) return QStringLiteral("Мгновенно");
      // For states other than codes 0 to 6 the duration delays only the cancelling, so the hint
      // tells activation and cancelling apart.
      if (f == mfState && !(t.ValueInt() >= 0 && t.ValueInt() <= 6))
        return arg("Мгновенно при активации, через %1 при отмене");
      return arg("Через %1");
    }
    case 6:
      switch (f) {
        case mfVoltage:
        case mfCurrent:
        case mfLosses: return arg("Выбор фаз (%1)");
        case mfPower:
          if (t.Param3 != 0) return QStringLiteral("Без параметра 1");
          return t.Param1 & 7 ? arg("Выбор фаз (%1)") : QStringLiteral("Выбор фаз (Суммарная мощность)");
        case mfEnergy:
          return t.Param1 ? arg("Выбор тарифных значений энергии (%1)")
                          : QStringLiteral("Выбор тарифных значений энергии (Бестарифная энергия)");
        default: return QStringLiteral("Без параметра 1");
      }
    case 7:
      if (f == mfPower) return arg("Выбор типа мощности (%1)");
      if (f == mfEnergy) return arg("Выбор типа энергии (%1)");
      if (f == mfLosses) return arg("Выбор типа потерь (%1)");
      return QStringLiteral("Без параметра 2");
    case 8:
      if (f == mfPower) return arg("Выбор времени усреднения мощности (%1)");
      if (f == mfEnergy) return arg("Выбор времени накопления энергии (%1)");
      if (f == mfLosses) return arg("Выбор времени накопления потерь (%1)");
      return QStringLiteral("Без параметра 3");
    case 9:
    case 10: {
      // An empty or "-" number means no link, whatever the form in column 9 says.
      if (col == 10 && (cell.isEmpty() || cell == QStringLiteral(" ") || cell == QStringLiteral("-")))
        return QStringLiteral("Без учета другого Задания/Реле");
      QString s = t.Flag(2) ? QStringLiteral("Или ") : QStringLiteral("И ");
      const bool negated = t.Link & 0x80;
      if (t.Flag(5)) s += negated ? QStringLiteral("выключено Реле") : QStringLiteral("включено Реле");
      else s += negated ? QStringLiteral("неактивно Задание") : QStringLiteral("активно Задание");
      return col == 9 ? s + QStringLiteral("...") : s + QLatin1Char(' ') + cell;
    }
    case 11:
      return t.Flag(0) ? QStringLiteral("При изменении состояния задания делать запись в архив")
                       : QStringLiteral("При изменении состояния задания не делать запись в архив");
    case 12: return QStringLiteral("Номер Реле управления нагрузкой");
    case 13: return QStringLiteral("Логический уровень включения Реле управления");
    default: return QString();
  }
}
