#pragma once
// The application object and its standard exception box.
#include <QApplication>

#include <exception>

class TApplication : public QApplication {
  Q_OBJECT
 public:
  TApplication(int& argc, char** argv);
  // An exception that leaves an event handler is shown and the program goes on.
  bool notify(QObject* receiver, QEvent* event) override;
};

// The standard exception box: captioned with the application's title, stop icon, OK.
void ShowException(const std::exception& e);
