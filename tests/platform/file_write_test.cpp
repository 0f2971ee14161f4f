// Every writer of the program's files against a full disk, a write-protected file, a symbolic
// link, a folder that takes no new file, another user's file, a file with two names, a pipe, a
// device, a name as long as the file system allows, names other users put in a shared folder, a
// file size limit, a write cut midway, names that are no text and paths near the system's limit.
#include "codepage.h"
#include "exception.h"
#include "file_write.h"
#include "file_bytes.h"
#include "file_writers.h"
#include "ini_file.h"
#include "pipe_reader.h"
#include "small_disk.h"
#include "text_lines.h"
#include "unprivileged.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

namespace {

const QByteArray Padding(4000, 'x');  // the old file takes most of one page of the small disk

// A writer of one kind of file: the old file it finds, how it writes, what it leaves.
struct TKind {
  const char* Name;
  QByteArray Old;
  std::function<void(const QString&)> Write;
  QByteArray New;
};

using filewriters::WriteByName;

std::vector<TKind> Kinds() {
  const QByteArray big(9000, 'n');
  return {
      {"whole file", Padding, [big](const QString& path) { platform::WriteFileWhole(path, big); }, big},
      {"file written by name", Padding, [big](const QString& path) { WriteByName(path, big); }, big},
      {"settings file",
       "[common]\r\npad=" + Padding + "\r\n",
       [](const QString& path) {
         TIniFile(path).WriteString(QStringLiteral("ports"), QStringLiteral("COM2"), QString(300, QLatin1Char('p')));
       },
       "[common]\r\npad=" + Padding + "\r\n\r\n[ports]\r\nCOM2=" + QByteArray(300, 'p') + "\r\n"},
      {"line file",
       platform::ToAnsi(QStringLiteral("Сч=Opto(1)\r\n")) + Padding + "\r\n",
       [](const QString& path) {
         platform::WriteAnsiLines(path, {QStringLiteral("Сч=Opto(1)"), QString::fromLatin1(Padding),
                                         QString(300, QLatin1Char('t'))});
       },
       platform::ToAnsi(QStringLiteral("Сч=Opto(1)\r\n")) + Padding + "\r\n" + QByteArray(300, 't') + "\r\n"},
  };
}

QString Reason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// The writer's error, empty when it wrote.
QString ErrorOf(const std::function<void()>& write) {
  try {
    write();
    return QString();
  } catch (const Exception& e) {
    return e.Message();
  }
}

QString ErrorOf(const TKind& kind, const QString& path) {
  return ErrorOf([&] { kind.Write(path); });
}

struct stat StatOf(const QString& path) {
  struct stat st {};
  EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
  return st;
}

// Every entry of a folder, hidden ones, pipes and devices too.
QStringList Entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

const auto ReadOnly = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
const auto ReadWrite = ReadOnly | QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
const auto Traverse = ReadOnly | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;

TEST(FileWrite, FullDiskLeavesTheOldFileAndNamesIt) {
  for (const TKind& kind : Kinds()) {
    SCOPED_TRACE(kind.Name);
    TSmallDisk disk;
    REQUIRE_SMALL_DISK(disk);
    const QString path = disk.FilePath(QStringLiteral("file.cfg"));
    WriteAll(path, kind.Old);
    disk.Fill();
    EXPECT_EQ(ErrorOf(kind, path), CannotWriteFileText(path, Reason(ENOSPC)));
    EXPECT_EQ(ReadAll(path), kind.Old);
    EXPECT_EQ(disk.Files(), QStringList{QStringLiteral("file.cfg")});
  }
}

// A folder the user may not write to, holding a file they may write: the file is rewritten in
// place, and on a full disk it stays as it was.
TEST(FileWrite, InPlaceWritesWholeOrLeavesTheOldFile) {
  for (const bool full : {false, true}) {
    for (const TKind& kind : Kinds()) {
      SCOPED_TRACE(std::string(kind.Name) + (full ? ", full disk" : ""));
      TSmallDisk disk;
      REQUIRE_SMALL_DISK(disk);
      ASSERT_TRUE(QDir(disk.Path()).mkdir(QStringLiteral("locked")));
      const QString path = disk.FilePath(QStringLiteral("locked/file.cfg"));
      WriteAll(path, kind.Old);
      ASSERT_TRUE(QFile::setPermissions(path, ReadWrite));
      ASSERT_TRUE(QFile::setPermissions(disk.FilePath(QStringLiteral("locked")), Traverse));
      if (full) disk.Fill();
      EXPECT_TRUE(AsUnprivileged([&] { return ErrorOf(kind, path) == (full ? CannotWriteFileText(path, Reason(ENOSPC)) : QString()); }));
      EXPECT_EQ(ReadAll(path), full ? kind.Old : kind.New);
      EXPECT_EQ(disk.Files(QStringLiteral("locked")), QStringList{QStringLiteral("file.cfg")});
    }
  }
}

TEST(FileWrite, WriteProtectedFileIsRefused) {
  for (const TKind& kind : Kinds()) {
    SCOPED_TRACE(kind.Name);
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::setPermissions(dir.path(), Traverse | QFileDevice::WriteOwner | QFileDevice::WriteGroup |
                                                      QFileDevice::WriteOther));
    const QString path = dir.filePath(QStringLiteral("file.cfg"));
    WriteAll(path, kind.Old);
    ASSERT_TRUE(QFile::setPermissions(path, ReadOnly));
    EXPECT_TRUE(AsUnprivileged([&] { return ErrorOf(kind, path) == CannotWriteFileText(path, Reason(EACCES)); }));
    EXPECT_EQ(ReadAll(path), kind.Old);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("file.cfg")});
  }
}

TEST(FileWrite, SymbolicLinkKeepsPointingToTheWrittenFile) {
  for (const TKind& kind : Kinds()) {
    SCOPED_TRACE(kind.Name);
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("real")));
    const QString target = dir.filePath(QStringLiteral("real/file.cfg"));
    const QString link = dir.filePath(QStringLiteral("file.cfg"));
    WriteAll(target, kind.Old);
    const auto mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(target, mode));
    ASSERT_TRUE(QFile::link(QStringLiteral("real/file.cfg"), link));
    EXPECT_EQ(ErrorOf(kind, link), QString());
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ReadAll(target), kind.New);
    EXPECT_EQ(QFileInfo(target).permissions() & (ReadWrite | Traverse), mode);  // the replaced file's
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("real"))).entryList(QDir::Files), QStringList{QStringLiteral("file.cfg")});
  }
}

// Owner, group and mode as ls shows them, numerically.
std::string OwnerOf(const QString& path) {
  const struct stat st = StatOf(path);
  char text[64];
  std::snprintf(text, sizeof text, "%u:%u %04o", unsigned(st.st_uid), unsigned(st.st_gid), unsigned(st.st_mode & 07777));
  return text;
}

bool SetOwner(const QString& path, uid_t uid, gid_t gid, mode_t mode) {
  const QByteArray name = QFile::encodeName(path);
  return ::chown(name.constData(), uid, gid) == 0 && ::chmod(name.constData(), mode) == 0;
}

// A save leaves the file with its owner, group and mode: run as root, and by a colleague who may
// write the file but not give it away (then the file is written in place).
TEST(FileWrite, OwnerGroupAndModeStay) {
  if (::geteuid() != 0) GTEST_SKIP() << "saving as other users needs root";
  constexpr uid_t Alice = 4201, Bob = 4202;
  constexpr gid_t Project = 4300;
  const struct {
    const char* name;
    uid_t folderOwner;
    gid_t folderGroup;
    mode_t folderMode;
    uid_t owner;
    gid_t group;
    mode_t mode;
    bool byBob;  // else by root
  } cases[] = {
      {"root over a colleague's report in the group's folder", 0, Project, 0770, Alice, Project, 0660, false},
      {"root over a user's own file in his home folder", Alice, Alice, 0700, Alice, Alice, 0640, false},
      {"a colleague over the report in the group's folder", 0, Project, 0770, Alice, Project, 0660, true},
  };
  for (const auto& c : cases) {
    for (const TKind& kind : Kinds()) {
      SCOPED_TRACE(std::string(c.name) + ", " + kind.Name);
      QTemporaryDir dir;
      ASSERT_TRUE(QFile::setPermissions(dir.path(), Traverse | QFileDevice::WriteOwner));
      const QString folder = dir.filePath(QStringLiteral("shared"));
      const QString path = folder + QStringLiteral("/report.txt");
      ASSERT_TRUE(QDir().mkdir(folder));
      WriteAll(path, kind.Old);
      ASSERT_TRUE(SetOwner(folder, c.folderOwner, c.folderGroup, c.folderMode));
      ASSERT_TRUE(SetOwner(path, c.owner, c.group, c.mode));
      const std::string owner = OwnerOf(path);
      const auto saved = [&] { return ErrorOf(kind, path).isEmpty(); };
      EXPECT_TRUE(c.byBob ? AsUser(Bob, Bob, {Project}, saved) : saved());
      EXPECT_EQ(ReadAll(path), kind.New);
      EXPECT_EQ(OwnerOf(path), owner);
      EXPECT_EQ(Entries(folder), QStringList{QStringLiteral("report.txt")});
    }
  }
}

// A report with a second name (linked into an archive folder) shows the new content under both.
TEST(FileWrite, EveryNameOfTheFileShowsTheNewContent) {
  for (const TKind& kind : Kinds()) {
    SCOPED_TRACE(kind.Name);
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("archive")));
    const QString path = dir.filePath(QStringLiteral("file.cfg"));
    const QString archived = dir.filePath(QStringLiteral("archive/file.cfg"));
    WriteAll(path, kind.Old);
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(archived).constData()), 0);
    EXPECT_EQ(ErrorOf(kind, path), QString());
    EXPECT_EQ(ReadAll(path), kind.New);
    EXPECT_EQ(ReadAll(archived), kind.New);
    EXPECT_EQ(StatOf(path).st_ino, StatOf(archived).st_ino);
    EXPECT_EQ(Entries(dir.path()), (QStringList{QStringLiteral("archive"), QStringLiteral("file.cfg")}));
  }
}

TEST(FileWrite, NameAsLongAsTheFileSystemAllowsIsSavedOver) {
  const QString name = QString(246, QLatin1Char('r')) + QStringLiteral(".txt");  // 250 bytes
  for (const TKind& kind : Kinds()) {
    SCOPED_TRACE(kind.Name);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    WriteAll(path, kind.Old);
    ASSERT_EQ(ReadAll(path), kind.Old);
    EXPECT_EQ(ErrorOf(kind, path), QString());
    EXPECT_EQ(ReadAll(path), kind.New);
    EXPECT_EQ(Entries(dir.path()), QStringList{name});
  }
}

// A pipe another program reads and a device get the content written into them and stay what
// they are. A pipe nobody reads, or whose reader quits, is a failure told at once.
TEST(FileWrite, PipesAndDevicesAreWrittenIntoNeverReplaced) {
  const QByteArray print = filewriters::BigPrint();
  enum TReader { Reads, NoReader, Quits };
  const struct {
    const char* name;
    TReader reader;
    int error;
  } pipes[] = {{"a reader", Reads, 0}, {"no reader", NoReader, ENXIO}, {"a reader that quits", Quits, EPIPE}};
  for (const auto& w : filewriters::Writers) {
    for (const auto& p : pipes) {
      SCOPED_TRACE(std::string(w.Name) + ", " + p.name);
      QTemporaryDir dir;
      const QString path = dir.filePath(QStringLiteral("print.pdf"));
      ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
      std::unique_ptr<TPipeReader> reader;
      if (p.reader != NoReader) {
        reader = std::make_unique<TPipeReader>(path, p.reader == Quits ? 1 : 0);
        ASSERT_TRUE(reader->Opened());
      }
      EXPECT_EQ(ErrorOf([&] { w.Write(path, print); }), p.error ? CannotWriteFileText(path, Reason(p.error)) : QString());
      if (p.reader == Reads) {
        EXPECT_EQ(reader->Finish(), print);
      }
      EXPECT_TRUE(S_ISFIFO(StatOf(path).st_mode));
      EXPECT_EQ(Entries(dir.path()), QStringList{QStringLiteral("print.pdf")});
    }
  }
  for (const auto& w : filewriters::Writers) {
    SCOPED_TRACE(std::string(w.Name) + ", device");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("null"));
    const dev_t null = makedev(1, 3);  // what the system's null device is
    if (::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, null) != 0) GTEST_SKIP() << "device nodes need root";
    EXPECT_EQ(ErrorOf([&] { w.Write(path, print); }), QString());
    EXPECT_TRUE(S_ISCHR(StatOf(path).st_mode));
    EXPECT_EQ(StatOf(path).st_rdev, null);
    EXPECT_EQ(Entries(dir.path()), QStringList{QStringLiteral("null")});
  }
}

// The entries of a folder as the bytes the system keeps.
std::vector<QByteArray> RawEntries(const QByteArray& folder) {
  std::vector<QByteArray> names;
  DIR* d = ::opendir(folder.constData());
  if (!d) return names;
  while (const dirent* e = ::readdir(d)) {
    const QByteArray name(e->d_name);
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

// Removes a folder tree too deep for a path to reach its bottom, one folder at a time.
void RemoveTree(int at, const QByteArray& name) {
  const int fd = ::openat(at, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    ::unlinkat(at, name.constData(), 0);
    return;
  }
  DIR* d = ::fdopendir(fd);
  std::vector<QByteArray> names;
  while (const dirent* e = ::readdir(d)) {
    const QByteArray entry(e->d_name);
    if (entry != "." && entry != "..") names.push_back(entry);
  }
  for (const QByteArray& entry : names) RemoveTree(fd, entry);
  ::closedir(d);
  ::unlinkat(at, name.constData(), AT_REMOVEDIR);
}

constexpr uid_t Alice = 4201, Mallory = 4211;

// A folder like the system's temporary folder inside the test's own: everyone may write to it
// and it has the sticky bit. Beside it a folder only root may enter, holding root's secret.
struct TSharedFolder {
  QTemporaryDir Dir;
  explicit TSharedFolder(uid_t owner = 0) {
    ::chmod(QFile::encodeName(Dir.path()).constData(), 0755);
    QDir(Dir.path()).mkdir(QStringLiteral("shared"));
    QDir(Dir.path()).mkdir(QStringLiteral("private"));
    ::chown(QFile::encodeName(Shared()).constData(), owner, owner);
    ::chmod(QFile::encodeName(Shared()).constData(), 01777);
    ::chmod(QFile::encodeName(Private()).constData(), 0700);
    WriteAll(Private(QStringLiteral("secret.txt")), "secret");
    ::chmod(QFile::encodeName(Private(QStringLiteral("secret.txt"))).constData(), 0600);
  }
  QString Shared(const QString& name = QString()) const {
    return name.isEmpty() ? Dir.filePath(QStringLiteral("shared")) : Dir.filePath(QStringLiteral("shared/") + name);
  }
  QString Private(const QString& name = QString()) const {
    return name.isEmpty() ? Dir.filePath(QStringLiteral("private")) : Dir.filePath(QStringLiteral("private/") + name);
  }
};

bool PlantLink(const QString& target, const QString& link, uid_t owner) {
  return QFile::link(target, link) && ::lchown(QFile::encodeName(link).constData(), owner, owner) == 0;
}

// Root saving into a shared folder: a name another user put there (a link, anywhere in the chain,
// a file, a pipe) is refused, naming it, and nothing is written, created or sent. Root's own
// links and the folder owner's are followed there as anywhere.
TEST(FileWrite, OnlyTheSaversAndTheFolderOwnersNamesInASharedFolderAreUsed) {
  if (::geteuid() != 0) GTEST_SKIP() << "other users' names need root";
  enum TPlant {
    LinkToRootsFile,
    LinkIntoRootsFolder,
    ChainThroughTheirLink,
    TheirFile,
    TheirPipe,
    OwnLink,
    FolderOwnersLink
  };
  const struct {
    const char* name;
    TPlant plant;
    const char* refusal;  // the name the box gives and what it is; none: the save is made
  } cases[] = {
      {"their link to root's file", LinkToRootsFile, "Ссылка \"%1/report.txt\""},
      {"their link into root's folder", LinkIntoRootsFolder, "Ссылка \"%1/report.txt\""},
      {"root's link to their link", ChainThroughTheirLink, "Ссылка \"%1/theirs\""},
      {"their file open to all", TheirFile, "Файл \"%1/report.txt\""},
      {"their pipe", TheirPipe, "Файл \"%1/report.txt\""},
      {"root's own link", OwnLink, nullptr},
      {"the folder owner's link", FolderOwnersLink, nullptr},
  };
  for (const auto& c : cases) {
    for (const TKind& kind : Kinds()) {
      // The settings and line writers read the file first: not a pipe's business here.
      if (c.plant == TheirPipe && QByteArray(kind.Name) != "whole file" &&
          QByteArray(kind.Name) != "file written by name")
        continue;
      SCOPED_TRACE(std::string(c.name) + ", " + kind.Name);
      TSharedFolder folder(c.plant == FolderOwnersLink ? Alice : 0);
      const QString path = folder.Shared(QStringLiteral("report.txt"));
      QString target = folder.Private(QStringLiteral("secret.txt"));  // where the save must not go, or goes
      switch (c.plant) {
        case LinkToRootsFile:
          ASSERT_TRUE(PlantLink(target, path, Mallory));
          break;
        case LinkIntoRootsFolder:
          ASSERT_TRUE(PlantLink(folder.Private(QStringLiteral("book.xls")), path, Mallory));
          break;
        case ChainThroughTheirLink:
          ASSERT_TRUE(PlantLink(target, folder.Shared(QStringLiteral("theirs")), Mallory));
          ASSERT_TRUE(PlantLink(QStringLiteral("theirs"), path, 0));
          break;
        case TheirFile:
          WriteAll(path, "theirs");
          ASSERT_TRUE(SetOwner(path, Mallory, Mallory, 0666));
          break;
        case TheirPipe:
          ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0666), 0);
          ASSERT_TRUE(SetOwner(path, Mallory, Mallory, 0666));
          break;
        case OwnLink:
          WriteAll(target, kind.Old);
          ASSERT_TRUE(PlantLink(target, path, 0));
          break;
        case FolderOwnersLink:
          ASSERT_TRUE(QDir(folder.Dir.path()).mkdir(QStringLiteral("alice")));
          target = folder.Dir.filePath(QStringLiteral("alice/report.txt"));
          WriteAll(target, kind.Old);
          ASSERT_TRUE(SetOwner(target, Alice, Alice, 0640));
          ASSERT_TRUE(PlantLink(target, path, Alice));
          break;
      }
      const QByteArray before = ReadAll(target);
      const QStringList shared = Entries(folder.Shared());
      std::unique_ptr<TPipeReader> reader;
      if (c.plant == TheirPipe) {
        reader = std::make_unique<TPipeReader>(path);
        ASSERT_TRUE(reader->Opened());
      }
      const QString error = ErrorOf(kind, path);
      EXPECT_EQ(Entries(folder.Shared()), shared);
      if (!c.refusal) {
        EXPECT_EQ(error, QString());
        EXPECT_EQ(ReadAll(target), kind.New);
        EXPECT_EQ(OwnerOf(target), c.plant == FolderOwnersLink ? "4201:4201 0640" : "0:0 0600");
        continue;
      }
      const QString why = QString::fromUtf8(c.refusal).arg(folder.Shared()) +
                          QStringLiteral(" в общей папке принадлежит другому пользователю.");
      EXPECT_EQ(error, CannotWriteFileText(path, why));
      EXPECT_EQ(ReadAll(target), before);
      EXPECT_EQ(Entries(folder.Private()), QStringList{QStringLiteral("secret.txt")});
      if (c.plant == TheirFile) {
        EXPECT_EQ(ReadAll(path), "theirs");
        EXPECT_EQ(OwnerOf(path), "4211:4211 0666");
      }
      if (reader) {
        EXPECT_EQ(reader->Finish(), QByteArray());
      }
    }
  }
}

// A file with a second name in a shared folder (as another user makes one of root's files where
// the machine lets users link files they do not own) is replaced: the other name keeps the old
// content. Where it cannot be replaced, it is refused rather than written in place.
TEST(FileWrite, AFileWithTwoNamesInASharedFolderIsReplacedNeverWrittenInPlace) {
  if (::geteuid() != 0) GTEST_SKIP() << "other users' files need root";
  for (const TKind& kind : Kinds()) {
    SCOPED_TRACE(kind.Name);
    {
      TSharedFolder folder;
      const QString secret = folder.Private(QStringLiteral("secret.txt"));
      WriteAll(secret, kind.Old);
      const QString path = folder.Shared(QStringLiteral("report.txt"));
      ASSERT_EQ(::link(QFile::encodeName(secret).constData(), QFile::encodeName(path).constData()), 0);
      EXPECT_EQ(ErrorOf(kind, path), QString());
      EXPECT_EQ(ReadAll(secret), kind.Old);
      EXPECT_EQ(ReadAll(path), kind.New);
      EXPECT_EQ(OwnerOf(path), "0:0 0600");
      EXPECT_EQ(Entries(folder.Shared()), QStringList{QStringLiteral("report.txt")});
    }
    {
      // Alice's shared folder holds her file, which has a second name in her own folder; Mallory
      // may write it but may neither give a new file Alice's name nor replace hers.
      TSharedFolder folder(Alice);
      const QString own = folder.Dir.filePath(QStringLiteral("alice.txt"));
      WriteAll(own, kind.Old);
      ASSERT_TRUE(SetOwner(own, Alice, Alice, 0666));
      const QString path = folder.Shared(QStringLiteral("report.txt"));
      ASSERT_EQ(::link(QFile::encodeName(own).constData(), QFile::encodeName(path).constData()), 0);
      const QString why = QStringLiteral("У файла \"%1\" в общей папке несколько имен, и заменить его нельзя. %2")
                              .arg(path, Reason(EPERM));
      EXPECT_TRUE(AsUser(Mallory, Mallory, {}, [&] { return ErrorOf(kind, path) == CannotWriteFileText(path, why); }));
      EXPECT_EQ(ReadAll(own), kind.Old);
      EXPECT_EQ(Entries(folder.Shared()), QStringList{QStringLiteral("report.txt")});
    }
  }
}

// A save under a file size limit (ulimit -f) fails like one on a full disk: the box names the
// file, the old file stays and nothing is left beside it, also in place.
TEST(FileWrite, AFileSizeLimitIsAFailureLikeAFullDisk) {
  for (const bool inPlace : {false, true}) {
    for (const TKind& kind : Kinds()) {
      SCOPED_TRACE(std::string(kind.Name) + (inPlace ? ", in place" : ""));
      QTemporaryDir dir;
      ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("cache")));
      const QString path = dir.filePath(QStringLiteral("file.cfg"));
      WriteAll(path, kind.Old);
      if (inPlace) {
        ASSERT_EQ(::link(QFile::encodeName(path).constData(),
                         QFile::encodeName(dir.filePath(QStringLiteral("second.cfg"))).constData()),
                  0);
      }
      const QStringList before = Entries(dir.path());
      const auto limited = [&] {
        qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.filePath(QStringLiteral("cache"))));
        const rlimit limit{4200, RLIM_INFINITY};  // above the old file, below every new one
        return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
      };
      const QString big = CannotWriteFileText(path, Reason(EFBIG));
      EXPECT_TRUE(InChildAs(limited, [&] { return ErrorOf(kind, path) == big; }));
      EXPECT_EQ(ReadAll(path), kind.Old);
      EXPECT_EQ(Entries(dir.path()), before);
      EXPECT_EQ(Entries(dir.filePath(QStringLiteral("cache/velmar"))), QStringList());
    }
  }
}

// A write in place cut midway (a kill, a power cut), between the growth and the new start or
// between the new start and the cut to size: the old content is whole in a copy, beside the
// file where its folder takes one, else in the user's cache folder.
TEST(FileWrite, AnInPlaceWriteCutMidwayLeavesTheOldContentInACopy) {
  for (const bool locked : {false, true}) {
    for (const platform::TInPlaceStep cut : {platform::TInPlaceStep::Grown, platform::TInPlaceStep::HeadWritten}) {
      for (const TKind& kind : Kinds()) {
        SCOPED_TRACE(std::string(kind.Name) + (locked ? ", folder taking no file" : ", file with two names") +
                     (cut == platform::TInPlaceStep::Grown ? ", cut after the growth" : ", cut after the new start"));
        QTemporaryDir dir;
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("cache")));
        ASSERT_TRUE(QFile::setPermissions(dir.path(), ReadWrite | Traverse));
        ASSERT_TRUE(QFile::setPermissions(dir.filePath(QStringLiteral("cache")), ReadWrite | Traverse));
        const QString folder = dir.filePath(QStringLiteral("folder"));
        const QString path = folder + QStringLiteral("/file.cfg");
        WriteAll(path, kind.Old);
        ASSERT_TRUE(QFile::setPermissions(path, ReadWrite));
        if (locked)
          ASSERT_TRUE(QFile::setPermissions(folder, Traverse));
        else
          ASSERT_EQ(::link(QFile::encodeName(path).constData(),
                           QFile::encodeName(dir.filePath(QStringLiteral("second.cfg"))).constData()),
                    0);
        const QString cache = dir.filePath(QStringLiteral("cache"));
        const auto cutThere = [&] {
          qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
          platform::SetInPlaceStepHook([cut](platform::TInPlaceStep step) {
            if (step == cut) ::_exit(0);  // the check below never runs: the cut is the pass
            return 0;
          });
          ErrorOf(kind, path);
          return false;
        };
        // In a child of its own: the cut ends it.
        const auto become = [locked] {
          return !locked || ::geteuid() != 0 || (::setgid(65534) == 0 && ::setuid(65534) == 0);
        };
        EXPECT_TRUE(InChildAs(become, cutThere));
        EXPECT_NE(ReadAll(path), kind.Old);
        const QString copies = locked ? cache + QStringLiteral("/velmar") : folder;
        QStringList copy = QDir(copies).entryList({QStringLiteral("file.cfg.velmar-old-*")}, QDir::Files);
        ASSERT_EQ(copy.size(), 1) << Entries(copies).join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(ReadAll(copies + QLatin1Char('/') + copy.front()), kind.Old);
        EXPECT_EQ(Entries(folder).size(), locked ? 1 : 2);
        QFile::setPermissions(folder, ReadWrite | Traverse);  // for its removal when not run as root
      }
    }
  }
}

// A failed write in place that could not put the old content back names the copy that holds
// it; one that put it back leaves nothing.
TEST(FileWrite, AFailedInPlaceWriteNamesTheCopyWhenTheFileCouldNotBePutBack) {
  for (const bool putBack : {true, false}) {
    for (const TKind& kind : Kinds()) {
      SCOPED_TRACE(std::string(kind.Name) + (putBack ? ", put back" : ", not put back"));
      QTemporaryDir dir;
      const QString path = dir.filePath(QStringLiteral("file.cfg"));
      WriteAll(path, kind.Old);
      ASSERT_EQ(::link(QFile::encodeName(path).constData(),
                       QFile::encodeName(dir.filePath(QStringLiteral("second.cfg"))).constData()),
                0);
      platform::SetInPlaceStepHook([putBack](platform::TInPlaceStep step) {
        return step == platform::TInPlaceStep::HeadWritten || (step == platform::TInPlaceStep::PutBack && !putBack)
                   ? EIO
                   : 0;
      });
      const QString error = ErrorOf(kind, path);
      platform::SetInPlaceStepHook(nullptr);
      const QStringList copy = QDir(dir.path()).entryList({QStringLiteral("file.cfg.velmar-old-*")}, QDir::Files);
      if (putBack) {
        EXPECT_EQ(error, CannotWriteFileText(path, Reason(EIO)));
        EXPECT_EQ(ReadAll(path), kind.Old);
        EXPECT_EQ(copy, QStringList());
        continue;
      }
      ASSERT_EQ(copy.size(), 1);
      EXPECT_EQ(error, CannotWriteFileText(
                           path, Reason(EIO) + QStringLiteral(" Прежнее содержимое файла сохранено в файле \"%1\".")
                                                   .arg(dir.filePath(copy.front()))));
      EXPECT_EQ(ReadAll(dir.filePath(copy.front())), kind.Old);
    }
  }
}

// A folder named in Windows-1251 (an old stick), reached through a link, and a path as long as
// the system takes: the save is made there, as bytes, and leaves nothing beside the file.
TEST(FileWrite, NamesThatAreNoTextAndPathsNearTheLimitAreSaved) {
  for (const bool inPlace : {false, true}) {
    for (const TKind& kind : Kinds()) {
      SCOPED_TRACE(std::string(kind.Name) + (inPlace ? ", in place" : ""));
      QTemporaryDir dir;
      const QByteArray base = QFile::encodeName(dir.path());
      const QByteArray folder = base + "/\xcf\xe0\xef\xea\xe0";  // "Папка" in Windows-1251
      ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
      const QByteArray real = folder + "/book.xls";
      {
        const int fd = ::open(real.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, kind.Old.constData(), kind.Old.size()), kind.Old.size());
        ::close(fd);
      }
      if (inPlace) {
        ASSERT_EQ(::link(real.constData(), (base + "/second.xls").constData()), 0);
      }
      const QString link = dir.filePath(QStringLiteral("book.xls"));
      ASSERT_EQ(::symlink("\xcf\xe0\xef\xea\xe0/book.xls", QFile::encodeName(link).constData()), 0);
      EXPECT_EQ(ErrorOf(kind, link), QString());
      EXPECT_EQ(ReadAll(link), kind.New);
      EXPECT_EQ(RawEntries(folder), std::vector<QByteArray>{"book.xls"});

      // Folders nested until the file's path takes 4,094 bytes.
      QByteArray deep = base;
      while (deep.size() + 1 + 200 + 6 < 4094) {
        deep += '/' + QByteArray(200, 'd');
        ASSERT_EQ(::mkdir(deep.constData(), 0755), 0);
      }
      deep += '/' + QByteArray(4094 - deep.size() - 7, 'e');
      ASSERT_EQ(::mkdir(deep.constData(), 0755), 0);
      const QString path = QFile::decodeName(deep + "/r.txt");
      ASSERT_EQ(QFile::encodeName(path).size(), 4094);
      WriteAll(path, kind.Old);
      ASSERT_EQ(ReadAll(path), kind.Old);
      if (inPlace) {
        ASSERT_EQ(::link(QFile::encodeName(path).constData(), (base + "/second.txt").constData()), 0);
      }
      EXPECT_EQ(ErrorOf(kind, path), QString());
      EXPECT_EQ(ReadAll(path), kind.New);
      EXPECT_EQ(RawEntries(deep), std::vector<QByteArray>{"r.txt"});
      // Neither is a name QTemporaryDir can remove.
      RemoveTree(AT_FDCWD, base + '/' + QByteArray(200, 'd'));
      RemoveTree(AT_FDCWD, folder);
    }
  }
}

// Unattended, a pipe whose reader keeps it open but stops reading fails the write, naming the
// file, once no data has moved for the set time.
TEST(FileWrite, APipeThatStopsTakingDataFailsUnattended) {
  const QByteArray print = filewriters::BigPrint();
  qputenv("VELMAR_NONINTERACTIVE", "1");
  qputenv("VELMAR_STALLED_WRITE_SECONDS", "0.5");
  for (const auto& w : filewriters::Writers) {
    SCOPED_TRACE(w.Name);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("print.pdf"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
    const int reader = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // never reads
    ASSERT_GE(reader, 0);
    EXPECT_EQ(ErrorOf([&] { w.Write(path, print); }),
              CannotWriteFileText(path, QStringLiteral("Файл не принимает данные 0.5 с.")));
    ::close(reader);
    EXPECT_EQ(Entries(dir.path()), QStringList{QStringLiteral("print.pdf")});
  }
  qunsetenv("VELMAR_STALLED_WRITE_SECONDS");
  qunsetenv("VELMAR_NONINTERACTIVE");
}

}  // namespace
