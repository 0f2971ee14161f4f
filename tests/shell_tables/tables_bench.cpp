// Speed of the table services on a 20,000 x 10 grid: text save, workbook export, text load.
#include "grid_text.h"
#include "xls_export.h"

#include <QApplication>
#include <QTableWidget>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// The row count includes the title row, so 19,999 rows hold values.
constexpr int kRows = 20000, kCols = 10;

// Built on first use and shared by the benchmarks. The grid is never deleted: a static widget
// object would be destroyed after the QApplication in main had gone.
QTableWidget& BigGrid() {
  static QTableWidget* grid = [] {
    auto* g = new QTableWidget(kRows, kCols);
    for (int c = 0; c < kCols; ++c) g->setItem(0, c, new QTableWidgetItem(QStringLiteral("Колонка %1").arg(c)));
    // Row 25 starts with "01.02.26 1"; row 4, column 2 holds "3.00".
    for (int r = 1; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c)
        g->setItem(r, c, new QTableWidgetItem(c == 0 ? QStringLiteral("01.02.26 %1").arg(r % 24) : QString::number(r * 0.25 + c, 'f', 2)));
    return g;
  }();
  return *grid;
}

QTemporaryDir& Dir() {
  static QTemporaryDir dir;
  return dir;
}

const TMeterIdentity kIdentity{QStringLiteral("CE-3 ВМ 5-100A  "), "0012345678", "00000001"};

void BM_SaveText(benchmark::State& state) {
  QTableWidget& grid = BigGrid();
  const QString path = Dir().filePath("big.txt");
  for (auto _ : state) SaveGridsToTextFile(path, QStringLiteral("Срезы"), kIdentity, &grid, nullptr);
}

void BM_ExportWorkbook(benchmark::State& state) {
  QTableWidget& grid = BigGrid();
  const QString path = Dir().filePath("big.xlsx");
  for (auto _ : state) SaveGridToXlsFile(path, QStringLiteral("Срезы"), kIdentity, &grid);
}

void BM_LoadText(benchmark::State& state) {
  const QString path = Dir().filePath("big.txt");
  // Saving outside the timed loop lets this benchmark run alone under a filter, without
  // BM_SaveText before it.
  SaveGridsToTextFile(path, QStringLiteral("Срезы"), kIdentity, &BigGrid(), nullptr);
  QTableWidget grid;
  for (auto _ : state) {
    LoadGridsFromTextFile(path, &grid, nullptr);
    // A wrong size is reported as an error, so a broken load cannot pass for a fast one.
    if (grid.rowCount() != kRows || grid.columnCount() != kCols) state.SkipWithError("wrong table");
  }
}

}  // namespace

BENCHMARK(BM_SaveText)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExportWorkbook)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadText)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  // Has to come before QApplication, which picks its platform when constructed. A value set by the
  // caller is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
