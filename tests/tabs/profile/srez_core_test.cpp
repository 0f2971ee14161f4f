// The load profile without widgets: range rules and checks, request bytes, slice answers,
// the scales and patterns, summary rows, the read loop's refusals, and section [srez].
#include "srez_core.h"
#include "srez_read.h"

#include "clock.h"
#include "exception.h"
#include "fake_meter.h"
#include "ini_file.h"
#include "meter_clock.h"
#include "qstring_print.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Used for expected values only; dates and slot times have fixed separators and are compared as
// written.
QString Sep(QString text) { return text.replace(QLatin1Char('.'), DisplayDecimalSeparator()); }
// On the meter's wall clock, as the profile keeps its times.
QDateTime At(int d, int h, int m, int s = 0, int month = 3) { return MeterWallClock(QDate(2026, month, d), QTime(h, m, s)); }

// Packs each value as 16 bits, low byte first, as the answers carry them: 0x8001 becomes 01 80.
// Higher bits are dropped.
QByteArray Words(std::initializer_list<int> values) {
  QByteArray out;
  for (int v : values) {
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
  }
  return out;
}

// ---- range

TEST(SrezRange, StopAt59SecondsIncludesItsHalfHour) {
  struct Case {
    QDateTime stop, expected;
  } cases[] = {
      {At(14, 23, 59, 59), At(15, 0, 0)},  // a past day's end: the slot 23:30 - 00:00 is read
      {At(14, 14, 47, 0), At(14, 14, 30)},
      {At(14, 14, 29, 59), At(14, 14, 30)},
      {At(14, 14, 29, 58), At(14, 14, 0)},
      {At(14, 14, 0, 0), At(14, 14, 0)},
  };
  // The results are those of adding one second and rounding down to the half hour: 14:29:59
  // becomes 14:30, but 14:29:58 becomes 14:00.
  for (const Case& c : cases) EXPECT_EQ(SrezStop(c.stop), c.expected) << c.stop.toString().toStdString();
  // The start is only rounded down, so the half hour it falls in is read whole.
  EXPECT_EQ(SrezStart(At(14, 9, 44, 59)), At(14, 9, 30));
}

TEST(SrezRange, OldestSliceByPeriodInCalendarMonths) {
  // Two calendar months back for 30-minute slices, one for 15-minute slices. A day the month lacks
  // becomes its last one: 31 March goes to 28 February.
  EXPECT_EQ(SrezOldest(At(31, 10, 0), 30), At(31, 10, 0, 0, 1));
  EXPECT_EQ(SrezOldest(At(31, 10, 0), 15), At(28, 10, 0, 0, 2));
}

TEST(SrezRequest, IndexBytesWithSlotAndCompactBit) {
  // The bytes are month, day and slot, the slot being the minutes since midnight divided by the
  // period: 10:30 is 630 ÷ 30 = 21. The compact form adds 0x80 to the month, so December becomes
  // 0x8C.
  struct Case {
    QDateTime t;
    int period;
    bool compact;
    std::array<uint8_t, 3> expected;
  } cases[] = {
      {At(14, 0, 0), 30, false, {3, 14, 0}},     {At(14, 23, 30), 30, false, {3, 14, 47}},
      {At(14, 10, 30), 30, false, {3, 14, 21}},  {At(14, 23, 45), 15, false, {3, 14, 95}},
      {At(14, 10, 15), 15, false, {3, 14, 41}},  {At(14, 10, 30), 30, true, {0x83, 14, 21}},
      {QDateTime(QDate(2026, 12, 31), QTime(12, 0)), 15, true, {0x8C, 31, 48}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SrezRequestIndex(c.t, c.period, c.compact), c.expected) << c.t.toString().toStdString();
}

// ---- answers

TEST(SrezAnswer, NormalSlicesAreUnsignedCounts) {
  const QByteArray bytes = Words({0xFFFF, 1, 0x8000, 7, 10, 20, 30, 40});
  const auto slices = DecodeSrezSlices({reinterpret_cast<const uint8_t*>(bytes.constData()), 16}, false, 2, 40);
  ASSERT_EQ(slices.size(), 2u);
  EXPECT_EQ(slices[0].APlus, 65535);
  EXPECT_EQ(slices[0].RPlus, 32768);
  // The two sums come first, then the four directions. 65535 + 1 gives 65536, which no longer fits
  // 16 bits, hence the wider type.
  EXPECT_EQ(SrezSeriesCounts(slices[0]), (std::array<int64_t, 6>{65536, 32775, 65535, 1, 32768, 7}));
  EXPECT_EQ(slices[1].RMinus, 40);
}

TEST(SrezAnswer, CompactSliceIsTheUnsignedActiveImportAlone) {
  // 0x8001 taken as signed and widened would read as A- = R+ = R- = 65535.
  const QByteArray bytes = Words({0x8001, 5});
  // A compact slice takes two bytes instead of eight, so these four bytes hold two slices.
  const auto slices = DecodeSrezSlices({reinterpret_cast<const uint8_t*>(bytes.constData()), 4}, true, 2, 40);
  EXPECT_EQ(SrezSeriesCounts(slices[0]), (std::array<int64_t, 6>{0x8001, 0, 0x8001, 0, 0, 0}));
  EXPECT_EQ(slices[1].APlus, 5);
}

TEST(SrezAnswer, ShortAnswersAreRefused) {
  // One byte short of the 48 that six normal slices or 24 compact ones need. Five normal slices
  // take 40, and the seven bytes left over are ignored.
  const QByteArray bytes(47, '\1');
  const TMeterAnswer answer{reinterpret_cast<const uint8_t*>(bytes.constData()), 47};
  EXPECT_THROW(DecodeSrezSlices(answer, false, 6, 40), Exception);
  EXPECT_THROW(DecodeSrezSlices(answer, true, 24, 40), Exception);
  EXPECT_EQ(DecodeSrezSlices(answer, false, 5, 40).size(), 5u);  // a block cut by the stop
  EXPECT_THROW(DecodeSrezMode({reinterpret_cast<const uint8_t*>(bytes.constData()), 3}), Exception);
}

TEST(SrezAnswer, ModeFromParameter41) {
  // A 02 in the second byte selects 15 minutes. An 08 there means compact only with 01 in the last
  // byte, and not when 04 is set as well, as in 0C.
  struct Case {
    QByteArray bytes;
    int period;
    bool compact;
  } cases[] = {
      {QByteArray::fromHex("00000000"), 30, false}, {QByteArray::fromHex("00020000"), 15, false},
      {QByteArray::fromHex("00080001"), 30, true},  {QByteArray::fromHex("000A0001"), 15, true},
      {QByteArray::fromHex("000C0001"), 30, false}, {QByteArray::fromHex("00080002"), 30, false},
  };
  for (const Case& c : cases) {
    const TSrezMode m = DecodeSrezMode({reinterpret_cast<const uint8_t*>(c.bytes.constData()), 4});
    EXPECT_EQ(m.Period, c.period) << c.bytes.toHex().toStdString();
    EXPECT_EQ(m.Compact, c.compact) << c.bytes.toHex().toStdString();
  }
}

// ---- scales and patterns

TEST(SrezScale, MeterFormatAndOwnChoices) {
  TDisplayFormat f;
  f.KI = 2;
  f.KU = 10;
  f.EnergyUnit = 1;
  f.EnergyFormat = 1;
  f.PowerUnit = 0;
  f.PowerFormat = 6;  // pattern 8 would name a unit text
  // The 500 enters the scales as 0.5, and KI × KU adds a factor of 20. Power is energy per slice
  // times the slices in an hour, here 60 ÷ 15 = 4.
  const TSrezSetup s = MakeSrezSetup({15, false}, 500, f);
  EXPECT_DOUBLE_EQ(s.EnergyScale, 0.5 * 20 / 1000);
  EXPECT_DOUBLE_EQ(s.PowerScale, 0.5 * 20 * 4);
  EXPECT_EQ(s.EnergyPattern, 3);
  // The pattern is the format plus 2, held at 7: format 1 gives 3, and format 6 would give 8.
  EXPECT_EQ(s.PowerPattern, 7);

  // Choices left at their defaults show the meter's own units and patterns; only the kind is
  // changed first.
  TSrezChoices c;
  TSrezDisplay d = SrezDisplay(s, c);
  EXPECT_EQ(d.Header, "Срезы энергии(кВт·ч,квар·ч)");
  EXPECT_EQ(d.FileKey, "S_E");
  c.Kind = 1;
  d = SrezDisplay(s, c);
  EXPECT_EQ(d.Header, "'Срезы' мощности(Вт,вар)");
  EXPECT_EQ(d.Hint, "Вычисляются из срезов энергии");
  EXPECT_EQ(d.FileKey, "S_P");
  EXPECT_EQ(d.Pattern, 7);
  // Now the tab's own unit and pattern apply, without the transformer factor: 0.5 ÷ 1,000,000 × 4.
  // Setting Koef below brings back the 20.
  c = {1, false, false, 2, 5};
  d = SrezDisplay(s, c);
  EXPECT_DOUBLE_EQ(d.Scale, 0.5 / 1e6 * 4);
  EXPECT_EQ(d.Pattern, 5);
  EXPECT_EQ(d.Header, "'Срезы' мощности(МВт,Мвар)");
  c.Koef = true;
  EXPECT_DOUBLE_EQ(SrezDisplay(s, c).Scale, 0.5 * 20 / 1e6 * 4);
}

// ---- summary rows

TEST(SrezSummary, SumsAndMaximaWithTheirFirstSlice) {
  TSrezProfile p;
  p.Add(At(14, 10, 0), {3, 1, 0, 0});
  p.Add(At(14, 10, 30), {5, 0, 0, 0});
  p.Add(At(14, 11, 0), {5, 1, 0, 0});
  p.Close(At(14, 11, 30));
  // The order is that of SrezSeriesCounts: the active sum, A+ and R- are ticked, and each row has
  // two leading cells before its values.
  const TSrezDirections ticked{true, false, true, false, false, true};
  auto rows = SrezSummaryRows(p, 0, ticked, 0.5, 2, 1800);
  ASSERT_EQ(rows.size(), 1u);
  // The active counts add up to 4 + 5 + 6 = 15, times 0.5 is 7.50; A+ alone gives 13 × 0.5 = 6.50.
  EXPECT_EQ(rows[0], (QStringList{"Сумма:", "", Sep("7.50"), Sep("6.50"), Sep("0.00")}));
  rows = SrezSummaryRows(p, 1, ticked, 0.5, 2, 1800);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (QStringList{"Максимум", "", Sep("3.00"), Sep("2.50"), Sep("0.00")}));
  EXPECT_EQ(rows[1], (QStringList{"Дата макс.", "", "14-03-26", "14-03-26", "14-03-26"}));
  // Of equal maxima the first slice counts: A+ reaches 5 at 10:30 and again at 11:00, and R-, zero
  // throughout, names 10:00.
  EXPECT_EQ(rows[2], (QStringList{"Время макс.", "", "11:00 - 11:30", "10:30 - 11:00", "10:00 - 10:30"}));
  EXPECT_EQ(SrezSlotText(At(14, 23, 30), 1800), "23:30 - 00:00");
  EXPECT_EQ(SrezSlotText(At(14, 23, 45), 900), "23:45 - 00:00");
}

// ---- the read loop against a meter in memory

class SrezRead : public ::testing::Test {
 protected:
  // Keeps what the read hands over, in order. The closing time stays invalid until Close is
  // called, which tells a finished read from one that broke off.
  class Sink : public TSrezSink {
   public:
    int begins = 0;
    std::vector<std::pair<QDateTime, TSrezSlice>> slices;
    QDateTime closed;
    void Begin() override { ++begins; }
    void AddSlice(const QDateTime& t, const TSrezSlice& s) override { slices.emplace_back(t, s); }
    void Close(const QDateTime& stop) override { closed = stop; }
  };
  void SetUp() override {
    meter.SetAny(41, QByteArray::fromHex("00000000"));
    meter.SetAny(24, QByteArray::fromHex("e8030000e8030000"));
    meter.SetAny(52, DisplayRecord(true, 1, 1, {1, 1, 0, 1, 2, 0, 0, 1, 0, 3}));
    // The time is turned into bytes here, so a test that changes meterNow must set this answer
    // again.
    meter.SetAny(32, MeterTime(meterNow));
    // These 48 bytes serve as six normal slices or 24 compact ones, and each block request gets
    // the same ones.
    meter.SetAny(40, Words({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}));
    meter.SetAny(36, Words({100, 0, 50, 0}));
  }
  void Read(const QDateTime& start, const QDateTime& stop, int maxFrame = 255) {
    ReadSrezProfile(meter, maxFrame, start, stop, setup, sink);
  }
  // Returns the message of a failed read, or an empty text when the read went through.
  std::string ErrorOf(const QDateTime& start, const QDateTime& stop) {
    try {
      Read(start, stop);
    } catch (const Exception& e) {
      return e.Message().toStdString();
    }
    return {};
  }
  int Count(int param) const { return meter.Count(param); }

  // Five and twenty minutes past ten differ, but lie in the same half hour, which is what the
  // clock check compares.
  QDateTime meterNow = At(15, 10, 5);
  platform::FakeClock clock{At(15, 10, 20)};
  TFakeMeter meter;
  Sink sink;
  TSrezSetup setup;
};

TEST_F(SrezRead, RangeAndClockChecksWithTheirTexts) {
  struct Case {
    QDateTime start, stop;
    const char* text;
  } cases[] = {
      {At(14, 10, 0), At(14, 10, 29), SrezStartAfterStopText},
      {At(14, 10, 0), At(14, 10, 0), SrezStartAfterStopText},
      {At(14, 0, 0), At(15, 10, 30), SrezStopBeyondClockText},
      {At(14, 10, 0, 0, 1), At(14, 0, 0), SrezStartTooOldText},  // 2 months and 1 day back
      {At(15, 9, 30, 0, 1), At(14, 0, 0), SrezStartTooOldText},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorOf(c.start, c.stop), c.text) << c.start.toString().toStdString();
    // Refused ranges never reach Begin, so what the sink already shows is not wiped.
    EXPECT_EQ(sink.begins, 0);
  }
  // Exactly the oldest half hour is still in the archive; the stop may be the meter's half hour.
  EXPECT_EQ(ErrorOf(At(15, 10, 0, 0, 1), At(15, 10, 0, 0, 1).addSecs(1800)), "");
  EXPECT_EQ(ErrorOf(At(15, 9, 30), At(15, 10, 0)), "");
}

TEST_F(SrezRead, HalfHoursOfTheClocksMustAgree) {
  // Two minutes apart, but in different half hours.
  meterNow = At(15, 10, 31);
  meter.SetAny(32, MeterTime(meterNow));
  clock.FNow = At(15, 10, 29);
  EXPECT_EQ(ErrorOf(At(14, 0, 0), At(14, 1, 0)), SrezClockMismatchText);
  EXPECT_EQ(Count(40), 0);
}

TEST_F(SrezRead, FifteenMinuteMeterKeepsOneMonth) {
  meter.SetAny(41, QByteArray::fromHex("00020000"));
  EXPECT_EQ(ErrorOf(At(15, 9, 30, 0, 2), At(14, 0, 0)), SrezStartTooOldText);
  // Exactly one month back is accepted, and the half hour from 10:00 holds two quarter-hour
  // slices.
  EXPECT_EQ(ErrorOf(At(15, 10, 0, 0, 2), At(15, 10, 30, 0, 2)), "");
  EXPECT_EQ(setup.Period, 15);
  EXPECT_EQ(sink.slices.size(), 2u);
  // Slot 40 is 10:00 counted in quarter hours, 600 ÷ 15.
  EXPECT_EQ(meter.log.back(), (TFakeMeter::Key{40, 2, 15, 40}));
}

TEST_F(SrezRead, MeterKindWithoutArchiveReadsNothing) {
  meter.kind = 3;
  EXPECT_EQ(ReadSrezProfile(meter, 255, At(14, 0, 0), At(14, 1, 0), setup, sink), TSrezOutcome::NoArchive);
  // The kind is checked before the first request, and the result is an outcome, not an exception.
  EXPECT_TRUE(meter.log.empty());
}

// Status 2 leaves 30 minutes and the normal form in force; status 4 ends the read.
TEST_F(SrezRead, ModeRefusedWithStatus2KeepsTheDefaults) {
  meter.RefuseAny(41, 2);
  Read(At(14, 0, 0), At(14, 1, 0));
  EXPECT_EQ(setup.Period, 30);
  EXPECT_FALSE(setup.Compact);
  meter.RefuseAny(41, 4);
  EXPECT_THROW(Read(At(14, 0, 0), At(14, 1, 0)), TDeviceException);
}

TEST_F(SrezRead, BlockRefusalsSwitchToSingleSlicesAtThatSlice) {
  for (int status : {2, 3, 5}) {
    meter.log.clear();
    sink.slices.clear();
    // Slot 6 is 03:00, where the second block of six starts. The first block has been delivered by
    // then and is not asked for again.
    meter.Refuse(40, 3, 14, 6, status);
    Read(At(14, 0, 0), At(14, 5, 0));
    EXPECT_EQ(Count(40), 2) << status;  // 00:00 and 03:00, refused
    EXPECT_EQ(Count(36), 4) << status;  // 03:00 .. 04:30
    ASSERT_EQ(sink.slices.size(), 10u);
    // The sixth slice of the block starts at its 21st word, 5 × 4 + 1; the next slice, with 100,
    // comes from parameter 36.
    EXPECT_EQ(sink.slices[5].second.APlus, 21);
    EXPECT_EQ(sink.slices[6].first, At(14, 3, 0));
    EXPECT_EQ(sink.slices[6].second.APlus, 100);
    EXPECT_EQ(sink.closed, At(14, 5, 0));
  }
  meter.Refuse(40, 3, 14, 6, 4);
  sink = Sink();
  EXPECT_THROW(Read(At(14, 0, 0), At(14, 5, 0)), TDeviceException);
  // Another status is no reason to try single slices: the six slices already handed over stay, and
  // the sink is not closed.
  EXPECT_EQ(sink.slices.size(), 6u);
  EXPECT_FALSE(sink.closed.isValid());
}

TEST_F(SrezRead, SmallFramesReadSingleSlicesAndStatus5GivesZeros) {
  // For a single slice status 5 gives zeros and the read goes on with the next slot, while status
  // 3 below ends it.
  meter.Refuse(36, 3, 14, 1, 5);
  Read(At(14, 0, 0), At(14, 1, 30), 104);
  EXPECT_EQ(Count(40), 0);
  EXPECT_EQ(Count(36), 3);
  ASSERT_EQ(sink.slices.size(), 3u);
  EXPECT_EQ(SrezSeriesCounts(sink.slices[1].second), (std::array<int64_t, 6>{}));
  EXPECT_EQ(sink.slices[2].second.RPlus, 50);
  meter.Refuse(36, 3, 14, 1, 3);
  EXPECT_THROW(Read(At(14, 0, 0), At(14, 1, 30), 50), TDeviceException);
}

TEST_F(SrezRead, CompactBlocksOf24UpToTheStop) {
  meter.SetAny(41, QByteArray::fromHex("00080001"));
  Read(At(14, 0, 0), At(14, 13, 0));
  // 13 hours are 26 half hours: a block of 24 and a second request at slot 24, of which only two
  // slices are used.
  EXPECT_EQ(Count(40), 2);
  EXPECT_EQ(meter.log[meter.log.size() - 2], (TFakeMeter::Key{40, 0x83, 14, 0}));
  EXPECT_EQ(meter.log.back(), (TFakeMeter::Key{40, 0x83, 14, 24}));
  ASSERT_EQ(sink.slices.size(), 26u);
  EXPECT_EQ(sink.slices[25].second.APlus, 2);
  EXPECT_EQ(sink.slices[25].second.AMinus, 0);
}

TEST_F(SrezRead, ShortBlockEndsTheReadWithTheShortAnswerError) {
  meter.SetAny(40, Words({1, 2, 3}));
  EXPECT_THROW(Read(At(14, 0, 0), At(14, 1, 0)), Exception);
  // Two normal slices need 16 bytes and six came. The length is checked before the block is handed
  // over, so not even part of it reaches the sink.
  EXPECT_TRUE(sink.slices.empty());
  EXPECT_FALSE(sink.closed.isValid());
}

// ---- settings

TEST(SrezSettings, DefaultsOutOfRangeAndRoundTrip) {
  QTemporaryDir dir;
  TIniFile ini(dir.filePath(QStringLiteral("velmar.cfg")));
  // Enpow 2 and msur 3 are out of range and come back as 0, frmt 7 as 3. Keys that were not
  // written, such as Fect, take their defaults.
  ini.WriteInteger(QStringLiteral("srez"), QStringLiteral("enpow"), 2);
  ini.WriteInteger(QStringLiteral("srez"), QStringLiteral("msur"), 3);
  ini.WriteInteger(QStringLiteral("srez"), QStringLiteral("frmt"), 7);
  ini.WriteBool(QStringLiteral("srez"), QStringLiteral("rm"), false);
  TSrezSettings s = LoadSrezSettings(ini);
  EXPECT_EQ(s.Enpow, 0);
  EXPECT_EQ(s.Msur, 0);
  EXPECT_EQ(s.Frmt, 3);
  EXPECT_TRUE(s.Fect);
  EXPECT_EQ(s.Directions, (TSrezDirections{true, true, true, true, true, false}));
  // The values go by position: Enpow, Fect, Msur, Frmt, Koef, then the directions. Each differs
  // from what was loaded above, so a field that is not saved shows up.
  s = {1, false, 2, 6, false, {false, true, false, false, true, false}};
  SaveSrezSettings(ini, s);
  const TSrezSettings back = LoadSrezSettings(ini);
  EXPECT_EQ(back.Enpow, 1);
  EXPECT_FALSE(back.Fect);
  EXPECT_EQ(back.Msur, 2);
  EXPECT_EQ(back.Frmt, 6);
  EXPECT_FALSE(back.Koef);
  EXPECT_EQ(back.Directions, s.Directions);
}

}  // namespace
