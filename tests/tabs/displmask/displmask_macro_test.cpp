// As users run it: command-line macros against the test meter read, save, print, load and write
// the display mask; the request log and the saved file are compared with what was written by hand.
#include "displmask_core.h"
#include "macro_run.h"
#include "metersim.h"
#include "qstring_print.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace macro_run;

// Manual: items 0, 1, 9, 10, 24 (bits 24 and 25), tariffs A and B, E+ and R+; the module item
// on. Automatic: items 0, 2, 12, 13, tariff A, E+, 10 s on display, back to automatic after 60 s.
std::string Fixture(const char* version, const char* kind = "01 01") {
  return "serial 20014455\naddress 1\nversion " + std::string(version) + "\nread 0 = " + kind +
         "\nread 17 = \"TEST-3PH 5(10)A \"\nread 18 = \"20014455  \"\nread 22 = \"00000042\"\n"
         "read 35 0 = u32:50333187 03 05\nread 35 2 = 01 00 00 00\nread 35 1 = u32:1537 01 01 u32:2 0A 3C\n";
}

QString Log(const metersim::MeterSim& sim) {
  QStringList lines;
  for (const auto& r : sim.Requests()) {
    if (r.command != 31 && r.command != 32 && r.parameter != 35) continue;
    QString line = QStringLiteral("%1 %2").arg(r.command).arg(r.parameter);
    const size_t shown = r.command == 31 ? 1 : r.args.size();
    for (size_t i = 0; i < shown; ++i) line += QStringLiteral(" %1").arg(r.args[i], 2, 16, QLatin1Char('0'));
    lines << line;
  }
  return lines.join(QLatin1Char('\n'));
}

// A file as the tab saves it (cells unpadded, which the loader accepts), ticked items by index
// of each list in order: value items, tariffs, directions.
QString MaskFile(const std::set<int>& manual, const std::set<int>& automatic, const QString& view,
                 const QString& timeout) {
  const auto rows = [](const std::set<int>& ticked, QStringList names) {
    names << DisplTarifTexts() << DisplDirectTexts();
    QString t = QStringLiteral("|Название параметра|Значение|\r\n");
    for (int i = 0; i < names.size(); ++i)
      t += QLatin1Char('|') + names[i] + QLatin1Char('|') + (ticked.count(i) ? QStringLiteral("+") : QString()) +
           QStringLiteral("|\r\n");
    return t;
  };
  return QStringLiteral("Настройка индикатора электросчетчика\r\n\r\n") + rows(manual, DisplManualTexts()) +
         QStringLiteral("| | |\r\n| | |\r\n\r\n") + rows(automatic, DisplAutoTexts()) + QStringLiteral("|view|") + view +
         QStringLiteral("|\r\n|timeout|") + timeout + QStringLiteral("|\r\n");
}

class DisplMaskMacro : public ::testing::Test {
 protected:
  void Start(const std::string& fixture) {
    std::string error;
    ASSERT_TRUE(sim.LoadFixtureText(fixture, &error)) << error;
    const uint16_t port = sim.StartTcp();
    ASSERT_NE(port, 0);
    WriteTcpConnection(dir.path(), port);
  }
  QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
  Result Run(const QStringList& lines, const QStringList& env = {}) {
    return RunMacro(QStringLiteral(VELMAR_EXE), dir.path(), QStringList{"SelectPage(Индикация)"} + lines, env);
  }

  QTemporaryDir dir;
  metersim::MeterSim sim;
};

TEST_F(DisplMaskMacro, ReadSavePrint) {
  Start(Fixture("4.00"));
  const Result run = Run({"Read", "SaveToFile(" + Path("ind.txt") + ")", "PrintTable"},
                         {"VELMAR_PRINT_PDF=" + Path("ind.pdf")});
  EXPECT_EQ(run.exitCode, 0) << run.boxes.toStdString();
  EXPECT_TRUE(run.boxes.isEmpty()) << run.boxes.toStdString();
  EXPECT_EQ(Log(sim), "3 35 00 00 00\n3 35 02 00 00\n3 35 01 00 00");
  EXPECT_EQ(Normalized(Path("ind.txt")),
            Blanked(ReadUtf8(QStringLiteral(DISPLMASK_EXPECTED "/displmask_IND.txt"))));
  const QString printed = PdfText(Path("ind.pdf"));
  EXPECT_TRUE(printed.contains(QStringLiteral("Настройка индикатора электросчетчика")));
  EXPECT_TRUE(printed.contains(QStringLiteral("Тайм-аут перехода в автоматический режим")));
}

TEST_F(DisplMaskMacro, LoadThenWriteEachRecordUnderItsOwnAccess) {
  Start(Fixture("4.00"));
  // Manual: frequency (bit 12) and ratios (bits 24, 25), tariff C, R±; the module item off.
  // Automatic: the day's energy (second word bit 0), voltage (bit 9), tariff D, E±, 15 s / 30 s.
  WriteAnsi(Path("in.txt"), MaskFile({12, 24, DisplManualItems + 2, DisplManualItems + 8 + 5},
                                     {1, 12, DisplAutoItems + 3, DisplAutoItems + 8 + 4}, "15", "30"));
  const Result run = Run({"LoadFromFile(" + Path("in.txt") + ")", "Write"});
  EXPECT_EQ(run.exitCode, 0) << run.boxes.toStdString();
  EXPECT_EQ(Log(sim),
            "31 0 00\n16 35 00 01 10 00 03 04 20\n32 0 00\n"
            "31 0 00\n16 35 02 00 00 00 00\n32 0 00\n"
            "31 0 00\n16 35 01 01 02 00 00 08 10 01 00 00 00 0f 1e\n32 0 00");
}

TEST_F(DisplMaskMacro, TimesBeyondTheByteAreRefusedBeforeAnythingIsWritten) {
  Start(Fixture("4.00"));
  for (auto [view, timeout, field] : {std::tuple{"300", "30", "Время индикации"}, std::tuple{"3", "256", "Тайм-аут"}}) {
    sim.ClearRequests();
    WriteAnsi(Path("in.txt"), MaskFile({1}, {12}, QString::fromLatin1(view), QString::fromLatin1(timeout)));
    const Result run = Run({"LoadFromFile(" + Path("in.txt") + ")", "Write"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.boxes.contains(QStringLiteral("Ошибка: ") + QString::fromUtf8(field))) << run.boxes.toStdString();
    EXPECT_EQ(Log(sim), QString()) << view;
  }
}

// A meter without automatic mode refuses sub-index 1: its Read leaves both times 0, and a Write
// after it still writes the manual record and the module item, then tries the automatic one.
TEST_F(DisplMaskMacro, AMeterWithoutAutomaticModeIsWrittenAfterARead) {
  Start(Fixture("4.00") + "status 3 35 1 = 2\nwrite-status 35 1 = 2\n");
  const Result run = Run({"Read", "Write", "SaveToFile(" + Path("ind.txt") + ")"});
  EXPECT_EQ(run.exitCode, 0) << run.boxes.toStdString();
  EXPECT_TRUE(run.boxes.isEmpty()) << run.boxes.toStdString();
  EXPECT_EQ(Log(sim),
            "3 35 00 00 00\n3 35 02 00 00\n3 35 01 00 00\n"
            "31 0 00\n16 35 00 03 06 00 03 03 05\n32 0 00\n"
            "31 0 00\n16 35 02 01 00 00 00\n32 0 00\n"
            "31 0 00\n16 35 01 01 00 00 00 00 00 00 00 00 00 00 00\n32 0 00");
  EXPECT_TRUE(QFile::exists(Path("ind.txt")));  // the macro went on
}

TEST_F(DisplMaskMacro, RecordsByVersion) {
  const struct {
    const char* version;
    const char* read;
    const char* written;  // sub-indexes written, in order
  } cases[] = {
      {"3.49", "3 35 00 00 00", "16 35 00"},
      {"3.55", "3 35 00 00 00\n3 35 01 00 00", "16 35 00\n16 35 01"},
      {"3.63", "3 35 00 00 00\n3 35 02 00 00\n3 35 01 00 00", "16 35 00\n16 35 02\n16 35 01"},
  };
  for (const auto& c : cases) {
    metersim::MeterSim meter;
    std::string error;
    ASSERT_TRUE(meter.LoadFixtureText(Fixture(c.version), &error)) << error;
    const uint16_t port = meter.StartTcp();
    WriteTcpConnection(dir.path(), port);
    const Result run = Run({"Read", "Write"});
    // The warnings of a meter without automatic mode stay quiet while a macro runs.
    EXPECT_EQ(run.exitCode, 0) << run.boxes.toStdString();
    EXPECT_TRUE(run.boxes.isEmpty()) << c.version << run.boxes.toStdString();
    QStringList reads, writes;
    for (const QString& line : Log(meter).split(QLatin1Char('\n')))
      (line.startsWith(QLatin1String("3 ")) ? reads : writes) << line;
    EXPECT_EQ(reads.join(QLatin1Char('\n')), QString::fromLatin1(c.read)) << c.version;
    QStringList subs;
    for (const QString& w : writes)
      if (w.startsWith(QLatin1String("16 "))) subs << w.left(8);
    EXPECT_EQ(subs.join(QLatin1Char('\n')), QString::fromLatin1(c.written)) << c.version;
    if (QString::fromLatin1(c.version) == QLatin1String("3.55"))  // the module item forced on
      EXPECT_TRUE(writes.join(QLatin1Char('\n')).contains(QStringLiteral("16 35 01 01 06 00 00 01 01 02 00 00 00 0a 3c")))
          << writes.join(QLatin1Char('\n')).toStdString();
  }
}

TEST_F(DisplMaskMacro, AMeterOfAnotherKindIsNotWritten) {
  Start(Fixture("4.00", "03 01"));
  const Result run = Run({"Write"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_TRUE(run.boxes.contains(QStringLiteral("Ошибка: Эта программа предназначена для работы с 3-х фазными счетчиками")))
      << run.boxes.toStdString();
  EXPECT_EQ(Log(sim), QString());
}

}  // namespace
