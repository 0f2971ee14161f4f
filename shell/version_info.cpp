/*
 * Builds the program's version record in memory and reads the About texts back from it. Both sides
 * derive the string table's path from the language and code page, so they must format it alike or
 * the lookups find nothing.
 */
#include "version_info.h"

#include "velmar_version.h"

std::optional<QString> TVersionResource::Query(const QString& path) const {
  const auto it = Strings.constFind(path);
  if (it == Strings.constEnd()) return std::nullopt;
  return *it;
}

const TVersionResource* ProgramVersionResource() {
  static const TVersionResource resource = [] {
    TVersionResource r;
    const quint16 lang = VELMAR_VERSION_LANGUAGE, cp = VELMAR_VERSION_CODEPAGE;
    // Two words, low byte first: 0x0409 is stored as 09 04.
    r.Translation = QByteArray(1, char(lang & 0xFF)) + char(lang >> 8) + char(cp & 0xFF) + char(cp >> 8);
    const QString digits =
        QStringLiteral("%1%2").arg(lang, 4, 16, QLatin1Char('0')).arg(cp, 4, 16, QLatin1Char('0')).toUpper();
    const QString table = QStringLiteral("\\StringFileInfo\\") + digits + QLatin1Char('\\');
    r.Strings.insert(table + QStringLiteral("ProductName"), QStringLiteral(VELMAR_PRODUCT_NAME));
    r.Strings.insert(table + QStringLiteral("FileVersion"), QStringLiteral(VELMAR_FILE_VERSION));
    return r;
  }();
  return &resource;
}

TAboutTexts AboutTexts(const TVersionResource* resource, const QString& buildDate) {
  TAboutTexts texts;
  if (!resource || resource->Translation.size() < 4) return texts;
  // The casts to quint8 keep a byte such as 0xB0 from being sign-extended and spoiling the high
  // byte.
  const auto word = [&](int at) {
    return static_cast<quint16>(static_cast<quint8>(resource->Translation[at]) |
                                static_cast<quint8>(resource->Translation[at + 1]) << 8);
  };
  // Only the first pair is used: bytes 09 04 B0 04 give "040904B0". The keys are case-sensitive,
  // hence the upper case here and in the record.
  const QString digits =
      QStringLiteral("%1%2").arg(word(0), 4, 16, QLatin1Char('0')).arg(word(2), 4, 16, QLatin1Char('0')).toUpper();
  const QString table = QStringLiteral("\\StringFileInfo\\") + digits + QLatin1Char('\\');
  texts.ProductName = resource->Query(table + QStringLiteral("ProductName"));
  // A file version 1.2 reads "Версия 1.2 /0  (build on ...)"; without one, Version stays unset.
  if (const auto fileVersion = resource->Query(table + QStringLiteral("FileVersion")))
    texts.Version = QStringLiteral("Версия ") + *fileVersion + QStringLiteral(" /") + QStringLiteral("0") +
                    QStringLiteral("  (build on ") + buildDate + QLatin1Char(')');
  return texts;
}
