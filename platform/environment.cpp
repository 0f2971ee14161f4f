#include "environment.h"

#include <QAbstractEventDispatcher>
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

namespace {
bool InputHeld = false;
}

void ProcessMessages() {
  if (!QCoreApplication::instance()) return;
  ServeHeldInput();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void ProcessMessagesButInput() {
  if (!QCoreApplication::instance()) return;
  InputHeld = true;
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void ServeHeldInput() {
  if (!InputHeld) return;
  InputHeld = false;
  // The window system's events that a pump held back wait in its queue; the event loop looks at
  // that queue again only once it is woken.
  if (auto* dispatcher = QAbstractEventDispatcher::instance()) dispatcher->wakeUp();
}

}  // namespace platform
