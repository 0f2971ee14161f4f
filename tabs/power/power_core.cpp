/*
 * Holds the widget-free rules of the power tab: decoding answers, choosing request arguments and
 * timeouts, and making titles and cell text. Each decoder checks the answer's length before it
 * touches the bytes. The direction index 0 to 3 selects the active or reactive unit, and the order
 * of values in DecodeAverageValues has to match the rows of AverageRowTitles.
 */
#include "power_core.h"

#include "history.h"
#include "ini_file.h"
#include "meter_clock.h"
#include "tab_meter.h"

#include <cstring>

namespace {

float LoadF32(const uint8_t* p) {
  const uint32_t bits = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// Indices follow PowerDirectionItems: 0 and 1 are active, 2 and 3 reactive.
bool Reactive(int direction) { return direction == 2 || direction == 3; }

}  // namespace

const char* const PowerClockMismatchText =
    "Для правильной интерпретации мощности, дата PC и электросчетчика должны совпадать";

QStringList PowerDirectionItems() {
  return {"активная импорт (P+)", "активная экспорт (P-)", "реактивная импорт (Q+)",
          "реактивная экспорт ( Q-)"};
}

QStringList PowerTarifItemsBase() {
  return {"всего", "по одному тарифу", "по двум тарифам", "по трем тарифам", "по четырем тарифам"};
}

QString PowerUnitText(int direction, int unit) {
  return DisplayUnitText(Reactive(direction) ? dgReactivePower : dgActivePower, unit).trimmed();
}

TValueSettings LoadPowerSettings(const TIniFile& ini, int tarifItems) {
  return LoadValueSettings(ini, QStringLiteral("power"), PowerDirectionCount, tarifItems);
}

void SavePowerSettings(TIniFile& ini, const TValueSettings& s) { SaveValueSettings(ini, QStringLiteral("power"), s); }

// Bit 1 of the second byte selects the period: 0x03 gives 15 minutes, 0x01 gives 30.
int DecodePowerPeriod(const TMeterAnswer& answer) {
  RequireAnswerLength(answer, 2, PowerPeriodParam);
  return answer.Data[1] & 0x02 ? 15 : 30;
}

QString CurrentPeriodTitle(int period) { return QStringLiteral("Тек.%1 мин").arg(period); }
QString PreviousPeriodTitle(int period) { return QStringLiteral("Пред.%1 мин").arg(period); }

QString PowerHeader(int period, int direction, int unit) {
  const QString head = period == 15 ? QStringLiteral("Максимальные 15-ти минутные значения мощности")
                                    : QStringLiteral("Максимальные получасовые значения мощности");
  return head + QStringLiteral(" (") + PowerUnitText(direction, unit) + QLatin1Char(')');
}

// Directions 0 and 2 stand here for the active and the reactive unit, since the table shows both
// kinds.
QString AverageHeader(int unit) {
  return QStringLiteral("Усредненные значения мощности (") + PowerUnitText(0, unit) + QLatin1Char(',') +
         PowerUnitText(2, unit) + QLatin1Char(')');
}

QString MaxReportTitle(const QString& directionText, int direction, int unit) {
  return QStringLiteral("Максимальная ") + directionText + QStringLiteral(" мощность") + QStringLiteral(" (") +
         PowerUnitText(direction, unit) + QLatin1Char(')');
}

QStringList AverageRowTitles() {
  return {"Направление",   "Активная P+",   "Активная P-", "Реактивная Q+",
          "Реактивная Q-", "Активная P±", "Реактивная Q±"};
}

QStringList AverageColumnTitles() { return {"", "Тек.30 мин", "Пред.30 мин", "Тек. 3 мин", "Пред. 3 мин"}; }

QStringList MaxColumnTitles() { return {"Месяц", "Тариф", "Дата", "Время", "Значение"}; }

bool AverageLongLayout(int version) { return version >= 324; }

// The second number is a uint8_t that counts back from zero with wraparound: column 3 gives 256,
// stored as 0, column 4 gives 255 and column 5 gives 254.
TAverageRequest AverageRequest(int column) {
  // Columns 1 and 2: the averaging period; from 3 on the three-minute intervals, newest first.
  if (column <= 2) return {6, uint8_t(column == 1 ? 0 : 255)};
  return {5, uint8_t(256 - (column - 3))};
}

int AverageTimeout(int version) { return version >= 500 && version <= 599 ? 8000 : 0; }

QString ThreeMinuteTitle(int minute) { return QStringLiteral("3 мин от %1").arg(minute); }

// Wraps within the hour: minute 1 gives 58, minute 3 gives 0.
int PreviousThreeMinute(int minute) { return minute - 3 < 0 ? minute - 3 + 60 : minute - 3; }

// The last two values are calculated, not received: import plus export for active and for reactive
// power, matching the P± and Q± row titles.
std::array<float, 6> DecodeAverageValues(const TMeterAnswer& answer, int param) {
  RequireAnswerLength(answer, AverageRecordSize, param);
  const float pp = LoadF32(answer.Data), pm = LoadF32(answer.Data + 4);
  const float qp = LoadF32(answer.Data + 8), qm = LoadF32(answer.Data + 12);
  return {pp, pm, qp, qm, pp + pm, qp + qm};
}

// The record starts with its time; the value is a float at byte 6.
TPowerMaximum DecodePowerMaximum(const TMeterAnswer& answer) {
  RequireAnswerLength(answer, PowerMaxRecordSize, PowerMaxParam);
  return {DecodeMeterTime(answer, PowerMaxParam), LoadF32(answer.Data + 6)};
}

// Power scales with KI · KU, one ratio for current and one for voltage, and the product is formed
// in double.
QString PowerValueText(double raw, const TDisplayFormat& format) {
  return FormatFixed(ScaleValue(raw, double(format.KI) * double(format.KU), format.PowerUnit), format.PowerFormat);
}

QStringList MaximumRowTexts(const TPowerMaximum& max, int tariff, int period, const TDisplayFormat& format) {
  const QString pattern = QStringLiteral("hh:nn");
  // The period ends on the meter's wall clock, which has no summer-time gap or repeat.
  const QDateTime start = MeterWallClock(max.When);
  // Date and time are those of the period's start. A start at 23:45 with a period of 30 gives
  // "23:45 - 00:15", while the date stays that of the start.
  return {FormatDatePattern(QStringLiteral("mmmm/yyyy"), max.When), TarifName(tariff),
          FormatDatePattern(QStringLiteral("dd-mm-yy"), max.When),
          FormatDatePattern(pattern, start) + QStringLiteral(" - ") +
              FormatDatePattern(pattern, start.addSecs(60 * period)),
          PowerValueText(max.Value, format)};
}
