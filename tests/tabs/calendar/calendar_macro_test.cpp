// As users run it: command-line macros against the test meter read, save, print, load and write
// the holiday calendar and season dates; the request log and the saved file are compared with
// what was written by hand.
#include "macro_run.h"
#include "metersim.h"
#include "qstring_print.h"

#include <QDate>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace macro_run;

// Taken from the real clock, because the program runs as a separate process and chooses years and
// read indexes by the PC's date; fixtures and expected logs have to follow it.
const int ThisYear = QDate::currentDate().year();
const int ThisMonth = QDate::currentDate().month();

// Holidays 1, 2, 7 January, 8 March, 1 and 9 May, in this year whatever index asks for them.
std::string Fixture(const char* version, int holidaysParam) {
  std::string f = "serial 20014455\naddress 1\nversion " + std::string(version) + "\n" +
                  "read 0 = 01 01\nread 17 = \"TEST-3PH 5(10)A \"\nread 18 = \"20014455  \"\n"
                  "read 22 = \"00000042\"\n"
                  "read 27 = dt:2026-03-29T02:00:00\nread 28 = dt:2026-10-25T03:00:00\n";
  // Bit d - 1 is day d: 0x43 has bits 0, 1 and 6 for 1, 2 and 7 January, 0x80 is 8 March, and
  // 0x101 is 1 and 9 May. Entry 0 is a filler so that the month number can be the index.
  const uint32_t masks[13] = {0, 0x43, 0, 0x80, 0, 0x101, 0, 0, 0, 0, 0, 0, 0};
  for (int m = 1; m <= 12; ++m)
    for (int index : {0, 1})
      f += "read " + std::to_string(holidaysParam) + " " + std::to_string(index) + " 0 " + std::to_string(m) +
           " = u32:" + std::to_string(masks[m]) + " u8:" + std::to_string(ThisYear - 2000) + " 00\n";
  return f;
}

// The requests of the calendar's parameters and of access, one line each: command, parameter,
// then the bytes after the parameter.
QString Log(const metersim::MeterSim& sim) {
  QStringList lines;
  for (const auto& r : sim.Requests()) {
    // Commands 30, 31 and 32 are kept whatever their parameter; other commands only for the season
    // dates (27, 28) and the holidays (29, 70). Reads of the serial number or version therefore
    // never disturb the comparison.
    if (r.command != 30 && r.command != 31 && r.command != 32 && r.parameter != 27 && r.parameter != 28 &&
        r.parameter != 29 && r.parameter != 70)
      continue;
    // Command and parameter are decimal, the bytes after them two-digit hex: a March record for
    // 2026 ends in 1a, not 26.
    QString line = QStringLiteral("%1 %2").arg(r.command).arg(r.parameter);
    // A password check shows only its level.
    const size_t shown = r.command == 31 ? 1 : r.args.size();
    for (size_t i = 0; i < shown; ++i) line += QStringLiteral(" %1").arg(r.args[i], 2, 16, QLatin1Char('0'));
    lines << line;
  }
  return lines.join(QLatin1Char('\n'));
}

class CalendarMacro : public ::testing::Test {
 protected:
  // The port is known only once the simulator listens, so the connection settings are written
  // last. A failed ASSERT leaves just this function, not the test that called it.
  void Start(const char* version, int holidaysParam) {
    std::string error;
    ASSERT_TRUE(sim.LoadFixtureText(Fixture(version, holidaysParam), &error)) << error;
    const uint16_t port = sim.StartTcp();
    ASSERT_NE(port, 0);
    WriteTcpConnection(dir.path(), port);
  }
  QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
  // A calendar file as the tab saves it, with the holidays given per month and the write mode.
  void WriteCalendarFile(const QString& path, const std::vector<std::pair<int, int>>& holidays, int mode) {
    QString text = QStringLiteral("Календарь выходных дней и сезоны\r\n\r\n");
    QStringList head{QStringLiteral("число")};
    const char* const ab[12] = {"янв", "фев", "мар", "апр", "май", "июн", "июл", "авг", "сен", "окт", "ноя", "дек"};
    // The heading carries the year as two digits, "янв 26", and that is where a load gets the year
    // of the month from.
    for (const char* a : ab) head << QString::fromUtf8(a) + QLatin1Char(' ') + QString::number(ThisYear % 100);
    text += QLatin1Char('|') + head.join(QLatin1Char('|')) + QStringLiteral("|\r\n");
    for (int d = 1; d <= 31; ++d) {
      QStringList row{QString::number(d)};
      for (int m = 1; m <= 12; ++m) {
        bool on = false;
        // Any matching pair marks the day, so order and duplicates in `holidays` do not matter.
        // Days that do not exist, such as 30 February, are written as given, which the refusal
        // test relies on.
        for (auto [hm, hd] : holidays) on |= hm == m && hd == d;
        row << (on ? QStringLiteral("+ ") : QStringLiteral("  "));
      }
      text += QLatin1Char('|') + row.join(QLatin1Char('|')) + QStringLiteral("|\r\n");
    }
    // The season dates are fixed and only the mode varies; a test can thus tell whether the dates
    // sent came from this file or were chosen by the mode.
    text += QStringLiteral("\r\n|Параметр |Значение |\r\n|Начало сезона 'лето' |28.03.2027 02:00:00 |\r\n"
                           "|Начало сезона 'зима' |31.10.2027 03:00:00 |\r\n|Режим записи |%1|\r\n")
                .arg(mode);
    WriteAnsi(path, text);
  }

  QTemporaryDir dir;
  metersim::MeterSim sim;
};

// The reads expected of a full Read, January first. Months before the current one are asked with
// index 1: in March, January is "3 29 01 00 01" and March itself "3 29 00 00 03".
QString ReadLog(int param) {
  QStringList lines;
  for (int m = 1; m <= 12; ++m)
    lines << QStringLiteral("3 %1 %2 00 %3").arg(param).arg(m < ThisMonth ? "01" : "00").arg(m, 2, 16, QLatin1Char('0'));
  return lines.join(QLatin1Char('\n'));
}

TEST_F(CalendarMacro, ReadSavePrint) {
  Start("4.00", 29);
  const Result run = RunMacro(QStringLiteral(VELMAR_EXE), dir.path(),
                              {"SelectPage(Календарь)", "Read", "SaveToFile(" + Path("cal.txt") + ")", "PrintTable"},
                              {"VELMAR_PRINT_PDF=" + Path("cal.pdf")});
  EXPECT_EQ(run.exitCode, 0) << run.boxes.toStdString();
  EXPECT_TRUE(run.boxes.isEmpty()) << run.boxes.toStdString();
  // The twelve months come first, then the summer and winter dates. Equality also proves that a
  // Read sends no access command, since any 31 or 32 would appear in the log.
  EXPECT_EQ(Log(sim), ReadLog(29) + QStringLiteral("\n3 27 00 00 00\n3 28 00 00 00"));

  QString expected = ReadUtf8(QStringLiteral(CALENDAR_EXPECTED "/calendar_CAL.txt"));
  // The stored file has YY in its headings because the year changes. One replacement serves all
  // twelve, as the fixture answers this year for either index.
  expected.replace(QStringLiteral(" YY"), QStringLiteral(" %1").arg(ThisYear % 100, 2, 10, QLatin1Char('0')));
  EXPECT_EQ(Normalized(Path("cal.txt")), Blanked(expected));

  const QString printed = PdfText(Path("cal.pdf"));
  EXPECT_TRUE(printed.contains(QStringLiteral("Календарь выходных дней и сезоны"))) << printed.toStdString();
  EXPECT_TRUE(printed.contains(QStringLiteral("Начало сезона 'лето'")));
}

TEST_F(CalendarMacro, LoadThenWriteSendsOnlyTheChangedMonthAndTheSeasonMode) {
  Start("4.00", 29);
  // March gets 9 March too; the seasons are to be forbidden.
  WriteCalendarFile(Path("in.txt"), {{1, 1}, {1, 2}, {1, 7}, {3, 8}, {3, 9}, {5, 1}, {5, 9}}, 2);
  const Result run = RunMacro(QStringLiteral(VELMAR_EXE), dir.path(),
                              {"SelectPage(Календарь)", "LoadFromFile(" + Path("in.txt") + ")", "Write"});
  EXPECT_EQ(run.exitCode, 0) << run.boxes.toStdString();
  EXPECT_TRUE(run.boxes.isEmpty()) << run.boxes.toStdString();
  QStringList expected{QStringLiteral("31 0 00")};
  // Each month is read just before the decision to write it, so the March write stands between the
  // reads of March and April. 8 and 9 March are bits 7 and 8, mask 0x180, sent low byte first as
  // 80 01 00 00; the other months match the fixture and are not written.
  for (int m = 1; m <= 12; ++m) {
    expected << QStringLiteral("3 29 00 00 %1").arg(m, 2, 16, QLatin1Char('0'));
    if (m == 3) expected << QStringLiteral("16 29 03 80 01 00 00 %1").arg(ThisYear - 2000, 2, 16, QLatin1Char('0'));
  }
  // Mode 2 sends its own dates, not those of the file. After a zero byte come second, minute,
  // hour, day, month and year: 19 03 00 is 25 March 2000 and 1e 0a 64 is 30 October 2100.
  expected << "16 27 00 00 00 02 19 03 00" << "16 28 00 00 00 03 1e 0a 64" << "32 0 00";
  EXPECT_EQ(Log(sim), expected.join(QLatin1Char('\n')));
}

TEST_F(CalendarMacro, Version550WritesAllMonthsTheCommitAndRestoresAutomaticSeasons) {
  Start("5.50", 70);
  WriteCalendarFile(Path("in.txt"), {{1, 1}, {12, 31}}, 1);
  const Result run = RunMacro(QStringLiteral(VELMAR_EXE), dir.path(),
                              {"SelectPage(Календарь)", "LoadFromFile(" + Path("in.txt") + ")", "Write"});
  EXPECT_EQ(run.exitCode, 0) << run.boxes.toStdString();
  QStringList expected{QStringLiteral("31 0 00")};
  const QString yy = QStringLiteral("%1").arg(ThisYear - 2000, 2, 16, QLatin1Char('0'));
  // No month is read first here, so all twelve are sent, changed or not. 1 January is bit 0, in
  // the first mask byte; 31 December is bit 30, which gives 40 in the last.
  for (int m = 1; m <= 12; ++m)
    expected << QStringLiteral("16 70 %1 %2 %3").arg(m, 2, 16, QLatin1Char('0'))
                    .arg(m == 1 ? "01 00 00 00" : m == 12 ? "00 00 00 40" : "00 00 00 00", yy);
  // The request with ff follows the twelve months, and mode 1 then sends command 30 for parameter
  // 27 in place of two season dates.
  expected << "16 70 ff" << "30 27 00" << "32 0 00";
  EXPECT_EQ(Log(sim), expected.join(QLatin1Char('\n')));
}

// Versions 500..599 check only the holiday count; the others check the months of a file.
TEST_F(CalendarMacro, RefusedBeforeAnythingIsSent) {
  std::vector<std::pair<int, int>> many;
  // 31 days of January and two of February make 33, one more than the limit of 32 named in the
  // message.
  for (int d = 1; d <= 31; ++d) many.push_back({1, d});
  many.push_back({2, 1});
  many.push_back({2, 2});
  WriteCalendarFile(Path("many.txt"), many, 0);
  WriteCalendarFile(Path("feb30.txt"), {{2, 30}}, 0);
  const struct {
    const char *version, *file, *text;
    int holidaysParam;
  } cases[] = {
      {"5.50", "many.txt", "количество праздников не может превышать 32 !", 70},
      {"4.00", "feb30.txt", "несуществующий день: 30 февраля", 29},
  };
  for (const auto& c : cases) {
    // A new meter for each case starts with an empty log, so an empty log at the end speaks for
    // this run alone. Its port is new as well, and the connection settings have to be rewritten.
    metersim::MeterSim meter;
    std::string error;
    ASSERT_TRUE(meter.LoadFixtureText(Fixture(c.version, c.holidaysParam), &error)) << error;
    WriteTcpConnection(dir.path(), meter.StartTcp());
    const Result run = RunMacro(QStringLiteral(VELMAR_EXE), dir.path(),
                                {"SelectPage(Календарь)", "LoadFromFile(" + Path(c.file) + ")", "Write", "Read"});
    EXPECT_EQ(run.exitCode, 2) << c.file;  // stopped on the failed action
    EXPECT_TRUE(run.boxes.contains(QStringLiteral("Ошибка: ")));
    EXPECT_TRUE(run.boxes.contains(QString::fromUtf8(c.text))) << run.boxes.toStdString();
    EXPECT_EQ(Log(meter), QString()) << c.file;  // no access, no write, and the macro stopped
  }
}

TEST_F(CalendarMacro, ARefusedWriteStopsWithItsTextAndEndsTheSession) {
  Start("4.00", 29);
  // Loaded again on the simulator that is already listening, now with status 5 as the answer to
  // the write of March.
  sim.LoadFixtureText(Fixture("4.00", 29) + "write-status 29 3 = 5\n");
  // The file has no holidays in January, but the meter has three, so January is written before
  // March is refused. That is why only the end of the log is compared below.
  WriteCalendarFile(Path("in.txt"), {{3, 9}}, 2);
  const Result run = RunMacro(QStringLiteral(VELMAR_EXE), dir.path(),
                              {"SelectPage(Календарь)", "LoadFromFile(" + Path("in.txt") + ")", "Write"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_TRUE(run.boxes.contains(QStringLiteral("Ошибка: "))) << run.boxes.toStdString();
  const QString log = Log(sim);
  EXPECT_TRUE(log.endsWith(QStringLiteral("16 29 03 00 01 00 00 %1\n32 0 00").arg(ThisYear - 2000, 2, 16, QLatin1Char('0'))))
      << log.toStdString();
  // The refusal comes before the season dates, which must not be sent any more, although access is
  // still closed with command 32.
  EXPECT_FALSE(log.contains(QStringLiteral("16 27")));
}

}  // namespace
