// The test meter's tariff schedule: a write lands where the read of its index finds it, the
// commits of versions 500 to 599, and refusals of what the meter does not have.
#include <gtest/gtest.h>

#include "metersim.h"
#include "wire.h"

using wire::Bytes;

namespace {

struct TariffMeter : ::testing::Test {
  metersim::MeterSim sim;
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(sim.LoadFixtureText("address 1\nread 30 = zeros:48\nread 54 0 0 1 = zeros:31\n"
                                    "read 55 0 0 1 = dt:2027-01-01T00:00:00\nread 71 = zeros:31\nread 72 = zeros:48\n",
                                    &error))
        << error;
    EXPECT_EQ(Status({31, 0, 0, '4', '7', '1', '5', '8', '2', '6', '3'}), 0);
  }
  Bytes Ask(Bytes body) {
    const Bytes ans = sim.HandleFrame(wire::Plain(1, body));
    return ans.size() < 6 ? Bytes{} : Bytes(ans.begin() + 3, ans.end() - 2);
  }
  uint8_t Status(Bytes body) {
    const Bytes a = Ask(std::move(body));
    return a.empty() ? 0xEE : a[0];
  }
  static Bytes Write(uint8_t param, uint8_t sub, Bytes data) {
    Bytes body{16, param, sub};
    body.insert(body.end(), data.begin(), data.end());
    return body;
  }
};

TEST_F(TariffMeter, WrittenZonesAndMonthsAreReadBackByTheirIndex) {
  EXPECT_EQ(Status(Write(30, 14, Bytes(48, 0x0C))), 0);
  EXPECT_EQ(Ask({3, 30, 0, 0, 14}), [] { Bytes b{0}; b.resize(49, 0x0C); return b; }());
  EXPECT_EQ(Ask({3, 30, 0, 0, 13}), Bytes(49, 0));  // the other seasons keep theirs
  EXPECT_EQ(Status(Write(54, 1, Bytes(31, 3))), 0);
  EXPECT_EQ(Ask({3, 54, 0, 0, 1})[31], 3);
  EXPECT_EQ(Status(Write(55, 1, {0, 0, 0, 15, 1, 27})), 0);
  EXPECT_EQ(Ask({3, 55, 0, 0, 1}), (Bytes{0, 0, 0, 0, 15, 1, 27}));
}

TEST_F(TariffMeter, CommitsAndRefusals) {
  EXPECT_EQ(Status({16, 71, 255}), 0);
  EXPECT_EQ(Status({16, 72, 255}), 0);
  EXPECT_EQ(Status({16, 72, 255, 1}), 3);          // a commit carries no data
  EXPECT_EQ(Status(Write(72, 8, Bytes(48, 1))), 3);  // seven seasons only
  EXPECT_EQ(Status(Write(30, 1, Bytes(47, 1))), 3);  // a whole season or nothing
  EXPECT_EQ(Status(Write(73, 1, Bytes(48, 1))), 2);  // no read of 73: this meter has none
  EXPECT_EQ(Status(Write(31, 1, Bytes(48, 1))), 2);
  EXPECT_EQ(Status({32, 0, 0}), 0);
  EXPECT_EQ(Status(Write(30, 1, Bytes(48, 1))), 4);  // access first
}

}  // namespace
