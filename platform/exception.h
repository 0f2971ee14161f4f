#pragma once
// Failures travel as exceptions carrying the text the user is shown.
#include <QString>

#include <exception>

class Exception : public std::exception {
 public:
  explicit Exception(QString message) : FMessage(std::move(message)), FUtf8(FMessage.toUtf8()) {}
  const QString& Message() const { return FMessage; }
  const char* what() const noexcept override { return FUtf8.constData(); }

 private:
  QString FMessage;
  QByteArray FUtf8;
};

// Text of any exception for a message box: our own carry their message, others their what().
QString ExceptionText(const std::exception& e);
// The failure to write a file the program saves: its name and the system's reason.
QString CannotWriteFileText(const QString& fileName, const QString& reason);
// The failure to read a file the program loads: its name and the system's reason.
QString CannotReadFileText(const QString& fileName, const QString& reason);
