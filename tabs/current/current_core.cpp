/*
 * Turns state bytes of the meter into texts for the screen and keeps the points of a trend chart
 * together with its vertical range. WiringMessage builds the connection text, and BannerText puts
 * the error texts after a message passed to it. A TTrend is started by Reset, which chooses the
 * series to record; each Add then stores a point per active series and refits the range to the
 * visible window. AxisFormat and AxisDecimals derive the axis labels from that range.
 */
#include "current_core.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

QStringList Utf8List(std::initializer_list<const char*> items) {
  QStringList list;
  for (const char* s : items) list << QString::fromUtf8(s);
  return list;
}

// Indexed by the bit number in BannerText's word; a null entry is a bit that is not reported.
const char* const ErrorTexts[16] = {nullptr,
                                    "Сбой часов. ",
                                    nullptr,
                                    "Поврежден калибровочный файл. ",
                                    "Внутренняя ошибка. ",
                                    nullptr,
                                    nullptr,
                                    "Цикл обновления энергии. ",
                                    "Ошибка обмена с DSP. ",
                                    "Ошибка DSP. ",
                                    "Ошибка EEPROM калибровки. ",
                                    "Ошибка EEPROM основного. ",
                                    nullptr,
                                    nullptr,
                                    "Ошибка ПЗУ. ",
                                    "Ошибка ОЗУ. "};

// Indexed by the voltage bits, where a set bit means voltage present: bit 0 for A, bit 1 for B,
// bit 2 for C. Index 3 has A and B, so C is named; 7 has no entry and must not be looked up.
const char* const MissingVoltage[7] = {
    "Нет напряжения по фазам 'A','B','C'. ", "Нет напряжения по фазам 'B','C'. ", "Нет напряжения по фазам 'A','C'. ",
    "Нет напряжения по фазе 'C'. ",          "Нет напряжения по фазам 'A','B'. ", "Нет напряжения по фазе 'B'. ",
    "Нет напряжения по фазе 'A'. "};

QString Fault(int code) {
  // Only the low three bits count, and 0 and 7 name no phase.
  switch (code & 7) {
    case 1:
    case 6: return QStringLiteral("Ошибка подключения по фазе 'A'.  ");
    case 2:
    case 5: return QStringLiteral("Ошибка подключения по фазе 'B'.  ");
    case 3:
    case 4: return QStringLiteral("Ошибка подключения по фазе 'C'.  ");
    default: return QString();
  }
}

// A byte outside its table is shown as its number, so nothing is hidden from the engineer.
QString Lookup(uint8_t b, std::initializer_list<const char*> texts) {
  // BatteryText(2) gives "50%" and BatteryText(7) gives "(7)".
  if (b < texts.size()) return QString::fromUtf8(texts.begin()[b]);
  return QStringLiteral("(%1)").arg(b);
}

}  // namespace

QString QuadrantText(uint8_t b) { return Lookup(b, {"P+,Q+", "P-,Q+", "P-,Q-", "P+,Q-"}); }
QString SeasonText(uint8_t b) { return Lookup(b, {"осень-зима", "весна-лето"}); }
QString BatteryText(uint8_t b) { return Lookup(b, {"0%", "25%", "50%", "75%", "100%"}); }
bool BatteryAlarm(uint8_t b) { return b == 0; }

QString WiringMessage(int voltageBits, uint8_t status, uint16_t showExt) {
  QString text;
  // Phase order and connection are judged only with all three voltages present. showExt enables
  // each text: 1 missing voltage, 2 phase order, 4 connection. Status 0x09 with showExt 6 gives
  // the order text followed by the one for phase A.
  if ((voltageBits & 7) == 7) {
    if ((status & 0x08) && (showExt & 2)) text = QStringLiteral("Неправильное чередование фаз. ");
    if (showExt & 4) text += Fault(status);
  } else if (showExt & 1) {
    text = QString::fromUtf8(MissingVoltage[voltageBits & 7]);
  }
  return text;
}

QString BannerText(uint16_t word, const QString& message) {
  QString text = message;
  // Texts follow in bit order: 0x0102 adds the clock error (bit 1), then the DSP exchange error
  // (bit 8).
  for (int bit = 0; bit < 16; ++bit)
    if (((word >> bit) & 1u) && ErrorTexts[bit]) text += QString::fromUtf8(ErrorTexts[bit]);
  return text;
}

const QStringList& ChartTypeItems() {
  static const QStringList items = Utf8List({"Напряжения", "Токи", "Мощность активная пофазно",
                                             "Мощность реактивная пофазно", "Коэффициенты мощности",
                                             "Мощность активная суммарная", "Мощность реактивная суммарная"});
  return items;
}

bool ChartTypeUsesPhases(int index) { return index < 5; }

int ChartTypeQuantity(int index) {
  // The two total charts share the quantities of the per-phase ones: 5 gives 2 and 6 gives 3. An
  // index outside the list gives 2.
  static const int quantity[7] = {0, 1, 2, 3, 4, 2, 3};
  return index >= 0 && index < 7 ? quantity[index] : 2;
}

void TTrend::Reset(const std::array<bool, 4>& active) {
  for (auto& p : FPoints) p.clear();
  FActive = active;
  FLastX = 0;
  FMin = FMax = 0;
}

std::array<bool, 4> TTrend::Add(double x, const std::array<double, 4>& y) {
  std::array<bool, 4> dropped{};
  for (int s = 0; s < 4; ++s) {
    if (!FActive[s]) continue;
    // A full series loses its oldest point before the new one is added, and the result tells the
    // caller which series did, so that a copy of the points can follow.
    if (int(FPoints[s].size()) >= Cap) {
      FPoints[s].pop_front();
      dropped[s] = true;
    }
    FPoints[s].push_back({x, y[s]});
  }
  // Set before Fit, whose window ends at this point.
  FLastX = x;
  Fit();
  return dropped;
}

void TTrend::Fit() {
  double lo = std::numeric_limits<double>::infinity();
  double hi = -lo;
  const double from = FLastX - WindowMs;
  for (int s = 0; s < 4; ++s) {
    if (!FActive[s]) continue;
    // Every point is looked at: after the meter's clock went back, points dated after the newest
    // one are off screen, and older ones may be on it again.
    for (const TPoint& p : FPoints[s]) {
      if (p.X < from || p.X > FLastX) continue;
      lo = std::min(lo, p.Y);
      hi = std::max(hi, p.Y);
    }
  }
  // Still true only when no point fell inside the window, since lo starts at plus infinity and hi
  // at minus infinity.
  if (lo > hi) {
    FMin = FMax = 0;
    return;
  }
  if (hi - lo < FStep) {
    // Values that the display format cannot tell apart: a band around them, 0.01 % of the value
    // but never less than one step, so a flat line (also at 0) sits in the middle.
    const double mid = (lo + hi) / 2;
    // At a steady 230 with a step of 0.01 the half band is 0.023, giving 229.977 to 230.023; at 0
    // it is the step itself.
    const double half = std::max(std::fabs(mid) * 0.0001, FStep);
    FMin = mid - half;
    FMax = mid + half;
    return;
  }
  FMin = lo;
  FMax = hi;
}

QString TTrend::AxisFormat() const {
  // Whole parts decide: 9.99 counts as 9 and keeps three decimals, -12.7 counts as 12 and gets
  // two.
  const double m = std::max(std::fabs(std::trunc(FMin)), std::fabs(std::trunc(FMax)));
  if (m < 10) return QStringLiteral("0.000");
  if (m < 100) return QStringLiteral("0.00");
  if (m < 1000) return QStringLiteral("0.0");
  return QStringLiteral("0");
}

int TTrend::AxisDecimals(int ticks) const {
  const QString format = AxisFormat();
  // The digits after "0.": "0.000" gives 3 and "0" gives 0.
  int decimals = format.size() > 2 ? int(format.size()) - 2 : 0;
  if (ticks < 2 || !(FMax > FMin)) return decimals;
  const double interval = (FMax - FMin) / (ticks - 1);
  // Decimals are added until neighbouring labels differ, up to 12. From 229.977 to 230.023 with 5
  // ticks the interval is 0.0115: one decimal shows 230.0 twice, two give 229.98, 229.99, 230.00,
  // 230.01 and 230.02. Comparing neighbours is enough because the values rise.
  for (; decimals < 12; ++decimals) {
    QString previous;
    bool distinct = true;
    for (int i = 0; i < ticks && distinct; ++i) {
      const QString label = QString::number(FMin + i * interval, 'f', decimals);
      distinct = label != previous;
      previous = label;
    }
    if (distinct) break;
  }
  return decimals;
}
