// Files the program cannot read or write, met by a run as users make it: unattended, on the
// command line, as an ordinary user (root reads and writes everything).
#include "codepage.h"
#include "exception.h"
#include "file_read.h"
#include "macro_run.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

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

// ---- files that never end or send nothing ----

QByteArray Native(const QString& path) { return QFile::encodeName(path); }

// What stands under a file's name: a pipe nobody writes to, a pipe whose writer (the test) sends
// nothing, or a device that never ends.
enum class TNode { Pipe, SilentPipe, Zero };

// Makes the node under `path`; a silent writer's end is returned, to be held for the run.
int MakeNode(const QString& path, TNode node) {
  if (node == TNode::Zero) {
    EXPECT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path));
    return -1;
  }
  EXPECT_EQ(::mkfifo(Native(path).constData(), 0666), 0);
  return node == TNode::SilentPipe ? ::open(Native(path).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC) : -1;
}

QString NodeReason(TNode node) { return node == TNode::Zero ? platform::TooLargeReason() : platform::NoDataReason(); }

bool NodeKept(const QString& path, TNode node) {
  if (node == TNode::Zero) return QFileInfo(path).symLinkTarget() == QStringLiteral("/dev/zero");
  struct stat st {};
  return ::lstat(Native(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// Caps the address space of the runs in its scope, so that a run that reads without end fails
// on its own instead of taking the machine's memory.
class TMemoryCap {
 public:
  TMemoryCap() {
    ::getrlimit(RLIMIT_AS, &FOld);
    rlimit cap = FOld;
    cap.rlim_cur = std::min<rlim_t>(FOld.rlim_max, rlim_t(4) << 30);
    ::setrlimit(RLIMIT_AS, &cap);
  }
  ~TMemoryCap() { ::setrlimit(RLIMIT_AS, &FOld); }

 private:
  rlimit FOld{};
};

// Unattended runs the read wait of which is short: a writer that sends nothing does not send
// later either.
const QStringList ShortWait{QStringLiteral("VELMAR_READ_WAIT_MS=200")};

// velmar.cfg or connection.cfg that sends nothing or never ends: the run neither hangs nor runs
// out of memory; the file is told by name, once, and never written over; DeleteConnection, which
// needs both, fails.
TEST(CommandLineFiles, SettingsOrListThatSendsNothingOrNeverEndsIsToldAndKept) {
  struct Case {
    const char* file;
    TNode node;
  };
  const Case cases[] = {
      {"velmar.cfg", TNode::Pipe},     {"velmar.cfg", TNode::SilentPipe},     {"velmar.cfg", TNode::Zero},
      {"connection.cfg", TNode::Pipe}, {"connection.cfg", TNode::SilentPipe}, {"connection.cfg", TNode::Zero},
  };
  const QByteArray settings = "[common]\r\ncur_connection=0\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + std::to_string(int(c.node)));
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString dir = tmp.path();
    const bool settingsNode = QString::fromLatin1(c.file) == QStringLiteral("velmar.cfg");
    if (settingsNode)
      WriteBytes(dir + QStringLiteral("/connection.cfg"), TwoConnections, Everyone);
    else
      WriteBytes(dir + QStringLiteral("/velmar.cfg"), settings, Everyone);
    const QString path = dir + QLatin1Char('/') + QString::fromLatin1(c.file);
    const int writer = MakeNode(path, c.node);
    Result r;
    {
      const TMemoryCap cap;
      r = macro_run::RunMacro(QStringLiteral(VELMAR_BIN), dir, {QStringLiteral("DeleteConnection")}, ShortWait, 60000);
    }
    if (writer >= 0) ::close(writer);
    // The list is named as the program names it, in its own folder.
    const QString told = CannotReadFileText(settingsNode ? path : QString::fromLatin1(c.file), NodeReason(c.node));
    EXPECT_EQ(r.exitCode, 2) << r.boxes.toStdString();
    EXPECT_EQ(r.boxes.count(QStringLiteral("Ошибка: ") + told), 1) << r.boxes.toStdString();
    EXPECT_TRUE(NodeKept(path, c.node));
    if (settingsNode)
      EXPECT_EQ(ReadBytes(dir + QStringLiteral("/connection.cfg")), TwoConnections);
    else
      EXPECT_EQ(ReadBytes(dir + QStringLiteral("/velmar.cfg")), settings);
  }
}

// connection.cfg a pipe that gave the list at start and has no writer when DeleteConnection
// reads it again before it writes: the delete fails at once, naming the file.
TEST(CommandLineFiles, ListReadAgainFromAPipeWithNoWriterFailsTheDelete) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const QString dir = tmp.path();
  const QString list = dir + QStringLiteral("/connection.cfg");
  WriteBytes(dir + QStringLiteral("/velmar.cfg"), "[common]\r\ncur_connection=1\r\n", Everyone);
  ASSERT_EQ(::mkfifo(Native(list).constData(), 0666), 0);
  // The test's reader keeps what the writer sent in the pipe for the start's read.
  const int keeper = ::open(Native(list).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(keeper, 0);
  const int writer = ::open(Native(list).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::write(writer, TwoConnections.constData(), TwoConnections.size()), TwoConnections.size());
  ::close(writer);
  const Result r = macro_run::RunMacro(QStringLiteral(VELMAR_BIN), dir, {QStringLiteral("DeleteConnection")}, {}, 60000);
  ::close(keeper);
  EXPECT_EQ(r.exitCode, 2) << r.boxes.toStdString();
  EXPECT_TRUE(HasBox(r, QStringLiteral("velmar: ") +
                            CannotReadFileText(QStringLiteral("connection.cfg"), platform::NoDataReason())))
      << r.boxes.toStdString();
  EXPECT_TRUE(NodeKept(list, TNode::Pipe));
}

// A table to load that sends nothing or never ends fails LoadFromFile with a box naming it.
TEST(CommandLineFiles, TableThatSendsNothingOrNeverEndsFailsItsLoad) {
  for (const TNode node : {TNode::Pipe, TNode::SilentPipe, TNode::Zero}) {
    SCOPED_TRACE(int(node));
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString dir = tmp.path();
    WriteBytes(dir + QStringLiteral("/connection.cfg"), TwoConnections, Everyone);
    const QString table = dir + QStringLiteral("/config.txt");
    const int writer = MakeNode(table, node);
    Result r;
    {
      const TMemoryCap cap;
      r = macro_run::RunMacro(QStringLiteral(VELMAR_BIN), dir,
                              {QStringLiteral("SelectPage(Конфигурация)"), "LoadFromFile(" + table + ")"}, ShortWait,
                              60000);
    }
    if (writer >= 0) ::close(writer);
    EXPECT_EQ(r.exitCode, 2) << r.boxes.toStdString();
    EXPECT_EQ(r.boxes, QStringLiteral("Ошибка: ") + CannotReadFileText(table, NodeReason(node)) + '\n')
        << r.boxes.toStdString();
    EXPECT_TRUE(NodeKept(table, node));
  }
}

}  // namespace
