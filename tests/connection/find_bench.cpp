// The meter search on a shared line of the test meter (TCP on loopback, answering at once, the
// stream waiting for late bytes as users have it): probes sent and wall time for 1, 5 and 20
// meters with random serial numbers, in the plain and the extended protocol, beside the fewest
// probes the refinement needs and the time the silent probes' time-outs account for.
//   connection_find_bench [--benchmark_filter=...]
#include "com.h"
#include "find_cc.h"
#include "link.h"
#include "metersim.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <random>
#include <set>
#include <string>

namespace {

constexpr int TimeoutMs = 50;

std::set<std::string> RandomSerials(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> digit(0, 9);
  std::set<std::string> serials;
  while (int(serials.size()) < n) {
    std::string s;
    for (int i = 0; i < 8; ++i) s += char('0' + digit(rng));
    serials.insert(s);
  }
  return serials;
}

// One clean answer per meter, and one garbled answer for every prefix two or more share.
int FewestProbes(const std::set<std::string>& serials) {
  std::set<std::string> shared;
  for (size_t len = 1; len < 8; ++len) {
    std::set<std::string> seen;
    for (const std::string& s : serials)
      if (!seen.insert(s.substr(0, len)).second) shared.insert(s.substr(0, len));
  }
  return int(serials.size() + shared.size());
}

void Search(benchmark::State& state) {
  const int n = int(state.range(0));
  const int protocol = int(state.range(1));
  QTemporaryDir dir;
  qputenv("VELMAR_PROGRAM_DIR", dir.path().toUtf8());
  metersim::MeterSim sim;
  sim.LoadFixtureFile(METERSIM_FIXTURES "/basic.meter");
  const std::set<std::string> serials = RandomSerials(n, 1217u + unsigned(n));
  size_t m = 0;
  // Every meter answers the probe as a real one does (18 bytes, 20 in the extended protocol), so
  // a collision is as long too.
  for (const std::string& s : serials) {
    const size_t index = m++ == 0 ? 0 : sim.AddMeter();
    if (index != 0) sim.LoadFixtureFile(METERSIM_FIXTURES "/basic.meter", nullptr, index);
    sim.SetSerial(s, index);
  }
  const uint16_t port = sim.StartTcp();

  TFindCC f;
  f.Edit2->setText(QString::number(TimeoutMs));
  double wall = 0;
  int found = 0;
  for (auto _ : state) {
    f.FConnection->Open(QStringLiteral("XPort[0,0,????????,%3](127.0.0.1,%1,%2,0,2000)")
                            .arg(port)
                            .arg(TimeoutMs)
                            .arg(protocol));
    QElapsedTimer t;
    t.start();
    f.Search(QStringLiteral("00000000"), QStringLiteral("99999999"));
    wall = double(t.elapsed());
    f.FConnection->ClosePort();
    found = f.ListBox1->count();
  }
  int garbled = 0;
  for (const auto& r : sim.Requests()) garbled += r.answeredBy >= 2 ? 1 : 0;
  const int silent = f.FProbes - found - garbled;
  state.counters["meters_found"] = found;
  state.counters["probes"] = f.FProbes;
  state.counters["fewest_probes"] = FewestProbes(serials);
  state.counters["silent_probes"] = silent;
  state.counters["wall_ms"] = wall;
  state.counters["silent_timeouts_ms"] = silent * TimeoutMs;
  state.counters["rest_ms"] = wall - silent * TimeoutMs;
  // Wall time over the silent probes' time-outs: the answers are all the rest.
  state.counters["wall_per_timeouts"] = silent > 0 ? wall / (silent * TimeoutMs) : 0;
  state.counters["stream_wait_ms"] = TXPort::StreamTimeoutMs;
  qunsetenv("VELMAR_PROGRAM_DIR");
}
BENCHMARK(Search)
    ->ArgNames({"meters", "extended"})
    ->ArgsProduct({{1, 5, 20}, {0, 1}})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
