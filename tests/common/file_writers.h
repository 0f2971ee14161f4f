#pragma once
// The two ways the program hands content to the file writer, for tests that run both.
#include "exception.h"
#include "file_write.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace filewriters {

// As the workbook library writes: to the replacement's own file name, telling the system's reason.
inline void WriteByName(const QString& path, const QByteArray& data) {
  platform::TFileReplacement file(path);
  const int fd = ::open(QFile::encodeName(file.TempName()).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  bool ok = fd >= 0;
  for (qsizetype done = 0; ok && done < data.size();) {
    const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
    ok = n > 0;
    done += ok ? n : 0;
  }
  const int error = errno;
  if (fd >= 0) ::close(fd);
  if (!ok) throw Exception(CannotWriteFileText(path, QString::fromLocal8Bit(std::strerror(error))));
  file.Commit();
}

struct TWriter {
  const char* Name;
  void (*Write)(const QString&, const QByteArray&);
};

inline const TWriter Writers[] = {
    {"whole file", [](const QString& path, const QByteArray& data) { platform::WriteFileWhole(path, data); }},
    {"file written by name", WriteByName},
};

// A print larger than a pipe holds.
inline QByteArray BigPrint() { return "%PDF-1.4\n" + QByteArray(300000, 'p'); }

}  // namespace filewriters
