#include "file_write.h"

#include "environment.h"
#include "exception.h"
#include "file_descriptor.h"
#include "file_read.h"
#include "prompter.h"
#include "wait_state.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRandomGenerator>
#include <QThread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <utility>

namespace platform {

// The file a save goes to: its folder, open, and its name there.
struct TSaveTarget {
  int Dir = -1;        // O_PATH
  QByteArray DirText;  // the folder as a path, for texts ("" is the current folder)
  struct stat Folder {};
  QByteArray Name;  // no slash, no link
  bool Exists = false;
  struct stat Old {};

  TSaveTarget() = default;
  TSaveTarget(const TSaveTarget&) = delete;
  TSaveTarget& operator=(const TSaveTarget&) = delete;
  ~TSaveTarget() {
    if (Dir >= 0) ::close(Dir);
  }
};

namespace {

std::function<int(TInPlaceStep)>& StepHook() {
  static std::function<int(TInPlaceStep)> hook;
  return hook;
}

// False with errno set when the test seam fails the step.
bool StepDone(TInPlaceStep step) {
  const int error = StepHook() ? StepHook()(step) : 0;
  if (error == 0) return true;
  errno = error;
  return false;
}

[[noreturn]] void Fail(const QString& fileName, const QString& reason) {
  throw Exception(CannotWriteFileText(fileName, reason));
}

[[noreturn]] void FailWrite(const QString& fileName, int error) { Fail(fileName, SystemReason(error)); }

[[noreturn]] void FailCreate(const QString& fileName, int error) {
  throw Exception(QStringLiteral("Не удается создать файл \"%1\". %2").arg(fileName, SystemReason(error)));
}

QByteArray Join(const QByteArray& dir, const QByteArray& name) {
  if (dir.isEmpty()) return name;
  return dir.endsWith('/') ? dir + name : dir + '/' + name;
}

QList<QByteArray> Components(const QByteArray& path) {
  QList<QByteArray> parts = path.split('/');
  parts.removeAll(QByteArray());
  return parts;
}

// A folder every user may write to that has the sticky bit (as /tmp): another user may have put
// any name there. Links are guarded in such folders as the kernel's protected_symlinks does,
// files and pipes also where only a group may write, as protected_regular and protected_fifos do
// at level 2.
bool LinksGuarded(const struct stat& folder) { return (folder.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH); }

bool FilesGuarded(const struct stat& folder) {
  return (folder.st_mode & S_ISVTX) && (folder.st_mode & (S_IWOTH | S_IWGRP));
}

// A name there is used only when it is the saver's or the folder owner's.
void RefuseForeign(const QString& fileName, const struct stat& folder, const QByteArray& name, const struct stat& st) {
  const bool link = S_ISLNK(st.st_mode);
  if (!(link ? LinksGuarded(folder) : FilesGuarded(folder))) return;
  if (st.st_uid == ::geteuid() || st.st_uid == folder.st_uid) return;
  const QString shown = QFile::decodeName(name);
  Fail(fileName, link ? QStringLiteral("Ссылка \"%1\" в общей папке принадлежит другому пользователю.").arg(shown)
                      : QStringLiteral("Файл \"%1\" в общей папке принадлежит другому пользователю.").arg(shown));
}

// A folder on the way that cannot be entered: there is nowhere to create the file.
int OpenDir(const QString& fileName, int at, const char* name) {
  const int fd = ::openat(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) FailCreate(fileName, errno);
  return fd;
}

void EnterDir(const QString& fileName, TSaveTarget& t, int at, const char* name, const QByteArray& text) {
  const int fd = OpenDir(fileName, at, name);
  if (t.Dir >= 0) ::close(t.Dir);
  t.Dir = fd;
  t.DirText = text;
  if (::fstat(t.Dir, &t.Folder) != 0) FailWrite(fileName, errno);
}

QByteArray ReadLink(const QString& fileName, int dir, const QByteArray& name) {
  QByteArray target(PATH_MAX, '\0');
  for (;;) {
    const ssize_t n = ::readlinkat(dir, name.constData(), target.data(), size_t(target.size()));
    if (n < 0) FailWrite(fileName, errno);
    if (n < target.size()) return target.left(n);
    target.resize(target.size() * 2);
  }
}

// Walks the name one part at a time as the kernel does, following links, so that each link is
// judged by the folder it lies in. Ends at the folder that holds the file and its name there,
// also when the file does not exist yet.
void Resolve(const QString& fileName, TSaveTarget& t) {
  const QByteArray path = QFile::encodeName(fileName);
  if (path.isEmpty()) FailWrite(fileName, ENOENT);
  const bool absolute = path.startsWith('/');
  EnterDir(fileName, t, AT_FDCWD, absolute ? "/" : ".", absolute ? "/" : "");
  QList<QByteArray> rest = Components(path);
  if (rest.isEmpty() || path.endsWith('/')) FailWrite(fileName, EISDIR);
  int links = 0;
  while (!rest.isEmpty()) {
    const QByteArray name = rest.takeFirst();
    const bool last = rest.isEmpty();
    if (name == "." || name == "..") {
      if (last) FailWrite(fileName, EISDIR);
      if (name == "..") EnterDir(fileName, t, t.Dir, "..", Join(t.DirText, name));
      continue;
    }
    struct stat st {};
    if (::fstatat(t.Dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT || !last) FailCreate(fileName, errno);
      t.Name = name;
      t.Exists = false;
      return;
    }
    if (S_ISLNK(st.st_mode)) {
      if (++links > 40) FailWrite(fileName, ELOOP);
      RefuseForeign(fileName, t.Folder, Join(t.DirText, name), st);
      const QByteArray target = ReadLink(fileName, t.Dir, name);
      const QList<QByteArray> parts = Components(target);
      if (parts.isEmpty()) FailWrite(fileName, target.isEmpty() ? ENOENT : EISDIR);
      if (target.startsWith('/')) EnterDir(fileName, t, AT_FDCWD, "/", "/");
      rest = parts + rest;
      continue;
    }
    if (last) {
      t.Name = name;
      t.Exists = true;
      t.Old = st;
      return;
    }
    if (!S_ISDIR(st.st_mode)) FailCreate(fileName, ENOTDIR);
    EnterDir(fileName, t, t.Dir, name.constData(), Join(t.DirText, name));
  }
}

void CheckTarget(const QString& fileName, const TSaveTarget& t) {
  if (!t.Exists) return;
  if (S_ISDIR(t.Old.st_mode)) FailWrite(fileName, EISDIR);
  RefuseForeign(fileName, t.Folder, Join(t.DirText, t.Name), t.Old);
  // Renaming over a protected file would replace it: it is refused as writing into it would be.
  if (::faccessat(t.Dir, t.Name.constData(), W_OK, 0) != 0) FailWrite(fileName, errno);
}

// In a guarded folder another user may have given a file its second name: writing it in place
// would write wherever that name leads.
bool ReplaceOnly(const TSaveTarget& t) { return t.Exists && t.Old.st_nlink > 1 && FilesGuarded(t.Folder); }

[[noreturn]] void FailReplaceOnly(const QString& fileName, const TSaveTarget& t, int error) {
  Fail(fileName, QStringLiteral("У файла \"%1\" в общей папке несколько имен, и заменить его нельзя. %2")
                     .arg(QFile::decodeName(Join(t.DirText, t.Name)), SystemReason(error)));
}

// A new file of the name `prefix` and six random characters in `dir`, readable by the saver only;
// -1 with errno set when the folder takes none.
int CreateUnique(int dir, const QByteArray& prefix, QByteArray& name) {
  static const char chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = prefix;
    for (int i = 0; i < 6; ++i) name += chars[QRandomGenerator::global()->bounded(int(sizeof chars - 1))];
    const int fd = ::openat(dir, name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) {
      if (fd < 0) name.clear();
      return fd;
    }
  }
  name.clear();
  errno = EEXIST;
  return -1;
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

// The folder's entry of a new or renamed file reaches the disk too; a folder that cannot be
// synced still holds the complete file.
void SyncDir(int dir) {
  const int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The old content of a file written in place, kept until the new content is on the disk.
class TOldCopy {
 public:
  TOldCopy(const QString& fileName, const TSaveTarget& t, const QByteArray& old);
  ~TOldCopy() {
    if (FDir >= 0) ::close(FDir);
  }
  TOldCopy(const TOldCopy&) = delete;
  TOldCopy& operator=(const TOldCopy&) = delete;
  QString Text() const { return QFile::decodeName(FText); }
  void Remove() {
    if (!FName.isEmpty()) ::unlinkat(FDir, FName.constData(), 0);
    FName.clear();
  }

 private:
  bool KeepIn(int dir, const QByteArray& dirText, const QByteArray& prefix, const QByteArray& old);
  int FDir = -1;
  QByteArray FName;
  QByteArray FText;
};

// The user's cache folder for the program, made when missing; -1 when there is none to use.
int CacheDir(QByteArray& text) {
  QByteArray base = qgetenv("XDG_CACHE_HOME");
  if (!base.startsWith('/')) {
    const QByteArray home = qgetenv("HOME");
    if (!home.startsWith('/')) return -1;
    base = home + "/.cache";
  }
  ::mkdir(base.constData(), 0700);
  text = base + "/velmar";
  ::mkdir(text.constData(), 0700);
  return ::open(text.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// Beside the file where its folder takes a new file, else in the user's cache folder, else in
// the temporary folder; a save with no place for the copy is refused before anything changes.
TOldCopy::TOldCopy(const QString& fileName, const TSaveTarget& t, const QByteArray& old) {
  const QByteArray prefix = t.Name.left(NAME_MAX - 18) + ".velmar-old-";
  if (KeepIn(::dup(t.Dir), t.DirText, prefix, old)) return;
  int error = errno;
  QByteArray cacheText;
  const int cache = CacheDir(cacheText);
  if (KeepIn(cache, cacheText, prefix, old)) return;
  if (cache >= 0) error = errno;
  const QByteArray temp = QFile::encodeName(QDir::tempPath());
  if (KeepIn(::open(temp.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC), temp, prefix, old)) return;
  FailWrite(fileName, error);
}

// Takes `dir`; false with errno set when the copy could not be made there whole.
bool TOldCopy::KeepIn(int dir, const QByteArray& dirText, const QByteArray& prefix, const QByteArray& old) {
  if (dir < 0) return false;
  QByteArray name;
  const int fd = CreateUnique(dir, prefix, name);
  bool ok = fd >= 0 && WriteAllAt(fd, old.constData(), old.size(), 0) && ::fsync(fd) == 0;
  const int error = errno;
  if (fd >= 0 && ::close(fd) != 0 && ok) ok = false;
  if (!ok) {
    if (fd >= 0) ::unlinkat(dir, name.constData(), 0);
    ::close(dir);
    errno = error;
    return false;
  }
  SyncDir(dir);
  FDir = dir;
  FName = name;
  FText = Join(dirText, name);
  return true;
}

// The folder cannot take a new file, or the file must stay the same file. The old content is
// first kept whole in a copy. The growth beyond the old end is written and synced first: when
// the disk cannot hold it, the file is cut back to its old end, its content untouched. Only then
// is the old content overwritten; a failure there puts the old content back. The copy goes once
// the file holds the new content, or the old one again, on the disk; otherwise the box names it.
void WriteInPlace(const QString& fileName, const TSaveTarget& t, QByteArrayView data) {
  TFd fd(::openat(t.Dir, t.Name.constData(), O_RDWR | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.Valid()) FailWrite(fileName, errno);
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) FailWrite(fileName, errno);
  // Another file put under the name since it was looked at.
  if (st.st_dev != t.Old.st_dev || st.st_ino != t.Old.st_ino) FailWrite(fileName, EAGAIN);
  QByteArray old;
  if (!ReadAllFrom(fd.Get(), old)) FailWrite(fileName, errno);
  TOldCopy copy(fileName, t, old);
  const auto fail = [&](int error, bool headWritten) {
    bool back = !headWritten || WriteAllAt(fd.Get(), old.constData(), old.size(), 0);
    back = ::ftruncate(fd.Get(), old.size()) == 0 && back;
    back = back && ::fsync(fd.Get()) == 0 && StepDone(TInPlaceStep::PutBack);
    if (!back)
      Fail(fileName, SystemReason(error) +
                         QStringLiteral(" Прежнее содержимое файла сохранено в файле \"%1\".").arg(copy.Text()));
    copy.Remove();
    FailWrite(fileName, error);
  };
  if (!StepDone(TInPlaceStep::Copied)) fail(errno, false);
  const qsizetype head = qMin(old.size(), data.size());
  if (data.size() > old.size() && (!WriteAllAt(fd.Get(), data.constData() + head, data.size() - head, off_t(head)) ||
                                   ::fsync(fd.Get()) != 0 || !StepDone(TInPlaceStep::Grown)))
    fail(errno, false);
  if (!WriteAllAt(fd.Get(), data.constData(), head, 0) || !StepDone(TInPlaceStep::HeadWritten) ||
      ::ftruncate(fd.Get(), data.size()) != 0 || ::fsync(fd.Get()) != 0)
    fail(errno, true);
  fd.Reset();
  copy.Remove();
}

// How long unattended a pipe or a device may take no data before its write fails.
double StalledWriteSeconds() {
  bool ok = false;
  const double seconds = qEnvironmentVariable("VELMAR_STALLED_WRITE_SECONDS").toDouble(&ok);
  return ok && seconds > 0 ? seconds : 30;
}

// A write into a pipe or a device that stops taking data: with a person at the screen the wait
// window comes up and its Cancel ends the write; unattended, the write ends once no data has
// moved for StalledWriteSeconds().
class TStalledWrite {
 public:
  explicit TStalledWrite(const QString& fileName) : FFileName(fileName) { FSince.start(); }
  ~TStalledWrite() {
    if (FOwn && WaitForm == FOwn) {
      DestroyWaitForm();
      ServeHeldInput();
    }
  }
  TStalledWrite(const TStalledWrite&) = delete;
  TStalledWrite& operator=(const TStalledWrite&) = delete;

  void Moved() { FSince.restart(); }

  // After a turn that moved no data: why the write ends, empty to go on.
  QString Check() {
    if (!Attended()) {
      const double limit = StalledWriteSeconds();
      if (FSince.elapsed() < qint64(limit * 1000)) return QString();
      return QStringLiteral("Файл не принимает данные %1 с.").arg(limit);
    }
    if (!FWaiting) {
      // A pipe read at its own pace is full for a moment now and then.
      if (FSince.elapsed() < 500) return QString();
      FWaiting = true;
      FOwn = CreateWaitForm();
      if (FOwn) FOwn->FStatusText = QStringLiteral("Запись в \"%1\"").arg(QFileInfo(FFileName).fileName());
    }
    if (WaitForm && WaitForm->TakesInput())
      ProcessMessages();
    else
      ProcessMessagesButInput();
    if (WaitForm && WaitForm->FCancelled) return QStringLiteral("Запись прервана пользователем.");
    return QString();
  }

 private:
  static bool Attended() {
    const auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    return app && !NonInteractive() && QThread::currentThread() == app->thread();
  }

  QString FFileName;
  QElapsedTimer FSince;
  bool FWaiting = false;
  TWaitFormState* FOwn = nullptr;
};

// A pipe or a device takes the content as it comes; it is never removed or replaced. A pipe that
// nobody reads is refused at once instead of waiting for a reader that may never come.
void WriteInto(const QString& fileName, const TSaveTarget& t, QByteArrayView data) {
  TFd fd(::openat(t.Dir, t.Name.constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.Valid()) FailWrite(fileName, errno);
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) FailWrite(fileName, errno);
  RefuseForeign(fileName, t.Folder, Join(t.DirText, t.Name), st);  // put there since it was looked at
  QString stopped;
  int error = 0;
  {
    TStalledWrite stall(fileName);
    const char* next = data.data();
    qsizetype left = data.size();
    while (left > 0) {
      const ssize_t n = ::write(fd.Get(), next, size_t(left));
      if (n > 0) {
        next += n;
        left -= n;
        stall.Moved();
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) {
        pollfd ready{fd.Get(), POLLOUT, 0};
        ::poll(&ready, 1, 50);
        stopped = stall.Check();
        if (!stopped.isEmpty()) break;
        continue;
      }
      error = n == 0 ? EIO : errno;
      break;
    }
  }
  if (::close(fd.Release()) != 0 && error == 0) error = errno;
  if (!stopped.isEmpty()) Fail(fileName, stopped);
  if (error) FailWrite(fileName, error);
}

void WriteWhereItIs(const QString& fileName, const TSaveTarget& t, QByteArrayView data) {
  if (!S_ISREG(t.Old.st_mode)) return WriteInto(fileName, t, data);
  WriteInPlace(fileName, t, data);
}

// What a new file's permissions are: the old file's, else what the user's umask allows.
mode_t NewFileMode(const TSaveTarget& target) {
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

// The new file beside the target, or -1 when the target is to be written where it is. Its short
// name fits beside a name of any length.
int CreateBeside(const QString& fileName, const TSaveTarget& t, QByteArray& temp) {
  temp.clear();
  // Every name of a file with more than one shows the new content, outside guarded folders.
  if (t.Exists && t.Old.st_nlink > 1 && !ReplaceOnly(t)) return -1;
  const int fd = CreateUnique(t.Dir, "velmar.", temp);
  if (fd < 0) {
    const int error = errno;
    if (!t.Exists || (error != EACCES && error != EPERM)) FailCreate(fileName, error);
    if (ReplaceOnly(t)) FailReplaceOnly(fileName, t, error);
    return -1;
  }
  if (t.Exists && !TakeOwner(fd, t.Old)) {
    const int error = errno;
    ::close(fd);
    ::unlinkat(t.Dir, temp.constData(), 0);
    temp.clear();
    if (ReplaceOnly(t)) FailReplaceOnly(fileName, t, error);
    return -1;
  }
  return fd;
}

// Closes fd; the complete file then takes the target's place. The mode is given after the owner,
// whose change clears the set-id bits.
void CommitBeside(const QString& fileName, const TSaveTarget& t, int fd, const QByteArray& temp, mode_t mode) {
  // A file system that keeps no such modes (a FAT stick) refuses the change: the content is what
  // counts, so that is no failure.
  ::fchmod(fd, mode);
  if (::fsync(fd) != 0) {
    const int error = errno;
    ::close(fd);
    FailWrite(fileName, error);
  }
  if (::close(fd) != 0) FailWrite(fileName, errno);
  if (::renameat(t.Dir, temp.constData(), t.Dir, t.Name.constData()) != 0) FailWrite(fileName, errno);
  SyncDir(t.Dir);
}

}  // namespace

namespace {
thread_local int HeldDepth = 0;
thread_local sigset_t BeforeHeld;
}  // namespace

THeldWriteSignals::THeldWriteSignals() {
  if (HeldDepth++ > 0) return;
  sigset_t held;
  sigemptyset(&held);
  sigaddset(&held, SIGPIPE);
  sigaddset(&held, SIGXFSZ);
  pthread_sigmask(SIG_BLOCK, &held, &BeforeHeld);
}

THeldWriteSignals::~THeldWriteSignals() {
  if (--HeldDepth > 0) return;
  // The signals of the failed writes, told as errors, are taken rather than delivered.
  sigset_t pending;
  sigpending(&pending);
  for (const int signal : {SIGPIPE, SIGXFSZ}) {
    if (sigismember(&BeforeHeld, signal) || !sigismember(&pending, signal)) continue;
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal);
    const timespec now{};
    sigtimedwait(&one, nullptr, &now);
  }
  pthread_sigmask(SIG_SETMASK, &BeforeHeld, nullptr);
}

TFileReplacement::TFileReplacement(const QString& fileName)
    : FFileName(fileName), FTarget(std::make_unique<TSaveTarget>()) {
  Resolve(fileName, *FTarget);
  CheckTarget(fileName, *FTarget);
  FMode = NewFileMode(*FTarget);
  if (!FTarget->Exists || S_ISREG(FTarget->Old.st_mode)) FFd = CreateBeside(fileName, *FTarget, FTemp);
  if (FFd < 0) {
    // The writer needs a file of its own; the content is copied in place on commit.
    FInPlace = true;
    FFd = ::memfd_create("velmar", MFD_CLOEXEC);
    if (FFd < 0) FailCreate(fileName, errno);
  }
  // The writer opens the file anew by this name, whatever its own name's length and bytes.
  FTempName = QStringLiteral("/proc/self/fd/%1").arg(FFd);
}

TFileReplacement::~TFileReplacement() {
  if (FFd >= 0) ::close(FFd);
  if (!FTemp.isEmpty()) ::unlinkat(FTarget->Dir, FTemp.constData(), 0);
}

void TFileReplacement::Commit() {
  if (FInPlace) {
    QByteArray data;
    if (!ReadAllFrom(FFd, data)) FailWrite(FFileName, errno);
    WriteWhereItIs(FFileName, *FTarget, data);
    return;
  }
  const int fd = std::exchange(FFd, -1);
  CommitBeside(FFileName, *FTarget, fd, FTemp, mode_t(FMode));
  FTemp.clear();
}

void WriteFileWhole(const QString& fileName, QByteArrayView data) {
  const THeldWriteSignals held;
  TSaveTarget t;
  Resolve(fileName, t);
  CheckTarget(fileName, t);
  if (t.Exists && !S_ISREG(t.Old.st_mode)) return WriteInto(fileName, t, data);
  QByteArray temp;
  const int fd = CreateBeside(fileName, t, temp);
  if (fd < 0) return WriteInPlace(fileName, t, data);
  if (!WriteAllAt(fd, data.data(), data.size(), 0)) {
    const int error = errno;
    ::close(fd);
    ::unlinkat(t.Dir, temp.constData(), 0);
    FailWrite(fileName, error);
  }
  try {
    CommitBeside(fileName, t, fd, temp, NewFileMode(t));
  } catch (...) {
    ::unlinkat(t.Dir, temp.constData(), 0);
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
  // A writer that reports no errors of its own stopped at the limit: the content is cut short.
  rlimit limit{};
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      rlim_t(data.size()) >= limit.rlim_cur)
    throw Exception(SystemReason(EFBIG));
  return data;
}

void SetInPlaceStepHook(std::function<int(TInPlaceStep)> hook) { StepHook() = std::move(hook); }

}  // namespace platform
