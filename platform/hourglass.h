#pragma once
// Shows the wait cursor for the life of the scope (only where there is a widget application).
#include <QApplication>

class THourglass {
 public:
  THourglass() : FOn(qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
    if (FOn) QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~THourglass() {
    if (FOn) QApplication::restoreOverrideCursor();
  }
  THourglass(const THourglass&) = delete;
  THourglass& operator=(const THourglass&) = delete;

 private:
  bool FOn;
};
