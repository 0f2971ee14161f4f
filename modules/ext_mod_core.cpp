/*
 * Moves the modules' settings between three forms: raw meter records, structs, and the text of
 * edits and ini files. Each FromBytes has a ToBytes with the same offsets, and both put 16-bit
 * values through Word and PutWord. LinkStateLooks works one way, from a state record to lamp
 * looks. The parsers report bad text by a return value or a fill byte, while ReadModFile throws
 * when the file cannot be read. No state is kept between calls.
 */
#include "ext_mod_core.h"

#include "exception.h"
#include "ini_file.h"

#include <QStringList>

namespace extmod {

namespace {

// Low byte first, whatever the machine's own order: the bytes 0x80, 0x25 give 0x2580, which is
// 9600. Going byte by byte also lets the pointer be unaligned.
std::uint16_t Word(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
void PutWord(std::uint8_t* p, std::uint16_t v) {
  p[0] = v & 0xFF;
  p[1] = v >> 8;
}

// Gives -1 for a character that is no digit of the chosen base: 'F' is 15 with `hex` and -1
// without. Digits outside ASCII are refused too.
int DigitValue(QChar c, bool hex) {
  if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) return c.unicode() - '0';
  if (!hex) return -1;
  if (c >= QLatin1Char('a') && c <= QLatin1Char('f')) return c.unicode() - 'a' + 10;
  if (c >= QLatin1Char('A') && c <= QLatin1Char('F')) return c.unicode() - 'A' + 10;
  return -1;
}

}  // namespace

const int ExtPortBauds[9] = {100, 300, 600, 1200, 2400, 4800, 9600, 19200, 38400};
const char* const ExtPortInterfaceTexts[4] = {"RS232", "RS485", "MBUS", "нет"};
const char* const ExtPortParityTexts[3] = {"без паритета", "нечетность", "четность"};

TExtPortRecord TExtPortRecord::FromBytes(const std::uint8_t* d) {
  // The values fill the fields in the order they are declared, so moving a field in the struct
  // would put bytes in the wrong place without an error.
  return {Word(d), d[2], d[3], d[4], d[5]};
}

std::array<std::uint8_t, TExtPortRecord::Size> TExtPortRecord::ToBytes() const {
  std::array<std::uint8_t, Size> out{};
  PutWord(out.data(), Baud);
  out[2] = InterfaceType;
  out[3] = Kept;
  out[4] = Parity;
  out[5] = StopBits;
  return out;
}

// Needs 27 readable bytes: 6 + 4 + 4 + 4 bytes of addresses, four port words from offset 18 to 25,
// and the route byte at 26.
TModLanBlock TModLanBlock::FromBytes(const std::uint8_t* d) {
  TModLanBlock b;
  std::copy(d, d + 6, b.Mac.begin());
  std::copy(d + 6, d + 10, b.Ip.begin());
  std::copy(d + 10, d + 14, b.Mask.begin());
  std::copy(d + 14, d + 18, b.Gate.begin());
  for (int i = 0; i < 4; ++i) b.Port[i] = Word(d + 18 + 2 * i);
  b.Route = d[26];
  return b;
}

std::array<std::uint8_t, TModLanBlock::Size> TModLanBlock::ToBytes() const {
  std::array<std::uint8_t, Size> out{};
  std::copy(Mac.begin(), Mac.end(), out.begin());
  std::copy(Ip.begin(), Ip.end(), out.begin() + 6);
  std::copy(Mask.begin(), Mask.end(), out.begin() + 10);
  std::copy(Gate.begin(), Gate.end(), out.begin() + 14);
  for (int i = 0; i < 4; ++i) PutWord(out.data() + 18 + 2 * i, Port[i]);
  // Bits 4-7 go out as 0 whatever the field holds: 0xF5 is sent as 0x05.
  out[26] = Route & 0x0F;
  return out;
}

// All eight words are kept, so a caller that changes two of them can write the other six back as
// they were read.
TModuleTimeouts TModuleTimeouts::FromBytes(const std::uint8_t* d) {
  TModuleTimeouts t;
  for (int i = 0; i < 8; ++i) t.Words[i] = Word(d + 2 * i);
  return t;
}

std::array<std::uint8_t, TModuleTimeouts::Size> TModuleTimeouts::ToBytes() const {
  std::array<std::uint8_t, Size> out{};
  for (int i = 0; i < 8; ++i) PutWord(out.data() + 2 * i, Words[i]);
  return out;
}

// 0xFF and 0xCC are codes of the whole first byte; for 0x5n the low four bits tell which links are
// in use. With 0x53, 0x17, 0x14 link 1 is "Соединение", link 2 "Ожидание", and links 3 and 4 are
// "Не используется" whatever their own bytes say. Any other first byte turns all five lamps black.
TLinkStateLooks LinkStateLooks(const std::uint8_t* r) {
  TLinkStateLooks looks;
  const std::uint8_t state = r[0];
  const auto allLinks = [&](TShapeLook look) { looks.Links.fill(look); };
  if (state == 0xFF) {
    looks.Module = {TShapeColor::Red, QStringLiteral("Перезапуск")};
    allLinks({TShapeColor::White, QString()});
  } else if (state == 0xCC) {
    looks.Module = {TShapeColor::Green, QStringLiteral("Коллизия")};
    allLinks({TShapeColor::White, QString()});
  } else if ((state & 0xF0) == 0x50) {
    looks.Module = {TShapeColor::Lime, QStringLiteral("Готовность")};
    for (int i = 0; i < 4; ++i) {
      TShapeLook& link = looks.Links[i];
      if (!(state & (1 << i))) {
        link = {TShapeColor::White, QStringLiteral("Не используется")};
        continue;
      }
      switch (r[1 + i]) {
        case 0x00: link = {TShapeColor::Cream, QStringLiteral("Закрыто")}; break;
        case 0x14: link = {TShapeColor::Yellow, QStringLiteral("Ожидание")}; break;
        case 0x17: link = {TShapeColor::Lime, QStringLiteral("Соединение")}; break;
        case 0x1C: link = {TShapeColor::Red, QStringLiteral("Разъединение")}; break;
        case 0x81: link = {TShapeColor::Aqua, QStringLiteral("Прием")}; break;
        case 0x83: link = {TShapeColor::Fuchsia, QStringLiteral("Передача")}; break;
        default: link = {TShapeColor::Black, QStringLiteral("Неопределено")}; break;
      }
    }
  } else {
    looks.Module = {TShapeColor::Black, QStringLiteral("Неопределено")};
    allLinks({TShapeColor::Black, QStringLiteral("Неопределено")});
  }
  return looks;
}

int ParseHexOctet(const QString& text, int limit) {
  const QString t = text.trimmed();
  int value = 0;
  for (QChar c : t) {
    const int d = DigitValue(c, true);
    if (d < 0) return -1;
    value = value * 16 + d;
    // Tested after each digit, so a long text cannot overflow: with limit 255, "100" reaches 256
    // and gives -1. Leading zeros pass, so "001A" is 26.
    if (value > limit) return -1;
  }
  return value;
}

// Unlike ParseHexOctet, an empty text is an error here and gives -1, not 0.
int ParseDecimal(const QString& text, int limit) {
  bool ok = false;
  const int value = text.trimmed().toInt(&ok, 10);
  if (!ok || value < 0 || value > limit) return -1;
  return value;
}

// All or nothing: groups gather in `bytes`, and `out` is written once at the end, with the address
// or with `fill` in every byte. `out` needs room for 6 or 4 bytes. Blanks are not trimmed, so one
// makes the text malformed.
void ParseAddressText(const QString& text, std::uint8_t* out, std::uint8_t fill, char separator) {
  const bool hex = separator == ':';
  const int groups = hex ? 6 : 4;
  std::uint8_t bytes[6] = {};
  int value = 0, digits = 0, pos = 0;
  bool bad = false;
  const auto store = [&] {
    // Surplus groups are counted but not stored, so they cannot run past the array; "1.2.3.4.5"
    // ends with `pos` at 5 and is refused below.
    if (pos < groups) bytes[pos] = static_cast<std::uint8_t>(value);
    ++pos;
    value = 0;
    digits = 0;
  };
  for (int i = 0; i < text.size() && !bad; ++i) {
    const QChar c = text[i];
    const bool last = i == text.size() - 1;
    const int d = DigitValue(c, hex);
    if (d >= 0) {
      value = value * (hex ? 16 : 10) + d;
      ++digits;
      // The last group has no separator after it, so its final digit closes it.
      if (value >= 256) bad = true;
      else if (last) store();
    } else if ((hex ? (c == QLatin1Char(':') || c == QLatin1Char('-')) : c == QLatin1Char('.')) && digits > 0 &&
               !last) {
      // Reached with a digit before the separator and more text after it, so "1..2.3" and "1.2.3."
      // are malformed.
      store();
    } else {
      bad = true;
    }
  }
  for (int i = 0; i < groups; ++i) out[i] = bad || pos != groups ? fill : bytes[i];
}

QString MacText(const std::array<std::uint8_t, 6>& mac) {
  QStringList parts;
  // Padding to two digits keeps the groups even: 10 becomes "0A".
  for (std::uint8_t b : mac) parts << QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
  return parts.join(QLatin1Char(':'));
}

QString DottedText(const std::array<std::uint8_t, 4>& a) {
  QStringList parts;
  for (std::uint8_t b : a) parts << QString::number(b);
  return parts.join(QLatin1Char('.'));
}

void WriteModFile(const QString& fileName, const TModFileSettings& s) {
  // One write of the whole file: a failure midway would leave a mix of new and old settings
  // that loads as valid.
  TIniFile ini(fileName, TIniFile::WriteOnUpdate);
  const QString lan = QStringLiteral("LAN"), link = QStringLiteral("LINK"), timeout = QStringLiteral("TIMEOUT");
  ini.WriteString(lan, QStringLiteral("mac"), MacText(s.Mac));
  ini.WriteString(lan, QStringLiteral("ip"), DottedText(s.Ip));
  ini.WriteString(lan, QStringLiteral("mask"), DottedText(s.Mask));
  ini.WriteString(lan, QStringLiteral("gate"), DottedText(s.Gate));
  // Keys count from 1, so Port[0] is "port1". ReadModFile repeats these section and key names;
  // change them in both.
  for (int i = 0; i < 4; ++i) ini.WriteInteger(link, QStringLiteral("port%1").arg(i + 1), s.Port[i]);
  for (int i = 0; i < 4; ++i) ini.WriteInteger(link, QStringLiteral("rtr%1").arg(i + 1), s.Route[i] ? 1 : 0);
  ini.WriteInteger(timeout, QStringLiteral("too"), s.ExchangeTimeout);
  ini.WriteInteger(timeout, QStringLiteral("tpm"), s.RecoverTimeout);
  ini.UpdateFile();
}

TModFileSettings ReadModFile(const QString& fileName) {
  // A file that cannot be read loads nothing: its defaults would pass for its settings.
  const TIniFile ini(fileName);
  if (!ini.ReadError().isEmpty()) throw Exception(ini.ReadError());
  TModFileSettings s;
  const QString lan = QStringLiteral("LAN"), link = QStringLiteral("LINK"), timeout = QStringLiteral("TIMEOUT");
  ParseAddressText(ini.ReadString(lan, QStringLiteral("mac"), QStringLiteral("00:00:00:00:00:00")), s.Mac.data(), 0,
                   ':');
  ParseAddressText(ini.ReadString(lan, QStringLiteral("ip"), QStringLiteral("0.0.0.0")), s.Ip.data(), 0, '.');
  // The mask falls back to all 255 both when its key is missing and when its text is malformed;
  // the other addresses fall back to zeros.
  ParseAddressText(ini.ReadString(lan, QStringLiteral("mask"), QStringLiteral("255.255.255.255")), s.Mask.data(), 255,
                   '.');
  ParseAddressText(ini.ReadString(lan, QStringLiteral("gate"), QStringLiteral("0.0.0.0")), s.Gate.data(), 0, '.');
  // Ports and time-outs are passed on without a range check; the caller has to check them before
  // narrowing them to 16 bits.
  for (int i = 0; i < 4; ++i) s.Port[i] = ini.ReadInteger(link, QStringLiteral("port%1").arg(i + 1), 0);
  for (int i = 0; i < 4; ++i) s.Route[i] = ini.ReadBool(link, QStringLiteral("rtr%1").arg(i + 1), false);
  s.ExchangeTimeout = ini.ReadInteger(timeout, QStringLiteral("too"), 10);
  s.RecoverTimeout = ini.ReadInteger(timeout, QStringLiteral("tpm"), 10);
  return s;
}

}  // namespace extmod
