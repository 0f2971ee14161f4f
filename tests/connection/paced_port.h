#pragma once
// A link to the test meter that waits for the meter's thread.
#include "metersim.h"

#include <cstdint>
#include <functional>

// A link whose every write returns only once the test meter has logged the frame; the meter's
// thread sends its answer in the same step. That thread runs on its own: on a busy machine it
// could otherwise log a probe after the test reads the log, answer after the search time-out, or
// (on a pseudo-terminal) not yet have read a probe that the link's purge before the next drops.
template <class Port>
class TPacedPort : public Port {
 public:
  TPacedPort(const QString& settings, const metersim::MeterSim& sim) : Port(settings), FSim(sim) {}
  int Write(const std::uint8_t* data, int n) override {
    const size_t logged = FSim.RequestCount();
    const int written = Port::Write(data, n);
    if (written == n) FSim.WaitForRequests(logged + 1, 10000);
    return written;
  }
  // Runs as each exchange begins, with the number of frames the meter has logged.
  void Purge() override {
    if (BeforeExchange) BeforeExchange(FSim.RequestCount());
    Port::Purge();
  }
  std::function<void(size_t logged)> BeforeExchange;

 private:
  const metersim::MeterSim& FSim;
};
