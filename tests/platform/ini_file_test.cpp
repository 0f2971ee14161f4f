/*
 * Runs TIniFile against real files in temporary directories, comparing the values it returns and
 * the exact bytes it leaves on disk. Several byte checks run while the writing object is still
 * alive, so a write has to reach the file before the call returns. The last two tests prepare
 * permissions first and then do the guarded access inside AsUnprivileged, whose callback reports
 * its verdict as a bool.
 */
#include "codepage.h"
#include "exception.h"
#include "ini_file.h"
#include "file_bytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <vector>

TEST(IniFile, ReadsAsTheProfileFunctionsDo) {
  QTemporaryDir dir;
  const QString path = dir.filePath("a.cfg");
  // The text goes to disk in the single-byte ANSI code page, so the Cyrillic section and key are
  // found later only if the reader decodes them the same way.
  WriteAll(path, platform::ToAnsi(QStringLiteral(
                     "[Common]\r\n cur_connection = TCP \r\nquoted=\"  x  \"\r\nnum=$1F\r\nneg=-5\r\n"
                     "bad=12abc\r\n\r\n[Имя]\r\nключ=значение\r\n")));
  TIniFile ini(path);
  // Names match without regard to case, and the blanks around both the key and the value are
  // dropped.
  EXPECT_EQ(ini.ReadString("common", "CUR_CONNECTION", "d"), "TCP");
  // Quotes come off but the blanks inside them stay, which is how a value can keep leading and
  // trailing spaces.
  EXPECT_EQ(ini.ReadString("common", "quoted", "d"), "  x  ");
  EXPECT_EQ(ini.ReadString("common", "missing", "d"), "d");
  // A leading $ marks hexadecimal: $1F is 1 * 16 + 15 = 31.
  EXPECT_EQ(ini.ReadInteger("common", "num", 0), 31);
  EXPECT_EQ(ini.ReadInteger("common", "neg", 0), -5);
  // Text that is not a number as a whole gives the default 7, not the leading 12.
  EXPECT_EQ(ini.ReadInteger("common", "bad", 7), 7);
  EXPECT_TRUE(ini.ReadBool("common", "num", false));
  EXPECT_EQ(ini.ReadString(QStringLiteral("имя"), QStringLiteral("КЛЮЧ"), ""), QStringLiteral("значение"));
  QStringList keys;
  ini.ReadSection("common", keys);
  // Keys come back in file order with the file's own spelling, and the blank line before the next
  // section adds no entry.
  EXPECT_EQ(keys, (QStringList{"cur_connection", "quoted", "num", "neg", "bad"}));
}

TEST(IniFile, WritesKeepOtherLinesByteForByte) {
  QTemporaryDir dir;
  const QString path = dir.filePath("a.cfg");
  WriteAll(path, "; comment\r\n[a]\r\nx=1\r\n\r\n[b]\r\ny=2\r\n");
  TIniFile ini(path);
  // The match ignores case; the line is replaced in place and takes the caller's spelling X, while
  // the header stays [a].
  ini.WriteString("A", "X", "10");
  // A new key goes after the last key of its section, ahead of the blank line that separates it
  // from [b].
  ini.WriteString("a", "z", QStringLiteral("Привет"));
  // A section that does not exist yet is added at the end of the file, with a blank line before
  // it.
  ini.WriteInteger("c", "n", 5);
  ini.WriteBool("b", "f", true);
  EXPECT_EQ(ReadAll(path), QByteArray("; comment\r\n[a]\r\nX=10\r\nz=\xcf\xf0\xe8\xe2\xe5\xf2\r\n\r\n[b]\r\ny=2\r\nf=1\r\n"
                                      "\r\n[c]\r\nn=5\r\n"));
  TIniFile again(path);
  EXPECT_EQ(again.ReadString("a", "z", ""), QStringLiteral("Привет"));
  again.DeleteKey("a", "x");
  // The section goes together with one of the blank lines around it, so a single blank line
  // remains between [a] and [c].
  again.EraseSection("b");
  EXPECT_EQ(ReadAll(path), QByteArray("; comment\r\n[a]\r\nz=\xcf\xf0\xe8\xe2\xe5\xf2\r\n\r\n[c]\r\nn=5\r\n"));
}

TEST(IniFile, ByteOrderMarkIsReadPastAndKept) {
  QTemporaryDir dir;
  const QString path = dir.filePath("velmar.cfg");
  const QByteArray bom("\xEF\xBB\xBF");
  // The mark makes the file UTF-8. The Kazakh letters in the name have no place in the Cyrillic
  // ANSI page, so decoding by that page would spoil them.
  WriteAll(path, bom + QStringLiteral("[common]\r\ncur_connection=2\r\nname=Қарағанды\r\n\r\n[MainForm]\r\nLeft=5\r\n").toUtf8());
  TIniFile ini(path);
  // [common] directly follows the mark; were the mark taken as part of that line, the header would
  // not be recognised and the default 0 would come back.
  EXPECT_EQ(ini.ReadInteger("common", "cur_connection", 0), 2);
  EXPECT_EQ(ini.ReadString("common", "name", ""), QStringLiteral("Қарағанды"));
  ini.WriteInteger("common", "cur_connection", 3);
  ini.WriteString("common", "mark", QStringLiteral("✓"));
  EXPECT_EQ(ReadAll(path), bom + QStringLiteral("[common]\r\ncur_connection=3\r\nname=Қарағанды\r\nmark=✓\r\n\r\n"
                                               "[MainForm]\r\nLeft=5\r\n").toUtf8());
}

TEST(IniFile, NewFileAndUnwritablePlace) {
  QTemporaryDir dir;
  const QString path = dir.filePath("new.cfg");
  {
    TIniFile ini(path);
    // A file that does not exist reads as an empty one.
    EXPECT_FALSE(ini.SectionExists("x"));
    ini.WriteString("x", "k", "v");
  }
  EXPECT_EQ(ReadAll(path), QByteArray("[x]\r\nk=v\r\n"));
  // Construction stands outside EXPECT_THROW, so it must not throw; the missing folder is reported
  // only by the write.
  TIniFile bad(dir.filePath("no/such/dir/f.cfg"));
  EXPECT_THROW(bad.WriteString("x", "k", "v"), Exception);
}

#include "unprivileged.h"

namespace {

TEST(IniFile, FolderNotWritableFallsBackToTheFileItself) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString folder = dir.filePath(QStringLiteral("program"));
  ASSERT_TRUE(QDir().mkdir(folder));
  const QString path = folder + QStringLiteral("/velmar.cfg");
  const QString locked = folder + QStringLiteral("/locked.cfg");
  WriteAll(path, "[common]\r\nold=1\r\n");
  WriteAll(locked, "[common]\r\n");
  const auto all = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                   QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
  const auto readOnly = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
  const auto traverse = readOnly | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
  // QTemporaryDir gives access to its owner only, so other users need read and traverse rights
  // here to reach the folder inside.
  ASSERT_TRUE(QFile::setPermissions(dir.path(), traverse | QFileDevice::WriteOwner));
  ASSERT_TRUE(QFile::setPermissions(path, all));
  ASSERT_TRUE(QFile::setPermissions(locked, readOnly));
  // This comes after both files are created. From here on the unprivileged user can open files in
  // the folder but cannot create or rename any, so a write has to go into the existing file.
  ASSERT_TRUE(QFile::setPermissions(folder, traverse));
  EXPECT_TRUE(AsUnprivileged([&] {
    TIniFile(path).WriteString(QStringLiteral("common"), QStringLiteral("new"), QStringLiteral("2"));
    // A file that cannot be written either is named in the error.
    try {
      TIniFile(locked).WriteString(QStringLiteral("common"), QStringLiteral("k"), QStringLiteral("v"));
      return false;
    } catch (const Exception& e) {
      return e.Message().startsWith(QStringLiteral("Не удается записать файл \"%1\".").arg(locked));
    }
  }));
  // Without write permission on the folder its entries could not be deleted when QTemporaryDir
  // cleans up.
  QFile::setPermissions(folder, traverse | QFileDevice::WriteOwner);
  EXPECT_EQ(ReadAll(path), "[common]\r\nold=1\r\nnew=2\r\n");
}

// A settings file that is there but cannot be read whole reads as defaults, names the file and
// the system's reason, and is written over by no write of the run, also one through a later
// object that could read it.
TEST(IniFile, FileThatCannotBeReadIsToldAndNeverWrittenOver) {
  const QByteArray settings = "[MainForm]\r\nLeft=10\r\n\r\n[energy]\r\nfrmt=2\r\n\r\n[ports]\r\nCOM2=/dev/ttyUSB0\r\n";
  struct Case {
    const char* name;
    bool folder;
    int error;
  };
  for (const Case& c : {Case{"no read permission", false, EACCES}, Case{"a folder", true, EISDIR}}) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("velmar.cfg"));
    const auto all = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                     QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                     QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // The folder lets the user replace the file, as a program folder of his own does.
    ASSERT_TRUE(QFile::setPermissions(dir.path(), all));
    if (c.folder) {
      ASSERT_TRUE(QDir().mkdir(path));
    } else {
      WriteAll(path, settings);
      // Write permission without read: the system itself would allow overwriting, so the refusal
      // has to come from TIniFile.
      ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther));
    }
    const QString error = CannotReadFileText(path, QString::fromLocal8Bit(std::strerror(c.error)));
    // One call for each kind of change, since deleting rewrites the file just as setting a value
    // does.
    const std::vector<std::function<void(TIniFile&)>> writes = {
        [](TIniFile& ini) { ini.WriteInteger(QStringLiteral("common"), QStringLiteral("cur_connection"), 1); },
        [](TIniFile& ini) { ini.WriteString(QStringLiteral("MainForm"), QStringLiteral("Left"), QStringLiteral("5")); },
        [](TIniFile& ini) { ini.DeleteKey(QStringLiteral("MainForm"), QStringLiteral("Left")); },
        [](TIniFile& ini) { ini.EraseSection(QStringLiteral("energy")); },
    };
    // True only if every write throws with exactly the expected text; a write that returns, or
    // another message, gives false.
    const auto refused = [&](TIniFile& ini) {
      for (const auto& write : writes) {
        try {
          write(ini);
          return false;
        } catch (const Exception& e) {
          if (e.Message() != error) return false;
        }
      }
      return true;
    };
    EXPECT_TRUE(AsUnprivileged([&] {
      TIniFile ini(path);
      return ini.ReadError() == error && ini.ReadInteger(QStringLiteral("MainForm"), QStringLiteral("Left"), 7) == 7 &&
             !ini.SectionExists(QStringLiteral("ports")) && refused(ini);
    }));
    if (c.folder) {
      EXPECT_TRUE(QFileInfo(path).isDir());
      // Readable later in the run, the file is read, but still not written.
      EXPECT_EQ(TIniFile(path).ReadError(), error);
      // The object built just above has already failed on this path in this process, so the
      // failure is on record before the folder gives way to a readable file.
      ASSERT_TRUE(QDir().rmdir(path));
      WriteAll(path, settings);
      // This object reads cleanly and returns the stored 10, not the default 7, yet its writes are
      // refused with the earlier error: the refusal outlives the object that met the failure.
      TIniFile later(path);
      EXPECT_EQ(later.ReadError(), QString());
      EXPECT_EQ(later.ReadInteger(QStringLiteral("MainForm"), QStringLiteral("Left"), 7), 10);
      EXPECT_TRUE(refused(later));
    }
    // Read permission is restored so that the contents can be compared.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_EQ(ReadAll(path), settings);
  }
}

}  // namespace
