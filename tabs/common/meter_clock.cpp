/*
 * Moves date and time fields between the meter's wall clock, held as UTC, and local time without
 * converting them.
 */
#include "meter_clock.h"

QDateTime MeterWallClock(const QDate& date, const QTime& time) { return QDateTime(date, time, Qt::UTC); }

QDateTime MeterWallClock(const QDateTime& when) { return MeterWallClock(when.date(), when.time()); }

QDateTime LocalAxisTime(const QDateTime& wall) {
  const QDateTime local(wall.date(), wall.time(), Qt::LocalTime);
  if (local.isValid()) return local;
  // The hour is added in UTC, where no slot is missing: a skipped 02:30 becomes 03:30.
  const QDateTime later = MeterWallClock(wall).addSecs(3600);
  return QDateTime(later.date(), later.time(), Qt::LocalTime);
}

QDateTime RoundDownToHalfHour(const QDateTime& when) {
  const QTime t = when.time();
  QDateTime out = when;
  // 10:47:12 becomes 10:30:00.
  out.setTime(QTime(t.hour(), t.minute() < 30 ? 0 : 30, 0, 0));
  return out;
}
