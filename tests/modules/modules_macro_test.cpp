// The module actions from a command-line macro, as users run them unattended against the test meter.
#include "macro_run.h"
#include "metersim.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Fixture that runs the program with macro lines against a simulated meter. Start comes first: it
// loads the meter's text, opens the simulator's TCP port and writes the connection settings into
// Dir. RunMacro is then given the same Dir, and after it returns, Writes picks the requests of
// interest from those the simulator received.
class ModulesMacroTest : public ::testing::Test {
 protected:
  // ASSERT_* in this void helper returns from Start alone; the calling test goes on.
  void Start(const std::string& fixture) {
    ASSERT_TRUE(Dir.isValid());
    std::string error;
    ASSERT_TRUE(Sim.LoadFixtureText(fixture, &error)) << error;
    const uint16_t port = Sim.StartTcp();
    ASSERT_NE(port, 0);
    macro_run::WriteTcpConnection(Dir.path(), port, 5);
  }
  // Keeps commands 105 (0x69), 16, 31 and 32 in the order received. The first argument byte is
  // left out, and for 31 the arguments are dropped altogether.
  std::vector<std::string> Writes() const {
    std::vector<std::string> out;
    for (const auto& r : Sim.Requests()) {
      if (r.command != 0x69 && r.command != 16 && r.command != 31 && r.command != 32) continue;
      std::string s = std::to_string(r.command);
      for (size_t i = r.command == 31 ? 0 : 1; i < r.args.size() && r.command != 31; ++i) s += " " + std::to_string(r.args[i]);
      out.push_back(s);
    }
    return out;
  }
  QTemporaryDir Dir;
  metersim::MeterSim Sim;
};

constexpr const char* Meter301 = "address 5\nversion 3.01\nread 0 = 01 01\nread 18 = \"1234567890\"\n";

// 1000 is 0x03E8, so the value travels low byte first as 232 3 0 0. The one message box comes from
// ControlLoad, because version 3.01 is below 3.30.
TEST_F(ModulesMacroTest, BatteryResourceFromTheArgumentWithAccessAndClose) {
  Start(Meter301);
  const auto r = macro_run::RunMacro(VELMAR_EXE, Dir.path(), {"SetResursBattery(1000)", "ControlLoad"}, {"XDG_RUNTIME_DIR=" + Dir.path()});
  EXPECT_EQ(r.boxes, QStringLiteral("Ошибка: Данная функция доступна начиная с версии 3.30\n"));
  EXPECT_EQ(Writes(), (std::vector<std::string>{"31", "105 232 3 0 0", "32"}));
}

// Reverses the order, so the write of 1000 proves that the refusal did not end the macro.
TEST_F(ModulesMacroTest, RefusedLoadControlLetsTheMacroGoOn) {
  Start(Meter301);
  const auto r = macro_run::RunMacro(VELMAR_EXE, Dir.path(), {"ControlLoad", "SetResursBattery(1000)"}, {"XDG_RUNTIME_DIR=" + Dir.path()});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.boxes, QStringLiteral("Ошибка: Данная функция доступна начиная с версии 3.30\n"));
  EXPECT_EQ(Writes(), (std::vector<std::string>{"31", "105 232 3 0 0", "32"}));
}

// "12k" is no number. The second line is valid and would leave a 105 request if it ran.
TEST_F(ModulesMacroTest, BadBatteryValueStopsTheMacro) {
  Start(Meter301);
  const auto r = macro_run::RunMacro(VELMAR_EXE, Dir.path(), {"SetResursBattery(12k)", "SetResursBattery(5)"}, {"XDG_RUNTIME_DIR=" + Dir.path()});
  EXPECT_EQ(r.boxes, QStringLiteral("Ошибка: Неправильно задано новое значение ресурса батареи\n"));
  EXPECT_TRUE(Writes().empty());  // the macro stopped at the failed line
}

// Address 68 is added so that the module has data to show.
TEST_F(ModulesMacroTest, ExtensionModuleDialogIsClosedUnattended) {
  Start(std::string(Meter301) + "read 68 = \"ETH-MOD \" 00 00 00 00 03 03\n");
  const auto r = macro_run::RunMacro(VELMAR_EXE, Dir.path(), {"SetExtMod"}, {"XDG_RUNTIME_DIR=" + Dir.path()});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.boxes, QString());
  EXPECT_TRUE(Writes().empty());
}

}  // namespace
