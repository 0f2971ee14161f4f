// Every writer of the program's files against a full disk, a write-protected file, a symbolic
// link and a folder that takes no new file.
#include "codepage.h"
#include "exception.h"
#include "file_write.h"
#include "file_bytes.h"
#include "ini_file.h"
#include "small_disk.h"
#include "text_lines.h"
#include "unprivileged.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

const QByteArray Padding(4000, 'x');  // the old file takes most of one page of the small disk

// A writer of one kind of file: the old file it finds, how it writes, what it leaves.
struct TKind {
  const char* Name;
  QByteArray Old;
  std::function<void(const QString&)> Write;
  QByteArray New;
};

std::vector<TKind> Kinds() {
  const QByteArray big(9000, 'n');
  return {
      {"whole file", Padding, [big](const QString& path) { platform::WriteFileWhole(path, big); }, big},
      {"file written by name",
       Padding,
       [big](const QString& path) {
         platform::TFileReplacement file(path);
         QFile temp(file.TempName());
         if (!temp.open(QIODevice::WriteOnly) || temp.write(big) != big.size() || !temp.flush())
           throw Exception(QStringLiteral("Не удается записать файл \"%1\". %2").arg(path, temp.errorString()));
         temp.close();
         file.Commit();
       },
       big},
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
QString ErrorOf(const TKind& kind, const QString& path) {
  try {
    kind.Write(path);
    return QString();
  } catch (const Exception& e) {
    return e.Message();
  }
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

}  // namespace
