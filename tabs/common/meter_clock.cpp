#include "meter_clock.h"

QDateTime MeterWallClock(const QDate& date, const QTime& time) { return QDateTime(date, time, Qt::UTC); }

QDateTime MeterWallClock(const QDateTime& when) { return MeterWallClock(when.date(), when.time()); }

QDateTime DecodeMeterWallTime(const TMeterAnswer& answer, int param) {
  // The fields as DecodeMeterTime takes them, without local time, which would move a time in
  // the spring gap to the hour after.
  RequireAnswerLength(answer, 6, param);
  const uint8_t* d = answer.Data;  // seconds, minutes, hours, day, month, year - 2000
  QDate date(2000 + d[5], d[4] ? d[4] : 1, d[3] ? d[3] : 1);
  if (!date.isValid()) date = QDate(2000, 1, 1);
  const QTime time(d[2], d[1], d[0]);
  return MeterWallClock(date, time.isValid() ? time : QTime(0, 0));
}

QDateTime RoundDownToHalfHour(const QDateTime& when) {
  const QTime t = when.time();
  QDateTime out = when;
  out.setTime(QTime(t.hour(), t.minute() < 30 ? 0 : 30, 0, 0));
  return out;
}
