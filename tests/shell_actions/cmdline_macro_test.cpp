// Macros named on the command line, run as a user would: the program against the test meter
// over TCP, unattended, in a temporary program and current directory.
#include "codepage.h"
#include "current_values_meter.h"
#include "metersim.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct TRun {
  int ExitCode = -1;
  QString Stderr;
};

class CommandLineMacroTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    std::string error;
    ASSERT_TRUE(Sim.LoadFixtureText(MeterFixture(5, "3.24"), &error)) << error;
    Port = Sim.StartTcp();
    ASSERT_NE(Port, 0);
  }
  static std::string MeterFixture(int address, const char* version) {
    return "address " + std::to_string(address) + "\nversion " + version +
           "\nread 23 = 80 25 01 02 03 04\nread 23 2 = 80 25 11 12 13 14\nread 23 3 = 80 25 21 22 23 24\n";
  }
  QString Connection(const QString& address) const {
    return QStringLiteral("XPort[%1](127.0.0.1,%2,1000,0,2000)").arg(address).arg(Port);
  }
  void WriteFile(const QString& name, const QByteArray& data) {
    QFile f(FDir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
  }
  TRun Run(const QString& macro, const QString& fileName = QStringLiteral("job.vlq")) {
    WriteFile(fileName, platform::ToAnsi(macro));
    QProcess p;
    p.setWorkingDirectory(FDir.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELMAR_NONINTERACTIVE"), QStringLiteral("1"));
    env.insert(QStringLiteral("VELMAR_PROGRAM_DIR"), FDir.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), FDir.path());
    // A machine without a printer: no print server to ask, no PDF file for print jobs.
    env.insert(QStringLiteral("CUPS_SERVER"), FDir.filePath(QStringLiteral("no-cups.sock")));
    env.remove(QStringLiteral("VELMAR_PRINT_PDF"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VELMAR_BIN), {FDir.filePath(fileName)});
    TRun r;
    if (!p.waitForFinished(60000)) {
      p.kill();
      p.waitForFinished(5000);
      ADD_FAILURE() << "the program did not end";
      return r;
    }
    r.ExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.Stderr = QString::fromUtf8(p.readAllStandardError());
    return r;
  }
  // The requests that carry a command, as "cmd/param/args..." (passwords as text).
  std::vector<metersim::RequestRecord> Log() const { return Sim.Requests(); }
  static std::string Describe(const metersim::RequestRecord& r) {
    std::string s = std::to_string(r.command) + "/" + std::to_string(r.parameter);
    if (r.command == 31) return s + "/" + std::to_string(r.Index(0)) + "/" + std::string(r.args.begin() + 1, r.args.end());
    for (uint8_t b : r.args) s += "/" + std::to_string(b);
    return s;
  }
  std::vector<std::string> Described(uint8_t address) const {
    std::vector<std::string> out;
    for (const auto& r : Log())
      if (r.address == address) out.push_back(Describe(r));
    return out;
  }

  QTemporaryDir FDir;
  metersim::MeterSim Sim;
  uint16_t Port = 0;
};

QDateTime MeterTime(const metersim::RequestRecord& r) {
  // [sub-index][s][m][h][D][M][Y]
  return QDateTime(QDate(2000 + r.Index(6), r.Index(5), r.Index(4)), QTime(r.Index(3), r.Index(2), r.Index(1)));
}

TEST_F(CommandLineMacroTest, SyncTimeLogsInAfterCodeFourAndWritesSubIndexTwo) {
  WriteFile(QStringLiteral("connection.cfg"), Connection("5").toLatin1() + "\r\n");
  const TRun r = Run(QStringLiteral("// clock\r\nSyncTime\r\n"));
  EXPECT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
  EXPECT_TRUE(r.Stderr.isEmpty()) << r.Stderr.toStdString();
  std::vector<metersim::RequestRecord> writes;
  std::vector<std::string> order;
  for (const auto& q : Log()) {
    order.push_back(std::to_string(q.command) + "/" + std::to_string(q.parameter) +
                    (q.command == 16 ? "/" + std::to_string(q.Index(0)) : std::string()));
    if (q.command == 16) writes.push_back(q);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"3/20", "16/32/0", "31/0", "16/32/2", "32/0"}));
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].args.size(), 7u);
  EXPECT_LE(std::abs(MeterTime(writes[1]).secsTo(QDateTime::currentDateTime())), 60);
  EXPECT_EQ(Sim.AccessLevel(), -1);
  // The placement is not stored when a command-line macro ends the program.
  QFile cfg(FDir.filePath(QStringLiteral("velmar.cfg")));
  if (cfg.open(QIODevice::ReadOnly)) {
    EXPECT_FALSE(cfg.readAll().contains("[MainForm]"));
  }
}

TEST_F(CommandLineMacroTest, SetNetAdrInAThreeConnectionLoop) {
  std::string error;
  Sim.LoadFixtureText(MeterFixture(11, "3.24"), &error, 0);
  ASSERT_EQ(Sim.AddMeter(MeterFixture(12, "3.24"), &error), 1u) << error;
  ASSERT_EQ(Sim.AddMeter(MeterFixture(13, "3.24"), &error), 2u) << error;
  const QByteArray list = Connection("5").toLatin1() + "\r\n";
  WriteFile(QStringLiteral("connection.cfg"), list);
  const QString macro = QStringLiteral("ForConnection(%1;11;13)\r\nSetNetAdr\r\nNextConnection\r\n").arg(Connection("%d"));
  const TRun r = Run(macro);
  EXPECT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Described(11 + i), (std::vector<std::string>{"31/0/1/47158263", "16/21/0/" + std::to_string(i + 1), "32/0/0"}))
        << "meter " << 11 + i;
  }
  EXPECT_TRUE(Described(5).empty());
  // The generated list lived only during the macro.
  QFile f(FDir.filePath(QStringLiteral("connection.cfg")));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), list);
}

TEST_F(CommandLineMacroTest, ClearComercArhSendsTheSixClearsInOrder) {
  WriteFile(QStringLiteral("connection.cfg"), Connection("5").toLatin1() + "\r\n");
  const TRun r = Run(QStringLiteral("ClearComercArh\r\n"));
  EXPECT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
  EXPECT_TRUE(r.Stderr.isEmpty()) << r.Stderr.toStdString();
  EXPECT_EQ(Described(5), (std::vector<std::string>{"31/0/0/47158263", "30/1/0", "30/4/0", "30/3/0", "30/2/0", "30/36/0",
                                                     "30/7/0", "32/0/0"}));
}

TEST_F(CommandLineMacroTest, SetBaudRateByVersion) {
  for (const char* version : {"3.49", "3.50"}) {
    std::string error;
    ASSERT_TRUE(Sim.LoadFixtureText(MeterFixture(5, version), &error)) << error;
    Sim.ClearRequests();
    WriteFile(QStringLiteral("connection.cfg"), Connection("5").toLatin1() + "\r\n");
    const TRun r = Run(QStringLiteral("SetBaudRate(19200)\r\n"));
    EXPECT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
    std::vector<std::string> expected{"3/23/0/0/0", "31/0/1/47158263", "16/23/0/0/75/1/2/3/4", "3/20/0/0/0"};
    if (std::string(version) == "3.50") {
      for (const char* more : {"3/23/2/0/0", "16/23/2/0/75/17/18/19/20", "3/23/3/0/0", "16/23/3/0/75/33/34/35/36"})
        expected.push_back(more);
    }
    expected.push_back("32/0/0");
    EXPECT_EQ(Described(5), expected) << version;
  }
}

TEST_F(CommandLineMacroTest, FailingActionStopsTheMacroQuietly) {
  std::string error;
  ASSERT_TRUE(Sim.LoadFixtureText(MeterFixture(5, "3.24") + "password 1 22222222\n", &error)) << error;
  WriteFile(QStringLiteral("connection.cfg"), Connection("5").toLatin1() + "\r\n");
  const TRun r = Run(QStringLiteral("SetNetAdr(7)\r\nSyncTime\r\n"));
  // An unattended caller can tell the job failed.
  EXPECT_EQ(r.ExitCode, 2);
  EXPECT_EQ(r.Stderr, QStringLiteral("Ошибка: Несанкционированный доступ\n"));
  for (const auto& q : Log()) EXPECT_NE(q.command, 16) << "nothing is written";
}

// Unattended, nobody can answer a dialog: an action that needs the answer fails with a box naming
// what was missing, and the macro stops before the clock write that follows.
TEST_F(CommandLineMacroTest, ActionsThatNeedAPersonFailUnattended) {
  // The LED dialog opens on the mode and sources the meter answers.
  const std::string meter = "address 5\n" + CurrentValuesMeter() + "answer 33 1 = 00 05\n";
  const QString noPrinter = QStringLiteral("Ошибка: Нет принтера: принтер не установлен, и файл PDF не задан (VELMAR_PRINT_PDF)\n");
  const struct {
    const char* macro;
    QString box;
  } cases[] = {
      {"SelectPage(Энергия)\r\nSaveToFile\r\n",
       QStringLiteral("Ошибка: Не указано имя файла (нет ответа пользователя в окне «Сохранение таблицы»)\n")},
      {"SelectPage(Энергия)\r\nSaveToXLS()\r\n",
       QStringLiteral("Ошибка: Не указано имя файла (нет ответа пользователя в окне «Сохранение таблицы в формате XLS»)\n")},
      {"SelectPage(Конфигурация)\r\nLoadFromFile\r\n",
       QStringLiteral("Ошибка: Не указано имя файла (нет ответа пользователя в окне «Загрузка таблицы»)\n")},
      {"SelectPage(Энергия)\r\nPrintTable\r\n", noPrinter},
      {"SelectPage(Основные)\r\nRead\r\nPrintChart\r\n", noPrinter},
      {"SetTime\r\n",
       QStringLiteral("Ошибка: Операция не выполнена: нет ответа пользователя в окне «Установка даты и времени»\n")},
      {"NewParol\r\n",
       QStringLiteral("Ошибка: Операция не выполнена: нет ответа пользователя в окне «Изменение пароля электросчетчика»\n")},
      {"ConfigLED\r\n",
       QStringLiteral("Ошибка: Операция не выполнена: нет ответа пользователя в окне «Конфигурация светодиода»\n")},
  };
  for (const auto& c : cases) {
    std::string error;
    ASSERT_TRUE(Sim.LoadFixtureText(meter, &error)) << error;
    Sim.ClearRequests();
    WriteFile(QStringLiteral("connection.cfg"), Connection("5").toLatin1() + "\r\n");
    const TRun r = Run(QString::fromUtf8(c.macro) + QStringLiteral("SyncTime\r\n"));
    EXPECT_EQ(r.ExitCode, 2) << c.macro;
    EXPECT_EQ(r.Stderr, c.box) << c.macro;
    for (const auto& q : Log()) EXPECT_NE(q.command, 16) << c.macro << ": nothing is written";
  }
}

TEST_F(CommandLineMacroTest, ExceptionEndsTheUnattendedProgramWithCodeOne) {
  WriteFile(QStringLiteral("connection.cfg"), Connection("5").toLatin1() + "\r\n");
  const TRun r = Run(QStringLiteral("Pause(25)\r\nNoSuchCommand\r\n"));
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_TRUE(r.Stderr.contains(QStringLiteral("Команда NoSuchCommand не найдена !"))) << r.Stderr.toStdString();
}

}  // namespace
