// Reading a file whole never waits without end and never holds more than its kind can be.
#include "exception.h"
#include "file_read.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

namespace {

constexpr qint64 Bound = 1 << 20;

QByteArray Native(const QString& path) { return QFile::encodeName(path); }

// The wait for data, set for one test.
class TReadWait {
 public:
  explicit TReadWait(int ms) { qputenv("VELMAR_READ_WAIT_MS", QByteArray::number(ms)); }
  ~TReadWait() { qunsetenv("VELMAR_READ_WAIT_MS"); }
};

// A pipe in the test's folder with the ends the case holds while it is read.
struct TPipe {
  explicit TPipe(const QString& path) : Path(path) { EXPECT_EQ(::mkfifo(Native(path).constData(), 0600), 0); }
  ~TPipe() {
    for (int fd : {Writer, Keeper})
      if (fd >= 0) ::close(fd);
  }
  // A writer that stays and sends `data` (maybe nothing) and no more.
  void Stay(const QByteArray& data) {
    Writer = ::open(Native(Path).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(Writer, 0);
    ASSERT_EQ(::write(Writer, data.constData(), data.size()), data.size());
  }
  // A writer that sent `data` and is gone; a reader of the test's own keeps the data in the pipe.
  void Sent(const QByteArray& data) {
    Keeper = ::open(Native(Path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(Keeper, 0);
    const int w = ::open(Native(Path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(w, 0);
    ASSERT_EQ(::write(w, data.constData(), data.size()), data.size());
    ::close(w);
  }
  QString Path;
  int Writer = -1;
  int Keeper = -1;
};

void MakeFile(const QString& path, qint64 size) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  ASSERT_TRUE(f.resize(size));
}

TEST(FileRead, PipesAndDevicesEndTheirRead) {
  const TReadWait wait(50);
  struct Case {
    const char* name;
    std::function<void(TPipe& pipe)> setUp;  // null: not a pipe
    QString reason;                          // empty: read whole
    QByteArray data;
  };
  const QByteArray table = "Таблица\r\n1\t2\r\n";
  const Case cases[] = {
      {"a pipe no one writes to", [](TPipe&) {}, platform::NoDataReason()},
      {"a pipe whose writer sends nothing", [](TPipe& p) { p.Stay(QByteArray()); }, platform::NoDataReason()},
      {"a pipe whose writer stops midway", [&](TPipe& p) { p.Stay(table); }, platform::NoDataReason()},
      {"a pipe whose writer sent all and ended", [&](TPipe& p) { p.Sent(table); }, QString(), table},
  };
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir.filePath(QString::fromLatin1(c.name).replace(' ', '_'));
    TPipe pipe(path);
    c.setUp(pipe);
    const platform::TFileContent read = platform::ReadFileContent(path, Bound);
    EXPECT_FALSE(read.Missing);
    if (c.reason.isEmpty()) {
      EXPECT_TRUE(read.Read()) << read.Error.toStdString();
      EXPECT_EQ(read.Data, c.data);
      EXPECT_EQ(platform::UnreadFileError(path), QString());
    } else {
      EXPECT_EQ(read.Error, CannotReadFileText(path, c.reason));
      EXPECT_EQ(platform::UnreadFileError(path), read.Error);  // and never written in the run
    }
  }
}

// A pipe that sent nothing in time is not waited for again: every settings read of the run would
// hold the program as long.
TEST(FileRead, APipeThatSentNothingIsNotWaitedForAgain) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  TPipe pipe(dir.filePath(QStringLiteral("velmar.cfg")));
  pipe.Stay(QByteArray());
  const QString told = CannotReadFileText(pipe.Path, platform::NoDataReason());
  {
    const TReadWait wait(50);
    EXPECT_EQ(platform::ReadFileContent(pipe.Path, Bound).Error, told);
  }
  const TReadWait wait(600000);
  QElapsedTimer again;
  again.start();
  EXPECT_EQ(platform::ReadFileContent(pipe.Path, Bound).Error, told);
  EXPECT_LT(again.elapsed(), 60000);
}

// What is larger than the bound is refused before it is held: a device that never ends, and a
// file one byte too long; a file of the bound's size is read.
TEST(FileRead, NothingLargerThanTheBoundIsRead) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString zero = dir.filePath(QStringLiteral("zero")), longer = dir.filePath(QStringLiteral("longer")),
                full = dir.filePath(QStringLiteral("full"));
  ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
  MakeFile(longer, Bound + 1);
  MakeFile(full, Bound);
  for (const QString& path : {zero, longer}) {
    SCOPED_TRACE(path.toStdString());
    const platform::TFileContent read = platform::ReadFileContent(path, Bound);
    EXPECT_EQ(read.Error, CannotReadFileText(path, platform::TooLargeReason()));
    EXPECT_TRUE(read.Data.isEmpty());
  }
  const platform::TFileContent read = platform::ReadFileContent(full, Bound);
  EXPECT_TRUE(read.Read()) << read.Error.toStdString();
  EXPECT_EQ(read.Data.size(), Bound);
}

}  // namespace
