// As a user runs it: a command-line macro reads today's load profile from the test meter and
// saves, exports and prints it. The tab reads from 00:00 to the current half hour, so velmar
// runs in a time zone where it is 12:05 now: four blocks of six slices, whatever the hour here.
#include "macro_run.h"
#include "metersim.h"
#include "qstring_print.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace macro_run;

TEST(SrezMacro, TodaysProfileReadSavedExportedAndPrinted) {
  // Minutes to add to UTC for a local time of 12:05 (within a day either way).
  const QDateTime utc = QDateTime::currentDateTimeUtc();
  int offset = 12 * 60 + 5 - (utc.time().hour() * 60 + utc.time().minute());
  if (offset > 720) offset -= 1440;
  if (offset <= -720) offset += 1440;
  // POSIX time zones count west of Greenwich as positive.
  const QString tz = QStringLiteral("VLM%1%2:%3")
                         .arg(offset > 0 ? QLatin1Char('-') : QLatin1Char('+'))
                         .arg(std::abs(offset) / 60)
                         .arg(std::abs(offset) % 60, 2, 10, QLatin1Char('0'));
  auto localThere = [offset] {
    const QDateTime u = QDateTime::currentDateTimeUtc().addSecs(offset * 60);
    return QDateTime(u.date(), u.time());
  };
  const QDate today = localThere().date();

  QTemporaryDir dir;
  metersim::MeterSim sim;
  sim.SetClockSource(localThere);
  std::string error;
  ASSERT_TRUE(sim.LoadFixtureFile(SREZ_FIXTURES "/profile_macro.meter", &error)) << error;
  const uint16_t port = sim.StartTcp();
  ASSERT_NE(port, 0);
  WriteTcpConnection(dir.path(), port);
  WriteAnsi(dir.filePath("velmar.cfg"), QStringLiteral("[srez]\r\napm=0\r\nrpm=0\r\nam=0\r\nrm=0\r\n"));

  const QString text = dir.filePath("srez.txt"), xls = dir.filePath("srez.xls"), pdf = dir.filePath("srez.pdf");
  const Result run = RunMacro(QStringLiteral(VELMAR_EXE), dir.path(),
                              {"SelectPage(Срезы)", "Read", "SaveToFile(" + text + ")", "SaveToXLS(" + xls + ")",
                               "PrintTable"},
                              {"TZ=" + tz, "VELMAR_PRINT_PDF=" + pdf});
  EXPECT_EQ(run.exitCode, 0) << run.boxes.toStdString();
  EXPECT_FALSE(run.boxes.contains(QStringLiteral("Ошибка:"))) << run.boxes.toStdString();

  std::vector<int> slots;
  for (const auto& r : sim.Requests()) {
    if (r.parameter == 36) ADD_FAILURE() << "a single slice was requested";
    if (r.parameter != 40) continue;
    EXPECT_EQ(r.Index(0), today.month());
    EXPECT_EQ(r.Index(1), today.day());
    slots.push_back(r.Index(2));
  }
  EXPECT_EQ(slots, (std::vector<int>{0, 6, 12, 18}));

  QString expected = ReadUtf8(QStringLiteral(SREZ_EXPECTED "/srez_macro_S_E.txt"));
  expected.replace(QStringLiteral("|14-03-26 |"), "|" + today.toString("dd-MM-yy") + " |");
  EXPECT_EQ(Normalized(text), Blanked(expected));

  EXPECT_EQ(WorkbookCells(xls, {"A8", "B9", "C14", "D32", "A34", "C34"}),
            QStringLiteral("Дата\n00:00 - 00:30\n0.600\n0.060\nСумма:\n8.400\n"));
  const QString printed = PdfText(pdf);
  EXPECT_TRUE(printed.contains(QStringLiteral("Срезы энергии(кВт·ч,квар·ч)"))) << printed.toStdString();
  EXPECT_TRUE(printed.contains(QStringLiteral("11:30 - 12:00"))) << printed.toStdString();
}

}  // namespace
