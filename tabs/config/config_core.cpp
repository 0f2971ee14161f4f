/*
 * Holds the table of configuration rows and turns raw meter values into the texts those rows show.
 * The functions keep no state: the caller reads the meter and passes in version, checksum and
 * stored bytes, and the version number often decides how they are read. ParseRatio and RatioText
 * are the two directions for KI and KU, built so that a ratio's text reads back as the same float.
 */
#include "config_core.h"

#include "display_format.h"
#include "ext_mod_descriptor.h"

#include <QStringList>

#include <charconv>
#include <cmath>

namespace config {

namespace {
// For parity and interface the position in the list is the byte in the port record. The baud rate
// is stored as the number itself and the stop bits as position plus one.
#define RATES "100\n300\n600\n1200\n2400\n4800\n9600\n19200\n38400"
#define PARITIES "без паритета\nнечетность\nчетность"
#define INTERFACES "RS232\nRS485\nMBUS\nнет"
#define STOPS "1\n2"
#define FORMATS "00000000\n0000000.0\n000000.00\n00000.000\n0000.0000\n000.00000\n00.000000"
}  // namespace

// Rows are addressed by position, row n being entry n - 1, and by exact name, so neither order nor
// spelling can change alone. A row with a list but EditStyle 0, such as the interface type, needs
// the list to turn a byte into text.
const TConfigParamDef Rows_3[38] = {
    {"Тип электросчетчика", nullptr, nullptr, 1, 0},
    {"Заводской номер", nullptr, nullptr, 1, 0},
    {"Дата выпуска", nullptr, nullptr, 1, 0},
    {"Версия ПО", nullptr, nullptr, 1, 0},
    {"ID пользователя", "cccccccc;0; ", nullptr, 0, 0},
    {"Кпр телеметрического выхода (имп/кВт·ч)", "999999;0; ", nullptr, 0, 0},
    {"Сетевой адрес", "999;0; ", nullptr, 0, 0},
    {"Тип интерфейса", nullptr, INTERFACES, 1, 0},
    {"Скорость обмена (бод)", nullptr, RATES, 1, 2},
    {"Вид паритета", nullptr, PARITIES, 1, 2},
    {"Число стоп-бит", nullptr, STOPS, 1, 2},
    {"Формат коэф. тока и напряжения", nullptr, nullptr, 1, 0},
    {"KU", "ccccccccccccc;0; ", nullptr, 0, 0},
    {"KI", "ccccccccccccc;0; ", nullptr, 0, 0},
    {"Энергия: формат числа", nullptr, FORMATS, 1, 2},
    {"Энергия: единица измерения", nullptr, "Вт·ч\nкВт·ч\nМВт·ч", 1, 2},
    {"Энергия: множитель", "0;0; ", nullptr, 0, 0},
    {"Мощность: формат числа", nullptr, FORMATS, 1, 2},
    {"Мощность: единица измерения", nullptr, "Вт\nкВт\nМВт", 1, 2},
    {"Мощность: множитель", "0;0; ", nullptr, 0, 0},
    {"Напряжение: формат числа", nullptr, FORMATS, 1, 2},
    {"Напряжение: единица измерения", nullptr, "В\nкВ", 1, 2},
    {"Ток: формат числа", nullptr, FORMATS, 1, 2},
    {"Ток: единица измерения", nullptr, "А\nкА", 1, 2},
    {"Ответ на запрос несуществующего среза", nullptr, "нулевой срез\nкод ответа 5 (блок поврежден)", 1, 2},
    {"Функция учета потерь I2,U2", nullptr, nullptr, 1, 0},
    {"Функция мониторинга параметров", nullptr, nullptr, 1, 0},
    {"Функция авторежима индикатора", nullptr, nullptr, 1, 0},
    {"Модуль расширения", nullptr, nullptr, 1, 0},
    {"Доп.интерфейс (Порт 1)", nullptr, INTERFACES, 1, 0},
    {"Скорость обмена (Порт 1) (бод)", nullptr, RATES, 1, 2},
    {"Вид паритета (Порт 1)", nullptr, PARITIES, 1, 2},
    {"Число стоп-бит (Порт 1)", nullptr, STOPS, 1, 2},
    {"Доп.интерфейс (Порт 2)", nullptr, INTERFACES, 1, 0},
    {"Скорость обмена (Порт 2) (бод)", nullptr, RATES, 1, 2},
    {"Вид паритета (Порт 2)", nullptr, PARITIES, 1, 2},
    {"Число стоп-бит (Порт 2)", nullptr, STOPS, 1, 2},
    {nullptr, nullptr, nullptr, 0, 0},
};

// The verdict rests on check4 repeating the version text; crc4 is printed but not compared with
// anything.
QString VersionText(const QString& version4, const QString& check4, const QString& crc4, int version) {
  if (version < 350) return version4;
  return version4 + QStringLiteral(" (CRC=") + crc4 +
         (check4 == version4 ? QStringLiteral(" - верное)") : QStringLiteral(" - неверное)"));
}

// For versions 361 to 399 any non-zero stored byte means status 5. For all others stored is
// ignored and the version decides; only 358 also needs crc4, so an empty crc4 will do elsewhere.
TSliceAnswerRow SliceAnswerRow(int version, const QString& crc4, std::uint8_t stored) {
  const QString zero = QStringLiteral("нулевой срез"), status5 = QStringLiteral("код ответа 5 (блок поврежден)");
  if (version >= 361 && version <= 399) return {true, stored == 0 ? zero : status5};
  const bool refuses = (version >= 216 && version <= 217) || (version >= 322 && version <= 349) ||
                       (version >= 359 && version <= 360) || (version == 358 && crc4 == QStringLiteral("37E0"));
  return {false, refuses ? status5 : zero};
}

QString OptionText(std::uint8_t options, std::uint8_t bit) {
  return (options & bit) ? QStringLiteral("разрешена") : QStringLiteral("запрещена");
}

QString ExtModuleText(const TExtModDescriptor& m, int version) {
  // A configured kind of 9 or more is shown like 0, as no module; InstalledKind is reported
  // separately and unchanged.
  const int kind = m.ConfiguredKind > 8 ? 0 : m.ConfiguredKind;
  QString text;
  if (kind == 0) {
    text = QStringLiteral("нет");
  } else {
    // Only the serial and GSM kinds fill this list; the other kinds print an empty CFG=().
    QStringList items;
    if (kind == TExtModDescriptor::KindSerial) {
      const struct {
        std::uint8_t Bit;
        const char* Text;
      } bits[] = {{TExtModDescriptor::ItemPort1, "Порт 1"},   {TExtModDescriptor::ItemPort2, "Порт 2"},
                  {TExtModDescriptor::ItemRelay1, "Реле 1"}, {TExtModDescriptor::ItemRelay2, "Реле 2"},
                  {TExtModDescriptor::ItemRelay3, "Реле 3"}};
      for (const auto& b : bits)
        if (m.Items & b.Bit) items << QString::fromUtf8(b.Text);
    } else if (kind == TExtModDescriptor::KindGsm) {
      if (m.Items & TExtModDescriptor::ItemPort1) items << QStringLiteral("Порт 1");
      items << QStringLiteral("CSD");
      // Below 351 GsmServices is not consulted: SMS and GPRS are listed whatever it holds.
      if (version < 351) {
        items << QStringLiteral("SMS") << QStringLiteral("GPRS");
      } else {
        if (m.GsmServices & TExtModDescriptor::ServiceSms) items << QStringLiteral("SMS");
        if (m.GsmServices & TExtModDescriptor::ServiceGprs) items << QStringLiteral("GPRS");
        if (m.GsmServices & TExtModDescriptor::ServiceRouter) items << QStringLiteral("ROUTER");
      }
    }
    // The ID may be padded with zero bytes: it ends at the first of them.
    QString id = m.IdText();
    if (const qsizetype end = id.indexOf(QChar(0)); end >= 0) id.truncate(end);
    text = TExtModDescriptor::KindText(kind) + QStringLiteral(", ID=\"") + id.trimmed() +
           QStringLiteral("\", CFG=(") + items.join(QLatin1Char(',')) + QLatin1Char(')');
  }
  if (m.InstalledKind != 0)
    return text + QStringLiteral("   /   [установлен модуль MOD%1]").arg(m.InstalledKind);
  return text + QStringLiteral("   /   [модуль не установлен]");
}

std::optional<float> ParseRatio(const QString& typed) {
  const QString text = typed.trimmed();
  const int slash = text.indexOf(QLatin1Char('/'));
  bool ok = false;
  if (slash >= 0) {
    // Both parts must be whole numbers, and the quotient is formed in double before it is rounded
    // to float. "10000/100" gives 100, while "1/2/3" gives nothing, since the rest "2/3" is no
    // integer.
    const qlonglong a = text.left(slash).trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    const qlonglong b = text.mid(slash + 1).trimmed().toLongLong(&ok);
    if (!ok || b == 0) return std::nullopt;
    return static_cast<float>(static_cast<double>(a) / static_cast<double>(b));
  }
  QString number = text;
  number.replace(DisplayDecimalSeparator(), QLatin1Char('.'));
  const float v = number.toFloat(&ok);
  // Text parsing can yield infinity or NaN, and neither may reach the arithmetic done with the
  // ratios.
  if (!ok || !std::isfinite(v)) return std::nullopt;
  return v;
}

QString RatioText(float value) {
  char buffer[64];
  // The shortest digits that read back as the same float, never with an exponent.
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  // to_chars writes no terminating zero, so the length comes from r.ptr. 64 bytes are enough for
  // any float in fixed form.
  QString text = QString::fromLatin1(buffer, static_cast<int>(r.ptr - buffer));
  text.replace(QLatin1Char('.'), DisplayDecimalSeparator());
  return text;
}

}  // namespace config
