#include "application.h"

#include "exception.h"
#include "prompter.h"

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    ShowException(e);
  } catch (...) {
    ShowException(Exception(QString()));
  }
  return false;
}

void ShowException(const std::exception& e) {
  platform::MessageBox(QCoreApplication::applicationName(), ExceptionText(e),
                       platform::MB_OK | platform::MB_ICONERROR);
}
