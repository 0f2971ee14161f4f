// As users run it: command-line macros against the test meter read, save, print, load and write
// the configuration; the request log and the saved file are compared with what was written by hand.
#include "macro_run.h"
#include "metersim.h"
#include "qstring_print.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace macro_run;

// Everything but reads: opened access (level), writes (sub-index and data), closes.
std::string Log(const metersim::MeterSim& sim) {
  QStringList lines;
  for (const auto& r : sim.Requests()) {
    if (r.command == 3 || r.command == 4 || r.command == 8) continue;
    QString line = QStringLiteral("%1 %2").arg(r.command).arg(r.parameter);
    const size_t shown = r.command == 31 ? 1 : r.args.size();
    for (size_t i = 0; i < shown; ++i) line += QStringLiteral(" %1").arg(r.args[i], 2, 16, QLatin1Char('0'));
    lines << line;
  }
  return lines.join(QLatin1Char(0x0A)).toStdString();
}

class ConfigMacro : public ::testing::Test {
 protected:
  void Start(const std::string& extra = {}) {
    sim_ = std::make_unique<metersim::MeterSim>();
    QFile file(QStringLiteral(CONFIG_FIXTURES "/config.meter"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    std::string error;
    ASSERT_TRUE(sim_->LoadFixtureText(file.readAll().toStdString() + extra, &error)) << error;
    const uint16_t port = sim_->StartTcp();
    ASSERT_NE(port, 0);
    WriteTcpConnection(dir.path(), port);
  }
  QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
  Result Run(const QStringList& lines, const QStringList& env = {}) {
    return RunMacro(QStringLiteral(VELMAR_EXE), dir.path(), QStringList{"SelectPage(Конфигурация)"} + lines, env);
  }
  // The expected table with one row's value replaced, saved as a file to load.
  QString Edited(const QString& name, const QString& value) {
    QString text = ReadUtf8(QStringLiteral(CONFIG_EXPECTED "/config_CFG.txt"));
    QStringList lines = text.split(QLatin1Char('\n'));
    bool found = false;
    for (QString& line : lines) {
      const QStringList cells = line.split(QLatin1Char('|'));
      if (cells.size() == 4 && cells[1].trimmed() == name) {
        line = QLatin1Char('|') + cells[1] + QLatin1Char('|') + value + QLatin1Char('|');
        found = true;
      }
    }
    EXPECT_TRUE(found) << name.toStdString();
    WriteAnsi(Path("in.txt"), lines.join(QStringLiteral("\r\n")));
    return Path("in.txt");
  }

  metersim::MeterSim& Sim() { return *sim_; }

  QTemporaryDir dir;
  std::unique_ptr<metersim::MeterSim> sim_;
};

TEST_F(ConfigMacro, ReadSavePrint) {
  Start();
  const Result run = Run({"Read", "SaveToFile(" + Path("cfg.txt") + ")", "PrintTable"}, {"VELMAR_PRINT_PDF=" + Path("cfg.pdf")});
  EXPECT_EQ(run.exitCode, 0) << run.boxes.toStdString();
  EXPECT_TRUE(run.boxes.isEmpty()) << run.boxes.toStdString();
  EXPECT_EQ(Normalized(Path("cfg.txt")), Blanked(ReadUtf8(QStringLiteral(CONFIG_EXPECTED "/config_CFG.txt"))));
  const QString printed = PdfText(Path("cfg.pdf"));
  EXPECT_TRUE(printed.contains(QStringLiteral("Конфигурация электросчетчика"))) << printed.toStdString();
  EXPECT_TRUE(printed.contains(QStringLiteral("123.45678"))) << printed.toStdString();
}

// A module whose ID is padded with zero bytes: the ID ends at the first of them, in the saved
// file and in the printout alike.
TEST_F(ConfigMacro, AModuleIdPaddedWithZeroBytesEndsAtTheFirst) {
  Start("\nread 68 0 = \"GSM\" 00 00 00 00 00 01 06 00 00 02 02\n");
  const Result run = Run({"Read", "SaveToFile(" + Path("cfg.txt") + ")", "PrintTable"}, {"VELMAR_PRINT_PDF=" + Path("cfg.pdf")});
  EXPECT_EQ(run.exitCode, 0) << run.boxes.toStdString();
  const QString row = QStringLiteral("MOD2, ID=\"GSM\", CFG=(Порт 1,CSD,GPRS,ROUTER)   /   [установлен модуль MOD2]");
  QFile saved(Path("cfg.txt"));
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  const QByteArray bytes = saved.readAll();
  EXPECT_FALSE(bytes.contains('\0'));
  EXPECT_TRUE(Normalized(Path("cfg.txt")).contains(row)) << Normalized(Path("cfg.txt")).toStdString();
  const QString printed = PdfText(Path("cfg.pdf"));
  EXPECT_FALSE(printed.contains(QChar(0)));
  EXPECT_TRUE(printed.contains(QStringLiteral("ID=\"GSM\", CFG=(Порт 1,CSD,GPRS,ROUTER)"))) << printed.toStdString();
}

TEST_F(ConfigMacro, ReadThenWriteWithoutEditsWritesNothing) {
  Start();
  const Result run = Run({"Read", "Write"});
  EXPECT_EQ(run.exitCode, 0) << run.boxes.toStdString();
  EXPECT_EQ(Log(Sim()), "32 0 00");
}

TEST_F(ConfigMacro, LoadedFileWritesOnlyTheEditedRow) {
  const struct {
    const char* row;
    const char* value;
    const char* log;
  } cases[] = {
      // Unedited: the ID keeps its leading blanks and KI its digits through the file.
      {"Сетевой адрес", "1", "32 0 00"},
      {"Сетевой адрес", "7", "31 0 00\n16 21 00 07\n32 0 00"},
      {"ID пользователя", "ABC", "31 0 00\n16 22 00 41 42 43 20 20 20 20 20\n32 0 00"},
      {"Вид паритета (Порт 2)", "четность", "31 0 00\n16 23 03 c0 12 03 00 02 01\n32 0 00"},
      {"Ответ на запрос несуществующего среза", "код ответа 5 (блок поврежден)", "31 0 00\n16 69 de 01\n32 0 00"},
  };
  for (const auto& c : cases) {
    Start();
    const Result run = Run({"LoadFromFile(" + Edited(QString::fromUtf8(c.row), QString::fromUtf8(c.value)) + ")", "Write"});
    EXPECT_EQ(run.exitCode, 0) << c.row << run.boxes.toStdString();
    EXPECT_EQ(Log(Sim()), std::string(c.log)) << c.row;
  }
}

TEST_F(ConfigMacro, RefusalsAndInvalidRowsStopWithTheirText) {
  const struct {
    const char* extra;  // fixture lines
    const char* row;
    const char* value;
    const char* box;
    const char* log;
  } cases[] = {
      // The meter refuses the pulse constant: nothing after it is written.
      {"write-status 24 = 5\n", "Кпр телеметрического выхода (имп/кВт·ч)", "6000", "Ошибка:", "31 0 00\n16 24 00 70 17 00 00 e8 03 00 00\n32 0 00"},
      // A pulse record of 4 bytes: the short-answer error, and the edited address is not written.
      {"read 24 = u32:5000\n", "Сетевой адрес", "7",
       "Ошибка: Короткий ответ счетчика на запрос параметра 24: получено байт 4, ожидалось 8", ""},
      // A stop-bit row that is not in its list: refused before anything is written.
      {"", "Число стоп-бит", "0", "Ошибка: Ошибка в строке: Число стоп-бит", ""},
      // A display format the meter refuses for no reason the capacity check finds: still a failure.
      {"write-status 52 = 2\n", "KU", "2", "Ошибка: Параметр недоступен",
       "31 0 00\n16 52 00 df e9 f6 42 00 00 00 40 01 02 00 01 03 00 00 01 00 03\n107 0 39\n32 0 00"},
      // ... and for a reason it finds: the reason.
      {"write-status 52 = 2\n", "KI", "100000", "Ошибка: При заданных значениях KI,KU и формата отображения энергии", nullptr},
  };
  for (const auto& c : cases) {
    Start(c.extra);
    const Result run = Run({"LoadFromFile(" + Edited(QString::fromUtf8(c.row), QString::fromUtf8(c.value)) + ")", "Write"});
    EXPECT_TRUE(run.boxes.contains(QString::fromUtf8(c.box))) << c.row << ": " << run.boxes.toStdString();
    if (c.log) EXPECT_EQ(Log(Sim()), std::string(c.log)) << c.row;
  }
}

TEST_F(ConfigMacro, SpecialAsksForTheRatedValues) {
  Start();
  const Result run = Run({"Read", "ClickButton", "SaveToFile(" + Path("cfg.txt") + ")"});
  EXPECT_EQ(run.exitCode, 0) << run.boxes.toStdString();
  bool asked = false;
  for (const auto& r : Sim().Requests()) asked |= r.command == 107;
  EXPECT_TRUE(asked);
  // KI 123.45678 × 10 A: four digits, current in A with one decimal.
  EXPECT_TRUE(Normalized(Path("cfg.txt")).contains(QStringLiteral("|Ток: формат числа                       |0000000.0 "))) ;
}

}  // namespace

namespace {

TEST_F(ConfigMacro, DemoMeterServesEveryRow) {
  metersim::MeterSim sim;
  std::string error;
  ASSERT_TRUE(sim.LoadFixtureFile(METERSIM_FIXTURES "/demo.meter", &error)) << error;
  const uint16_t port = sim.StartTcp();
  ASSERT_NE(port, 0);
  WriteTcpConnection(dir.path(), port);
  const Result run = Run({"Read", "ClickButton", "Write", "SaveToFile(" + Path("cfg.txt") + ")"});
  EXPECT_EQ(run.exitCode, 0) << run.boxes.toStdString();
  EXPECT_TRUE(run.boxes.isEmpty()) << run.boxes.toStdString();
  const QString saved = Normalized(Path("cfg.txt"));
  for (const char* row : {"Модуль расширения", "Число стоп-бит (Порт 2)", "Ответ на запрос несуществующего среза"})
    EXPECT_TRUE(saved.contains(QString::fromUtf8(row))) << row;
  EXPECT_FALSE(saved.contains(QStringLiteral("|?"))) << saved.toStdString();
}

}  // namespace

namespace {

TEST_F(ConfigMacro, BelowVersion350NoExtraRows) {
  Start("version 3.49\n");
  const Result run = Run({"Read", "SaveToFile(" + Path("cfg.txt") + ")"});
  EXPECT_EQ(run.exitCode, 0) << run.boxes.toStdString();
  const QString saved = Normalized(Path("cfg.txt"));
  EXPECT_TRUE(saved.contains(QStringLiteral("|Версия ПО                               |3.49 "))) << saved.toStdString();
  EXPECT_TRUE(saved.contains(QStringLiteral("|Ответ на запрос несуществующего среза   |код ответа 5 (блок поврежден) |")))
      << saved.toStdString();
  EXPECT_FALSE(saved.contains(QStringLiteral("Модуль расширения"))) << saved.toStdString();
}

}  // namespace
