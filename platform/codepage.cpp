#include "codepage.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <array>
#include <cstring>

namespace platform {

namespace {

// Built once from ICU so the reverse table is exact; Qt's converter gives 0x1A for
// unmapped characters, Windows gives '?'.
struct Tables {
  std::array<char16_t, 256> toUnicode{};
  std::array<unsigned char, 0x10000> fromUnicode{};  // 0: no code (NUL maps to itself)
  Tables() {
    QStringDecoder dec("windows-1251");
    for (int i = 0; i < 256; ++i) {
      const char c = static_cast<char>(i);
      QString s = dec.decode(QByteArrayView(&c, 1));
      toUnicode[i] = s.isEmpty() ? char16_t(0xFFFD) : char16_t(s.at(0).unicode());
      if (i != 0 && toUnicode[i] != 0xFFFD) fromUnicode[toUnicode[i]] = static_cast<unsigned char>(i);
    }
  }
};

const Tables& tables() {
  static const Tables t;
  return t;
}

}  // namespace

QString FromAnsi(QByteArrayView bytes) {
  const auto& t = tables();
  QString out;
  out.resize(bytes.size());
  for (qsizetype i = 0; i < bytes.size(); ++i)
    out[i] = QChar(t.toUnicode[static_cast<unsigned char>(bytes[i])]);
  return out;
}

QString FromAnsi(const QByteArray& bytes) { return FromAnsi(QByteArrayView(bytes)); }

QString FromAnsiZ(const char* zeroTerminated) {
  return zeroTerminated ? FromAnsi(QByteArrayView(zeroTerminated, std::strlen(zeroTerminated)))
                        : QString();
}

QByteArray ToAnsi(QStringView text) {
  const auto& t = tables();
  QByteArray out;
  out.reserve(text.size());
  for (QChar ch : text) {
    const char16_t u = ch.unicode();
    if (u == 0) {
      out.append('\0');
      continue;
    }
    const unsigned char b = t.fromUnicode[u];
    out.append(b ? static_cast<char>(b) : '?');
  }
  return out;
}

QString FromFileText(QByteArrayView bytes) {
  // Windows-1251 Cyrillic is almost never valid UTF-8, so the test decides safely; plain ASCII
  // reads the same either way.
  QStringDecoder utf8(QStringDecoder::Utf8);
  QString text = utf8.decode(bytes);
  if (!utf8.hasError()) return text;
  return FromAnsi(bytes);
}

bool IsUtf8FileText(QByteArrayView bytes) {
  if (bytes.startsWith(Utf8Bom)) return true;
  bool ascii = true;
  for (const char c : bytes) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) return false;
  QStringDecoder utf8(QStringDecoder::Utf8);
  const QString text = utf8.decode(bytes);  // decoded only when converted
  return !utf8.hasError();
}

}  // namespace platform
