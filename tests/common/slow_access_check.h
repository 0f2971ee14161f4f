#pragma once
// A write access whose check the meter answers late, and a user who gives up meanwhile.
#include "com.h"
#include "metersim.h"
#include "wait_state.h"

#include <QTimer>

// Shortens the socket's own wait for late bytes for one test that is not about its length.
struct TStreamTimeout {
  explicit TStreamTimeout(int ms) : Old(TXPort::StreamTimeoutMs) { TXPort::StreamTimeoutMs = ms; }
  ~TStreamTimeout() { TXPort::StreamTimeoutMs = Old; }
  TStreamTimeout(const TStreamTimeout&) = delete;
  TStreamTimeout& operator=(const TStreamTimeout&) = delete;
  int Old;
};

// The meter answers the next password check 1.5 s late, and Cancel in the wait window is
// pressed 0.3 s from now, as the link's wait sees it. The late answer then meets the session
// end's on the socket: give the test a TStreamTimeout of about 2 s.
inline void CancelDuringTheNextAccessCheck(metersim::MeterSim& sim) {
  metersim::Fault slow(metersim::FaultKind::Delay, 1);
  slow.delayMs = 1500;
  slow.command = 31;
  sim.SetFault(slow);
  QTimer::singleShot(300, [] {
    if (WaitForm) WaitForm->FCancelled = true;
  });
}
