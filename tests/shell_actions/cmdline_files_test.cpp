// Files the program cannot read or write, met by a run as users make it: unattended, on the
// command line, as an ordinary user (root reads and writes everything).
#include "codepage.h"
#include "exception.h"
#include "macro_run.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

using macro_run::Result;

QString Reason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

QByteArray ReadBytes(const QString& path) {
  QFile f(path);
  // Root reads it back whatever its mode; an ordinary user gives it back the right to first.
  QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ReadOwner);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
  return f.readAll();
}

void WriteBytes(const QString& path, const QByteArray& data, QFileDevice::Permissions mode) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write(data);
  f.close();
  ASSERT_TRUE(QFile::setPermissions(path, mode));
}

const auto Everyone = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                      QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
const auto ReadOnly = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;

bool HasBox(const Result& r, const QString& line) { return r.boxes.split(QLatin1Char('\n')).contains(line); }

// Unattended, a command line that names no macro the program can run ends it at once with a box
// naming the file and the reason: a window would stay open that nobody can close, and a macro
// nobody could read would count as done.
TEST(CommandLineFiles, NoMacroToRunEndsTheUnattendedRunWithCodeTwo) {
  struct Case {
    const char* name;
    QString arg;                        // relative to the program folder; empty: no argument
    std::function<void(const QString& dir)> setUp;
    std::function<QString(const QString& dir)> box;
    bool ordinaryUser = false;
  };
  const QByteArray macro = platform::ToAnsi(QStringLiteral("DeleteConnection\r\n"));
  const Case cases[] = {
      {"missing", QStringLiteral("gone.vlq"), [](const QString&) {},
       [](const QString& dir) { return CannotReadFileText(dir + QStringLiteral("/gone.vlq"), Reason(ENOENT)); }},
      {"a folder", QStringLiteral("folder.vlq"), [](const QString& dir) { QDir(dir).mkdir(QStringLiteral("folder.vlq")); },
       [](const QString& dir) { return CannotReadFileText(dir + QStringLiteral("/folder.vlq"), Reason(EISDIR)); }},
      {"no read permission", QStringLiteral("job.vlq"),
       [&](const QString& dir) { WriteBytes(dir + QStringLiteral("/job.vlq"), macro, QFileDevice::WriteOwner); },
       [](const QString& dir) { return CannotReadFileText(dir + QStringLiteral("/job.vlq"), Reason(EACCES)); }, true},
      {"not a macro", QStringLiteral("job.txt"),
       [&](const QString& dir) { WriteBytes(dir + QStringLiteral("/job.txt"), macro, Everyone); },
       [](const QString& dir) {
         return QStringLiteral("Файл \"%1/job.txt\" не является файлом макрокоманд (*.vlq)").arg(dir);
       }},
      {"no command line", QString(), [](const QString&) {},
       [](const QString&) { return QStringLiteral("Не задан файл макрокоманд (*.vlq)"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString dir = tmp.path();
    const QByteArray list = platform::ToAnsi(QStringLiteral("Первый=Opto(1)\r\nВторой=Opto(2)\r\n"));
    WriteBytes(dir + QStringLiteral("/connection.cfg"), list, Everyone);
    c.setUp(dir);
    const QStringList args = c.arg.isEmpty() ? QStringList() : QStringList{dir + QLatin1Char('/') + c.arg};
    const Result r = macro_run::RunVelmar(QStringLiteral(VELMAR_BIN), dir, args, {}, 60000, c.ordinaryUser);
    EXPECT_EQ(r.exitCode, 2) << r.boxes.toStdString();
    EXPECT_TRUE(HasBox(r, QStringLiteral("Ошибка: ") + c.box(dir))) << r.boxes.toStdString();
    EXPECT_EQ(ReadBytes(dir + QStringLiteral("/connection.cfg")), list);
  }
}

// velmar.cfg that the user may write but not read, in a program folder he may write to: the run tells it
// once, goes on with the defaults and never writes the file. Which connection was current cannot
// be known, so none is selected and DeleteConnection deletes none (the first would be a guess):
// it fails, and the list stays as it was.
TEST(CommandLineFiles, SettingsThatCannotBeReadAreToldAndKept) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const QString dir = tmp.path();
  const QByteArray list = platform::ToAnsi(QStringLiteral(
      "Котельная=XPort[1](192.168.0.7,10001,400,0,2000)\r\nПодстанция=RS485[12](3,9600)\r\nЩит 1=Opto(1)\r\n"));
  const QByteArray settings = platform::ToAnsi(QStringLiteral(
      "[common]\r\ncur_connection=2\r\n\r\n[MainForm]\r\nState=1\r\nLeft=240\r\nTop=96\r\nWidth=1024\r\nHeight=700\r\n\r\n"
      "[energy]\r\nfect=0\r\nmsur=1\r\nfrmt=4\r\nkoef=1\r\ndirect=0\r\ntarifs=0\r\ngroup=2\r\n\r\n"
      "[ports]\r\nCOM2=/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0\r\n"));
  WriteBytes(dir + QStringLiteral("/connection.cfg"), list, Everyone);
  // Writable, as the user's own file is, so nothing but the program keeps it from being replaced.
  WriteBytes(dir + QStringLiteral("/velmar.cfg"), settings,
             QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther);
  const Result r = macro_run::RunMacro(QStringLiteral(VELMAR_BIN), dir, {QStringLiteral("DeleteConnection")}, {}, 60000,
                                       true);
  EXPECT_EQ(r.exitCode, 2) << r.boxes.toStdString();
  const QString told = QStringLiteral("Ошибка: ") + CannotReadFileText(dir + QStringLiteral("/velmar.cfg"), Reason(EACCES));
  EXPECT_EQ(r.boxes.count(told), 1) << r.boxes.toStdString();
  EXPECT_TRUE(HasBox(r, QStringLiteral("velmar: Подключение не выбрано"))) << r.boxes.toStdString();
  EXPECT_EQ(ReadBytes(dir + QStringLiteral("/velmar.cfg")), settings);
  EXPECT_EQ(ReadBytes(dir + QStringLiteral("/connection.cfg")), list);
}

// DeleteConnection run by an ordinary user on a list of two with the list's mode given.
Result DeleteConnectionOn(const QString& dir, QFileDevice::Permissions listMode, const QByteArray& list,
                          const QByteArray& settings) {
  WriteBytes(dir + QStringLiteral("/connection.cfg"), list, listMode);
  WriteBytes(dir + QStringLiteral("/velmar.cfg"), settings, Everyone);
  return macro_run::RunMacro(QStringLiteral(VELMAR_BIN), dir, {QStringLiteral("DeleteConnection")}, {}, 60000, true);
}

const QByteArray TwoConnections = platform::ToAnsi(QStringLiteral("Первый=Opto(1)\r\nВторой=Opto(2)\r\n"));

// A connection list the user may not write: DeleteConnection stops the macro as a failed save
// does, with the writer's box, and both files stay as they were.
TEST(CommandLineFiles, ListThatCannotBeWrittenFailsDeleteConnection) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const QString dir = tmp.path();
  const QByteArray settings = "[common]\r\ncur_connection=1\r\n";
  const Result r = DeleteConnectionOn(dir, ReadOnly, TwoConnections, settings);
  EXPECT_EQ(r.exitCode, 2) << r.boxes.toStdString();
  EXPECT_TRUE(HasBox(r, QStringLiteral("velmar: ") + CannotWriteFileText(QStringLiteral("connection.cfg"), Reason(EACCES))))
      << r.boxes.toStdString();
  EXPECT_EQ(ReadBytes(dir + QStringLiteral("/connection.cfg")), TwoConnections);
  EXPECT_EQ(ReadBytes(dir + QStringLiteral("/velmar.cfg")), settings);
}

// A connection list the user may write but not read is told at start, and the default list it
// gives in its place is never written over it.
TEST(CommandLineFiles, ListThatCannotBeReadIsToldAndKept) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const QString dir = tmp.path();
  const Result r = DeleteConnectionOn(dir, QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther,
                                      TwoConnections, "[common]\r\ncur_connection=0\r\n");
  const QString unread = CannotReadFileText(QStringLiteral("connection.cfg"), Reason(EACCES));
  EXPECT_TRUE(HasBox(r, QStringLiteral("Ошибка: ") + unread)) << r.boxes.toStdString();
  EXPECT_EQ(ReadBytes(dir + QStringLiteral("/connection.cfg")), TwoConnections);
}

}  // namespace
