#pragma once
// The program's own version data, in the shape of a Windows version resource: a translation
// table (language and code page pairs) and the string tables keyed by "\StringFileInfo\<lang cp>\<name>".
#include <QByteArray>
#include <QMap>
#include <QString>

#include <optional>

struct TVersionResource {
  QByteArray Translation;            // "\VarFileInfo\Translation": pairs of 16-bit little-endian words
  QMap<QString, QString> Strings;    // full query path -> value
  std::optional<QString> Query(const QString& path) const;
};

// The version record written at build time; nullptr when the build carries none.
const TVersionResource* ProgramVersionResource();

// The About box's two texts; an absent value leaves the label's design text.
struct TAboutTexts {
  std::optional<QString> ProductName;
  std::optional<QString> Version;
};
// buildDate as the compiler writes it: "Dec  7 2026".
TAboutTexts AboutTexts(const TVersionResource* resource, const QString& buildDate);
