/*
 * Runs the Qt application so that an exception thrown in an event handler ends in a message box
 * instead of leaving the event loop.
 */
#include "application.h"

#include "exception.h"
#include "prompter.h"

#include <QLibraryInfo>
#include <QTranslator>

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  // Qt's own dialogs (files, printing) and buttons speak the program's language.
  auto* qt = new QTranslator(this);
  // The translator is installed only once loaded; otherwise it is deleted and Qt's own texts stay.
  if (qt->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    installTranslator(qt);
  else
    delete qt;
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    ShowException(e);
  } catch (...) {
    ShowException(Exception(QString()));
  }
  // The event whose handler threw counts as not handled.
  return false;
}

void ShowException(const std::exception& e) {
  platform::MessageBox(QCoreApplication::applicationName(), ExceptionText(e),
                       platform::MB_OK | platform::MB_ICONERROR);
}
