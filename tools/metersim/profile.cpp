/*
 * Computes load-profile answers from the slice's start time alone, so the same slice reads the
 * same each time and nothing is stored. ParseProfileLine switches the generator on and notes
 * damaged times; ProfileAnswer then turns month, day and slot into a start time and appends slices
 * from there. The slice length comes from the model's answer for parameter 41, which therefore
 * also sets the range of slots.
 */
#include "profile.h"

#include "model.h"

namespace metersim {

namespace {

// Active import per slice by hour of the day: a household-like day.
constexpr int kShape[24] = {120, 110, 100, 100, 110, 150, 250, 380, 420, 400, 380, 370,
                            360, 370, 380, 390, 420, 480, 520, 500, 420, 300, 200, 150};

int PeriodMinutes(const MeterModel& m) {
  const AnswerEntry* setup = m.Find(3, 41, {});
  if (!setup || setup->status || setup->data.size() < 2) return 30;
  return (setup->data[1] & 0x02) ? 15 : 30;
}

// The most recent date with this month and day, not after the meter's today.
QDate SliceDate(int month, int day, const QDate& today) {
  // Requests carry no year. Going back four years lets 29 February find its last leap year; a day
  // that never exists, such as month 0, ends as an invalid date.
  for (int year = today.year(); year >= today.year() - 4; --year) {
    const QDate d(year, month, day);
    if (d.isValid() && d <= today) return d;
  }
  return {};
}

void PutSlice(Bytes& out, const QDateTime& start, bool compact) {
  const ProfileCounts c = ProfileSliceCounts(start);
  // Low byte first: 436 goes out as B4 01.
  auto put16 = [&out](uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
  };
  put16(c.aPlus);
  if (compact) return;
  put16(c.aMinus);
  put16(c.rPlus);
  put16(c.rMinus);
}

}  // namespace

ProfileCounts ProfileSliceCounts(const QDateTime& start) {
  const int h = start.time().hour(), quarter = start.time().minute() / 15, d = start.date().day();
  ProfileCounts c;
  // For 08:30 on the 12th: 420 + 2 * 2 + 12 = 436, and rPlus is then 109.
  c.aPlus = uint16_t(kShape[h] + 2 * quarter + d);
  c.aMinus = uint16_t(h >= 11 && h < 15 ? 10 * (h - 10) : 0);
  c.rPlus = uint16_t(c.aPlus / 4);
  c.rMinus = uint16_t(d % 3 + start.date().month());
  return c;
}

bool ParseProfileLine(const std::vector<std::string>& w, ProfileGenerator& g, std::string* why) {
  g = {};
  g.enabled = true;
  if (w.size() == 1) return true;
  if (w[1] != "damaged" || w.size() < 3) {
    if (why) *why = "profile [damaged HH:MM ...]";
    return false;
  }
  for (size_t k = 2; k < w.size(); ++k) {
    const QTime t = QTime::fromString(QString::fromStdString(w[k]), QStringLiteral("HH:mm"));
    if (!t.isValid()) {
      if (why) *why = "bad time '" + w[k] + "' (HH:MM expected)";
      return false;
    }
    // Kept as the minute a slice starts, so 08:30 is 510; a time between slice starts, such as
    // 08:10, matches none.
    g.damaged.insert(t.hour() * 60 + t.minute());
  }
  return true;
}

std::optional<std::pair<uint8_t, Bytes>> ProfileAnswer(const MeterModel& m, uint8_t command,
                                                       uint8_t parameter, const Bytes& args,
                                                       const QDateTime& meterNow) {
  if (!m.profile.enabled || (command != 3 && command != 4) || (parameter != 36 && parameter != 40))
    return std::nullopt;
  constexpr uint8_t kNoArgument = 3, kDamaged = 5;
  const int period = PeriodMinutes(m);
  const bool compact = args.size() > 0 && (args[0] & 0x80);
  const int month = args.size() > 0 ? args[0] & 0x7F : 0;
  const int day = args.size() > 1 ? args[1] : 0;
  const int slot = args.size() > 2 ? args[2] : 0;
  const QDate date = SliceDate(month, day, meterNow.date());
  // Slots count from 0, up to 47 with 30-minute slices and 95 with 15-minute ones.
  if (!date.isValid() || slot >= 24 * 60 / period) return std::pair<uint8_t, Bytes>{kNoArgument, {}};

  // Both block forms fill 48 bytes: 24 slices of two bytes or 6 of eight.
  const int count = parameter == 36 ? 1 : compact ? 24 : 6;
  // The meter's own clock: every day has all its slots, whatever the host's summer time does.
  QDateTime t(date, QTime(0, 0).addSecs(slot * period * 60), Qt::UTC);
  Bytes out;
  for (int i = 0; i < count; ++i, t = t.addSecs(period * 60)) {
    // One damaged slice refuses the whole block, dropping the slices already collected.
    if (m.profile.damaged.count(t.time().hour() * 60 + t.time().minute()))
      return std::pair<uint8_t, Bytes>{kDamaged, {}};
    PutSlice(out, t, compact);
  }
  return std::pair<uint8_t, Bytes>{0, out};
}

}  // namespace metersim
