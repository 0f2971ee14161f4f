// The table services of the tab frame base: saved table text, the workbook and the printouts.
#include "action.h"
#include "clock.h"
#include "exception.h"
#include "frame_base.h"
#include "grid_text.h"
#include "main.h"
#include "print_report.h"
#include "xls_export.h"

#include <QChartView>
#include <QIODevice>

namespace {

// Fresh identity texts for a header; the outcome is ignored, so a failed read leaves the ones
// read before. Without a main window (no action list) there is nothing to run.
void RefreshMeterIdentity() {
  const QString name = QStringLiteral("ReadHash");
  if (FindAction(name)) ExecuteAction(name);
}

TMeterIdentity CurrentIdentity() { return TMeterIdentity{MeterType, MeterSerial, MeterUserNumber}; }

}  // namespace

void TFrameBase::WriteGridText(QIODevice& stream, QTableWidget* grid) { ::WriteGridText(stream, grid); }

void TFrameBase::ReadGridText(QStringList& lines, QTableWidget* grid) { ::ReadGridText(lines, grid); }

void TFrameBase::SaveGridsToText(const QString& fileName, QTableWidget* grid, QTableWidget* grid2) {
  RefreshMeterIdentity();
  QString name = fileName;
  if (name.isEmpty() && !AskFileName(this, SaveTextDialogRequest(FFilePrefix, MeterSerial), name)) return;
  WriteFileAtomically(name, [&](QIODevice& file) {
    WriteGridFileHeader(file, GetReportTitle(), CurrentIdentity(), platform::Now());
    WriteGridText(file, grid);
    if (grid2) WriteGridText(file, grid2);
  });
}

bool TFrameBase::LoadGridsFromText(const QString& fileName, QTableWidget* grid, QTableWidget* grid2) {
  QString name = fileName;
  if (name.isEmpty() && !AskFileName(this, LoadTextDialogRequest(FFilePrefix), name)) return false;
  QStringList lines = ReadTextFileLines(name);
  ReadGridText(lines, grid);
  if (grid2) ReadGridText(lines, grid2);
  return true;
}

void TFrameBase::SaveGridToXLS(const QString& fileName, QTableWidget* grid) {
  RefreshMeterIdentity();
  QString name = fileName;
  if (name.isEmpty() && !AskFileName(this, SaveXlsDialogRequest(FFilePrefix, MeterSerial), name)) return;
  SaveGridToXlsFile(name, GetReportTitle(), CurrentIdentity(), grid);
}

void TFrameBase::PrintGrids(QTableWidget* grid, QTableWidget* grid2) {
  RefreshMeterIdentity();
  PrintGridsReport(GetReportTitle(), CurrentIdentity(), grid, grid2);
}

void TFrameBase::PrintChartTitled(const QString& title, QChartView* chart) {
  ::PrintChartTitled(title, chart ? chart->chart() : nullptr);
}
