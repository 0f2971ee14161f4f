// The calendar tab in-process against the test meter: what a Read shows can always be written
// back, whatever year bytes the meter reported.
#include "berlin_time.h"
#include "frame_calendar.h"
#include "meter_tab_test.h"
#include "qstring_print.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// The PC's clock is 15 March 2026 (TMeterTabTest).
class CalendarFrame : public TMeterTabTest {
 protected:
  // A meter of `version` whose holiday records are `holidays` (fixture lines).
  void Start(const char* version, const std::string& holidays,
             const char* winter = "read 28 = dt:2026-10-25T03:00:00") {
    const QString path = dir.filePath(QStringLiteral("calendar.meter"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("serial 20014455\naddress 1\nversion ") + version +
            "\nread 0 = 01 01\nread 17 = \"TEST-3PH 5(10)A \"\nread 18 = \"20014455  \"\n"
            "read 27 = dt:2026-03-29T02:00:00\n" + winter + "\n" + QByteArray::fromStdString(holidays));
    f.close();
    ASSERT_NO_FATAL_FAILURE(StartMeter(path.toStdString().c_str()));
  }
  // The requests of the holidays, the seasons and the session from the `from`th on.
  QStringList Log(size_t from) const {
    QStringList out;
    for (const QString& line : RequestLog(from))
      if (line.startsWith(QLatin1String("3/29")) || line.startsWith(QLatin1String("3/70")) ||
          line.startsWith(QLatin1String("16/")) || line.startsWith(QLatin1String("32/")))
        out << line;
    return out;
  }
};

// Read then Write: the meter's own months go back, with the year index of each as a byte.
TEST_F(CalendarFrame, WhatWasReadIsWrittenBack) {
  const struct {
    const char* what;
    const char* version;
    std::string holidays;
    QStringList written;  // the holiday and session requests of the Write
  } cases[] = {
      // Versions 500..599 take the months without a year index; this meter still holds last
      // year's January ("янв 25").
      {"5.20 with last year's January", "5.20", "read 70 = u32:0 u8:26 00\nread 70 0 0 1 = u32:67 u8:25 00\n"
                                                "read 70 1 0 1 = u32:67 u8:25 00\n",
       [] {
         QStringList l{"16/70 1 67 0 0 0 25"};
         for (int m = 2; m <= 12; ++m) l << QStringLiteral("16/70 %1 0 0 0 0 26").arg(m);
         return l << "16/70 255" << "32/0 0";
       }()},
      // A meter whose calendar was never set answers zero records: year byte 0.
      {"4.00 never set", "4.00", "read 29 = zeros:6\n",
       [] {
         QStringList l;
         for (int m = 1; m <= 12; ++m) l << QStringLiteral("3/29 230 0 %1").arg(m);  // 2000 - 2026 as a byte
         return l << "32/0 0";
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Start(c.version, c.holidays);
    auto* frame = new TFrameCalendar(&sheet);
    frame->Read();
    const size_t from = sim.Requests().size();
    frame->Write();
    EXPECT_EQ(Log(from), c.written);
    EXPECT_TRUE(prompter.boxes.empty());
    delete frame;
    Device.Disconnect();  // the next case loads its own meter on the same port
  }
}

// After "forbid" the meter reports the winter date with year byte 100: 30 October 2100.
TEST_F(CalendarFrame, TheForbidWinterDateIsShownSavedAndWrittenAs2100) {
  Start("4.00", "read 29 = u32:0 u8:26 00\n", "read 28 = dt:2100-10-30T03:00:00");
  auto* frame = new TFrameCalendar(&sheet);
  frame->Read();
  EXPECT_EQ(frame->dtWinterDate->date(), QDate(2100, 10, 30));
  EXPECT_EQ(frame->dtWinterDate->text(), "30 октября 2100 г.");
  const QString saved = dir.filePath(QStringLiteral("CAL.txt"));
  frame->SaveToFile(saved);
  QFile f(saved);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_TRUE(f.readAll().contains("30.10.2100 03:00:00"));

  frame->rgWriteModeItems->button(3)->click();
  const size_t from = sim.Requests().size();
  frame->Write();
  EXPECT_TRUE(Log(from).contains("16/28 0 0 0 3 30 10 100")) << Log(from).join(QLatin1Char('\n')).toStdString();
}

// The meter's switch is at the hours a PC in Berlin skips (29 March 2026, 02:00-03:00) and
// repeats (25 October 2026, 02:00-03:00): shown, saved, loaded and written back as read.
TEST_F(CalendarFrame, SeasonsInTheHoursThePcSkipsOrRepeatsGoBackAsRead) {
  const TBerlinTime berlin;
  Start("4.00", "read 29 = u32:0 u8:26 00\n", "read 28 = dt:2026-10-25T02:30:00");
  auto* frame = new TFrameCalendar(&sheet);
  frame->Read();
  EXPECT_EQ(frame->dtSummerDate->date(), QDate(2026, 3, 29));
  EXPECT_EQ(frame->dtSummerTime->text(), "02:00:00");
  EXPECT_EQ(frame->dtWinterDate->date(), QDate(2026, 10, 25));
  EXPECT_EQ(frame->dtWinterTime->text(), "02:30:00");

  const QString saved = dir.filePath(QStringLiteral("CAL.txt"));
  frame->SaveToFile(saved);
  QFile f(saved);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray text = f.readAll();
  EXPECT_TRUE(text.contains("29.03.2026 02:00:00")) << text.toStdString();
  EXPECT_TRUE(text.contains("25.10.2026 02:30:00")) << text.toStdString();

  frame->dtSummerTime->setTime(QTime(5, 0));
  frame->dtWinterTime->setTime(QTime(5, 0));
  frame->LoadFromFile(saved);
  EXPECT_TRUE(prompter.boxes.empty());
  EXPECT_EQ(frame->dtSummerTime->text(), "02:00:00");
  EXPECT_EQ(frame->dtWinterTime->text(), "02:30:00");

  frame->rgWriteModeItems->button(3)->click();
  const size_t from = sim.Requests().size();
  frame->Write();
  const QStringList written = Log(from);
  EXPECT_TRUE(written.contains("16/27 0 0 0 2 29 3 26")) << written.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(written.contains("16/28 0 0 30 2 25 10 26")) << written.join(QLatin1Char('\n')).toStdString();
  delete frame;
}

}  // namespace

// A month's year is one byte above 2000: a day past 2255 cannot become a holiday under another
// year, and the control does not offer it.
TEST_F(CalendarFrame, ClicksPastTheLastYearByteChangeNothing) {
  auto* frame = new TFrameCalendar(&sheet);
  const TCalendarData before = frame->Data();
  for (const QDate& d : {QDate(2300, 1, 5), QDate(2300, 1, 5)}) frame->MonthCalendarClick(d);
  EXPECT_EQ(frame->Data().Months, before.Months);
  for (const QDate& d : {QDate(2255, 1, 5), QDate(2255, 1, 5)}) frame->MonthCalendarClick(d);
  EXPECT_EQ(frame->Data().Months[0][4], 255);
  EXPECT_EQ(frame->MonthCalendar->maximumDate(), QDate(2255, 12, 31));
  delete frame;
}
