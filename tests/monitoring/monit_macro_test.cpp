// As a user runs it: a command-line macro against the test meter reads the monitoring tasks,
// saves them, loads the file back and writes it to the meter, prints the task table, then reads,
// saves and exports the monitoring archive. Files are compared with tables written by hand.
#include "macro_run.h"
#include "metersim.h"
#include "qstring_print.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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

}  // namespace
