/*
 * Runs ReadArhivRecords against a fake meter that logs requests and can refuse chosen ones.
 * Refusal code 5 leaves an empty record and reading goes on; code 4 or a short answer ends it with
 * an exception.
 */
#include "arhiv_read.h"

#include "fake_meter.h"

#include "qstring_print.h"

#include <gtest/gtest.h>

namespace {

TEST(ArhivRead, TwoSetMeterReadsBothSetsAndSkipsDamagedRecords) {
  TFakeMeter meter;
  const QDateTime t(QDate(2025, 12, 1), QTime(8, 0, 0));
  // The general answer comes first; the next lines replace it for one request and refuse the third
  // record.
  meter.SetAny(14, ArhivBytes(t, 0x0002, 0));
  meter.Set(14, 0, 0, 1, ArhivBytes(t, 0x0020, 0));
  meter.Refuse(14, 254, 0, 0, 5);
  TArhivRecordSet sets[2];
  for (auto& s : sets) s.fill(InitialArhivRecord());
  std::vector<int> rows;
  ReadArhivRecords(meter, 14, 340, sets, [&](int row) { rows.push_back(row); });
  EXPECT_EQ(meter.log.size(), 66u);
  EXPECT_EQ(meter.log[1], std::make_tuple(14, 0, 0, 1));
  // 66 requests give 33 calls, one per record, with rows counted from 1.
  EXPECT_EQ(rows.size(), 33u);
  EXPECT_EQ(rows.front(), 1);
  EXPECT_EQ(rows.back(), 33);
  EXPECT_EQ(sets[0][0].Events, 0x0002);
  EXPECT_EQ(sets[1][0].Events, 0x0020);
  EXPECT_EQ(sets[0][2].Events, 0);
  EXPECT_EQ(ArhivTimeText(sets[0][2]), "01-01-00 00:00:00");
  EXPECT_EQ(ArhivTimeText(sets[0][3]), "01-12-25 08:00:00");
}

TEST(ArhivRead, OtherRefusalsStopWithTheRecordsReadSoFar) {
  TFakeMeter meter;
  const QDateTime t(QDate(2025, 12, 1), QTime(8, 0, 0));
  meter.SetAny(15, ArhivBytes(t, 0x0010, 1));
  meter.Refuse(15, 253, 0, 0, 4);
  TArhivRecordSet sets[2];
  for (auto& s : sets) s.fill(TArhivRecord{});
  EXPECT_THROW(ReadArhivRecords(meter, 15, 400, sets, nullptr), TDeviceException);
  // Requests 0, 255 and 254 succeed and 253 is refused, so three records stay filled.
  EXPECT_EQ(meter.log.size(), 4u);
  EXPECT_EQ(sets[0][2].Events, 0x0010);
  EXPECT_EQ(sets[0][3].Events, 0);
  meter.Set(15, 0, 0, 0, QByteArray("\1\2\3", 3));
  EXPECT_THROW(ReadArhivRecords(meter, 15, 400, sets, nullptr), Exception);
}

}  // namespace
