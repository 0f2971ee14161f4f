#pragma once
// Month names as the Russian Windows locale gives them, kept here so files, hints and printouts
// read the same on every machine. Months are 1 to 12; other numbers give an empty text.
#include <QString>

// "Январь" .. "Декабрь".
QString LongMonthName(int month);
// "янв" .. "дек".
QString ShortMonthName(int month);
// "января" .. "декабря", as after a day number.
QString GenitiveMonthName(int month);
// Days the month can have in any year (29 for February); 0 for no month.
int MaxDaysInMonth(int month);
// "5 января" for a day the month can have, else empty.
QString DayHint(int month, int day);
