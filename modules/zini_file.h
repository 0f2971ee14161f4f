#pragma once
// A settings file that is opened for each single read or write and closed again at once, so a
// write reaches the file before the next call.
#include <QString>

class TMyIniFile {
 public:
  explicit TMyIniFile(const QString& fileName) : FFileName(fileName) {}
  void WriteString(const QString& section, const QString& key, const QString& value);
  void WriteInteger(const QString& section, const QString& key, int value);
  QString ReadString(const QString& section, const QString& key, const QString& def);
  bool ReadBool(const QString& section, const QString& key, bool def);
  int ReadInteger(const QString& section, const QString& key, int def);

 private:
  QString FFileName;
};
