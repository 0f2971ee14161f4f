#pragma once
// A tab reading from the test meter over TCP through Device, with the PC's clock fixed at
// PcNow (the meter's 30 s behind), boxes recorded and the tabs' settings in the test's folder.
#include "clock.h"
#include "device.h"
#include "ini_file.h"
#include "metersim.h"
#include "scripted_prompter.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

class TMeterTabTest : public ::testing::Test {
 protected:
  static inline const QDateTime PcNow{QDate(2026, 3, 15), QTime(10, 0, 0)};

  // Call from SetUp with ASSERT_NO_FATAL_FAILURE.
  void StartMeter(const char* fixture) {
    qputenv("VELMAR_PROGRAM_DIR", dir.path().toUtf8());
    sim.SetClockSource([] { return PcNow.addSecs(-30); });
    std::string error;
    ASSERT_TRUE(sim.LoadFixtureFile(fixture, &error)) << error;
    port = sim.StartTcp();
    ASSERT_NE(port, 0);
    Device.Connect(QStringLiteral("XPort[1](127.0.0.1,%1,400,0,2000)").arg(port));
  }
  void TearDown() override {
    Device.Disconnect();
    sim.Stop();
    qDeleteAll(sheet.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    qunsetenv("VELMAR_PROGRAM_DIR");
  }
  TIniFile Ini() { return TIniFile(dir.filePath(QStringLiteral("velmar.cfg"))); }
  // "command/parameter index bytes" of every request from the `from`th on.
  QStringList RequestLog(size_t from) const {
    QStringList out;
    const auto log = sim.Requests();
    for (size_t i = from; i < log.size(); ++i) {
      QString line = QStringLiteral("%1/%2").arg(log[i].command).arg(log[i].parameter);
      for (uint8_t b : log[i].args) line += QStringLiteral(" %1").arg(b);
      out << line;
    }
    return out;
  }

  QTemporaryDir dir;
  platform::FakeClock clock{PcNow};
  platform::ScriptedPrompter prompter;
  metersim::MeterSim sim;
  uint16_t port = 0;
  QWidget sheet;
};
