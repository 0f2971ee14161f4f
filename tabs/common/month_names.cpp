/*
 * Looks up Russian month names and day limits in fixed tables indexed by month less one. The
 * lookups check the month through IsMonth first, so a bad number gives an empty text or 0 and does
 * not read past a table.
 */
#include "month_names.h"

namespace {

const char* const LongNames[12] = {"Январь", "Февраль", "Март",     "Апрель",  "Май",    "Июнь",
                                   "Июль",   "Август",  "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
const char* const ShortNames[12] = {"янв", "фев", "мар", "апр", "май", "июн",
                                    "июл", "авг", "сен", "окт", "ноя", "дек"};
const char* const GenitiveNames[12] = {"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                                       "июля",   "августа", "сентября", "октября", "ноября", "декабря"};
// February has 29 because no year is known here.
const int MaxDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool IsMonth(int month) { return month >= 1 && month <= 12; }

}  // namespace

QString LongMonthName(int month) { return IsMonth(month) ? QString::fromUtf8(LongNames[month - 1]) : QString(); }

QString ShortMonthName(int month) { return IsMonth(month) ? QString::fromUtf8(ShortNames[month - 1]) : QString(); }

QString GenitiveMonthName(int month) {
  return IsMonth(month) ? QString::fromUtf8(GenitiveNames[month - 1]) : QString();
}

int MaxDaysInMonth(int month) { return IsMonth(month) ? MaxDays[month - 1] : 0; }

QString DayHint(int month, int day) {
  // For an invalid month the limit is 0, so any day is refused before a name is looked up.
  if (day < 1 || day > MaxDaysInMonth(month)) return QString();
  return QString::number(day) + QLatin1Char(' ') + GenitiveMonthName(month);
}
