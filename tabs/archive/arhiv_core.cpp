/*
 * Holds the rules of the meter's event archives: which event each grid column shows, what to ask
 * the meter for, and how nine answer bytes become a date, event flags and detail texts. A grid
 * column is mapped to a table entry by ArhivEntryIndex, and that entry's mask is then tested
 * against the record's event word; titles, detail boxes and the text copy all go this way. The
 * functions keep no state, so callers pass the archive, version and set view each time, and these
 * must match the records passed with them.
 */
#include "arhiv_core.h"

#include "device.h"

#include <cstring>

namespace {

// Pads a partial detail list to eight entries, so that an index equals a bit number. An empty list
// stays empty and marks an event without details.
TArhivColumn Col(const char* title, uint16_t mask, QStringList details = {}) {
  while (!details.isEmpty() && details.size() < 8) details << QString();
  return {QString::fromUtf8(title), mask, details};
}

// Voltage and current alternate phase by phase, and ArhivEntryIndex relies on that order: entries
// 0, 2, 4 are voltages and 1, 3, 5 currents.
const std::vector<TArhivColumn> PhasesColumns = {
    Col("Напряжение фазы A", 0x0001), Col("Ток фазы A", 0x0010),
    Col("Напряжение фазы B", 0x0002), Col("Ток фазы B", 0x0020),
    Col("Напряжение фазы C", 0x0004), Col("Ток фазы C", 0x0040),
};

// Each detail text opens with its own line break, so the chosen ones can be joined without a
// separator.
const std::vector<TArhivColumn> StateColumns = {
    Col("Сбой часов", 0x0002),
    Col("Ошибка подключения", 0x0004),
    Col("Нет калибровки", 0x0008),
    Col("Внутренняя ошибка", 0x0010,
        {"\nЧастота не в допуске", "\nПропадание фазы", "\nПерезапуск RTC", "\nПерезапуск writer",
         "\nПерезапуск от watchdog"}),
    Col("Ошибка обмена с DSP", 0x0100),
    Col("Ошибка DSP", 0x0200),
    Col("Ошибка EEPROM 0", 0x0400),
    Col("Ошибка EEPROM 1", 0x0800),
    Col("Ошибка EEPROM 2", 0x1000),
    Col("Ошибка EEPROM 3-4", 0x2000),
    Col("Ошибка ПЗУ", 0x4000),
    Col("Ошибка ОЗУ", 0x8000),
};

const std::vector<TArhivColumn> CorrectColumns = {
    Col("Откр. крышки", 0x0001),
    Col("Закр. крышки", 0x0002),
    Col("Изм. времени кнопк.", 0x0004),
    Col("Уст. врем.", 0x0008),
    Col("Изм. тарифов", 0x0010,
        {"\nИзменен тариф для рабочих дней", "\nИзменен тариф для выходных дней"}),
    Col("Изм. календаря", 0x0020),
    Col("Изм. сезонов", 0x0040,
        {"\nИзменена дата переключения на 'лето'", "\nИзменена дата переключения на 'зиму'",
         "\nВкл. режим авт. расчета даты перекл. на 'лето'",
         "\nВкл. режим авт. расчета даты перекл. на 'зиму'"}),
    Col("Изм. констант", 0x0080,
        {"\nИзменен тип прибора", "\nИзменен заводской номер", "\nИзменена дата выпуска",
         "\nИзменен сетевой адрес", "\nИзменен номер пользователя", "\nИзменены параметры порта",
         "\nИзменен KI,KU или формат отображения", "\nИзменена индикация"}),
    Col("Изм. телеметр.", 0x0100,
        {"\nВключение нагрузки P+", "\nВключение нагрузки P-", "\nВключение нагрузки Q+",
         "\nВключение нагрузки Q-", "\nВыключение нагрузки P+", "\nВыключение нагрузки P-",
         "\nВыключение нагрузки Q+", "\nВыключение нагрузки Q-"}),
    Col("Изм. режима", 0x0200,
        {"\nВключен режим нормальной работы", "\nВключен режим калибровки",
         "\nВключен режим поверки"}),
    Col("Изм. пароля", 0x0400),
    Col("Обнуление энергии", 0x0800,
        {"\nОбнулена накопленная энергия", "\nОбнулены приращения за сутки",
         "\nОбнулены приращения за месяц", "\nОбнулены приращения за год"}),
    Col("Обнуление мощности", 0x1000),
    Col("Обнуление срезов", 0x2000),
    Col("Изм. админ.", 0x4000,
        {"\nИзменен калибровочный файл", "\nИзменен ресурс батареи", "\nИзменена конфигурация",
         "\nОбнулен архив фаз", "\nОбнулен архив ошибок", "\nОбнулен архив корректировок",
         "\nИзм. поправочный коэф. часов", "\nУстановлена электронная пломба"}),
    Col("Сканирование пароля", 0x8000),
};

}  // namespace

// Any param other than the first two gets the last table, so a caller always receives a valid
// reference, one that lasts as long as the program.
const std::vector<TArhivColumn>& ArhivColumns(int param) {
  switch (param) {
    case ArhivPhasesParam: return PhasesColumns;
    case ArhivStateParam: return StateColumns;
    default: return CorrectColumns;
  }
}

// Both ranges include their ends; 350 to 358 lie between them and count as single-set versions.
bool ArhivTwoSetVersion(int version) {
  return (version >= 334 && version <= 349) || (version >= 359 && version <= 399);
}

bool ArhivShortLayout(int param, int version) {
  return param == ArhivPhasesParam && (version < 327 || ArhivTwoSetVersion(version));
}

// The date column accounts for the extra one: 12 state events make 13 columns and 16 corrections
// make 17. The short network layout has 4, the date and one column per phase.
int ArhivGridColumns(int param, int version) {
  if (param == ArhivPhasesParam) return ArhivShortLayout(param, version) ? 4 : 7;
  return int(ArhivColumns(param).size()) + 1;
}

int ArhivViewedSet(int param, int version, int setView) {
  return param == ArhivPhasesParam && ArhivTwoSetVersion(version) && setView == 1 ? 1 : 0;
}

// In the short layout one column stands for a phase, so the index moves in steps of two: columns
// 1, 2, 3 give entries 0, 2, 4 for voltages, or 1, 3, 5 when set 1 is viewed. In the full layout
// column 3 is simply entry 2. Column 0, the date, has no entry, so callers start at 1 or check the
// result.
int ArhivEntryIndex(int param, int version, int column, int setView) {
  if (!ArhivShortLayout(param, version)) return column - 1;
  // Only a two-set meter has current events to show, so only there the view picks them.
  return ArhivViewedSet(param, version, setView) == 1 ? 2 * column - 1 : 2 * column - 2;
}

// Conversion to an unsigned byte works modulo 256, so negating record 1 gives 255.
uint8_t ArhivIndexByte(int record) { return uint8_t(-record); }

// A two-set meter gets 66 requests instead of 33, set 0 and then set 1 of the same record, told
// apart on the wire by the last byte. Set and Record are not sent; they say where the answer
// belongs.
std::vector<TArhivRequest> ArhivRequestPlan(int param, int version) {
  std::vector<TArhivRequest> plan;
  const bool twoSets = param == ArhivPhasesParam && ArhivTwoSetVersion(version);
  for (int i = 0; i < ArhivRecordCount; ++i) {
    plan.push_back({uint8_t(param), ArhivIndexByte(i), 0, 0, 0, i});
    if (twoSets) plan.push_back({uint8_t(param), ArhivIndexByte(i), 0, 1, 1, i});
  }
  return plan;
}

// The length check must come first, since the bytes are then read without further tests. The event
// word is put together by shifts, which makes it independent of the host's byte order: bytes 0x10,
// 0x01 give 0x0110.
TArhivRecord DecodeArhivRecord(const TMeterAnswer& answer, int param) {
  RequireAnswerLength(answer, ArhivRecordSize, param);
  TArhivRecord r;
  const uint8_t* d = answer.Data;
  for (int i = 0; i < 6; ++i) r.Time[i] = d[i];
  r.Events = uint16_t(d[6] | d[7] << 8);
  r.Detail = d[8];
  return r;
}

TArhivRecord InitialArhivRecord() {
  TArhivRecord r;
  const uint8_t t[6] = {0, 0, 0, 1, 1, 1};
  for (int i = 0; i < 6; ++i) r.Time[i] = t[i];
  return r;
}

// The copy takes sizeof t bytes from Time, so TMeterDateTime must keep the same size and field
// order as those six bytes.
QDateTime ArhivRecordTime(const TArhivRecord& record) {
  TMeterDateTime t;
  std::memcpy(&t, record.Time, sizeof t);
  return BytesToMeterTime(t);
}

QString ArhivTimeText(const TArhivRecord& record) {
  return ArhivRecordTime(record).toString(QStringLiteral("dd-MM-yy HH:mm:ss"));
}

bool ArhivEventPresent(const TArhivRecord& record, const TArhivColumn& column) {
  return (record.Events & column.Mask) != 0;
}

// The record has one detail byte, and its bits mean whatever the given column's list says. For the
// internal error column, 0x05 picks texts 0 and 2, the frequency and the RTC restart.
QString ArhivDetailTexts(const TArhivRecord& record, const TArhivColumn& column) {
  QString text;
  if (!ArhivEventPresent(record, column) || record.Detail == 0 || column.Details.isEmpty())
    return text;
  for (int bit = 0; bit < 8 && bit < column.Details.size(); ++bit)
    if (record.Detail & (1 << bit)) text += column.Details[bit];
  return text;
}

// The two actions exclude each other: on a two-set network archive only a left click on an event
// title acts, elsewhere only a right click on an event cell does.
TArhivClick ArhivClickAction(int param, int version, bool rightButton, int column, int row) {
  if (param == ArhivPhasesParam && ArhivTwoSetVersion(version))
    return !rightButton && row == 0 && column >= 1 ? TArhivClick::ToggleSet : TArhivClick::None;
  return rightButton && column >= 1 && row >= 1 ? TArhivClick::Detail : TArhivClick::None;
}

// Returns false and leaves the box untouched when the cell is out of range or has no detail text.
// Row 1 is record 0, as row 0 holds the titles. The details begin with a line break, so the one
// added here leaves an empty line under the time.
bool ArhivDetailBox(int param, int version, const TArhivRecordSet& set0, int column, int row,
                    TArhivDetailBox& box) {
  if (column < 1 || column >= ArhivGridColumns(param, version)) return false;
  if (row < 1 || row > ArhivRecordCount) return false;
  const auto& columns = ArhivColumns(param);
  const int entry = ArhivEntryIndex(param, version, column, 0);
  if (entry < 0 || entry >= int(columns.size())) return false;
  const TArhivRecord& record = set0[row - 1];
  const QString details = ArhivDetailTexts(record, columns[entry]);
  if (details.isEmpty()) return false;
  box.Caption = QStringLiteral("Уточнение для '") + columns[entry].Title + QStringLiteral("'");
  box.Text = ArhivTimeText(record) + QLatin1Char('\n') + details;
  return true;
}

QStringList ArhivTitles(int param, int version, int setView) {
  QStringList titles{QStringLiteral("Дата и время")};
  const auto& columns = ArhivColumns(param);
  for (int c = 1; c < ArhivGridColumns(param, version); ++c) {
    const int entry = ArhivEntryIndex(param, version, c, setView);
    titles << (entry >= 0 && entry < int(columns.size()) ? columns[entry].Title : QString());
  }
  return titles;
}

// The result has 34 rows, each as wide as ArhivGridColumns says. Records must come from the set
// that ArhivViewedSet names, or the marks would not belong to the titles above them.
std::vector<QStringList> ArhivTextRows(int param, int version, int setView, const TArhivRecordSet& set) {
  std::vector<QStringList> rows;
  rows.push_back(ArhivTitles(param, version, setView));
  const auto& columns = ArhivColumns(param);
  const int count = ArhivGridColumns(param, version);
  for (const TArhivRecord& record : set) {
    QStringList row{ArhivTimeText(record)};
    for (int c = 1; c < count; ++c) {
      const int entry = ArhivEntryIndex(param, version, c, setView);
      const bool present = entry >= 0 && entry < int(columns.size()) &&
                           ArhivEventPresent(record, columns[entry]);
      row << (present ? QStringLiteral("+") : QStringLiteral(" "));
    }
    rows.push_back(row);
  }
  return rows;
}

// The widths add up to the total exactly: 100 among 3 gives 34, 33, 33. A negative total counts as
// 0, and a count of 0 or less gives an empty list.
std::vector<int> SplitWidths(int total, int count) {
  std::vector<int> widths;
  if (count <= 0) return widths;
  if (total < 0) total = 0;
  const int q = total / count, rem = total % count;
  for (int i = 0; i < count; ++i) widths.push_back(q + (i < rem ? 1 : 0));
  return widths;
}
