#include "file_read.h"

#include "exception.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

QString SystemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

TFileContent ReadFileContent(const QString& fileName) {
  TFileContent c;
  const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A dangling link or a missing file is a first start; anything else is a file kept from us.
    if (errno == ENOENT) c.Missing = true;
    else c.Error = CannotReadFileText(fileName, SystemReason(errno));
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
      c.Error = CannotReadFileText(fileName, SystemReason(errno));
      c.Data.clear();
      break;
    }
  }
  ::close(fd);
  return c;
}

}  // namespace platform
