// Link overhead against the test meter on loopback, and the CPU a waiting serial read costs.
//   connection_bench [--benchmark_filter=...]
#include "device.h"
#include "link.h"
#include "ini_file.h"
#include "metersim.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <ctime>
#include <vector>

namespace {

// Times a parameter read through TDevice over loopback TCP against the same request on a bare
// socket, so the gap between the two results is what the link layer adds, and measures the CPU a
// serial read uses while no answer comes. The two TCP benchmarks share one simulator, started on
// first use and kept until the process ends. The serial one builds its own, so the silence it sets
// cannot reach the shared one.
metersim::MeterSim& Sim() {
  static metersim::MeterSim* sim = [] {
    auto* s = new metersim::MeterSim;
    s->LoadFixtureFile(METERSIM_FIXTURES "/basic.meter");
    s->StartTcp();
    return s;
  }();
  return *sim;
}

QString TcpLink() {
  return QStringLiteral("XPort[5](127.0.0.1,%1,1000,0,2000)").arg(Sim().TcpPort());
}

void DeviceReadParam(benchmark::State& state) {
  TDevice dev;
  dev.Connect(TcpLink());
  for (auto _ : state) benchmark::DoNotOptimize(dev.ReadParam(17));
  dev.Disconnect();
}
BENCHMARK(DeviceReadParam)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The same request frame and answer over a plain blocking socket.
void BareTcpRoundTrip(benchmark::State& state) {
  // Address 5, command 3, parameter 17 and three zero arguments, which is what ReadParam(17) sends
  // to address 5. With the CRC, high byte first, the frame is 8 bytes.
  const std::vector<std::uint8_t> body = {5, 3, 17, 0, 0, 0};
  std::vector<std::uint8_t> frame = body;
  const std::uint16_t crc = Crc16(body.data(), static_cast<int>(body.size()));
  frame.push_back(static_cast<std::uint8_t>(crc >> 8));
  frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Without TCP_NODELAY a small write may be held back until earlier data is acknowledged, which
  // would distort the timing.
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(Sim().TcpPort());
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    state.SkipWithError("connect");
    return;
  }
  // Four header bytes, 16 bytes of data and the CRC make 22. TCP may deliver them in pieces, so
  // the loop below reads until all have come.
  const size_t answer = 4 + 16 + 2;
  std::uint8_t buf[256];
  for (auto _ : state) {
    if (::write(fd, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size())) break;
    size_t got = 0;
    while (got < answer) {
      const ssize_t r = ::read(fd, buf + got, sizeof buf - got);
      if (r <= 0) break;
      got += static_cast<size_t>(r);
    }
  }
  ::close(fd);
}
BENCHMARK(BareTcpRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Counts the calling thread alone; CPU time spent by other threads is left out.
double ThreadCpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

// A serial read waiting 5 s for a meter that never answers (the pty line of the test meter).
void SerialSilentWait(benchmark::State& state) {
  static QTemporaryDir dir;
  qputenv("VELMAR_PROGRAM_DIR", dir.path().toUtf8());
  metersim::MeterSim sim;
  sim.LoadFixtureFile(METERSIM_FIXTURES "/basic.meter");
  const std::string tty = sim.StartPty();
  {
    TIniFile ini(dir.path() + QStringLiteral("/velmar.cfg"));
    ini.WriteString(QStringLiteral("ports"), QStringLiteral("COM7"), QString::fromStdString(tty));
  }
  sim.SetFault({metersim::FaultKind::Silence, 0});
  TDevice dev;
  dev.Connect(QStringLiteral("RS232[5](7,,,,,5000)"));
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    const double c0 = ThreadCpuSeconds();
    // The silent meter makes the read end in an exception, which is the expected outcome here, so
    // the time is added up after the catch.
    try {
      dev.ReadParam(17);
    } catch (const std::exception&) {
    }
    cpu += ThreadCpuSeconds() - c0;
    wall += t.elapsed() / 1000.0;
  }
  state.counters["wait_s"] = wall;
  // For example, 0.05 s of CPU in a 5 s wait gives 1 percent.
  state.counters["cpu_percent"] = wall > 0 ? 100.0 * cpu / wall : 0;
  dev.Disconnect();
}
// One pass already takes the whole timeout, so the library is kept from repeating it.
BENCHMARK(SerialSilentWait)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace


int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
