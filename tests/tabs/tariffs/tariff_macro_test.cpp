// As users run it: command-line macros against the test meter read, save, print, load and write
// the tariff schedule; the request log and the files are checked against tables written from
// the file format.
#include "macro_run.h"
#include "metersim.h"
#include "qstring_print.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

using namespace macro_run;

// Zones, calendar and date below version 500 use 30, 31, 54 and 55; from 500 on zones use 72 and
// 73 and the calendar 71. Other parameters stay out of the log, so the expected lists do not
// depend on connection traffic.
const std::set<int> TariffParams{30, 31, 54, 55, 71, 72, 73};

// Looks only for error and warning titles, so other boxes do not fail a run.
bool HasBox(const Result& run) {
  return run.boxes.contains(QStringLiteral("Ошибка:")) || run.boxes.contains(QStringLiteral("Предупреждение:"));
}

QString Expected(const char* name) { return ReadUtf8(QStringLiteral(TARIFF_FILES "/") + name); }

// Serves a simulated meter over TCP from a fixture. Tests pass its port to the program and
// afterwards compare the requests it recorded.
struct Meter {
  metersim::MeterSim sim;
  uint16_t port = 0;
  // `extra` lines follow the fixture's.
  explicit Meter(const char* fixture, const std::string& extra = {}) {
    std::string error;
    const QString path = QStringLiteral(TARIFF_FIXTURES "/") + fixture;
    if (extra.empty()) {
      EXPECT_TRUE(sim.LoadFixtureFile(path.toStdString(), &error)) << error;
    } else {
      QFile f(path);
      EXPECT_TRUE(f.open(QIODevice::ReadOnly));
      // The added line break keeps the extra line apart from a fixture that does not end in one.
      EXPECT_TRUE(sim.LoadFixtureText(f.readAll().toStdString() + "\n" + extra + "\n", &error)) << error;
    }
    port = sim.StartTcp();
    EXPECT_NE(port, 0);
  }
  // Tariff requests as "command parameter index-or-sub-index [data length]".
  std::vector<std::string> Tariff() const {
    std::vector<std::string> out;
    for (const auto& r : sim.Requests()) {
      // Commands 31 and 32 open and close write access and are logged whatever their parameter, so
      // the lists also prove the bracketing.
      if (r.command == 32) out.push_back("32");
      if (r.command == 31) out.push_back("31");
      if (!TariffParams.count(r.parameter) || (r.command != 3 && r.command != 16)) continue;
      if (r.command == 3) {
        // The first two indexes are joined without a space: reading season 5 of parameter 30 gives
        // "3 30 00 5".
        out.push_back("3 " + std::to_string(r.parameter) + " " + std::to_string(r.Index(0)) + std::to_string(r.Index(1)) +
                      " " + std::to_string(r.Index(2)));
      } else {
        // The first argument byte is the index and the rest is data, so 49 bytes are logged as 48.
        // A commit carries the index alone and shows 0.
        out.push_back("16 " + std::to_string(r.parameter) + " " + std::to_string(r.Index(0)) + " " +
                      std::to_string(r.args.size() - 1));
      }
    }
    return out;
  }
  // A later write of the same block replaces an earlier one; the result is empty if there was
  // none.
  metersim::Bytes WrittenData(int param, int sub) const {
    metersim::Bytes data;
    for (const auto& r : sim.Requests())
      if (r.command == 16 && r.parameter == param && r.Index(0) == sub) data.assign(r.args.begin() + 1, r.args.end());
    return data;
  }
};

// Goes through all parameters of one index before the next: {30, 31, 54} from 1 gives 30, 31, 54
// at 1, then 30 at 2. The logs are compared in order, so the nesting matters.
std::vector<std::string> Reads(std::initializer_list<int> params, int from, int to) {
  std::vector<std::string> out;
  for (int i = from; i <= to; ++i)
    for (int p : params) out.push_back("3 " + std::to_string(p) + " 00 " + std::to_string(i));
  return out;
}

TEST(TariffMacro, ReadSavePrintBelowVersionFiveHundred) {
  QTemporaryDir dir;
  Meter meter("tariffs_v4.meter");
  WriteTcpConnection(dir.path(), meter.port);
  const QString main = dir.filePath("main.txt"), reserve = dir.filePath("reserve.txt"), pdf = dir.filePath("r.pdf");
  const Result run = RunMacro(QStringLiteral(VELMAR_EXE), dir.path(),
                              {"SelectPage(Тарифы)", "Read", "SaveToFile(" + main + ")", "SelectTab(Резервные)", "Read",
                               "SaveToFile(" + reserve + ")", "PrintTable"},
                              {"VELMAR_PRINT_PDF=" + pdf});
  EXPECT_EQ(run.exitCode, 0) << run.boxes.toStdString();
  EXPECT_FALSE(HasBox(run)) << run.boxes.toStdString();

  // The main schedule occupies indexes 1 to 12 and the reserve one 13 to 24. The date is read
  // once, between them, as part of the reserve read.
  std::vector<std::string> expected = Reads({30, 31, 54}, 1, 12);
  expected.push_back("3 55 00 1");
  for (const auto& r : Reads({30, 31, 54}, 13, 24)) expected.push_back(r);
  EXPECT_EQ(meter.Tariff(), expected);

  EXPECT_EQ(Normalized(main), Blanked(Expected("expected_v4_main.txt")));
  EXPECT_EQ(Normalized(reserve), Blanked(Expected("expected_v4_reserve.txt")));

  const QString printed = PdfText(pdf);
  for (const char* text : {"Резервное тарифное расписание", "Тип прибора:", "TEST-3PH 5(10)A", "Дата и время печати:",
                           "Время", "23:30-00:00", "A/A", "День/", "янв", "S12",
                           "Переход на резервное расписание: 01-01-27"})
    EXPECT_TRUE(printed.contains(QString::fromUtf8(text))) << text << "\n" << printed.toStdString();
}

TEST(TariffMacro, ReadAtVersionFiveHundredAndWriteWithCommits) {
  QTemporaryDir dir;
  Meter meter("tariffs_v5.meter");
  WriteTcpConnection(dir.path(), meter.port);
  const QString before = dir.filePath("before.txt"), after = dir.filePath("after.txt");
  const Result run = RunMacro(QStringLiteral(VELMAR_EXE), dir.path(),
                              {"SelectPage(Тарифы)", "Read", "SaveToFile(" + before + ")",
                               "LoadFromFile(" TARIFF_FILES "/TARedit_v5.txt)", "Write", "Read",
                               "SaveToFile(" + after + ")"});
  EXPECT_EQ(run.exitCode, 0) << run.boxes.toStdString();
  EXPECT_FALSE(HasBox(run)) << run.boxes.toStdString();

  // Only seven seasons have zones at this version, but the calendar has twelve months. Indexes 1
  // to 7 therefore give three reads each and 8 to 12 one, 26 in all.
  std::vector<std::string> read;
  for (int i = 1; i <= 12; ++i) {
    if (i <= 7) read.insert(read.end(), {"3 72 00 " + std::to_string(i), "3 73 00 " + std::to_string(i)});
    read.push_back("3 71 00 " + std::to_string(i));
  }
  std::vector<std::string> expected = read;
  expected.push_back("31");
  for (int i = 1; i <= 12; ++i) {
    if (i <= 7) expected.insert(expected.end(), {"16 72 " + std::to_string(i) + " 48", "16 73 " + std::to_string(i) + " 48"});
    expected.push_back("16 71 " + std::to_string(i) + " 31");
  }
  // After the last month come two writes to index 255 without data, for 71 and then 72, and only
  // then does access close. The second read must match the first request for request.
  expected.insert(expected.end(), {"16 71 255 0", "16 72 255 0", "32"});
  expected.insert(expected.end(), read.begin(), read.end());
  EXPECT_EQ(meter.Tariff(), expected);

  EXPECT_EQ(Normalized(before), Blanked(Expected("expected_v5_main.txt")));
  // The file saved after the write is compared with the one loaded, so the schedule has gone to
  // the meter and back.
  EXPECT_EQ(Normalized(after), Blanked(Expected("TARedit_v5.txt")));
}

// An edit (a loaded file and the calendar's month button) written to the meter and read back.
TEST(TariffMacro, EditThenWriteSendsTheChangedZonesAndMonths) {
  QTemporaryDir dir;
  Meter meter("tariffs_v4.meter");
  WriteTcpConnection(dir.path(), meter.port);
  const QString after = dir.filePath("after.txt");
  const Result run = RunMacro(QStringLiteral(VELMAR_EXE), dir.path(),
                              {"SelectPage(Тарифы)", "LoadFromFile(" TARIFF_FILES "/TARedit_v4.txt)", "Write", "Read",
                               "SaveToFile(" + after + ")"});
  EXPECT_EQ(run.exitCode, 0) << run.boxes.toStdString();
  EXPECT_FALSE(HasBox(run)) << run.boxes.toStdString();

  std::vector<std::string> expected{"31"};
  // Each index is written as workdays, days off and calendar before the next, 36 writes inside one
  // access.
  for (int i = 1; i <= 12; ++i)
    for (auto [p, n] : {std::pair{30, 48}, {31, 48}, {54, 31}})
      expected.push_back("16 " + std::to_string(p) + " " + std::to_string(i) + " " + std::to_string(n));
  expected.push_back("32");
  for (const auto& r : Reads({30, 31, 54}, 1, 12)) expected.push_back(r);
  EXPECT_EQ(meter.Tariff(), expected);
  // Masks 4 and 8 are tariffs C and D: C until noon and D after it on the workdays of season 5.
  metersim::Bytes zones(24, 4);
  zones.resize(48, 8);
  EXPECT_EQ(meter.WrittenData(30, 5), zones);
  // Every day of March was sent as season 10, not the month's own 3.
  EXPECT_EQ(meter.WrittenData(54, 3), metersim::Bytes(31, 10));
  EXPECT_EQ(Normalized(after), Blanked(Expected("TARedit_v4.txt")));
}

// Unattended, a load whose file name was forgotten cannot ask for one: it fails, so the Write
// after it never sends the tab's never-read schedule ("-/-" in every zone).
TEST(TariffMacro, LoadWithoutAFileNameStopsTheMacroBeforeTheWrite) {
  QTemporaryDir dir;
  Meter meter("tariffs_v4.meter");
  WriteTcpConnection(dir.path(), meter.port);
  const Result run = RunMacro(QStringLiteral(VELMAR_EXE), dir.path(), {"SelectPage(Тарифы)", "LoadFromFile", "Write"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.boxes, "Ошибка: Не указано имя файла (нет ответа пользователя в окне «Загрузка таблицы»)\n");
  // No write reached the meter: its schedule is as it was.
  const auto requests = meter.sim.Requests();
  // Counts writes to any parameter, which the tariff log would leave out. The empty log below adds
  // that no schedule was read and no write access opened.
  EXPECT_EQ(std::count_if(requests.begin(), requests.end(), [](const auto& r) { return r.command == 16; }), 0);
  EXPECT_TRUE(meter.Tariff().empty()) << meter.Tariff().size();
}

TEST(TariffMacro, RefusalsStopTheMacroWithTheirText) {
  // Each case changes the fixture by one line and names the message expected. The first has the
  // meter refuse the days-off zones of index 3; the other two use a version without a reserve
  // schedule.
  struct Case {
    const char* extraFixtureLine;
    QStringList macro;
    const char* box;
    const char* lastTariffRequest;
  } cases[] = {
      {"write-status 31 3 = 5", {"SelectPage(Тарифы)", "Write"}, "Ошибка: Блок данных поврежден", "16 31 3 48"},
      // Version 3.24 of kind 1 has no reserve schedule.
      {"version 3.24",
       {"SelectPage(Тарифы)", "SelectTab(Резервные)", "LoadFromFile(" TARIFF_FILES "/TARhand_reserve.VLZ)", "Write"},
       "Ошибка: Счетчик не поддерживает произвольные тарифные сезоны!\\nОперация не выполнена!", ""},
      {"version 3.24", {"SelectPage(Тарифы)", "SelectTab(Резервные)", "Read"},
       "Ошибка: Счетчик не поддерживает произвольные тарифные сезоны!\\nОперация не выполнена!", ""},
  };
  for (const Case& c : cases) {
    QTemporaryDir dir;
    Meter meter("tariffs_v4.meter", c.extraFixtureLine);
    WriteTcpConnection(dir.path(), meter.port);
    const QString saved = dir.filePath("never.txt");
    // The save added to every macro is a probe: its file would exist only if the macro had gone on
    // after the refusal.
    const Result run = RunMacro(QStringLiteral(VELMAR_EXE), dir.path(), c.macro + QStringList{"SaveToFile(" + saved + ")"});
    // The macro ends normally at the failed action: the line after it never runs.
    EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 2) << run.exitCode;
    EXPECT_TRUE(run.boxes.contains(QString::fromUtf8(c.box))) << run.boxes.toStdString();
    EXPECT_FALSE(QFile::exists(saved)) << c.box;
    const auto log = meter.Tariff();
    // In the refused write, indexes 1 and 2 and the workdays of 3 were sent already, so the
    // refused block stands second to last. Nothing of the schedule is sent after it, only the
    // closing command.
    if (*c.lastTariffRequest) {
      ASSERT_GE(log.size(), 2u);
      EXPECT_EQ(log[log.size() - 2], c.lastTariffRequest);
      EXPECT_EQ(log.back(), "32");  // the write access ends after the refusal
    } else {
      EXPECT_TRUE(log.empty()) << log.size();  // nothing asked of a meter that cannot hold it
    }
  }
}

}  // namespace
