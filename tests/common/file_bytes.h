#pragma once
// A file's bytes as the tests set them up and check them.
#include <QByteArray>
#include <QFile>
#include <QString>

inline QByteArray ReadAll(const QString& path) {
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}

inline void WriteAll(const QString& path, const QByteArray& data) {
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(data);
}
