#include "text_lines.h"

#include "codepage.h"
#include "exception.h"

#include <QFile>
#include <QSaveFile>

namespace platform {

QStringList ReadAnsiLines(const QString& fileName) {
  QFile f(fileName);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QString text = FromFileText(f.readAll());
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  QStringList lines = text.split(QLatin1Char('\n'));
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
  return lines;
}

void WriteAnsiLines(const QString& fileName, const QStringList& lines) {
  QByteArray data;
  for (const QString& line : lines) data += ToAnsi(line) + "\r\n";
  QSaveFile f(fileName);
  // In a folder the user may not write to, the file itself may still be writable.
  f.setDirectWriteFallback(true);
  if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.commit())
    throw Exception(CannotWriteFileText(fileName, f.errorString()));
}

}  // namespace platform
