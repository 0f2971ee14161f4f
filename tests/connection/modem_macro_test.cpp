// As a user runs it unattended: a command-line macro over a dial-up modem (the test meter's
// modem front on a pseudo-terminal). The call the macro leaves held is hung up before the
// program ends.
#include "macro_run.h"
#include "metersim.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace macro_run;

TEST(ModemMacro, HeldCallIsHungUpWhenTheMacroEnds) {
  QTemporaryDir dir;
  metersim::MeterSim sim;
  std::string error;
  ASSERT_TRUE(sim.LoadFixtureFile(METERSIM_FIXTURES "/basic.meter", &error)) << error;
  sim.SetRead(22, {'0', '0', '0', '0', '0', '0', '4', '2'});
  sim.SetModem(true);
  sim.SetModemDialReplies({"RINGING", "CONNECT 9600"});
  const std::string tty = sim.StartPty();
  ASSERT_FALSE(tty.empty());
  WriteAnsi(dir.filePath("velmar.cfg"), QStringLiteral("[ports]\r\nCOM3=%1\r\n").arg(QString::fromStdString(tty)));
  WriteAnsi(dir.filePath("connection.cfg"), QStringLiteral("Модем=Модем[5](T1234,3,,,20)\r\n"));

  const Result run = RunMacro(QStringLiteral(VELMAR_EXE), dir.path(), {"ReadHash", "ReadHash"});
  EXPECT_EQ(run.exitCode, 0) << run.boxes.toStdString();
  EXPECT_FALSE(run.boxes.contains(QStringLiteral("Ошибка"))) << run.boxes.toStdString();
  // One call for both reads (the second finds it held), then the hang-up.
  EXPECT_EQ(sim.ModemCommands(), (std::vector<std::string>{"ATE1S7=30\r", "ATDT1234\r", "+++", "ATH\r"}));
  EXPECT_FALSE(sim.ModemConnected());
  std::vector<int> params;
  for (const auto& r : sim.Requests()) params.push_back(r.parameter);
  EXPECT_EQ(params, (std::vector<int>{17, 18, 22, 17, 18, 22}));
}

TEST(ModemMacro, ACallNoCountdownHoldsIsHungUpBeforeTheProgramEnds) {
  // A connection that keeps no call after an operation, and a step that reads over it without
  // a wait window: the call is down when the program ends, whether the step worked or failed.
  for (const bool refused : {false, true}) {
    QTemporaryDir dir;
    metersim::MeterSim sim;
    std::string error;
    ASSERT_TRUE(sim.LoadFixtureFile(METERSIM_FIXTURES "/basic.meter", &error)) << error;
    sim.SetRead(22, {'0', '0', '0', '0', '0', '0', '4', '2'});
    if (refused) sim.SetAnswer(3, 18, {}, {}, 2);
    sim.SetModem(true);
    const std::string tty = sim.StartPty();
    ASSERT_FALSE(tty.empty());
    WriteAnsi(dir.filePath("velmar.cfg"), QStringLiteral("[ports]\r\nCOM3=%1\r\n").arg(QString::fromStdString(tty)));
    WriteAnsi(dir.filePath("connection.cfg"), QStringLiteral("Модем=Модем[5](T1234,3,,,0)\r\n"));

    const Result run = RunMacro(QStringLiteral(VELMAR_EXE), dir.path(), {"ReadHash"});
    EXPECT_EQ(run.exitCode, refused ? 2 : 0) << run.boxes.toStdString();
    EXPECT_EQ(sim.ModemCommands(), (std::vector<std::string>{"ATE1S7=30\r", "ATDT1234\r", "+++", "ATH\r"})) << refused;
    EXPECT_FALSE(sim.ModemConnected()) << refused;
  }
}

}  // namespace
