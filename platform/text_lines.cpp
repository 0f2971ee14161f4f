#include "text_lines.h"

#include "codepage.h"
#include "exception.h"
#include "file_read.h"
#include "file_write.h"

namespace platform {

namespace {

QByteArray ReadBytes(const QString& fileName) {
  const TFileContent content = ReadFileContent(fileName, ListFileBound);
  if (!content.Read()) throw Exception(content.Error);
  return content.Data;
}

// A file kept in UTF-8 (one a Linux editor wrote) is written back in UTF-8, with its byte-order
// mark if it had one; any other file in Windows-1251.
QByteArray EncodeLike(const QByteArray& old, const QString& text) {
  if (!IsUtf8FileText(old)) return ToAnsi(text);
  return (old.startsWith(Utf8Bom) ? Utf8Bom.toByteArray() : QByteArray()) + text.toUtf8();
}

}  // namespace

QStringList ReadAnsiLines(const QString& fileName) {
  QString text = FromFileText(ReadBytes(fileName));
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  QStringList lines = text.split(QLatin1Char('\n'));
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
  return lines;
}

void WriteAnsiLines(const QString& fileName, const QStringList& lines) {
  const QString unread = UnreadFileError(fileName);
  if (!unread.isEmpty()) throw Exception(unread);
  QString text;
  for (const QString& line : lines) text += line + QStringLiteral("\r\n");
  WriteFileWhole(fileName, EncodeLike(ReadBytes(fileName), text));
}

}  // namespace platform
