/*
 * Forwards time and sleep requests to the installed clock, or to Qt when none is set.
 */
#include "clock.h"

#include <QThread>

namespace platform {

namespace {
Clock* g_clock = nullptr;
}

QDateTime Now() { return g_clock ? g_clock->Now() : QDateTime::currentDateTime(); }

void Sleep(int ms) {
  // Without the ms > 0 test a negative wait would become a huge unsigned one.
  if (g_clock)
    g_clock->Sleep(ms);
  else if (ms > 0)
    QThread::msleep(static_cast<unsigned long>(ms));
}

void SetClock(Clock* clock) { g_clock = clock; }

}  // namespace platform
