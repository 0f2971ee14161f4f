#pragma once
// The PC's "now" and the program's blocking sleeps, in one place tests can set and make instant.
#include <QDateTime>

namespace platform {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual QDateTime Now() = 0;
  virtual void Sleep(int ms) = 0;
};

QDateTime Now();
void Sleep(int ms);
// nullptr restores the real clock. The caller keeps ownership.
void SetClock(Clock* clock);

// A clock for tests: starts at a given time, and sleeps advance it without waiting.
class FakeClock : public Clock {
 public:
  explicit FakeClock(QDateTime start) : FNow(std::move(start)) { SetClock(this); }
  ~FakeClock() override { SetClock(nullptr); }
  QDateTime Now() override { return FNow; }
  void Sleep(int ms) override {
    FNow = FNow.addMSecs(ms);
    FSlept += ms;
  }
  QDateTime FNow;
  qint64 FSlept = 0;
};

}  // namespace platform
