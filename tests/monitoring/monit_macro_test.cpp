// As a user runs it: a command-line macro against the test meter reads the monitoring tasks,
// saves them, loads the file back and writes it to the meter, prints the task table, then reads,
// saves and exports the monitoring archive. Files are compared with tables written by hand.
#include "macro_run.h"
#include "metersim.h"
#include "pipe_reader.h"
#include "qstring_print.h"
#include "small_disk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace macro_run;

// The test meter on loopback with the fixture, and connection.cfg in `dir` pointing at it.
void StartMeter(metersim::MeterSim& sim, const char* fixture, const QString& dir) {
  std::string error;
  ASSERT_TRUE(sim.LoadFixtureFile(std::string(MON_FIXTURES "/") + fixture, &error)) << error;
  const uint16_t port = sim.StartTcp();
  ASSERT_NE(port, 0);
  WriteTcpConnection(dir, port);
}

TEST(MonMacro, TasksAndArchiveFromACommandLineMacro) {
  QTemporaryDir dir;
  metersim::MeterSim sim;
  StartMeter(sim, "monit.meter", dir.path());
  const QString tasks = dir.filePath("tasks.txt"), archive = dir.filePath("archive.txt"),
                xls = dir.filePath("archive.xls"), pdf = dir.filePath("tasks.pdf");
  const Result run = RunMacro(QStringLiteral(VELMAR_EXE), dir.path(),
                              {"SelectPage(Мониторинг)", "Read", "SaveToFile(" + tasks + ")",
                               "LoadFromFile(" + tasks + ")", "Write", "PrintTable", "SelectTab(Архив)", "Read",
                               "SaveToFile(" + archive + ")", "SaveToXLS(" + xls + ")"},
                              {"VELMAR_PRINT_PDF=" + pdf});
  EXPECT_EQ(run.exitCode, 0) << run.boxes.toStdString();
  EXPECT_FALSE(run.boxes.contains(QStringLiteral("Ошибка:"))) << run.boxes.toStdString();

  EXPECT_EQ(Normalized(tasks), Blanked(ReadUtf8(QStringLiteral(MON_EXPECTED "/monit_MON.txt"))));
  EXPECT_EQ(Normalized(archive), Blanked(ReadUtf8(QStringLiteral(MON_EXPECTED "/monit_MONA.txt"))));

  // The loaded table went to the meter: 63 records, each sent with the busy status byte.
  int written = 0;
  bool closed = false;
  for (const auto& r : sim.Requests()) {
    if (r.command == 16 && r.parameter == 0x41) {
      ++written;
      EXPECT_EQ(r.args.size(), 17u);
      EXPECT_EQ(r.args[0], written);
      EXPECT_EQ(r.args.back(), 0x80);
    }
    if (r.command == 32 && written == 63) closed = true;
  }
  EXPECT_EQ(written, 63);
  EXPECT_TRUE(closed);
  EXPECT_EQ(sim.Lookup(3, 0x41, {5}).second,
            metersim::Bytes({0x88, 0x03, 0, 0, 0xA0, 0x40, 60, 0, 0x00, 0x04, 0x02, 0x00, 0x0B, 0x00, 0x88, 0x80}));

  QString workbook = xls;
  if (!QFile::exists(workbook)) workbook += QLatin1Char('x');
  ASSERT_TRUE(QFile::exists(workbook));
  EXPECT_EQ(WorkbookCells(workbook, {"A1", "E8", "E10", "F8"}),
            "Архив мониторинга параметров\nОписание события\nРучное управление реле RL2 в течение 30 с\nРеле\n");

  const QString printed = PdfText(pdf);
  EXPECT_TRUE(printed.contains(QStringLiteral("Таблица мониторинга параметров"))) << printed.toStdString();
  EXPECT_TRUE(printed.contains(QStringLiteral("XX-XX-XXXX"))) << printed.toStdString();
  EXPECT_TRUE(printed.contains(QStringLiteral("Ежедневно"))) << printed.toStdString();
}

TEST(MonMacro, AMeterWithoutMonitoringEndsTheReadQuietlyInAMacro) {
  QTemporaryDir dir;
  metersim::MeterSim sim;
  StartMeter(sim, "monit_none.meter", dir.path());
  const Result run = RunMacro(QStringLiteral(VELMAR_EXE), dir.path(), {"SelectPage(Мониторинг)", "Read"});
  EXPECT_EQ(run.exitCode, 0) << run.boxes.toStdString();
  EXPECT_FALSE(run.boxes.contains(QStringLiteral("мониторинг"))) << run.boxes.toStdString();
  int taskReads = 0;
  for (const auto& r : sim.Requests()) taskReads += r.command == 3 && r.parameter == 0x41;
  EXPECT_EQ(taskReads, 1);
}

// A print to a named pipe that another program reads reaches that program; the pipe stays.
TEST(MonMacro, APrintIntoANamedPipeReachesItsReader) {
  QTemporaryDir dir;
  metersim::MeterSim sim;
  StartMeter(sim, "monit.meter", dir.path());
  const QString pipe = dir.filePath("print.pdf");
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
  TPipeReader reader(pipe);
  ASSERT_TRUE(reader.Opened());
  const Result run = RunMacro(QStringLiteral(VELMAR_EXE), dir.path(), {"SelectPage(Мониторинг)", "Read", "PrintTable"},
                              {"VELMAR_PRINT_PDF=" + pipe});
  EXPECT_EQ(run.exitCode, 0) << run.boxes.toStdString();
  const QByteArray printed = reader.Finish();
  EXPECT_TRUE(printed.startsWith("%PDF")) << printed.left(40).toStdString();
  EXPECT_TRUE(printed.trimmed().endsWith("%%EOF"));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(pipe).constData(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A print into a pipe whose reader keeps it open but stops reading (a stalled spooler) fails,
// unattended, with a box naming the pipe once no data has moved for the set time.
TEST(MonMacro, APrintIntoAPipeThatTakesNoDataFailsUnattended) {
  QTemporaryDir dir;
  metersim::MeterSim sim;
  StartMeter(sim, "monit.meter", dir.path());
  const QString pipe = dir.filePath("print.pdf");
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
  const int reader = ::open(QFile::encodeName(pipe).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // never reads
  ASSERT_GE(reader, 0);
  ASSERT_EQ(::fcntl(reader, F_SETPIPE_SZ, 4096), 4096);  // the print is more than the pipe holds
  const Result run = RunMacro(QStringLiteral(VELMAR_EXE), dir.path(), {"SelectPage(Мониторинг)", "Read", "PrintTable"},
                              {"VELMAR_PRINT_PDF=" + pipe, "VELMAR_STALLED_WRITE_SECONDS=1"}, 60000);
  ::close(reader);
  EXPECT_EQ(run.exitCode, 2) << run.boxes.toStdString();
  EXPECT_TRUE(
      run.boxes.contains(QStringLiteral("Не удается записать файл \"%1\". Файл не принимает данные 1 с.").arg(pipe)))
      << run.boxes.toStdString();
}

// A save on a full disk, over a write-protected file or beyond a file size limit (ulimit -f) is
// told with the file's name, stops the macro (exit 2, the next save never runs) and leaves the
// earlier file as it was and nothing beside it; through a symbolic link the link's target gets
// the new file and the link stays.
TEST(MonMacro, FailedSavesAreToldAndKeepTheEarlierFile) {
  QTemporaryDir dir;
  metersim::MeterSim sim;
  StartMeter(sim, "monit.meter", dir.path());
  const auto Path = [&](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
  const QByteArray earlier = "earlier file\r\n";
  const struct {
    const char* name;
    QString action;
    bool pdf;
    QByteArray head;  // how the new file begins
  } kinds[] = {
      {"table text", QStringLiteral("SaveToFile(%1)"), false, platform::ToAnsi(QStringLiteral("Таблица мониторинга"))},
      {"workbook", QStringLiteral("SaveToXLS(%1)"), false, "PK"},
      {"PDF print", QStringLiteral("PrintTable"), true, "%PDF"},
  };
  enum TCase { FullDisk, Protected, InPlaceOnFullDisk, Link, SizeLimit };
  for (const auto& kind : kinds) {
    for (const TCase c : {FullDisk, Protected, InPlaceOnFullDisk, Link, SizeLimit}) {
      SCOPED_TRACE(std::string(kind.name) + " case " + std::to_string(c));
      for (const char* name : {"next.txt", "out.dat", "real.dat"}) QFile::remove(Path(name));
      QFile::remove(Path("velmar.cfg"));  // the runs as root and as "nobody" take turns with it
      TSmallDisk disk;
      if (c == FullDisk || c == InPlaceOnFullDisk) REQUIRE_SMALL_DISK(disk);
      QString path = Path("out.dat");
      if (c == FullDisk) path = disk.FilePath(QStringLiteral("out.dat"));
      if (c == InPlaceOnFullDisk) {
        ASSERT_TRUE(QDir(disk.Path()).mkdir(QStringLiteral("locked")));
        path = disk.FilePath(QStringLiteral("locked/out.dat"));
      }
      QString written = path;
      if (c == Link) {
        written = Path("real.dat");
        ASSERT_TRUE(QFile::link(written, path));
      }
      {
        QFile f(written);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(earlier);
      }
      const auto readOnly = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
      if (c == Protected) {
        ASSERT_TRUE(QFile::setPermissions(path, readOnly));
      }
      if (c == InPlaceOnFullDisk) {
        ASSERT_TRUE(QFile::setPermissions(path, readOnly | QFileDevice::WriteOwner | QFileDevice::WriteGroup |
                                                    QFileDevice::WriteOther));
        ASSERT_TRUE(QFile::setPermissions(disk.FilePath(QStringLiteral("locked")),
                                          readOnly | QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                              QFileDevice::ExeOther));
      }
      if (c == FullDisk || c == InPlaceOnFullDisk) disk.Fill();
      const QStringList env = kind.pdf ? QStringList{"VELMAR_PRINT_PDF=" + path} : QStringList{};
      // velmar inherits the limit; this process writes only the small macro under it.
      rlimit before{}, limit{};
      ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
      limit = before;
      if (c == SizeLimit) limit.rlim_cur = 4096;
      ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
      const Result run = RunMacro(QStringLiteral(VELMAR_EXE), dir.path(),
                                  {"SelectPage(Мониторинг)", "Read", kind.pdf ? kind.action : kind.action.arg(path),
                                   "SaveToFile(" + Path("next.txt") + ")"},
                                  env, 120000, c == Protected || c == InPlaceOnFullDisk);
      ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &before), 0);
      QFile result(written);
      ASSERT_TRUE(result.open(QIODevice::ReadOnly));
      if (c == Link) {
        EXPECT_EQ(run.exitCode, 0) << run.boxes.toStdString();
        EXPECT_TRUE(QFileInfo(path).isSymLink());
        EXPECT_TRUE(result.readAll().startsWith(kind.head));
        continue;
      }
      EXPECT_EQ(run.exitCode, 2) << run.boxes.toStdString();
      EXPECT_TRUE(run.boxes.contains(QStringLiteral("Не удается записать файл \"%1\".").arg(path))) << run.boxes.toStdString();
      EXPECT_EQ(result.readAll(), earlier);
      EXPECT_FALSE(QFile::exists(Path("next.txt")));
      EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("velmar.??????")}, QDir::Files | QDir::Hidden), QStringList());
    }
  }
}

}  // namespace
