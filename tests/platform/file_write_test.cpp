// Every writer of the program's files against a full disk, a write-protected file, a symbolic
// link, a folder that takes no new file, another user's file, a file with two names, a pipe, a
// device and a name as long as the file system allows.
#include "codepage.h"
#include "exception.h"
#include "file_write.h"
#include "file_bytes.h"
#include "ini_file.h"
#include "pipe_reader.h"
#include "small_disk.h"
#include "text_lines.h"
#include "unprivileged.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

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

// As the workbook library writes: to the replacement's own file name.
void WriteByName(const QString& path, const QByteArray& data) {
  platform::TFileReplacement file(path);
  QFile temp(file.TempName());
  if (!temp.open(QIODevice::WriteOnly) || temp.write(data) != data.size() || !temp.flush())
    throw Exception(QStringLiteral("Не удается записать файл \"%1\". %2").arg(path, temp.errorString()));
  temp.close();
  file.Commit();
}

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
  const QByteArray print = "%PDF-1.4\n" + QByteArray(300000, 'p');  // more than a pipe holds
  const struct {
    const char* name;
    void (*write)(const QString&, const QByteArray&);
  } writers[] = {
      {"whole file", [](const QString& path, const QByteArray& data) { platform::WriteFileWhole(path, data); }},
      {"file written by name", WriteByName},
  };
  enum TReader { Reads, NoReader, Quits };
  const struct {
    const char* name;
    TReader reader;
    int error;
  } pipes[] = {{"a reader", Reads, 0}, {"no reader", NoReader, ENXIO}, {"a reader that quits", Quits, EPIPE}};
  for (const auto& w : writers) {
    for (const auto& p : pipes) {
      SCOPED_TRACE(std::string(w.name) + ", " + p.name);
      QTemporaryDir dir;
      const QString path = dir.filePath(QStringLiteral("print.pdf"));
      ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
      std::unique_ptr<TPipeReader> reader;
      if (p.reader != NoReader) {
        reader = std::make_unique<TPipeReader>(path, p.reader == Quits ? 1 : 0);
        ASSERT_TRUE(reader->Opened());
      }
      EXPECT_EQ(ErrorOf([&] { w.write(path, print); }), p.error ? CannotWriteFileText(path, Reason(p.error)) : QString());
      if (p.reader == Reads) {
        EXPECT_EQ(reader->Finish(), print);
      }
      EXPECT_TRUE(S_ISFIFO(StatOf(path).st_mode));
      EXPECT_EQ(Entries(dir.path()), QStringList{QStringLiteral("print.pdf")});
    }
  }
  for (const auto& w : writers) {
    SCOPED_TRACE(std::string(w.name) + ", device");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("null"));
    const dev_t null = makedev(1, 3);  // what the system's null device is
    if (::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, null) != 0) GTEST_SKIP() << "device nodes need root";
    EXPECT_EQ(ErrorOf([&] { w.write(path, print); }), QString());
    EXPECT_TRUE(S_ISCHR(StatOf(path).st_mode));
    EXPECT_EQ(StatOf(path).st_rdev, null);
    EXPECT_EQ(Entries(dir.path()), QStringList{QStringLiteral("null")});
  }
}

}  // namespace
