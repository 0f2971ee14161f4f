#include "month_names.h"

namespace {

const char* const LongNames[12] = {"Январь", "Февраль", "Март",     "Апрель",  "Май",    "Июнь",
                                   "Июль",   "Август",  "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
const char* const ShortNames[12] = {"янв", "фев", "мар", "апр", "май", "июн",
                                    "июл", "авг", "сен", "окт", "ноя", "дек"};

}  // namespace

QString LongMonthName(int month) {
  return month >= 0 && month < 12 ? QString::fromUtf8(LongNames[month]) : QString();
}

QString ShortMonthName(int month) {
  return month >= 0 && month < 12 ? QString::fromUtf8(ShortNames[month]) : QString();
}
