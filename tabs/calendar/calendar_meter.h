#pragma once
// The calendar's exchange with the meter through Device.
#include "calendar_core.h"

#include <functional>

// Holidays in parameter 70 for versions 500..599, else 29.
bool CalendarUses70(int version);
QString CalendarTitle(int version);

// Fills `data` month by month (`progress` after each month) and the season dates; the write
// mode returns to 0. A failure keeps the months read so far.
void ReadCalendar(TCalendarData& data, int version, const QDate& pcToday,
                  const std::function<void()>& progress);
// The checks first (nothing is sent when one fails), then the holidays and the seasons by the
// write mode, under one write access that is always ended.
void WriteCalendar(const TCalendarData& data, int version, const QDate& pcToday);
