#pragma once
// Times on the meter's wall clock. The meter counts 48 half hours (96 quarters) every day and
// knows no summer time, so its times are kept as date and time with no time-zone rules (UTC
// timespec): stepping them never skips or repeats a slot on the days the PC changes its clock.
#include <QDate>
#include <QDateTime>
#include <QTime>

// The date and time as the meter's wall clock.
QDateTime MeterWallClock(const QDate& date, const QTime& time);
// The same date and time fields, read as the meter's wall clock.
QDateTime MeterWallClock(const QDateTime& when);
// A wall-clock time for widgets that label in the PC's local time (a date-time chart axis): the
// local time with the same fields; one in the hour the PC's zone skips, an hour on.
QDateTime LocalAxisTime(const QDateTime& wall);
// The start of the half hour; the timespec is kept.
QDateTime RoundDownToHalfHour(const QDateTime& when);
