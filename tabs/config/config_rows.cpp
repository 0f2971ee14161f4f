/*
 * Moves the meter's configuration between a list of named text rows, a saved table and the meter.
 * ReadConfig and LoadTable fill the rows; WriteConfig turns them back into values, checks them,
 * then reads the meter's parameters again and writes those that differ. Rows are looked up by
 * exact name, and a setter given a name that is not in the list does nothing. TConfigRowList also
 * remembers the KI and KU it last showed, as text and as float, so that an unedited ratio goes
 * back with the same bits.
 */
#include "config_rows.h"

#include "codepage.h"
#include "device.h"
#include "exception.h"
#include "ext_mod_descriptor.h"
#include "grid_text.h"
#include "tab_meter.h"

#include <QStringList>

#include <cmath>
#include <cstring>

namespace {

QString N(const char* utf8) { return QString::fromUtf8(utf8); }

// These texts are lookup keys and must equal the names in the row table. A mismatch raises no
// error in the setters; the row just stays as it was.
const char* const IdRow = "ID пользователя";
const char* const PulseRow = "Кпр телеметрического выхода (имп/кВт·ч)";
const char* const AddressRow = "Сетевой адрес";
const char* const RatioFormRow = "Формат коэф. тока и напряжения";
const char* const RatioRows[2] = {"KI", "KU"};
const char* const RatioError = "KI и KU должны быть числами больше 1";

struct TPortRows {
  const char* Type;
  const char* Baud;
  const char* Parity;
  const char* Stop;
};
const TPortRows MainPort = {"Тип интерфейса", "Скорость обмена (бод)", "Вид паритета", "Число стоп-бит"};
const TPortRows ExtraPorts[2] = {
    {"Доп.интерфейс (Порт 1)", "Скорость обмена (Порт 1) (бод)", "Вид паритета (Порт 1)", "Число стоп-бит (Порт 1)"},
    {"Доп.интерфейс (Порт 2)", "Скорость обмена (Порт 2) (бод)", "Вид паритета (Порт 2)", "Число стоп-бит (Порт 2)"},
};
// The order in which a meter with the extra rows gets them.
const int ExtraRowOrder[] = {26, 27, 28, 29, 30, 31, 33, 32, 34, 35, 37, 36};

const char* const OptionRows[3] = {"Функция учета потерь I2,U2", "Функция мониторинга параметров",
                                   "Функция авторежима индикатора"};
// Each bit belongs to the row name at the same index and is tested in byte 1 of the parameter 41
// answer.
const std::uint8_t OptionBits[3] = {0x10, 0x20, 0x40};

Exception RowError(const QString& name) { return Exception(QStringLiteral("Ошибка в строке: ") + name); }

QString AnswerText(const TMeterAnswer& a, int n, int param) {
  RequireAnswerLength(a, n, param);
  return platform::FromAnsi(QByteArray(reinterpret_cast<const char*>(a.Data), n));
}

// Joins the digits and skips everything else: "3.61" gives 361. A text with no digits gives 0 and
// counts as an old version.
int VersionNumber(const QString& version4) {
  int v = 0;
  for (QChar c : version4)
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) v = v * 10 + (c.unicode() - '0');
  return v;
}

// Bytes 0 and 1 hold the baud rate, low byte first (9600 = 0x2580 is 80 25), byte 2 the interface
// type, byte 4 the parity and byte 5 the stop bits. Byte 3 is not interpreted here, only carried
// along.
struct TPortRecord {
  std::uint8_t Bytes[6];
  bool operator==(const TPortRecord& o) const { return std::memcmp(Bytes, o.Bytes, 6) == 0; }
};

TPortRecord ReadPort(TTabMeter& meter, int index) {
  const TMeterAnswer a = index == 0 ? meter.ReadParam(23) : meter.ReadParamEx(23, std::uint8_t(index), 0, 0);
  RequireAnswerLength(a, 6, 23);
  TPortRecord r;
  std::memcpy(r.Bytes, a.Data, 6);
  return r;
}

void ShowPort(TConfigRowList& rows, const TPortRows& names, const TPortRecord& r) {
  rows.SetRowPick(N(names.Type), r.Bytes[2]);
  rows.SetRowValue(N(names.Baud), QString::number(r.Bytes[0] | (r.Bytes[1] << 8)));
  rows.SetRowPick(N(names.Parity), r.Bytes[4]);
  // The record counts stop bits from 1, the list from 0. A stored 0 becomes -1 and is shown as
  // "?".
  rows.SetRowPick(N(names.Stop), int(r.Bytes[5]) - 1);
}

// What the rows ask of a port: checked before anything is written.
struct TPortEdit {
  bool Present = false;
  std::uint16_t Baud = 0;
  std::uint8_t Parity = 0;
  std::uint8_t Stop = 0;
  // Changes only baud rate, parity and stop bits of a record read from the meter, so the interface
  // type and byte 3 go back as they came.
  TPortRecord Apply(TPortRecord r) const {
    r.Bytes[0] = std::uint8_t(Baud & 0xFF);
    r.Bytes[1] = std::uint8_t(Baud >> 8);
    r.Bytes[4] = Parity;
    r.Bytes[5] = Stop;
    return r;
  }
};

TPortEdit PortEdit(const TConfigRowList& rows, const TPortRows& names) {
  TPortEdit e;
  // Without the extra ports these rows are absent; Present then stays false and WriteConfig skips
  // the extra port.
  if (!rows.Has(N(names.Baud)) || !rows.Has(N(names.Parity)) || !rows.Has(N(names.Stop))) return e;
  e.Present = true;
  const qint64 baud = rows.GetRowInt(N(names.Baud), 0);
  if (baud < 0 || baud > 0xFFFF) throw RowError(N(names.Baud));
  e.Baud = std::uint16_t(baud);
  e.Parity = std::uint8_t(rows.GetRowPickIndex(N(names.Parity)));
  e.Stop = std::uint8_t(rows.GetRowPickIndex(N(names.Stop)) + 1);
  return e;
}

QString RatioForm(int version) {
  return DisplayFormatHasFloatRatios(version) ? QStringLiteral("целое или дробное число")
                                              : QStringLiteral("только целое число");
}

}  // namespace

namespace config {
const char* const SliceRow = "Ответ на запрос несуществующего среза";
const char* const LossesRow = "Функция учета потерь I2,U2";
}  // namespace config

// ---- rows

TConfigRowList::TConfigRowList(const TConfigParamDef* table, int initialRows) : FTable(table) {
  for (int i = 0; i < initialRows && table[i].Name; ++i) FRows.push_back({&table[i], QString(), false, table[i].EditStyle == 2});
}

int TConfigRowList::IndexOf(const QString& name) const {
  for (size_t i = 0; i < FRows.size(); ++i)
    if (QString::fromUtf8(FRows[i].Def->Name) == name) return int(i);
  return -1;
}

// The pointer refers into FRows. Adding or removing a row can invalidate it, so do not keep it
// across EnsureRow or RemoveRow.
TConfigRowList::TRow* TConfigRowList::Find(const QString& name) {
  const int i = IndexOf(name);
  return i < 0 ? nullptr : &FRows[size_t(i)];
}
const TConfigRowList::TRow* TConfigRowList::Find(const QString& name) const {
  const int i = IndexOf(name);
  return i < 0 ? nullptr : &FRows[size_t(i)];
}

QStringList TConfigRowList::PickList(const TRow& row) {
  if (!row.Def->PickList) return {};
  return QString::fromUtf8(row.Def->PickList).split(QLatin1Char('\n'));
}

void TConfigRowList::SetRowValue(const QString& name, const QString& text) {
  TRow* r = Find(name);
  if (!r) return;
  // The mark reflects this call only: setting the same text again, or having marking switched off,
  // clears it.
  r->Changed = FMarkChanges && r->Value != text;
  r->Value = text;
}

void TConfigRowList::SetRowPick(const QString& name, int index) {
  const TRow* r = Find(name);
  if (!r) return;
  const QStringList list = PickList(*r);
  // An index outside the list becomes "?", which GetRowPickIndex later rejects, so an unknown byte
  // from the meter is not written back as some other choice.
  SetRowValue(name, index >= 0 && index < list.size() ? list[index] : QStringLiteral("?"));
}

void TConfigRowList::SetRowStyle(const QString& name, bool pickList) {
  if (TRow* r = Find(name)) r->PickStyle = pickList;
}

QString TConfigRowList::GetRowText(const QString& name) const {
  const TRow* r = Find(name);
  if (!r) return QString();
  if (r->Value.isEmpty()) throw Exception(QStringLiteral("Строка ") + name + QStringLiteral(" не заполнена"));
  return r->Value;
}

// The fallback serves only a missing row; text that is not a whole number, empty text included,
// raises an error.
qint64 TConfigRowList::GetRowInt(const QString& name, qint64 fallback) const {
  const TRow* r = Find(name);
  if (!r) return fallback;
  bool ok = false;
  const qint64 v = r->Value.trimmed().toLongLong(&ok);
  if (!ok) throw RowError(name);
  return v;
}

double TConfigRowList::GetRowFloat(const QString& name, double fallback) const {
  const TRow* r = Find(name);
  if (!r) return fallback;
  QString text = r->Value.trimmed();
  text.replace(DisplayDecimalSeparator(), QLatin1Char('.'));
  bool ok = false;
  const double v = text.toDouble(&ok);
  if (!ok || !std::isfinite(v)) throw RowError(name);
  return v;
}

int TConfigRowList::GetRowPickIndex(const QString& name) const {
  const TRow* r = Find(name);
  if (!r) return 0;
  // An empty row fails in GetRowText with its own message; a text that is not in the list, such as
  // "?", fails below.
  const QString text = GetRowText(name);
  const int i = int(PickList(*r).indexOf(text));
  if (i < 0) throw RowError(name);
  return i;
}

void TConfigRowList::EnsureRow(const QString& name) {
  if (Has(name)) return;
  for (const TConfigParamDef* d = FTable; d->Name; ++d)
    if (QString::fromUtf8(d->Name) == name) {
      // New rows go to the end, so the order of EnsureRow calls becomes the order of the rows.
      FRows.push_back({d, QString(), false, d->EditStyle == 2});
      return;
    }
}

void TConfigRowList::RemoveRow(const QString& name) {
  const int i = IndexOf(name);
  if (i >= 0) FRows.erase(FRows.begin() + i);
}

void TConfigRowList::ClearValues() {
  for (TRow& r : FRows) {
    r.Value.clear();
    r.Changed = false;
  }
}

void TConfigRowList::ClearChanged() {
  for (TRow& r : FRows) r.Changed = false;
}

// A ratio still as shown returns the remembered float whatever its size; edited text is parsed and
// has to be at least 1. A missing row counts as 1.
float TConfigRowList::ResolveRatio(const QString& name) {
  const TRow* r = Find(name);
  if (!r) return 1;
  const int k = name == QLatin1String("KI") ? 0 : 1;
  // Unedited since shown: the value shown, not a re-parse of its text.
  if (!r->Value.isEmpty() && r->Value == FShownText[k]) return FShownValue[k];
  const std::optional<float> v = config::ParseRatio(r->Value);
  if (!v) throw Exception(N(RatioError));
  if (r->Value.contains(QLatin1Char('/'))) {
    // The fraction is replaced by its decimal text, "10000/100" by "100", and remembered with the
    // quotient, so that later reads return the same float.
    SetRowValue(name, config::RatioText(*v));
    FShownText[k] = config::RatioText(*v);
    FShownValue[k] = *v;
  }
  if (!(*v >= 1)) throw Exception(N(RatioError));
  return *v;
}

// Not const, because ResolveRatio may rewrite a fraction in its row. Missing rows give ratio 1,
// multiplier 0 and list index 0, while unreadable text stops the whole reading.
TDisplayFormat TConfigRowList::ReadDisplayFormat() {
  TDisplayFormat f;
  f.KI = ResolveRatio(QStringLiteral("KI"));
  f.KU = ResolveRatio(QStringLiteral("KU"));
  const auto multiplier = [this](const char* name) {
    const qint64 v = GetRowInt(N(name), 0);
    if (v < 0 || v > 255) throw RowError(N(name));
    return std::uint8_t(v);
  };
  const auto pick = [this](const char* name) { return std::uint8_t(GetRowPickIndex(N(name))); };
  f.EnergyMultiplier = multiplier("Энергия: множитель");
  f.PowerMultiplier = multiplier("Мощность: множитель");
  f.EnergyFormat = pick("Энергия: формат числа");
  f.EnergyUnit = pick("Энергия: единица измерения");
  f.PowerFormat = pick("Мощность: формат числа");
  f.PowerUnit = pick("Мощность: единица измерения");
  f.VoltageFormat = pick("Напряжение: формат числа");
  f.VoltageUnit = pick("Напряжение: единица измерения");
  f.CurrentFormat = pick("Ток: формат числа");
  f.CurrentUnit = pick("Ток: единица измерения");
  return f;
}

void TConfigRowList::ShowDisplayFormat(const TDisplayFormat& f) {
  const float ratios[2] = {f.KI, f.KU};
  for (int k : {1, 0}) {
    // Text and float are stored as a pair: ResolveRatio compares the row with the text and, if
    // they are equal, returns the float.
    FShownText[k] = config::RatioText(ratios[k]);
    FShownValue[k] = ratios[k];
    SetRowValue(N(RatioRows[k]), FShownText[k]);
  }
  SetRowPick(N("Энергия: формат числа"), f.EnergyFormat);
  SetRowPick(N("Энергия: единица измерения"), f.EnergyUnit);
  SetRowValue(N("Энергия: множитель"), QString::number(f.EnergyMultiplier));
  SetRowPick(N("Мощность: формат числа"), f.PowerFormat);
  SetRowPick(N("Мощность: единица измерения"), f.PowerUnit);
  SetRowValue(N("Мощность: множитель"), QString::number(f.PowerMultiplier));
  SetRowPick(N("Напряжение: формат числа"), f.VoltageFormat);
  SetRowPick(N("Напряжение: единица измерения"), f.VoltageUnit);
  SetRowPick(N("Ток: формат числа"), f.CurrentFormat);
  SetRowPick(N("Ток: единица измерения"), f.CurrentUnit);
}

// value is also an output: a refused entry is replaced by a default, a fraction by its decimal
// text. A bad address is reported through the returned message, a bad ratio by an exception after
// value has been set to 1. An empty result means the entry stands.
QString TConfigRowList::ValidateEdit(const QString& name, QString& value) const {
  if (name == N(AddressRow)) {
    bool ok = false;
    const int v = value.trimmed().toInt(&ok);
    if (ok && v >= 0 && v <= 255) return QString();
    value = QStringLiteral("0");
    return QStringLiteral("Сетевой адрес должен быть в диапазоне 0...255");
  }
  if (name == QLatin1String("KI") || name == QLatin1String("KU")) {
    const std::optional<float> v = config::ParseRatio(value);
    const bool fraction = value.contains(QLatin1Char('/'));
    if (v && (fraction || *v >= 1)) {
      if (fraction) value = config::RatioText(*v);
      return QString();
    }
    value = QStringLiteral("1");
    throw Exception(N(RatioError));
  }
  return QString();
}

void TConfigRowList::LoadTable(const TStringTable& t, int fileRowCount) {
  const Exception notConfig(QStringLiteral("Cчитанный файл не таблица конфигурации"));
  if (t.ColCount() != 2 || t.RowCount() < fileRowCount) throw notConfig;
  const bool older = t.RowCount() == fileRowCount;
  for (int n = 1; n <= config::FixedRowCount && n <= int(FRows.size()); ++n) {
    // The fixed rows are found by position, so the first 24 must still stand in table order.
    TRow& r = FRows[size_t(n - 1)];
    if (older && n == 12) {
      r.Value = QStringLiteral("только целое число");
      continue;
    }
    // An older file lacks row 12, the ratio form, so the rows after it sit one line higher: row 13
    // is file row 12.
    const int fileRow = older && n > 12 ? n - 1 : n;
    if (fileRow >= t.RowCount()) throw notConfig;
    r.Value = t.Cell(1, fileRow);
  }
  ClearChanged();
  const auto fromFile = [&](const QString& name) {
    const QString v = GridValueByName(name, t);
    SetRowValue(name, v.isEmpty() ? QStringLiteral("?") : v);
  };
  EnsureRow(N(config::SliceRow));
  fromFile(N(config::SliceRow));
  // The losses row tells whether the file came with the extra rows; without it, rows 26 to 37 are
  // removed if present. The row numbers assume the table has the layout of Rows_3.
  if (!GridValueByName(N(config::LossesRow), t).isEmpty()) {
    for (int n : ExtraRowOrder) {
      EnsureRow(N(FTable[n - 1].Name));
      fromFile(N(FTable[n - 1].Name));
    }
  } else {
    for (int n = 37; n >= 26; --n) RemoveRow(N(FTable[n - 1].Name));
  }
}

// ---- meter

namespace config {

void ReadConfig(TConfigRowList& rows, TTabMeter& meter) {
  // Filling the rows is no user edit, so marking is switched off, and it stays off on return. The
  // values are cleared next: if a read fails half way, the rows not reached are empty instead of
  // showing earlier data.
  rows.FMarkChanges = false;
  rows.ClearValues();
  rows.SetRowValue(N("Тип электросчетчика"), AnswerText(meter.ReadParam(17), 16, 17));
  rows.SetRowValue(N("Заводской номер"), AnswerText(meter.ReadParam(18), 10, 18));
  rows.SetRowValue(N("Дата выпуска"), DecodeMeterTime(meter.ReadParam(19), 19).toString(QStringLiteral("dd-MM-yy")));
  const int kind = meter.GetDeviceType();
  const QString version4 = AnswerText(meter.ReadParam(20), 4, 20);
  const int version = VersionNumber(version4);
  QString crc4;
  if (version >= 350) {
    const QString check4 = AnswerText(meter.ReadParamEx(20, 1, 0, 0), 4, 20);
    crc4 = AnswerText(meter.ReadParamEx(20, 2, 0, 0), 4, 20);
    rows.SetRowValue(N("Версия ПО"), VersionText(version4, check4, crc4, version));
  } else {
    rows.SetRowValue(N("Версия ПО"), version4);
  }
  rows.SetRowValue(N(IdRow), AnswerText(meter.ReadParam(22), 8, 22));
  {
    const TMeterAnswer a = meter.ReadParam(24);
    RequireAnswerLength(a, 4, 24);
    std::uint32_t k;
    std::memcpy(&k, a.Data, 4);
    rows.SetRowValue(N(PulseRow), QString::number(k));
  }
  {
    const TMeterAnswer a = meter.ReadParam(21);
    RequireAnswerLength(a, 1, 21);
    rows.SetRowValue(N(AddressRow), QString::number(a.Data[0]));
  }
  ShowPort(rows, MainPort, ReadPort(meter, 0));
  rows.SetRowValue(N(RatioFormRow), RatioForm(version));
  rows.ShowDisplayFormat(ReadMeterDisplayFormat(meter, version));

  rows.EnsureRow(N(SliceRow));
  std::uint8_t stored = 0;
  // Only these versions keep the choice in the meter. For the others index 222 is not read and
  // stored stays 0, which SliceAnswerRow ignores.
  const bool kept = version >= 361 && version <= 399;
  if (kept) {
    const TMeterAnswer a = meter.ReadParamEx(69, 222, 0, 0);
    RequireAnswerLength(a, 1, 69);
    stored = a.Data[0];
  }
  const TSliceAnswerRow slice = SliceAnswerRow(version, crc4, stored);
  rows.SetRowStyle(N(SliceRow), slice.PickList);
  rows.SetRowValue(N(SliceRow), slice.Text);

  // The extra rows need both device type 1 and version 350 or later; otherwise those left from an
  // earlier meter or file are removed.
  if (kind == 1 && version >= 350) {
    for (int n : ExtraRowOrder) rows.EnsureRow(N(Rows_3[n - 1].Name));
    const TMeterAnswer options = meter.ReadParam(41);
    RequireAnswerLength(options, 2, 41);
    const std::uint8_t byte1 = options.Data[1];
    for (int i = 0; i < 3; ++i) rows.SetRowValue(N(OptionRows[i]), OptionText(byte1, OptionBits[i]));
    const TMeterAnswer module = meter.ReadParamEx(TExtModDescriptor::Param, 0, 0, 0);
    RequireAnswerLength(module, TExtModDescriptor::Size, TExtModDescriptor::Param);
    rows.SetRowValue(N("Модуль расширения"), ExtModuleText(TExtModDescriptor::FromBytes(module.Data), version));
    ShowPort(rows, ExtraPorts[0], ReadPort(meter, 2));
    ShowPort(rows, ExtraPorts[1], ReadPort(meter, 3));
  } else {
    for (int n = 37; n >= 26; --n) rows.RemoveRow(N(Rows_3[n - 1].Name));
  }
}

// Values are parsed first, then each parameter is read, compared and written only if it differs.
// Parameters written before a failure keep their new values, since nothing here restores them.
void WriteConfig(TConfigRowList& rows, TTabMeter& meter, const std::function<void(const TDisplayFormat&)>& checkFormat) {
  rows.FMarkChanges = false;
  const int version = meter.GetVersion();
  const bool floatRatios = DisplayFormatHasFloatRatios(version);

  // Every row is checked before the first write.
  const QString id = PadRight(rows.GetRowText(N(IdRow)), 8);
  const qint64 pulse = rows.GetRowInt(N(PulseRow), 0);
  if (pulse < 0 || pulse > 0xFFFFFFFFll) throw RowError(N(PulseRow));
  TDisplayFormat format = rows.ReadDisplayFormat();
  if (!floatRatios) {
    // Whole numbers only: the meter keeps 32 bits of each.
    if (format.KI >= 4294967296.0f || format.KU >= 4294967296.0f) throw Exception(N(RatioError));
    // Fractions are cut, not rounded: 1.9 becomes 1. This happens before the comparison with the
    // meter's format, so that comparison uses the whole numbers.
    format.KI = std::trunc(format.KI);
    format.KU = std::trunc(format.KU);
  }
  // Present is not tested for the main port, so its three editable rows have to be in the list.
  const TPortEdit mainPort = PortEdit(rows, MainPort);
  const qint64 address = rows.GetRowInt(N(AddressRow), 0);
  if (address < 0 || address > 255) throw Exception(QStringLiteral("Сетевой адрес должен быть в диапазоне 0...255"));
  const bool sliceKept = version >= 361 && version <= 399 && rows.Has(N(SliceRow));
  const int slice = sliceKept ? rows.GetRowPickIndex(N(SliceRow)) : 0;
  TPortEdit extra[2];
  // Below 350 both entries keep Present false, and the loop over the extra ports writes nothing.
  if (version >= 350)
    for (int p = 0; p < 2; ++p) extra[p] = PortEdit(rows, ExtraPorts[p]);

  // Declared outside the try block because the handler uses it to decide whether access has to be
  // ended.
  std::uint8_t opened = 0;
  // Called only once a difference is found, so a run without changes asks for no access. Ports and
  // address need level 8, the other parameters level 4.
  const auto require = [&](std::uint8_t level) { RequireAccess(meter, level, opened); };
  try {
    const QString meterId = AnswerText(meter.ReadParam(22), 8, 22);
    if (id != meterId) {
      require(4);
      const QByteArray bytes = platform::ToAnsi(id);
      meter.WriteParam(22, bytes.constData(), 8);
    }

    {
      const TMeterAnswer a = meter.ReadParam(24);
      // ReadConfig needs only four bytes of this record, but the write sends all eight back with
      // just the first four replaced.
      RequireAnswerLength(a, 8, 24);
      std::uint8_t record[8];
      std::memcpy(record, a.Data, 8);
      std::uint32_t old;
      std::memcpy(&old, record, 4);
      if (old != std::uint32_t(pulse)) {
        require(4);
        const std::uint32_t k = std::uint32_t(pulse);
        std::memcpy(record, &k, 4);
        meter.WriteParam(24, record, 8);
      }
    }

    rows.SetRowValue(N(RatioFormRow), RatioForm(version));
    const TDisplayFormat meterFormat = ReadMeterDisplayFormat(meter, version);
    if (!floatRatios) {
      // Shows the cut value, 1 for a typed 1.9, so the row agrees with what is sent.
      rows.SetRowValue(QStringLiteral("KI"), RatioText(format.KI));
      rows.SetRowValue(QStringLiteral("KU"), RatioText(format.KU));
    }
    // The encoded forms are compared, not the fields, so a difference that this version's encoding
    // drops causes no write.
    if (EncodeDisplayFormat(meterFormat, version) != EncodeDisplayFormat(format, version)) {
      require(4);
      try {
        WriteMeterDisplayFormat(version, format);
      } catch (const TDeviceException& e) {
        // Only code 2 leads to the capacity check; another device error goes straight to the outer
        // handler.
        if (e.Code != 2) throw;
        // The capacity check's reason, when it finds one, is what the user is told.
        checkFormat(format);
        // No reason found: the meter still refused, and Write must say so.
        throw;
      }
    }

    {
      const TPortRecord old = ReadPort(meter, 0);
      const TPortRecord wanted = mainPort.Apply(old);
      if (!(wanted == old)) {
        require(8);
        meter.WriteParam(23, wanted.Bytes, 6);
      }
    }

    {
      const TMeterAnswer a = meter.ReadParam(21);
      RequireAnswerLength(a, 1, 21);
      if (a.Data[0] != address) {
        require(8);
        const std::uint8_t b = std::uint8_t(address);
        meter.WriteParam(21, &b, 1);
      }
    }

    if (rows.Has(N(SliceRow))) {
      if (sliceKept) {
        const TMeterAnswer a = meter.ReadParamEx(69, 222, 0, 0);
        RequireAnswerLength(a, 1, 69);
        // Any non-zero byte means status 5, so a stored 2 equals list index 1 and is left alone.
        if ((a.Data[0] != 0) != (slice != 0)) {
          require(4);
          const std::uint8_t b = std::uint8_t(slice);
          meter.WriteParamEx(69, 222, &b, 1);
        }
      } else {
        QString crc4;
        if (version == 358) crc4 = AnswerText(meter.ReadParamEx(20, 2, 0, 0), 4, 20);
        // This version stores no choice, so the row, perhaps filled from a file, is set to the
        // answer the version itself gives.
        rows.SetRowValue(N(SliceRow), SliceAnswerRow(version, crc4, 0).Text);
      }
    }

    for (int p = 0; p < 2; ++p) {
      if (!extra[p].Present) continue;
      const TPortRecord old = ReadPort(meter, 2 + p);
      const TPortRecord wanted = extra[p].Apply(old);
      if (!(wanted == old)) {
        require(8);
        meter.WriteParamEx(23, std::uint8_t(2 + p), wanted.Bytes, 6);
      }
    }
  } catch (const TLinkFailure&) {
    throw;  // nothing more reaches the meter
  } catch (...) {
    // A refusal, a short answer, a format the indicator cannot show or Cancel: the link is up,
    // so the access opened is ended before the failure is passed on.
    if (opened) EndSessionAfterFailure(meter);
    throw;
  }
  rows.ClearChanged();
  // Stands outside the try block, so a failure while closing does not lead to
  // EndSessionAfterFailure.
  meter.CloseSession();
}

}  // namespace config
