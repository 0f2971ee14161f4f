/*
 * Each method makes a temporary TIniFile on the stored file name and forwards its arguments to the
 * method of the same name; the temporary dies at the end of the statement, so no open object is
 * shared between calls.
 */
#include "zini_file.h"

#include "ini_file.h"

void TMyIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
  TIniFile(FFileName).WriteString(section, key, value);
}

void TMyIniFile::WriteInteger(const QString& section, const QString& key, int value) {
  TIniFile(FFileName).WriteInteger(section, key, value);
}

QString TMyIniFile::ReadString(const QString& section, const QString& key, const QString& def) {
  return TIniFile(FFileName).ReadString(section, key, def);
}

bool TMyIniFile::ReadBool(const QString& section, const QString& key, bool def) {
  return TIniFile(FFileName).ReadBool(section, key, def);
}

int TMyIniFile::ReadInteger(const QString& section, const QString& key, int def) {
  return TIniFile(FFileName).ReadInteger(section, key, def);
}
