#include "file_write.h"

#include "exception.h"
#include "file_read.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace platform {

namespace {

[[noreturn]] void FailWrite(const QString& fileName, int error) {
  throw Exception(CannotWriteFileText(fileName, SystemReason(error)));
}

[[noreturn]] void FailCreate(const QString& fileName, int error) {
  throw Exception(QStringLiteral("Не удается создать файл \"%1\". %2").arg(fileName, SystemReason(error)));
}

QByteArray DirOf(const QByteArray& path) {
  const qsizetype slash = path.lastIndexOf('/');
  if (slash < 0) return QByteArrayLiteral(".");
  return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

// The file a name stands for: links are followed to the file that is replaced, also when it
// does not exist yet.
QByteArray FollowLinks(const QString& fileName) {
  QByteArray path = QFile::encodeName(fileName);
  for (int hops = 0; hops < 40; ++hops) {
    char target[PATH_MAX];
    const ssize_t n = ::readlink(path.constData(), target, sizeof target - 1);
    if (n < 0) return path;
    const QByteArray next(target, n);
    path = next.startsWith('/') ? next : DirOf(path) + '/' + next;
  }
  FailWrite(fileName, ELOOP);
}

bool WriteAllAt(int fd, const char* data, qsizetype size, off_t at) {
  while (size > 0) {
    const ssize_t n = ::pwrite(fd, data, size_t(size), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    data += n;
    size -= n;
    at += n;
  }
  return true;
}

// A reader of a pipe that goes away midway gives EPIPE here rather than ending the program.
bool WriteStream(int fd, const char* data, qsizetype size) {
  sigset_t pipeSignal, before;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
  bool ok = true;
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size_t(size));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      ok = false;
      break;
    }
    data += n;
    size -= n;
  }
  const int error = errno;
  if (!ok && error == EPIPE && !sigismember(&before, SIGPIPE)) {
    const timespec now{};
    sigtimedwait(&pipeSignal, nullptr, &now);  // the signal of that write, held back
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  errno = error;
  return ok;
}

bool ReadAllFrom(int fd, QByteArray& out) {
  out.clear();
  char buffer[65536];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buffer, n);
    at += n;
  }
}

// The folder's entry of a renamed file reaches the disk too; a folder that cannot be synced
// still holds the complete file.
void SyncDir(const QByteArray& dir) {
  const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The folder cannot take a new file. The growth beyond the old end is written and synced first:
// when the disk cannot hold it, the file is cut back to its old end, its content untouched. Only
// then is the old content overwritten; a failure there puts the old content back.
void WriteInPlace(const QString& fileName, const QByteArray& target, QByteArrayView data) {
  const int fd = ::open(target.constData(), O_RDWR | O_CLOEXEC);
  if (fd < 0) FailWrite(fileName, errno);
  QByteArray old;
  const auto fail = [&](int error, bool restore) {
    if (restore) {
      WriteAllAt(fd, old.constData(), old.size(), 0);
      ::fsync(fd);
    }
    if (::ftruncate(fd, old.size()) == 0) ::fsync(fd);
    ::close(fd);
    FailWrite(fileName, error);
  };
  if (!ReadAllFrom(fd, old)) {
    const int error = errno;
    ::close(fd);
    FailWrite(fileName, error);
  }
  const qsizetype head = qMin(old.size(), data.size());
  if (data.size() > old.size() &&
      (!WriteAllAt(fd, data.constData() + head, data.size() - head, off_t(head)) || ::fsync(fd) != 0))
    fail(errno, false);
  if (!WriteAllAt(fd, data.constData(), head, 0) || ::ftruncate(fd, data.size()) != 0 || ::fsync(fd) != 0)
    fail(errno, true);
  if (::close(fd) != 0) FailWrite(fileName, errno);
}

// A pipe or a device takes the content as it comes; it is never removed or replaced. A pipe that
// nobody reads is refused at once instead of waiting for a reader that may never come.
void WriteInto(const QString& fileName, const QByteArray& target, QByteArrayView data) {
  const int fd = ::open(target.constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) FailWrite(fileName, errno);
  const int flags = ::fcntl(fd, F_GETFL);
  bool ok = flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0 && WriteStream(fd, data.data(), data.size());
  int error = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (!ok) FailWrite(fileName, error);
}

// The content goes into the file that is there, so it stays the same file.
void WriteWhereItIs(const QString& fileName, const QByteArray& target, QByteArrayView data) {
  struct stat st {};
  if (::stat(target.constData(), &st) == 0 && !S_ISREG(st.st_mode)) return WriteInto(fileName, target, data);
  WriteInPlace(fileName, target, data);
}

struct TTarget {
  QByteArray Path;  // links followed
  bool Exists = false;
  struct stat Old {};
  // A pipe or a device is no file to replace; a file with more names would keep the old content
  // under the others.
  bool WrittenWhereItIs() const { return Exists && (!S_ISREG(Old.st_mode) || Old.st_nlink > 1); }
};

TTarget CheckTarget(const QString& fileName) {
  TTarget t{FollowLinks(fileName)};
  t.Exists = ::stat(t.Path.constData(), &t.Old) == 0;
  if (t.Exists && S_ISDIR(t.Old.st_mode)) FailWrite(fileName, EISDIR);
  // Renaming over a protected file would replace it: it is refused as writing into it would be.
  if (t.Exists && ::access(t.Path.constData(), W_OK) != 0) FailWrite(fileName, errno);
  return t;
}

// What a new file's permissions are: the old file's, else what the user's umask allows.
mode_t NewFileMode(const TTarget& target) {
  if (target.Exists) return target.Old.st_mode & 07777;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// The new file gets the old one's owner and group, or the old file is written where it is: a
// user who may write another's file may not give it away.
bool TakeOwner(int fd, const struct stat& old) {
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_uid == old.st_uid && st.st_gid == old.st_gid) return true;
  return ::fchown(fd, old.st_uid, old.st_gid) == 0;
}

void RemoveFile(const QByteArray& path) {
  if (!path.isEmpty()) ::unlink(path.constData());
}

// The new file beside the target, or -1 when the target is to be written where it is. Its short
// name fits beside a name of any length.
int CreateBeside(const QString& fileName, const TTarget& target, QByteArray& temp) {
  temp.clear();
  if (target.WrittenWhereItIs()) return -1;
  temp = DirOf(target.Path) + "/velmar.XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    temp.clear();
    if (!target.Exists || (error != EACCES && error != EPERM)) FailCreate(fileName, error);
    return -1;
  }
  if (target.Exists && !TakeOwner(fd, target.Old)) {
    ::close(fd);
    RemoveFile(temp);
    temp.clear();
    return -1;
  }
  return fd;
}

// Closes fd; the complete file then takes the target's place. The mode is given after the owner,
// whose change clears the set-id bits.
void CommitBeside(const QString& fileName, const QByteArray& target, int fd, const QByteArray& temp, mode_t mode) {
  // A file system that keeps no such modes (a FAT stick) refuses the change: the content is what
  // counts, so that is no failure.
  ::fchmod(fd, mode);
  if (::fsync(fd) != 0) {
    const int error = errno;
    ::close(fd);
    FailWrite(fileName, error);
  }
  if (::close(fd) != 0) FailWrite(fileName, errno);
  if (::rename(temp.constData(), target.constData()) != 0) FailWrite(fileName, errno);
  SyncDir(DirOf(target));
}

}  // namespace

TFileReplacement::TFileReplacement(const QString& fileName) : FFileName(fileName) {
  const TTarget target = CheckTarget(fileName);
  FTarget = target.Path;
  FMode = NewFileMode(target);
  QByteArray temp;
  FFd = CreateBeside(fileName, target, temp);
  if (FFd < 0) {
    // The writer needs a file of its own; the content is copied in place on commit.
    FInPlace = true;
    temp = QFile::encodeName(QDir::tempPath()) + "/velmar.XXXXXX";
    FFd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (FFd < 0) FailCreate(fileName, errno);
  }
  FTempName = QFile::decodeName(temp);
}

TFileReplacement::~TFileReplacement() {
  if (FFd >= 0) ::close(FFd);
  RemoveFile(QFile::encodeName(FTempName));
}

void TFileReplacement::Commit() {
  if (FInPlace) {
    QByteArray data;
    if (!ReadAllFrom(FFd, data)) FailWrite(FFileName, errno);
    WriteWhereItIs(FFileName, FTarget, data);
    return;
  }
  const int fd = FFd;
  FFd = -1;
  CommitBeside(FFileName, FTarget, fd, QFile::encodeName(FTempName), mode_t(FMode));
  FTempName.clear();
}

void WriteFileWhole(const QString& fileName, QByteArrayView data) {
  const TTarget target = CheckTarget(fileName);
  QByteArray temp;
  const int fd = CreateBeside(fileName, target, temp);
  if (fd < 0) return WriteWhereItIs(fileName, target.Path, data);
  if (!WriteAllAt(fd, data.data(), data.size(), 0)) {
    const int error = errno;
    ::close(fd);
    RemoveFile(temp);
    FailWrite(fileName, error);
  }
  try {
    CommitBeside(fileName, target.Path, fd, temp, NewFileMode(target));
  } catch (...) {
    RemoveFile(temp);
    throw;
  }
}

TMemoryFile::TMemoryFile() : FFd(::memfd_create("velmar", MFD_CLOEXEC)) {
  if (FFd < 0) throw Exception(SystemReason(errno));
}

TMemoryFile::~TMemoryFile() { ::close(FFd); }

QString TMemoryFile::Path() const { return QStringLiteral("/proc/self/fd/%1").arg(FFd); }

QByteArray TMemoryFile::ReadAll() const {
  QByteArray data;
  if (!ReadAllFrom(FFd, data)) throw Exception(SystemReason(errno));
  return data;
}

}  // namespace platform
