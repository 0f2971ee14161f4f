// The test meter as a program: serves fixtures on loopback TCP and/or a pseudo-terminal.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

#include <unistd.h>

#include "metersim.h"

namespace {

// The handler only sets this flag; the loop in main sees it at its next turn, 50 ms apart, and
// shuts down in normal code.
volatile std::sig_atomic_t gStop = 0;
void OnSignal(int) { gStop = 1; }

void Usage() {
  std::fprintf(stderr,
               "usage: metersim [--tcp PORT] [--pty] [--fixture FILE]... [--serials S,S...] [--echo]\n"
               "                [--modem] [--fault SPEC]... [--log]\n"
               "  --tcp PORT      listen on 127.0.0.1:PORT (0 = any free port)\n"
               "  --pty           open a pseudo-terminal line\n"
               "  --fixture FILE  a meter on the line (repeat for several meters)\n"
               "  --serials LIST  a shared line: one meter per serial number (comma-separated),\n"
               "                  each with the data of the last fixture given\n"
               "  --echo          echoing line: request bytes are sent back before the answer\n"
               "  --modem         Hayes modem front (AT commands) ahead of the meters\n"
               "  --fault SPEC    silence | badcrc | echo | short | bit7 | badseq | drop | nocarrier |\n"
               "                  delay:MS | split:PIECES[:PAUSEMS], then ,count=N ,cmd=C ,param=P\n"
               "  --log           print every request received on stderr\n"
               "Prints \"tcp PORT\" and \"pty PATH\" on stdout; stops on SIGTERM or SIGINT.\n");
}

}  // namespace

// Options take effect in the order given, so a fixture must precede the --serials list that is to
// use it. The program returns 2 for a bad argument or fixture, 1 when a line cannot be opened and
// 0 after a signal or --help.
int main(int argc, char** argv) {
  metersim::MeterSim sim;
  int tcpPort = -1;
  bool pty = false, logRequests = false;
  size_t meters = 0;
  std::string lastFixture;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) {
        Usage();
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--tcp") {
      tcpPort = std::atoi(next().c_str());
    } else if (a == "--pty") {
      pty = true;
    } else if (a == "--fixture") {
      const std::string path = next();
      std::string error;
      // The simulator starts with one meter, so the first one given fills index 0 and only later
      // ones are added.
      const size_t index = meters == 0 ? 0 : sim.AddMeter();
      if (!sim.LoadFixtureFile(path, &error, index)) {
        std::fprintf(stderr, "metersim: %s\n", error.c_str());
        return 2;
      }
      ++meters;
      lastFixture = path;
    } else if (a == "--serials") {
      const std::string list = next();
      size_t start = 0;
      while (start <= list.size()) {
        // At the last entry find returns npos, which is cut to the list's length; start then
        // passes the end and the loop stops. For 111,222 the entries end at 3 and 7, and start
        // finishes at 8.
        const size_t comma = std::min(list.find(',', start), list.size());
        const std::string serial = list.substr(start, comma - start);
        start = comma + 1;
        if (serial.empty()) continue;
        const size_t index = meters == 0 ? 0 : sim.AddMeter();
        std::string error;
        if (!lastFixture.empty() && !sim.LoadFixtureFile(lastFixture, &error, index)) {
          std::fprintf(stderr, "metersim: %s\n", error.c_str());
          return 2;
        }
        // Loading a fixture replaces the whole model, so the serial number has to be set
        // afterwards.
        sim.SetSerial(serial, index);
        ++meters;
      }
    } else if (a == "--echo") {
      sim.SetEcho(true);
    } else if (a == "--modem") {
      sim.SetModem(true);
    } else if (a == "--fault") {
      const std::string spec = next();
      auto f = metersim::ParseFault(spec);
      if (!f) {
        std::fprintf(stderr, "metersim: bad fault '%s'\n", spec.c_str());
        return 2;
      }
      sim.SetFault(*f);
    } else if (a == "--log") {
      logRequests = true;
    } else if (a == "--help" || a == "-h") {
      Usage();
      return 0;
    } else {
      Usage();
      return 2;
    }
  }
  if (tcpPort < 0 && !pty) tcpPort = 0;

  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  // A write to a pipe whose reader has gone should return an error, not end the program.
  std::signal(SIGPIPE, SIG_IGN);

  if (tcpPort >= 0) {
    // The returned port is the one really bound, which matters when 0 was requested.
    const uint16_t port = sim.StartTcp(uint16_t(tcpPort));
    if (port == 0) {
      std::fprintf(stderr, "metersim: cannot listen on 127.0.0.1:%d\n", tcpPort);
      return 1;
    }
    std::printf("tcp %u\n", port);
  }
  if (pty) {
    const std::string path = sim.StartPty();
    if (path.empty()) {
      std::fprintf(stderr, "metersim: cannot open a pseudo-terminal\n");
      return 1;
    }
    std::printf("pty %s\n", path.c_str());
  }
  // A stdout that is a pipe is fully buffered; without the flush, a parent process waiting for the
  // port or path would not get it while the meter runs.
  std::fflush(stdout);

  // Requests returns the whole log each time, and shown marks how much of it was printed. The log
  // only grows here, so the index stays valid.
  size_t shown = 0;
  while (!gStop) {
    usleep(50 * 1000);
    if (!logRequests) continue;
    const auto log = sim.Requests();
    for (; shown < log.size(); ++shown) {
      const auto& r = log[shown];
      std::string hex;
      for (uint8_t b : r.raw) {
        // Two digits, a space and the terminating zero.
        char t[4];
        std::snprintf(t, sizeof t, "%02X ", b);
        hex += t;
      }
      if (r.crcOk)
        std::fprintf(stderr, "request cmd=%u param=%u args=%zu answered=%d: %s\n", r.command,
                     r.parameter, r.args.size(), r.answeredBy, hex.c_str());
      else
        std::fprintf(stderr, "bad frame: %s\n", hex.c_str());
    }
  }
  sim.Stop();
  return 0;
}
