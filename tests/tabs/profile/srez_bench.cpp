// Speed and memory of the load profile tab (a benchmark, run by hand; see the README):
//   YearIntoTab      a year of 30-minute slices decoded from blocks, put into the series and
//                    the table, and the chart drawn; reports the memory it took above an empty tab
//   YearKindChange   the kind switched on that year (series and table rewritten)
//   TwoMonthsIntoTab the archive's longest profile (2,976 slices) the same way, every slice
//                    charted: /smooth:0 the year's jagged blocks, /smooth:1 a day-shaped load
//   ChartPaint       one paint of the chart after its width changed by a pixel, on those
//                    two months (/smooth:0 jagged, /smooth:1 day-shaped)
//   MonthOverTcp     a month read from the test meter over TCP, answered at once; reports the
//                    exchanges and the time per exchange
#include "advanced_string_grid.h"
#include "clock.h"
#include "device.h"
#include "frame_srez_3.h"
#include "metersim.h"
#include "scripted_prompter.h"
#include "srez_chart.h"

#include <QApplication>
#include <QAreaSeries>
#include <QLineSeries>
#include <QDateEdit>
#include <QFile>
#include <QRadioButton>
#include <QGroupBox>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QChartView>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <cmath>

#include <unistd.h>

namespace {

const QDateTime PcNow(QDate(2026, 3, 15), QTime(10, 0, 0));

double RssMb() {
  QFile f(QStringLiteral("/proc/self/statm"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> fields = f.readAll().split(' ');
  return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

struct Bench {
  QTemporaryDir dir;
  platform::FakeClock clock{PcNow};
  platform::ScriptedPrompter prompter;
  metersim::MeterSim sim;

  Bench() {
    qputenv("VELMAR_PROGRAM_DIR", dir.path().toUtf8());
    sim.SetClockSource([] { return PcNow.addSecs(20); });
    QFile f(QStringLiteral(SREZ_FIXTURES "/profile.meter"));
    f.open(QIODevice::ReadOnly);
    sim.LoadFixtureText(f.readAll().toStdString());
    Device.Connect(QStringLiteral("XPort[1](127.0.0.1,%1,400,0,2000)").arg(sim.StartTcp()));
  }
  ~Bench() { Device.Disconnect(); }

  // One hour read for real, so the tab holds the meter's settings.
  static void ReadHour(TFrameSrez_3& f) {
    f.dtpStartDate->setDate(PcNow.date());
    f.dtpStartTime->setTime(QTime(8, 0));
    f.dtpStopDate->setDate(PcNow.date());
    f.dtpStopTime->setTime(QTime(9, 0));
    f.Read();
  }

  // A tab on a shown sheet, after a real hour's read.
  static TFrameSrez_3* OpenTab(QWidget& sheet) {
    auto* f = new TFrameSrez_3(&sheet);
    f->resize(1000, 700);
    sheet.show();
    QApplication::processEvents();
    ReadHour(*f);
    return f;
  }

  // A load that follows the hours of the day, changing little from slice to slice.
  static void FeedSmooth(TFrameSrez_3& f, int slices) {
    TSrezFrameSink sink(f);
    sink.Begin();
    QDateTime t(QDate(2025, 1, 1), QTime(0, 0));
    for (int i = 0; i < slices; ++i, t = t.addSecs(1800)) {
      const auto a = uint16_t(400 + 300 * std::sin(i * M_PI / 24));
      sink.AddSlice(t, {a, 0, uint16_t(a / 4), 5});
    }
    sink.Close(t);
  }

  // A year (or `slices`) of blocks as the meter sends them, decoded and fed to the tab.
  static void FeedYear(TFrameSrez_3& f, int slices = 17520) {
    QByteArray block;
    for (int i = 0; i < 24; ++i) block.append(char(100 + 7 * i)).append(char(i % 3));
    const TMeterAnswer answer{reinterpret_cast<const uint8_t*>(block.constData()), int(block.size())};
    TSrezFrameSink sink(f);
    sink.Begin();
    QDateTime t(QDate(2025, 1, 1), QTime(0, 0));
    for (int b = 0; b < slices / 6; ++b)
      for (const TSrezSlice& s : DecodeSrezSlices(answer, false, 6, 40)) {
        sink.AddSlice(t, s);
        t = t.addSecs(1800);
      }
    sink.Close(t);
  }
};

void YearIntoTab(benchmark::State& state) {
  Bench b;
  QWidget sheet;
  sheet.resize(1000, 700);
  // The process's first year only: later ones reuse the heap the previous one gave back.
  static double mb = -1;
  for (auto _ : state) {
    state.PauseTiming();
    auto* f = Bench::OpenTab(sheet);
    const double before = RssMb();
    state.ResumeTiming();
    Bench::FeedYear(*f);
    benchmark::DoNotOptimize(f->SrezChart->grab());
    state.PauseTiming();
    if (mb < 0) mb = RssMb() - before;
    if (f->SrezTbl->rowCount() != 17520 + 3) state.SkipWithError("rows");
    delete f;
    state.ResumeTiming();
  }
  state.counters["mb_above_empty_tab"] = mb;
}
BENCHMARK(YearIntoTab)->UseRealTime()->Unit(benchmark::kMillisecond);

void YearKindChange(benchmark::State& state) {
  Bench b;
  QWidget sheet;
  sheet.resize(1000, 700);
  TFrameSrez_3 f(&sheet);
  f.resize(1000, 700);
  sheet.show();
  Bench::ReadHour(f);
  Bench::FeedYear(f);
  QList<QRadioButton*> kinds = f.rgKind->findChildren<QRadioButton*>();
  int k = 0;
  for (auto _ : state) {
    k = 1 - k;
    kinds[k]->click();
  }
}
BENCHMARK(YearKindChange)->UseRealTime()->Unit(benchmark::kMillisecond);

void TwoMonthsIntoTab(benchmark::State& state) {
  Bench b;
  QWidget sheet;
  sheet.resize(1000, 700);
  for (auto _ : state) {
    state.PauseTiming();
    auto* f = Bench::OpenTab(sheet);
    state.ResumeTiming();
    if (state.range(0))
      Bench::FeedSmooth(*f, 62 * 48);
    else
      Bench::FeedYear(*f, 62 * 48);
    benchmark::DoNotOptimize(f->SrezChart->grab());
    state.PauseTiming();
    if (f->SeriesForPplus->upperSeries()->count() != 2 * 62 * 48 + 1) state.SkipWithError("points");
    delete f;
    state.ResumeTiming();
  }
}
BENCHMARK(TwoMonthsIntoTab)->ArgName("smooth")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void ChartPaint(benchmark::State& state) {
  Bench b;
  QWidget sheet;
  sheet.resize(1000, 700);
  auto* f = Bench::OpenTab(sheet);
  if (state.range(0))
    Bench::FeedSmooth(*f, 62 * 48);
  else
    Bench::FeedYear(*f, 62 * 48);
  QApplication::processEvents();
  const QSize size = f->SrezChart->size();
  const int before = f->StairsItem()->RenderCount();
  int k = 0;
  for (auto _ : state) {
    k = 1 - k;
    f->SrezChart->resize(size.width() + k, size.height());
    benchmark::DoNotOptimize(f->SrezChart->grab());
  }
  if (f->StairsItem()->RenderCount() - before != int(state.iterations())) state.SkipWithError("not drawn anew");
  delete f;
}
BENCHMARK(ChartPaint)->ArgName("smooth")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void MonthOverTcp(benchmark::State& state) {
  Bench b;
  QWidget sheet;
  TFrameSrez_3 f(&sheet);
  f.dtpStartDate->setDate(QDate(2026, 2, 13));
  f.dtpStartTime->setTime(QTime(0, 0));
  f.dtpStopDate->setDate(QDate(2026, 3, 14));
  f.dtpStopDateChange();  // the whole of the last day
  size_t exchanges = 0, blocks = 0;
  double seconds = 0;
  for (auto _ : state) {
    b.sim.ClearRequests();
    QElapsedTimer t;
    t.start();
    f.Read();
    seconds += t.nsecsElapsed() / 1e9;
    exchanges += b.sim.RequestCount();
    for (const auto& r : b.sim.Requests()) blocks += r.parameter == 40;
  }
  const double n = double(state.iterations());
  state.counters["slices"] = f.Profile().SliceCount();
  state.counters["block_requests"] = double(blocks) / n;
  state.counters["exchanges"] = double(exchanges) / n;
  state.counters["us_per_exchange"] = exchanges ? 1e6 * seconds / double(exchanges) : 0;
}
BENCHMARK(MonthOverTcp)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
