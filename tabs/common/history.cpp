/*
 * Steps date labels back through the history, formats dates by pattern and maps a refused request
 * to an action. NextOlderPeriod changes the caller's label in place, while HistoryFailureAction
 * only returns a decision; carrying it out is left to the caller.
 */
#include "history.h"

#include "month_names.h"

namespace {

QString Two(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

}  // namespace

QDateTime StepBack(THistoryStep step, const QDateTime& date) {
  switch (step) {
    case THistoryStep::Year: return date.addYears(-1);
    // Qt shortens the day to fit the month: 31 March becomes 28 or 29 February, and the next step
    // keeps that shorter day.
    case THistoryStep::Month: return date.addMonths(-1);
    case THistoryStep::Day: return date.addDays(-1);
  }
  return date;
}

bool NextOlderPeriod(QDateTime& label, THistoryStep step, const QDateTime& release) {
  // The test comes before the step, so one label may fall before the release. With a release on 15
  // March, 1 April moves to 1 March and returns true; the next call returns false.
  if (label < release) return false;
  label = StepBack(step, label);
  return true;
}

QString FormatDatePattern(const QString& pattern, const QDateTime& dt) {
  const QDate date = dt.date();
  const QTime time = dt.time();
  QString out;
  for (int i = 0; i < pattern.size();) {
    const auto at = [&](const char* token) { return pattern.mid(i, int(qstrlen(token))) == QLatin1String(token); };
    // Longer tokens are tried first; otherwise "yyyy" would match "yy" twice and print 2024 as
    // "2424".
    if (at("yyyy")) {
      out += QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
      i += 4;
    } else if (at("mmmm")) {
      out += LongMonthName(date.month());
      i += 4;
    } else if (at("yy")) {
      out += Two(date.year() % 100);
      i += 2;
    } else if (at("dd")) {
      out += Two(date.day());
      i += 2;
    } else if (at("mm")) {
      out += Two(date.month());
      i += 2;
    } else if (at("hh")) {
      out += Two(time.hour());
      i += 2;
    } else if (at("nn")) {
      out += Two(time.minute());
      i += 2;
    } else {
      out += pattern[i++];
    }
  }
  return out;
}

QString FormatDatePattern(const QString& pattern, const QDate& date) {
  return FormatDatePattern(pattern, QDateTime(date, QTime(0, 0)));
}

THistoryFailure HistoryFailureAction(int code, bool firstRow, int tariff, THistoryRefusalRules rules) {
  // Done before the switch, so the status follows the first-row rule of 5 and the tariff no longer
  // matters.
  if (code == 3 && rules.ArgumentIsNoData) code = 5;
  switch (code) {
    case 2: return rules.NotCountedBox ? THistoryFailure::ErrorNotCounted : THistoryFailure::PassOn;
    case 3: return tariff == 0 ? THistoryFailure::QuietEnd : THistoryFailure::PassOn;
    case 5: return firstRow ? THistoryFailure::WarnNoData : THistoryFailure::QuietEnd;
  }
  return THistoryFailure::PassOn;
}

QString NoDataText(const QString& reportTitle) {
  return QStringLiteral("В счетчике отсутствуют данные об\n'") + reportTitle + QStringLiteral("'");
}
