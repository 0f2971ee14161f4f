// As a user runs it: a command-line macro against the test meter selects the energy tab and the
// error archive, reads them and saves their tables; the files are compared with tables written
// by hand (the date of writing and the month labels follow today's date).
#include "codepage.h"
#include "metersim.h"
#include "qstring_print.h"

#include <QDate>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString ReadUtf8(const QString& path) {
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
  return QString::fromUtf8(f.readAll());
}

void WriteAnsi(const QString& path, const QString& text) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(platform::ToAnsi(text));
}

// Saved text with LF line ends and the line of the date of writing checked and blanked.
QString Normalized(const QString& path) {
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
  QString text = platform::FromAnsi(f.readAll()).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  static const QRegularExpression date(QStringLiteral("^Дата и время записи: \\d\\d-\\d\\d-\\d\\d \\d\\d:\\d\\d$"),
                                       QRegularExpression::MultilineOption);
  EXPECT_TRUE(date.match(text).hasMatch());
  return text.replace(date, QStringLiteral("Дата и время записи: -"));
}

QString Blanked(QString expected) {
  static const QRegularExpression date(QStringLiteral("^Дата и время записи: .*$"),
                                       QRegularExpression::MultilineOption);
  return expected.replace(date, QStringLiteral("Дата и время записи: -"));
}

TEST(TabsMacro, EnergyAndErrorArchiveFromACommandLineMacro) {
  QTemporaryDir dir;
  metersim::MeterSim sim;
  std::string error;
  ASSERT_TRUE(sim.LoadFixtureFile(TABS_FIXTURES "/tabs.meter", &error)) << error;
  const uint16_t port = sim.StartTcp();
  ASSERT_NE(port, 0);

  WriteAnsi(dir.filePath("connection.cfg"), QStringLiteral("Тест=XPort[1](127.0.0.1,%1,400,0,2000)\r\n").arg(port));
  WriteAnsi(dir.filePath("velmar.cfg"), QStringLiteral("[energy]\r\ndirect=4\r\ntarifs=2\r\ngroup=5\r\n"));
  const QString energy = dir.filePath("energy.txt"), xls = dir.filePath("energy.xls"), arhiv = dir.filePath("arhiv.txt");
  WriteAnsi(dir.filePath("tabs.vlq"), QStringLiteral("// energy, then the error archive\r\n"
                                                     "SelectPage(Энергия)\r\nRead\r\nSaveToFile(%1)\r\nSaveToXLS(%2)\r\n"
                                                     "SelectPage(Архив 2)\r\nRead\r\nSaveToFile(%3)\r\n")
                                          .arg(energy, xls, arhiv));

  QProcess velmar;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("VELMAR_PROGRAM_DIR", dir.path());
  env.insert("VELMAR_NONINTERACTIVE", "1");
  env.insert("QT_QPA_PLATFORM", "offscreen");
  velmar.setProcessEnvironment(env);
  velmar.setWorkingDirectory(dir.path());
  velmar.start(QStringLiteral(VELMAR_EXE), {dir.filePath("tabs.vlq")});
  ASSERT_TRUE(velmar.waitForFinished(60000));
  const QString boxes = QString::fromUtf8(velmar.readAllStandardError());
  EXPECT_EQ(velmar.exitCode(), 0) << boxes.toStdString();
  EXPECT_FALSE(boxes.contains(QStringLiteral("Ошибка:"))) << boxes.toStdString();

  // Monthly increments from this month back: the fixture holds five months.
  QString expected = ReadUtf8(QStringLiteral(TABS_EXPECTED "/energy_ENE.txt"));
  const QStringList handMonths{"03-2026", "02-2026", "01-2026", "12-2025", "11-2025"};
  const QDate today = QDate::currentDate();
  for (int i = 0; i < handMonths.size(); ++i)
    expected.replace("за " + handMonths[i], "за " + today.addMonths(-i).toString("MM-yyyy"));
  EXPECT_EQ(Normalized(energy), Blanked(expected));
  EXPECT_EQ(Normalized(arhiv), Blanked(ReadUtf8(QStringLiteral(TABS_EXPECTED "/arhiv_ARS.txt"))));

  QString workbook = xls;
  if (!QFile::exists(workbook)) workbook += QLatin1Char('x');
  ASSERT_TRUE(QFile::exists(workbook));
  QProcess py;
  py.start(QStringLiteral("/usr/bin/python3"),
           {QStringLiteral("-c"),
            QStringLiteral("import openpyxl,sys\nws=openpyxl.load_workbook(open(sys.argv[1],'rb'))['Отчет']\n"
                           "print(ws['B4'].value);print(ws['A8'].value, ws['B9'].value, ws['D13'].value)"),
            workbook});
  ASSERT_TRUE(py.waitForFinished(30000));
  EXPECT_EQ(QString::fromUtf8(py.readAllStandardOutput()), "20014455  \nДата 35000000.000 0.000\n");
}

}  // namespace
