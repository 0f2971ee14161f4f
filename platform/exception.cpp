/*
 * Builds the failure texts shown to the user.
 */
#include "exception.h"

QString ExceptionText(const std::exception& e) {
  // what() holds UTF-8 here, which fromLocal8Bit could misread under another locale.
  if (auto* own = dynamic_cast<const Exception*>(&e)) return own->Message();
  return QString::fromLocal8Bit(e.what());
}

QString CannotWriteFileText(const QString& fileName, const QString& reason) {
  // Both arguments are filled in one pass, so a "%2" inside the file name stays as it is.
  return QStringLiteral("Не удается записать файл \"%1\". %2").arg(fileName, reason);
}

QString CannotReadFileText(const QString& fileName, const QString& reason) {
  return QStringLiteral("Не удается прочитать файл \"%1\". %2").arg(fileName, reason);
}
