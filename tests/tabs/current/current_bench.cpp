// A day of auto-read at its shortest period (one read a second) presented to the current values
// tab without a meter: the cost of one tick (formatters, grid, diagram, chart append) at the
// start and at the end of the day, and the memory the day leaves behind.
#include "frame_main_3.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>

namespace {

long RssKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

template <size_t N>
void PutFloats(std::array<uint8_t, N>& out, std::initializer_list<float> values) {
  int k = 0;
  // Floats are packed four bytes apart in the machine's byte order. The array must have room for 4
  // bytes per value, as nothing here checks it against N.
  for (float v : values) std::memcpy(out.data() + 4 * k++, &v, 4);
}

TMainAnswers Answers(int tick) {
  TMainAnswers a;
  a.HasTime = a.HasErrors = a.HasStatus = a.HasFormat = true;
  a.Time = QDateTime(QDate(2026, 12, 17), QTime(0, 0)).addSecs(tick);
  a.Version = 410;
  a.Status = {0, 1, 0, 4};
  // A sawtooth that repeats every 600 ticks, so the readings differ from one tick to the next: at
  // tick 601 w is 1 and the first power is 3001.
  const float w = float(tick % 600);
  PutFloats(a.U, {230 + w / 600, 231, 229});
  PutFloats(a.I, {5 + w / 100, 4.5f, 5.25f});
  PutFloats(a.P, {3000 + w, 1000, 900, 1100});
  PutFloats(a.Q, {600, 200, 150, 250});
  PutFloats(a.PF, {0.98f, 0.97f, 0.96f});
  PutFloats(a.Angles, {240, 120, 120});
  PutFloats(a.F, {50.0f});
  a.HasU = a.HasI = a.HasP = a.HasQ = a.HasPF = a.HasAngles = a.HasF = true;
  return a;
}

void BM_DayOfAutoRead(benchmark::State& state) {
  QTemporaryDir dir;
  // Set before the frame is built, so that a lookup of this variable finds the temporary
  // directory.
  qputenv("VELMAR_PROGRAM_DIR", dir.path().toUtf8());
  constexpr int Ticks = 86400, Window = 1000;
  for (auto _ : state) {
    TFrameMain_3 frame(nullptr);
    frame.resize(800, 600);
    // Taken after the frame exists, so the day's growth leaves out the cost of building it.
    const long before = RssKb();
    double first = 0, middle = 0, last = 0;
    long afterFirstWindow = 0;
    double tenths[10] = {};
    for (int t = 0; t < Ticks; ++t) {
      // The answers are prepared before the clock starts; only Present is timed.
      const TMainAnswers a = Answers(t);
      const auto start = std::chrono::steady_clock::now();
      frame.Present(a);
      const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
      if (t < Window) first += us;
      if (t >= Ticks / 2 && t < Ticks / 2 + Window) middle += us;
      if (t >= Ticks - Window) last += us;
      // A later starting point for memory, which leaves out the growth of the first 2000 ticks.
      if (t == 2 * Window) afterFirstWindow = RssKb();
      // Integer division picks the tenth of the day: tick 8639 goes to 0, 8640 to 1 and 86399 to
      // 9.
      tenths[t * 10 / Ticks] += us;
    }
    state.counters["tick_us_first_1000"] = first / Window;
    state.counters["tick_us_noon_1000"] = middle / Window;
    state.counters["tick_us_last_1000"] = last / Window;
    state.counters["rss_kb_growth_after_2000_ticks"] = double(RssKb() - afterFirstWindow);
    state.counters["rss_kb_growth_day"] = double(RssKb() - before);
    for (int i = 0; i < 10; ++i) state.counters["tick_us_tenth_" + std::to_string(i)] = tenths[i] / (Ticks / 10);
    state.counters["points_per_series"] = double(frame.Trend().Points(3).size());
  }
}
// One iteration is already 86400 ticks, and a further one would overwrite the counters.
BENCHMARK(BM_DayOfAutoRead)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  // The platform must be chosen before QApplication is constructed; a value set by the caller is
  // kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
