#pragma once
// A small file system a test can fill up: a tmpfs mounted on a temporary folder. Mounting needs
// root (CI runs the suite as root); where it is refused the test is skipped.
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

class TSmallDisk {
 public:
  // Everyone may write to its root folder (a folder nobody may write to is made by the test).
  explicit TSmallDisk(int kilobytes = 64) {
    if (!FDir.isValid()) return;
    QFile::setPermissions(FDir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                           QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                           QFileDevice::ReadOther | QFileDevice::ExeOther);
    const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k,mode=0777";
    FMounted = ::mount("tmpfs", QFile::encodeName(FDir.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                       options.constData()) == 0;
  }
  ~TSmallDisk() {
    if (FMounted) ::umount2(QFile::encodeName(FDir.path()).constData(), MNT_DETACH);
  }
  TSmallDisk(const TSmallDisk&) = delete;
  TSmallDisk& operator=(const TSmallDisk&) = delete;

  bool Mounted() const { return FMounted; }
  QString Path() const { return FDir.path(); }
  QString FilePath(const QString& name) const { return FDir.filePath(name); }

  // Takes every free block with a file of its own; what is on the disk already stays.
  void Fill() const {
    QFile filler(FilePath(QStringLiteral(".filler")));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return;
    const std::vector<char> block(4096, 'f');
    while (::write(filler.handle(), block.data(), block.size()) > 0) {
    }
    while (::write(filler.handle(), block.data(), 1) > 0) {
    }
  }

  // The files on the disk but the filler.
  QStringList Files(const QString& folder = QString()) const {
    return QDir(folder.isEmpty() ? Path() : FilePath(folder)).entryList(QDir::Files | QDir::System);
  }

 private:
  QTemporaryDir FDir;
  bool FMounted = false;
};

// Skips the test where no small disk can be mounted.
#define REQUIRE_SMALL_DISK(disk) \
  if (!(disk).Mounted()) GTEST_SKIP() << "no tmpfs can be mounted here (needs root)"
