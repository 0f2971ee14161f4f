#include "file_read.h"

#include "exception.h"
#include "file_descriptor.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

namespace platform {

namespace {

std::mutex UnreadLock;
QHash<QString, QString>& UnreadFiles() {
  static QHash<QString, QString> files;
  return files;
}
// Files that sent nothing within the wait: a second read would wait as long again.
QSet<QString>& StalledFiles() {
  static QSet<QString> files;
  return files;
}

QString UnreadKey(const QString& fileName) { return QFileInfo(fileName).absoluteFilePath(); }

TFileContent Unread(const QString& fileName, const QString& reason, bool stalled = false) {
  TFileContent c;
  c.Error = CannotReadFileText(fileName, reason);
  const std::lock_guard<std::mutex> lock(UnreadLock);
  UnreadFiles().insert(UnreadKey(fileName), c.Error);
  if (stalled) StalledFiles().insert(UnreadKey(fileName));
  return c;
}

// Waits for data on fd for at most ms milliseconds; false when none came.
bool WaitForData(int fd, int ms) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    pollfd p{fd, POLLIN, 0};
    const int n = ::poll(&p, 1, static_cast<int>(std::max<long long>(left, 0)));
    if (n > 0) return true;
    if (n == 0) return false;
    if (errno != EINTR) return true;  // the read that follows tells the error
  }
}

}  // namespace

QString UnreadFileError(const QString& fileName) {
  const std::lock_guard<std::mutex> lock(UnreadLock);
  return UnreadFiles().value(UnreadKey(fileName));
}

QString SystemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

QString NoDataReason() { return QStringLiteral("Данные не поступают"); }
QString TooLargeReason() { return QStringLiteral("Файл слишком велик"); }

int FileReadWaitMs() {
  bool ok = false;
  const int ms = qEnvironmentVariableIntValue("VELMAR_READ_WAIT_MS", &ok);
  return ok && ms >= 0 ? ms : 5000;
}

TFileContent ReadFileContent(const QString& fileName, qint64 bound) {
  {
    const std::lock_guard<std::mutex> lock(UnreadLock);
    const QString key = UnreadKey(fileName);
    if (StalledFiles().contains(key)) {
      TFileContent c;
      c.Error = UnreadFiles().value(key);
      return c;
    }
  }
  TFileContent c;
  // Non-blocking: the open of a pipe with no writer would wait for one for ever.
  const TFd fd(::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.Valid()) {
    // A dangling link or a missing file is a first start; anything else is a file kept from us.
    if (errno != ENOENT) return Unread(fileName, SystemReason(errno));
    c.Missing = true;
    return c;
  }
  struct stat st{};
  if (::fstat(fd.Get(), &st) != 0) return Unread(fileName, SystemReason(errno));
  if (S_ISREG(st.st_mode) && st.st_size > bound) return Unread(fileName, TooLargeReason());
  char buffer[65536];
  for (;;) {
    const qint64 room = bound + 1 - c.Data.size();
    const ssize_t n = ::read(fd.Get(), buffer, static_cast<size_t>(std::min<qint64>(sizeof buffer, room)));
    if (n > 0) {
      c.Data.append(buffer, n);
      if (c.Data.size() > bound) return Unread(fileName, TooLargeReason());
    } else if (n == 0) {
      // A pipe that ends before its first byte had no writer: it holds no file.
      if (S_ISFIFO(st.st_mode) && c.Data.isEmpty()) return Unread(fileName, NoDataReason());
      break;
    } else if (errno == EAGAIN) {
      if (!WaitForData(fd.Get(), FileReadWaitMs())) return Unread(fileName, NoDataReason(), true);
    } else if (errno != EINTR) {
      return Unread(fileName, SystemReason(errno));
    }
  }
  return c;
}

}  // namespace platform
