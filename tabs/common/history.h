#pragma once
// What the tabs that read the meter's history by date share (energy, power, losses): the label
// date stepped back period by period to the release date, date texts that do not depend on the
// machine's locale, and how a refusal of a history request ends the rows.
#include <QDateTime>
#include <QString>

enum class THistoryStep { Year, Month, Day };
QDateTime StepBack(THistoryStep step, const QDateTime& date);

// History indexes are one byte: the 257th row would read the newest period again.
constexpr int HistoryMaxRows = 256;

// After a row labelled `label`: false when that label already lies before the release date (it
// was the last row), else the label moves one period back.
bool NextOlderPeriod(QDateTime& label, THistoryStep step, const QDateTime& release);

// Date-time pattern of the platform's formatting: "yyyy", "yy", "mmmm" (LongMonthName), "mm",
// "dd", "hh", "nn"; everything else is copied.
QString FormatDatePattern(const QString& pattern, const QDateTime& date);
QString FormatDatePattern(const QString& pattern, const QDate& date);

// What a meter refusal of a history request does.
enum class THistoryFailure { QuietEnd, WarnNoData, ErrorNotCounted, PassOn };
struct THistoryRefusalRules {
  bool NotCountedBox = true;    // status 2: the tab's own box; else passed on
  bool ArgumentIsNoData = false;  // status 3 is treated as 5 (no older data, or none at all)
};
// Status 3 ends quietly at tariff 0 and is passed on at a tariff column; status 5 warns on the
// first row and ends quietly later.
THistoryFailure HistoryFailureAction(int code, bool firstRow, int tariff, THistoryRefusalRules rules = {});
QString NoDataText(const QString& reportTitle);
