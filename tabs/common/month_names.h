#pragma once
// Month names as the Russian Windows locale gives them, kept here so files and printouts read
// the same on every machine.
#include <QString>

// Month 0 to 11: "Январь" .. "Декабрь".
QString LongMonthName(int month);
// Month 0 to 11: "янв" .. "дек".
QString ShortMonthName(int month);
