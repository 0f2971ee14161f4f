#include "file_read.h"

#include "exception.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace platform {

namespace {

std::mutex UnreadLock;
QHash<QString, QString>& UnreadFiles() {
  static QHash<QString, QString> files;
  return files;
}

QString UnreadKey(const QString& fileName) { return QFileInfo(fileName).absoluteFilePath(); }

TFileContent Unread(const QString& fileName, int error) {
  TFileContent c;
  c.Error = CannotReadFileText(fileName, SystemReason(error));
  const std::lock_guard<std::mutex> lock(UnreadLock);
  UnreadFiles().insert(UnreadKey(fileName), c.Error);
  return c;
}

}  // namespace

QString UnreadFileError(const QString& fileName) {
  const std::lock_guard<std::mutex> lock(UnreadLock);
  return UnreadFiles().value(UnreadKey(fileName));
}

QString SystemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

TFileContent ReadFileContent(const QString& fileName) {
  TFileContent c;
  const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A dangling link or a missing file is a first start; anything else is a file kept from us.
    if (errno != ENOENT) return Unread(fileName, errno);
    c.Missing = true;
    return c;
  }
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      c.Data.append(buffer, n);
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      const int error = errno;
      ::close(fd);
      return Unread(fileName, error);
    }
  }
  ::close(fd);
  return c;
}

}  // namespace platform
