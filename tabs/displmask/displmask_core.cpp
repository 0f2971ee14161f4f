/*
 * Converts one TDisplMaskState between its forms: ticks per list, bit-packed meter records, and
 * two-column tables for files and printing. The encoders and decoders share one item-to-bit
 * mapping, and the table writers and the load share one row order: header, items, tariffs,
 * directions, then the automatic times. Item 0 and the manual module item stay outside the
 * decoders, so ApplyDisplFixedItems() and the caller must supply them.
 */
#include "displmask_core.h"

#include "exception.h"

#include <QRegularExpression>

namespace {

QStringList Utf8List(std::initializer_list<const char*> items) {
  QStringList list;
  for (const char* s : items) list << QString::fromUtf8(s);
  return list;
}

// Manual items 1..28 in the item word; 24 and 25 own two bits each.
uint32_t ManualBits(int item) {
  // Up to item 23 the bit number equals the item number. The two double-width items push the rest
  // up by two: item 26 lands on bit 28 and item 28 on bit 30. Other items get no bits, so testing
  // them against a word gives false.
  if (item >= 0 && item <= 23) return 1u << item;
  if (item == 24) return 3u << 24;
  if (item == 25) return 3u << 26;
  if (item >= 26 && item <= 28) return 1u << (item + 2);
  return 0;
}

// Automatic items 4..31 share the manual bits three places further on.
uint32_t AutoBits(int item) { return item >= 4 && !DisplAutoItemNever(item) ? ManualBits(item - 3) : 0; }

uint32_t Word(const uint8_t* p) {
  // The lowest byte comes first whatever the host's order, and p needs no alignment, which the
  // second word at offset 6 relies on.
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutWord(uint8_t* p, uint32_t w) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(w >> (8 * i));
}

template <size_t N>
uint8_t ListByte(const std::array<bool, N>& items) {
  // Element i becomes bit i, so ticks on 0 and 2 give 5. N must not exceed 8; the six directions
  // leave bits 6 and 7 clear.
  uint8_t b = 0;
  for (size_t i = 0; i < N; ++i)
    if (items[i]) b |= uint8_t(1u << i);
  return b;
}

template <size_t N>
void ByteToList(uint8_t b, std::array<bool, N>& items) {
  for (size_t i = 0; i < N; ++i) items[i] = (b >> i) & 1u;
}

bool Version500(int v) { return v >= 500 && v <= 599; }

template <size_t N>
void ListRows(TStringTable& t, int& row, const QStringList& texts, const std::array<bool, N>& items) {
  // row is shared by reference and ends just past the list, so consecutive calls stack the lists
  // without gaps.
  for (size_t i = 0; i < N; ++i, ++row) {
    t.SetCell(0, row, texts[int(i)]);
    t.SetCell(1, row, items[i] ? QStringLiteral("+") : QStringLiteral(" "));
  }
}

template <size_t N>
void RowsToList(const TStringTable& t, int& row, std::array<bool, N>& items) {
  for (size_t i = 0; i < N; ++i, ++row) items[i] = TrimText(t.Cell(1, row)) == QLatin1String("+");
}

constexpr int ManualRows = DisplManualItems + DisplTarifs + DisplDirections;  // 44
constexpr int AutoRows = DisplAutoItems + DisplTarifs + DisplDirections;      // 47

}  // namespace

const char* const DisplViewTimeLabel = "Время индикации в автоматическом режиме (с) : ";
const char* const DisplAutoTimeoutLabel = "Тайм-аут перехода в автоматический режим (с) : ";
const char* const DisplLoadErrorText = "Cчитанный файл не конфигурация индикации";

const QStringList& DisplManualTexts() {
  static const QStringList texts = Utf8List(
      {"Накопленная энергия", "Приращение энергии за сутки", "Приращение энергии за месяц",
       "Приращение энергии за год", "Средняя 3-х минутная мощность", "Средняя 30(15) минутная мощность",
       "Максимальная мощность за месяц", "Мгновенная активная мощность", "Мгновенная реактивная мощность",
       "Напряжение", "Ток", "Коэффициенты мощности", "Частота сети", "Архив состояния фаз",
       "Архив состояния счетчика", "Архив корректировок", "Тип электросчетчика", "Заводской номер",
       "Дата изготовления", "Версия программы", "Сетевой адрес", "Идентификационный номер пользователя",
       "Параметры интерфейса связи", "Параметры телеметрических выходов", "Коэффициенты трансформации",
       "Дата и время переключения сезонов", "Календарь выходных дней", "Тарифное расписание для рабочих дней",
       "Тарифное расписание для выходных дней", "Модуль расширения"});
  return texts;
}

const QStringList& DisplAutoTexts() {
  static const QStringList texts = [] {
    QStringList t = Utf8List({"Накопленная энергия суммарная", "Накопленная энергия на сутки",
                              "Накопленная энергия на месяц", "Накопленная энергия на год"});
    // Automatic mode has four entries in place of the first manual one, so manual text 1 becomes
    // automatic text 4 and the list grows from 30 to 33.
    t << DisplManualTexts().mid(1);
    return t;
  }();
  return texts;
}

const QStringList& DisplTarifTexts() {
  static const QStringList texts = Utf8List(
      {"Тариф A", "Тариф B", "Тариф C", "Тариф D", "Тариф E", "Тариф F", "Тариф G", "Тариф H"});
  return texts;
}

const QStringList& DisplDirectTexts() {
  static const QStringList texts = Utf8List({"Активная импорт (E+)", "Активная экспорт (E-)",
                                             "Реактивная импорт (R+)", "Реактивная экспорт (R-)",
                                             "Активная общая (E±)", "Реактивная общая (R±)"});
  return texts;
}

// Items 16..18 are the three archives; 29..32 run from the days-off calendar to the expansion
// module.
bool DisplAutoItemNever(int item) { return (item >= 16 && item <= 18) || (item >= 29 && item <= 32); }

void ApplyDisplFixedItems(TDisplMaskState& s) {
  s.Manual[0] = true;
  s.Auto[0] = true;
  for (int i = 0; i < DisplAutoItems; ++i)
    if (DisplAutoItemNever(i)) s.Auto[i] = false;
}

bool DisplItemEnabled(TDisplList list, int item, int version) {
  // Versions 500..599 leave few choices: automatic items 10, 12 and 13 are the same values as
  // manual 7, 9 and 10, three places on.
  const bool v500 = Version500(version);
  switch (list) {
    case TDisplList::Manual:
      if (item == 0) return false;
      if (item == DisplModuleItem) return true;
      return v500 ? item == 7 || item == 9 || item == 10 : true;
    case TDisplList::Auto:
      if (item == 0 || DisplAutoItemNever(item)) return false;
      return v500 ? item == 10 || item == 12 || item == 13 : true;
    case TDisplList::ManualTarif:
    case TDisplList::AutoTarif:
      return v500 ? item < 4 : true;
    case TDisplList::ManualDirect:
    case TDisplList::AutoDirect:
      return v500 ? item == 0 : true;
  }
  return true;
}

TDisplManualRecord EncodeDisplManual(const TDisplMaskState& s) {
  // Bit 0 starts set, so item 0 goes out ticked whatever the state holds. The loop stops at 28
  // because the module item has a record of its own.
  uint32_t word = 1;
  for (int i = 1; i <= 28; ++i)
    if (s.Manual[i]) word |= ManualBits(i);
  TDisplManualRecord r{};
  PutWord(r.data(), word);
  r[4] = ListByte(s.ManualTarif);
  r[5] = ListByte(s.ManualDirect);
  return r;
}

void DecodeDisplManual(const uint8_t* p, TDisplMaskState& s) {
  const uint32_t word = Word(p);
  // Either bit of a double-width item ticks it, and the next encode sets both: a 1 in bits 24..25
  // goes back as 3.
  for (int i = 1; i <= 28; ++i) s.Manual[i] = (word & ManualBits(i)) != 0;
  ByteToList(p[4], s.ManualTarif);
  ByteToList(p[5], s.ManualDirect);
}

TDisplAutoRecord EncodeDisplAuto(const TDisplMaskState& s, uint8_t viewTime, uint8_t autoTimeout) {
  uint32_t word = 1, second = 0;
  // Items 1..3 take bits 0..2 of the second word: item 3 alone makes it 4.
  for (int i = 1; i <= 3; ++i)
    if (s.Auto[i]) second |= 1u << (i - 1);
  // AutoBits() gives 0 for the items never cycled, so a stray tick there cannot reach the record.
  // Item 4 sets bit 1, item 27 sets bits 24 and 25.
  for (int i = 4; i <= 31; ++i)
    if (s.Auto[i]) word |= AutoBits(i);
  TDisplAutoRecord r{};
  PutWord(r.data(), word);
  r[4] = ListByte(s.AutoTarif);
  r[5] = ListByte(s.AutoDirect);
  PutWord(r.data() + 6, second);
  r[10] = viewTime;
  r[11] = autoTimeout;
  return r;
}

void DecodeDisplAuto(const uint8_t* p, TDisplMaskState& s) {
  const uint32_t word = Word(p), second = Word(p + 6);
  for (int i = 1; i <= 3; ++i) s.Auto[i] = (second >> (i - 1)) & 1u;
  // An item without bits has a zero mask and decodes as unticked, whatever the meter sent.
  for (int i = 4; i <= 31; ++i) s.Auto[i] = (word & AutoBits(i)) != 0;
  ByteToList(p[4], s.AutoTarif);
  ByteToList(p[5], s.AutoDirect);
  s.ViewTime = QString::number(p[10]);
  s.AutoTimeout = QString::number(p[11]);
}

void ClearDisplAuto(TDisplMaskState& s) {
  for (int i = 1; i <= 31; ++i) s.Auto[i] = false;
  s.AutoTarif.fill(false);
  s.AutoDirect.fill(false);
  s.ViewTime = s.AutoTimeout = QStringLiteral("0");
}

QString DisplMaskTimes(const QString& viewTime, const QString& autoTimeout, uint8_t& view, uint8_t& timeout) {
  // A number that does not fit the byte is refused rather than cut; a text that is no number
  // takes the meter's defaults.
  const auto take = [](const QString& typed, int otherwise, const char* label, int& out) {
    const QString text = TrimText(typed);
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]+$"));
    if (!number.match(text).hasMatch()) {
      out = otherwise;
      return QString();
    }
    // The pattern admits digits of any length, so ok catches numbers too long for qlonglong; they
    // are refused like 300 or -1. An empty text or 3.5 misses the pattern and takes the default.
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok);
    if (ok && v >= 0 && v <= 255) {
      out = int(v);
      return QString();
    }
    return QString::fromUtf8(label).trimmed() + QStringLiteral(" допустимо от 0 до 255, указано \"") + text +
           QLatin1Char('"');
  };
  int v = 0, t = 0;
  if (QString problem = take(viewTime, 3, DisplViewTimeLabel, v); !problem.isEmpty()) return problem;
  if (QString problem = take(autoTimeout, 0, DisplAutoTimeoutLabel, t); !problem.isEmpty()) return problem;
  // The outputs are written only once both texts have passed, so a refusal leaves the caller's
  // bytes as they were.
  view = uint8_t(v);
  timeout = uint8_t(t);
  return QString();
}

TStringTable DisplManualTable(const TDisplMaskState& s) {
  // The header and 44 item rows are filled; the last two of the 47 rows get no text here, and the
  // load accepts a table with or without them.
  TStringTable t(2, ManualRows + 3);
  t.SetCell(0, 0, QStringLiteral("Название параметра"));
  t.SetCell(1, 0, QStringLiteral("Значение"));
  int row = 1;
  ListRows(t, row, DisplManualTexts(), s.Manual);
  ListRows(t, row, DisplTarifTexts(), s.ManualTarif);
  ListRows(t, row, DisplDirectTexts(), s.ManualDirect);
  return t;
}

TStringTable DisplAutoTable(const TDisplMaskState& s) {
  TStringTable t(2, AutoRows + 3);
  t.SetCell(0, 0, QStringLiteral("Название параметра"));
  t.SetCell(1, 0, QStringLiteral("Значение"));
  int row = 1;
  ListRows(t, row, DisplAutoTexts(), s.Auto);
  ListRows(t, row, DisplTarifTexts(), s.AutoTarif);
  ListRows(t, row, DisplDirectTexts(), s.AutoDirect);
  t.SetCell(0, row, QString::fromUtf8(DisplViewTimeLabel));
  t.SetCell(1, row++, s.ViewTime);
  t.SetCell(0, row, QString::fromUtf8(DisplAutoTimeoutLabel));
  t.SetCell(1, row, s.AutoTimeout);
  return t;
}

void LoadDisplMaskTables(const TStringTable& manual, const TStringTable* automatic, TDisplMaskState& s) {
  if (manual.ColCount() != 2 || (manual.RowCount() != ManualRows + 3 && manual.RowCount() != ManualRows + 1))
    throw Exception(QString::fromUtf8(DisplLoadErrorText));
  // Starting from a fresh state means that a missing or odd-sized automatic table ends as unticked
  // lists and "0" times, not as a mix with the old ticks.
  TDisplMaskState loaded;
  loaded.ViewTime = loaded.AutoTimeout = QStringLiteral("0");
  int row = 1;
  RowsToList(manual, row, loaded.Manual);
  RowsToList(manual, row, loaded.ManualTarif);
  RowsToList(manual, row, loaded.ManualDirect);
  if (automatic && automatic->ColCount() == 2 &&
      (automatic->RowCount() == AutoRows + 3 || automatic->RowCount() == AutoRows + 1)) {
    row = 1;
    RowsToList(*automatic, row, loaded.Auto);
    RowsToList(*automatic, row, loaded.AutoTarif);
    RowsToList(*automatic, row, loaded.AutoDirect);
    // The short form has no rows for the times: they stay as cleared.
    if (automatic->RowCount() == AutoRows + 3) {
      loaded.ViewTime = TrimText(automatic->Cell(1, row++));
      loaded.AutoTimeout = TrimText(automatic->Cell(1, row));
    }
  }
  // A file may hold any tick for the fixed items, so they are set again before the state is handed
  // over.
  ApplyDisplFixedItems(loaded);
  s = loaded;
}
