// The power tab's decoding and texts.
#include "power_core.h"

#include "berlin_time.h"
#include "fake_meter.h"
#include "qstring_print.h"

#include <gtest/gtest.h>


namespace {

// Turns the point of an expected number into the separator the cells are shown with.
QString Sep(QString text) { return text.replace(QLatin1Char('.'), DisplayDecimalSeparator()); }

TEST(Power, PeriodBitAndItsTitles) {
  // The two inputs are complements: only bit 1 of the second byte set gives 15 minutes, every bit
  // except that one gives 30. No other bit may matter. The explicit length keeps the leading zero
  // byte, which would otherwise end the string.
  EXPECT_EQ(DecodePowerPeriod(AnswerOf(QByteArray("\x00\x02", 2))), 15);
  EXPECT_EQ(DecodePowerPeriod(AnswerOf(QByteArray("\xFF\xFD", 2))), 30);
  EXPECT_THROW(DecodePowerPeriod(AnswerOf(QByteArray("\x02", 1))), Exception);
  EXPECT_EQ(CurrentPeriodTitle(15), "Тек.15 мин");
  EXPECT_EQ(PreviousPeriodTitle(30), "Пред.30 мин");
  EXPECT_EQ(PowerHeader(15, 0, 1), "Максимальные 15-ти минутные значения мощности (кВт)");
  EXPECT_EQ(PowerHeader(30, 3, 2), "Максимальные получасовые значения мощности (Мвар)");
  EXPECT_EQ(AverageHeader(0), "Усредненные значения мощности (Вт,вар)");
  EXPECT_EQ(MaxReportTitle("активная импорт (P+)", 0, 1), "Максимальная активная импорт (P+) мощность (кВт)");
}

TEST(Power, SixAverageValuesFromFourAndShortAnswersRefused) {
  const QByteArray bytes = F32({1.5f, 0.25f, -2, 3});
  const auto v = DecodeAverageValues(AnswerOf(bytes), 6);
  // The meter sends four floats; the last two values are sums of pairs: 1.5 + 0.25 = 1.75 and -2 +
  // 3 = 1.
  EXPECT_EQ(std::vector<float>(v.begin(), v.end()), std::vector<float>({1.5f, 0.25f, -2, 3, 1.75f, 1}));
  // Each answer is one byte short: 15 of 16 here, and below three of the four value bytes after
  // the time.
  EXPECT_THROW(DecodeAverageValues(AnswerOf(bytes.left(15)), 6), Exception);
  EXPECT_THROW(DecodePowerMaximum(AnswerOf(MeterTime(QDateTime(QDate(2026, 1, 1), QTime())) + QByteArray(3, 0))),
               Exception);
}

TEST(Power, AverageRequestsInColumnOrder) {
  const struct {
    int column, param, index;
  } cases[] = {{1, 6, 0}, {2, 6, 255}, {3, 5, 0}, {4, 5, 255}, {5, 5, 254}, {13, 5, 246}};
  // Columns 1 and 2 use parameter 6, the later ones parameter 5, and each step back lowers the
  // index modulo 256. Column 13 is ten steps after column 3: 256 - 10 = 246.
  for (const auto& c : cases) {
    EXPECT_EQ(AverageRequest(c.column).Param, c.param) << c.column;
    EXPECT_EQ(AverageRequest(c.column).Index, c.index) << c.column;
  }
  // The longer timeout applies to a band of values; 499 and 600 lie outside it on either side.
  EXPECT_EQ(AverageTimeout(550), 8000);
  EXPECT_EQ(AverageTimeout(499), 0);
  EXPECT_EQ(AverageTimeout(600), 0);
  EXPECT_FALSE(AverageLongLayout(323));
  EXPECT_TRUE(AverageLongLayout(324));
}

TEST(Power, ThreeMinuteTitlesWrapPastTheHour) {
  QStringList titles;
  // Columns 3 to 13 give eleven titles. From minute 0 the step back must lead to 57, not to -3.
  for (int m = 0, col = 3; col < AverageLongColumns; ++col, m = PreviousThreeMinute(m)) titles << ThreeMinuteTitle(m);
  EXPECT_EQ(titles, QStringList({"3 мин от 0", "3 мин от 57", "3 мин от 54", "3 мин от 51", "3 мин от 48",
                                 "3 мин от 45", "3 мин от 42", "3 мин от 39", "3 мин от 36", "3 мин от 33",
                                 "3 мин от 30"}));
}

TEST(Power, MaximumRows) {
  TDisplayFormat f;
  f.KI = 2;
  f.KU = 10;
  f.PowerUnit = 1;
  f.PowerFormat = 3;
  const struct {
    QDateTime when;
    float value;
    int tariff, period;
    QStringList cells;
  } cases[] = {
      {QDateTime(QDate(2026, 3, 4), QTime(23, 45)), 1500, 0, 30,
       {"Март/2026", "Всего", "04-03-26", "23:45 - 00:15", Sep("30.000")}},
      {QDateTime(QDate(2025, 12, 31), QTime(10, 15)), 12.5f, 4, 15,
       {"Декабрь/2025", "D", "31-12-25", "10:15 - 10:30", Sep("0.250")}},
  };
  // The value is multiplied by both ratios and divided by 1000 for kW: 1500 × 2 × 10 ÷ 1000 = 30
  // and 12.5 × 20 ÷ 1000 = 0.25. Tariff 0 is the total and 4 is D. A span that crosses midnight
  // keeps the date of its start.
  for (const auto& c : cases) {
    const QByteArray bytes = MeterTime(c.when) + F32({c.value});
    const TPowerMaximum max = DecodePowerMaximum(AnswerOf(bytes));
    EXPECT_EQ(MaximumRowTexts(max, c.tariff, c.period, f), c.cells);
  }
}

// The meter's clock has every half hour of a day once; Berlin's clock skips or repeats 02:00-03:00.
TEST(Power, MaximumTimeSpansOnClockChangeDays) {
  const TBerlinTime berlin;
  TDisplayFormat f;
  const struct {
    QDate Date;
    QTime Time;
    int Period;
    const char* Span;
  } cases[] = {
      {QDate(2026, 3, 29), QTime(1, 30), 30, "01:30 - 02:00"},
      {QDate(2026, 3, 29), QTime(2, 0), 30, "02:00 - 02:30"},
      {QDate(2026, 3, 29), QTime(2, 45), 15, "02:45 - 03:00"},
      {QDate(2026, 10, 25), QTime(2, 30), 30, "02:30 - 03:00"},
      {QDate(2026, 10, 25), QTime(1, 45), 15, "01:45 - 02:00"},
  };
  for (const auto& c : cases) {
    // Qt::UTC matters: in Berlin local time 02:00 on 29 March does not exist, and QDateTime could
    // not hold it unchanged.
    const QByteArray bytes = MeterTime(QDateTime(c.Date, c.Time, Qt::UTC)) + F32({1});
    const QStringList cells = MaximumRowTexts(DecodePowerMaximum(AnswerOf(bytes)), 0, c.Period, f);
    EXPECT_EQ(cells[2], c.Date.toString("dd-MM-yy")) << c.Span;
    EXPECT_EQ(cells[3], c.Span);
  }
}

TEST(Power, ChoiceTexts) {
  EXPECT_EQ(PowerDirectionItems()[3], "реактивная экспорт ( Q-)");
  EXPECT_EQ(PowerTarifItemsBase()[1], "по одному тарифу");
  EXPECT_EQ(PowerUnitItems()[1], "кВт (квар)");
  // The first argument is the direction, the second the unit: direction 1 is active power,
  // direction 2 reactive.
  EXPECT_EQ(PowerUnitText(1, 0), "Вт");
  EXPECT_EQ(PowerUnitText(2, 1), "квар");
  // The corner title and one title for each of the six values, with the two sums last.
  EXPECT_EQ(AverageRowTitles().size(), 7);
  EXPECT_EQ(AverageRowTitles()[5], "Активная P±");
}

}  // namespace
