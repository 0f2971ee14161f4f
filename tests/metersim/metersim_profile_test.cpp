// The test meter's computed load profile: singles and blocks, compact form, slot length,
// damaged slices, and fixture entries that win over it.
#include "metersim.h"
#include "profile.h"

#include <gtest/gtest.h>

namespace {

using metersim::Bytes;

// Every test starts with the clock set and half-hour slots; the one damaged slice, 03:30, makes
// any block that covers it fail.
class MeterSimProfile : public ::testing::Test {
 protected:
  void SetUp() override {
    sim.SetClockSource([] { return QDateTime(QDate(2026, 3, 15), QTime(10, 0)); });
    std::string error;
    ASSERT_TRUE(sim.LoadFixtureText("read 41 = 00 00 00 00\nprofile damaged 03:30\n", &error)) << error;
  }
  metersim::MeterSim sim;
};

// Takes word number i, low byte first: word 3 is bytes 6 and 7. The size must be checked before.
uint16_t Word(const Bytes& b, size_t i) { return uint16_t(b[2 * i] | b[2 * i + 1] << 8); }

TEST_F(MeterSimProfile, SinglesAndBlocksAgree) {
  // The index is month, day, slot: 21 * 30 minutes is 10:30.
  const auto single = sim.Lookup(3, 36, {3, 14, 21});  // 10:30
  ASSERT_EQ(single.first, 0);
  ASSERT_EQ(single.second.size(), 8u);
  const auto c = metersim::ProfileSliceCounts(QDateTime(QDate(2026, 3, 14), QTime(10, 30)));
  EXPECT_EQ(Word(single.second, 0), c.aPlus);
  EXPECT_EQ(Word(single.second, 3), c.rMinus);
  const auto block = sim.Lookup(3, 40, {3, 14, 18});  // 09:00 .. 11:30
  ASSERT_EQ(block.second.size(), 48u);
  // Six slices of 8 bytes from slot 18, so slot 21 is the fourth, at bytes 24 to 31.
  EXPECT_EQ(Bytes(block.second.begin() + 24, block.second.begin() + 32), single.second);
}

TEST_F(MeterSimProfile, CompactBlocksCrossMidnightAndFifteenMinuteSlots) {
  // Loaded again without the damaged slice, since the block below runs across 03:30.
  ASSERT_TRUE(sim.LoadFixtureText("read 41 = 00 00 00 00\nprofile\n"));
  // The high bit on month 3 asks for one word per slice: 24 words, the last for slot 59, 05:30 the
  // next day.
  const auto compact = sim.Lookup(3, 40, {0x83, 14, 36});  // 18:00 .. 05:30 next day
  ASSERT_EQ(compact.first, 0);
  ASSERT_EQ(compact.second.size(), 48u);
  EXPECT_EQ(Word(compact.second, 23),
            metersim::ProfileSliceCounts(QDateTime(QDate(2026, 3, 15), QTime(5, 30))).aPlus);
  EXPECT_EQ(sim.Lookup(3, 36, {3, 14, 48}).first, 3);  // no slot 48 in 30 minutes
  sim.SetRead(41, {0, 2, 0, 0});
  // With 15-minute slots, 95 is 23:45.
  EXPECT_EQ(sim.Lookup(3, 36, {3, 14, 95}).first, 0);
  EXPECT_EQ(sim.Lookup(3, 36, {2, 30, 0}).first, 3);  // no such day
}

TEST_F(MeterSimProfile, DamagedSlicesAndFixtureEntriesFirst) {
  EXPECT_EQ(sim.Lookup(3, 36, {3, 14, 7}).first, 5);
  // Slots 6 to 11 include the damaged 7; the block from 0 ends at slot 5.
  EXPECT_EQ(sim.Lookup(3, 40, {3, 14, 6}).first, 5);
  EXPECT_EQ(sim.Lookup(3, 40, {3, 14, 0}).first, 0);
  sim.SetAnswer(3, 40, {3, 14, 0}, {}, 2);
  EXPECT_EQ(sim.Lookup(3, 40, {3, 14, 0}).first, 2);
  std::string error;
  EXPECT_FALSE(sim.LoadFixtureText("profile damaged 25:00\n", &error));
  EXPECT_NE(error.find("line 1"), std::string::npos);
}

}  // namespace
