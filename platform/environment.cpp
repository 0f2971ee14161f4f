#include "environment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace platform {

QString ProgramDir() {
  QString dir = qEnvironmentVariable("VELMAR_PROGRAM_DIR");
  if (dir.isEmpty()) {
    if (QCoreApplication::instance())
      dir = QCoreApplication::applicationDirPath();
    else
      dir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
  }
  dir = QDir::cleanPath(dir);
  if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
  return dir;
}

void ProcessMessages() {
  if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace platform
