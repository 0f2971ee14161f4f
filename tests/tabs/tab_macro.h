#pragma once
// A tab run as users run it unattended: the test meter on loopback serving a fixture, velmar.cfg
// written beforehand, and `velmar job.vlq` on the macro lines. Needs VELMAR_EXE and metersim.
#include "macro_run.h"
#include "metersim.h"

#include <QFile>
#include <QTemporaryDir>

class TTabMacroRun {
 public:
  QTemporaryDir dir;
  metersim::MeterSim sim;
  macro_run::Result run;
  const QString text = dir.filePath("table.txt");
  const QString xls = dir.filePath("table.xls");
  const QString pdf = dir.filePath("table.pdf");

  // Lines may name the files above; print jobs go to `pdf`. False (with a failure) when the meter
  // could not start.
  bool Run(const char* fixture, const QString& config, const QStringList& lines) {
    std::string error;
    if (!sim.LoadFixtureFile(fixture, &error)) {
      ADD_FAILURE() << error;
      return false;
    }
    const uint16_t port = sim.StartTcp();
    if (port == 0) {
      ADD_FAILURE() << "the test meter did not start";
      return false;
    }
    macro_run::WriteTcpConnection(dir.path(), port);
    macro_run::WriteAnsi(dir.filePath("velmar.cfg"), config);
    run = macro_run::RunMacro(QStringLiteral(VELMAR_EXE), dir.path(), lines, {"VELMAR_PRINT_PDF=" + pdf});
    return true;
  }
  // The workbook SaveToXLS wrote (under the name given, or with an "x" added).
  QString Workbook() const { return QFile::exists(xls) ? xls : xls + QLatin1Char('x'); }
};
