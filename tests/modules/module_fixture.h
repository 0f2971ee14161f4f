#pragma once
// A main window on test tabs whose family brings the real add-on module dialogs, talking to the
// test meter over TCP in process.
#include "main_window_fixture.h"

#include "com.h"
#include "ext_mod_config_dlg.h"
#include "load_control_dlg_3.h"
#include "metersim.h"
#include "resurs_battery_dlg_3.h"
#include "slow_access_check.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>

#include <string>
#include <vector>

class TModuleConfigurator : public TTestConfigurator {
 public:
  QDialog* CreateExtModDlg(QWidget* mainForm, const std::uint8_t* descriptor) override {
    return new TDlgExtModConfig(qobject_cast<TMainForm*>(mainForm), TExtModDescriptor::FromBytes(descriptor));
  }
  TLoadControlDlgBase* CreateLoadControlDlg(QWidget* mainForm) override {
    return new TLoadControl3(qobject_cast<TMainForm*>(mainForm));
  }
  TResursBatteryDlgBase* CreateResursBatteryDlg(QWidget* mainForm) override {
    return new TResursBatteryDlg(qobject_cast<TMainForm*>(mainForm));
  }
};

// A TCP link that a modem-like connect holds open for a while.
class THoldingXPort : public TXPort {
 public:
  THoldingXPort(const QString& settings, int hold) : TXPort(settings), FHold(hold) {}
  int Open() override {
    TXPort::Open();
    return FHold;
  }
  bool SameSettings(const TPort*) const override { return true; }
  int FHold;
};

class ModuleTest : public MainWindowTest {
 protected:
  virtual const char* Fixture() const = 0;
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(Sim.LoadFixtureText(Fixture(), &error)) << error;
    SimPort = Sim.StartTcp();
    ASSERT_NE(SimPort, 0);
    MainWindowTest::SetUp();
    Configurator = &FModules;
  }
  bool UseTestPort() override { return false; }
  QByteArray Connections() override {
    return QStringLiteral("XPort[5](127.0.0.1,%1,1000,0,2000)\r\n").arg(SimPort).toLatin1();
  }
  // "command/parameter", with the first index byte for reads and writes that carry one, the
  // level of a password check.
  std::vector<std::string> Commands() const {
    std::vector<std::string> out;
    for (const auto& r : Sim.Requests()) {
      std::string s = std::to_string(r.command) + "/" + std::to_string(r.parameter);
      if (!r.args.empty() && r.command != 32 && r.command != 0x69) s += "/" + std::to_string(r.Index(0));
      out.push_back(s);
    }
    return out;
  }
  // The data bytes of the last write of `parameter` (after the sub-index).
  metersim::Bytes LastWrite(std::uint8_t command, std::uint8_t parameter) const {
    metersim::Bytes data;
    for (const auto& r : Sim.Requests())
      if (r.command == command && r.parameter == parameter && !r.args.empty())
        data.assign(r.args.begin() + 1, r.args.end());
    return data;
  }
  static std::function<int(QDialog&)> Password(const QString& text, std::function<void()> check = {}) {
    return [text, check](QDialog& d) {
      if (check) check();
      d.findChild<QLineEdit*>(QStringLiteral("Password"))->setText(text);
      return int(QDialog::Accepted);
    };
  }
  // Pumps events until `done` holds or the time is up.
  static bool PumpUntil(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
  }
  // From the write with `command` on, the meter answers nothing (session ends included).
  void SilentFromWrite(std::uint8_t command) {
    for (std::uint8_t c : {command, std::uint8_t(32)}) {
      metersim::Fault f(metersim::FaultKind::Silence);
      f.command = c;
      Sim.SetFault(f);
    }
  }
  metersim::MeterSim Sim;
  uint16_t SimPort = 0;
  TModuleConfigurator FModules;
};
