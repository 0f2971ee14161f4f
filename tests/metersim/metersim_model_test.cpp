// The test meter's frames and meter model, driven frame by frame without a link.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "berlin_time.h"
#include "metersim.h"
#include "wire.h"

using wire::Bytes;

namespace {

const char* kFixture = R"(
serial 12345678
address 5
password 0 11111111
password 1 22222222
version 3.24            # parameter 20
read 0 = 01 01
read 24 = u32:1000 u16:1000 00 00
read 15 0 = dt:2026-01-02T03:04:05 u16:0x0012 04 00
read 15 255 = dt:2026-01-01T00:00:00 u16:0x8000 00 00
status 3 15 254 = 5
read 30 = 11 22 33
read 30 2 = 44 55
read 41 = 11 22 33
read 17 = "Счетчик" 00
answer 107 0 = 01 02
clear 1 = 1
read 1 0 0 = i32:1000 i32:-1 i32:3 i32:4
)";

struct Meter : ::testing::Test {
  metersim::MeterSim sim;
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(sim.LoadFixtureText(kFixture, &error)) << error;
  }
  // Plain request to address 5; returns [status, data...] after checking the answer frame.
  Bytes Ask(Bytes body) {
    const Bytes req = wire::Plain(5, body);
    const Bytes ans = sim.HandleFrame(req);
    EXPECT_GE(ans.size(), 6u);
    if (ans.size() < 6) return {};
    EXPECT_TRUE(wire::CrcOk(ans, false));
    EXPECT_EQ(ans[0], 5);
    EXPECT_EQ(ans[1], body[0]);
    EXPECT_EQ(ans[2], body[1]);
    return Bytes(ans.begin() + 3, ans.end() - 2);
  }
  uint8_t Status(Bytes body) {
    Bytes a = Ask(std::move(body));
    return a.empty() ? 0xEE : a[0];
  }
};

TEST(Crc, CheckValuesOfBothForms) {
  const Bytes check{'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(wire::Crc(check, check.size()), 0x4B37);
  const Bytes plain = wire::WithCrc(check, false);
  const Bytes header = wire::WithCrc(check, true);
  EXPECT_EQ(plain[9], 0x4B);
  EXPECT_EQ(plain[10], 0x37);
  EXPECT_EQ(header[9], 0xB4);
  EXPECT_EQ(header[10], 0xC8);
  EXPECT_EQ(metersim::Crc16(check.data(), check.size()), 0x4B37);
}

TEST_F(Meter, ReadsAnswerByParameterAndIndex) {
  EXPECT_EQ(Ask({3, 20, 0, 0, 0}), (Bytes{0, '3', '.', '2', '4', 0}));
  EXPECT_EQ(Ask({3, 15, 0, 0, 0}), (Bytes{0, 5, 4, 3, 2, 1, 26, 0x12, 0x00, 4, 0}));
  EXPECT_EQ(Ask({3, 15, 255, 0, 0}), (Bytes{0, 0, 0, 0, 1, 1, 26, 0x00, 0x80, 0, 0}));
  EXPECT_EQ(Ask({3, 15, 254, 0, 0}), Bytes{5});  // status only
  EXPECT_EQ(Ask({3, 15, 253, 0, 0}), Bytes{2});  // nothing stored: parameter not available
  // The most specific entry wins; index bytes not given match anything.
  EXPECT_EQ(Ask({3, 30, 2, 9, 9}), (Bytes{0, 0x44, 0x55}));
  EXPECT_EQ(Ask({3, 30, 7, 0, 0}), (Bytes{0, 0x11, 0x22, 0x33}));
  // Command 4 falls back to the command 3 answers; other commands answer their own entries.
  EXPECT_EQ(Ask({4, 0, 0, 0, 0}), (Bytes{0, 1, 1}));
  EXPECT_EQ(Ask({107, 0, 0, 0, 0}), (Bytes{0, 1, 2}));
  EXPECT_EQ(Status({99, 0, 0, 0, 0}), 1);  // function not available
  // Texts are Windows-1251; numbers little-endian.
  EXPECT_EQ(Ask({3, 17, 0, 0, 0}), (Bytes{0, 0xD1, 0xF7, 0xE5, 0xF2, 0xF7, 0xE8, 0xEA, 0}));
  EXPECT_EQ(Ask({3, 1, 0, 0, 0}),
            (Bytes{0, 0xE8, 0x03, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 3, 0, 0, 0, 4, 0, 0, 0}));
  // The serial number parameter follows the serial when the fixture gives none.
  EXPECT_EQ(Ask({3, 18, 0, 0, 0}), (Bytes{0, '1', '2', '3', '4', '5', '6', '7', '8', ' ', ' '}));
}

TEST_F(Meter, ClockFollowsSourceAndOffset) {
  const QDateTime base(QDate(2026, 12, 31), QTime(23, 59, 58));
  sim.SetClockSource([base] { return base; });
  EXPECT_EQ(Ask({3, 32, 0, 0, 0}), (Bytes{0, 58, 59, 23, 31, 12, 26}));
  sim.SetClockOffset(3);
  EXPECT_EQ(Ask({3, 32, 0, 0, 0}), (Bytes{0, 1, 0, 0, 1, 1, 27}));
  sim.SetClock(QDateTime(QDate(2009, 12, 31), QTime(23, 59, 58)));
  EXPECT_EQ(Ask({3, 32, 0, 0, 0}), (Bytes{0, 58, 59, 23, 31, 12, 9}));
}

TEST_F(Meter, WritesNeedAccessAndChangeLaterReads) {
  // Without access: unauthorised, nothing changes.
  EXPECT_EQ(Status({16, 41, 0, 0xAA}), 4);
  EXPECT_EQ(Ask({3, 41, 0, 0, 0}), (Bytes{0, 0x11, 0x22, 0x33}));
  // A wrong password is status 3; the right one opens access at its level.
  EXPECT_EQ(Status({31, 0, 0, '1', '1', '1', '1', '1', '1', '1', '2'}), 3);
  EXPECT_EQ(sim.AccessLevel(), -1);
  EXPECT_EQ(Status({31, 0, 0, '1', '1', '1', '1', '1', '1', '1', '1'}), 0);
  EXPECT_EQ(sim.AccessLevel(), 0);
  EXPECT_EQ(Status({16, 41, 0, 0xAA}), 0);
  EXPECT_EQ(Ask({3, 41, 0, 0, 0}), (Bytes{0, 0xAA, 0x22, 0x33}));
  EXPECT_EQ(Status({16, 41, 3, 0x01, 0x02}), 0);  // a sub-index of its own
  EXPECT_EQ(Ask({3, 41, 3, 0, 0}), (Bytes{0, 1, 2}));
  // The clock write moves the clock; the password write changes the password.
  sim.SetClockSource([] { return QDateTime(QDate(2026, 6, 1), QTime(12, 0, 0)); });
  EXPECT_EQ(Status({16, 32, 2, 10, 20, 13, 2, 6, 26}), 0);
  EXPECT_EQ(Ask({3, 32, 0, 0, 0}), (Bytes{0, 10, 20, 13, 2, 6, 26}));
  EXPECT_EQ(Status({16, 37, 1, 'a', 'b', 'c', 'd', ' ', ' ', ' ', ' '}), 0);
  EXPECT_EQ(sim.Password(1), "abcd    ");
  // Command 32 ends the session: writes are refused again.
  EXPECT_EQ(Status({32, 0, 0}), 0);
  EXPECT_EQ(sim.AccessLevel(), -1);
  EXPECT_EQ(Status({16, 41, 0, 0xBB}), 4);
}

TEST_F(Meter, AdditionalPasswordWritesOnlyItsParameters) {
  EXPECT_EQ(Status({31, 0, 1, '2', '2', '2', '2', '2', '2', '2', '2'}), 0);
  EXPECT_EQ(sim.AccessLevel(), 1);
  EXPECT_EQ(Status({16, 21, 0, 9}), 0);   // network address
  EXPECT_EQ(Status({16, 30, 0, 9}), 4);   // tariff zones
  EXPECT_EQ(Status({30, 1, 0}), 4);       // clears need the main password
  // Its own password it may change, the main one not.
  EXPECT_EQ(Status({16, 37, 0, 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'}), 4);
  EXPECT_EQ(sim.Password(0), "11111111");
  EXPECT_EQ(Status({16, 37, 1, '3', '3', '3', '3', '3', '3', '3', '3'}), 0);
  EXPECT_EQ(sim.Password(1), "33333333");
  // The main password at level 1 is wrong.
  EXPECT_EQ(Status({31, 0, 1, '1', '1', '1', '1', '1', '1', '1', '1'}), 3);
}

TEST_F(Meter, ForcedPasswordCheckStatusOpensNothing) {
  sim.SetAnswer(31, 0, {1}, {}, 5);  // the additional level answers "data block damaged"
  EXPECT_EQ(Status({31, 0, 1, '2', '2', '2', '2', '2', '2', '2', '2'}), 5);
  EXPECT_EQ(sim.AccessLevel(), -1);
  EXPECT_EQ(Status({31, 0, 0, '1', '1', '1', '1', '1', '1', '1', '1'}), 0);
  EXPECT_EQ(sim.AccessLevel(), 0);
}

TEST_F(Meter, ClearZeroesItsParametersOnlyWithAccess) {
  EXPECT_EQ(Status({30, 1, 0}), 4);
  EXPECT_EQ(Ask({3, 1, 0, 0, 0}).size(), 17u);
  EXPECT_EQ(Status({31, 0, 0, '1', '1', '1', '1', '1', '1', '1', '1'}), 0);
  EXPECT_EQ(Status({30, 1, 0}), 0);
  EXPECT_EQ(Ask({3, 1, 0, 0, 0}), Bytes(17, 0));
  EXPECT_EQ(Ask({3, 15, 0, 0, 0})[0], 0);  // other parameters stay
  EXPECT_NE(Ask({3, 15, 0, 0, 0})[7], 0);
}

TEST_F(Meter, AnswersOnlyItsAddressOrTheCommonOne) {
  EXPECT_TRUE(sim.HandleFrame(wire::Plain(6, {3, 20, 0, 0, 0})).empty());
  const Bytes a = sim.HandleFrame(wire::Plain(0, {3, 20, 0, 0, 0}));
  ASSERT_GE(a.size(), 6u);
  EXPECT_EQ(a[0], 0);
  // A frame with a wrong CRC gets no answer and is logged as bad.
  Bytes bad = wire::Plain(5, {3, 20, 0, 0, 0});
  bad.back() ^= 1;
  EXPECT_TRUE(sim.HandleFrame(bad).empty());
  const auto log = sim.Requests();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_FALSE(log[2].crcOk);
  EXPECT_EQ(log[2].raw, bad);
  EXPECT_EQ(log[0].answeredBy, 0);
  EXPECT_EQ(log[1].answeredBy, 1);
}

TEST_F(Meter, HeaderFormWithNumericAddressAndExtendedProtocol) {
  // Numeric address, plain protocol: FF 7F 02 00 addr ...
  Bytes req = wire::Header({3, 20, 0, 0, 0}, false, "", 5);
  Bytes ans = sim.HandleFrame(req);
  EXPECT_TRUE(wire::CrcOk(ans, true));
  EXPECT_EQ(Bytes(ans.begin(), ans.begin() + 8), (Bytes{0xFF, 0x7F, 0x02, 0x00, 5, 3, 20, 0}));
  // Extended protocol: the answer carries its own length and the request's sequence number.
  req = wire::Header({3, 24, 0, 0, 0}, true, "", 5, 0x42);
  ans = sim.HandleFrame(req);
  ASSERT_EQ(ans.size(), 5u + 2 + 3 + 8 + 2);
  EXPECT_TRUE(wire::CrcOk(ans, true));
  EXPECT_EQ(ans[2], 0x03);
  EXPECT_EQ(ans[3], ans.size());
  EXPECT_EQ(ans[4], 0x42);
  EXPECT_EQ(ans[6], 5);
  EXPECT_EQ(ans[7], 3);
  EXPECT_EQ(ans[9], 0);
  const auto log = sim.Requests();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_TRUE(log[1].headerForm);
  EXPECT_TRUE(log[1].extended);
  EXPECT_EQ(log[1].sequence, 0x42);
  EXPECT_EQ(log[1].parameter, 24);
}

TEST_F(Meter, SerialMaskAddressingAndCollisions) {
  // A mask matching this meter: the answer carries its own serial number, not the mask.
  Bytes ans = sim.HandleFrame(wire::Header({3, 0, 0, 0, 0}, false, "1234????", 0));
  ASSERT_EQ(ans.size(), 18u);  // the length the meter search expects
  EXPECT_TRUE(wire::CrcOk(ans, true));
  EXPECT_EQ(std::string(ans.begin() + 3, ans.begin() + 11), "12345678");
  EXPECT_TRUE(sim.HandleFrame(wire::Header({3, 0, 0, 0, 0}, false, "1235????", 0)).empty());

  // A second meter on the line: a mask both match gives a garbled answer.
  std::string error;
  const size_t second = sim.AddMeter("serial 12399999\nread 0 = 01 01\n", &error);
  ASSERT_EQ(second, 1u) << error;
  ans = sim.HandleFrame(wire::Header({3, 0, 0, 0, 0}, false, "123?????", 0));
  ASSERT_FALSE(ans.empty());
  EXPECT_FALSE(wire::CrcOk(ans, true));
  EXPECT_FALSE(wire::CrcOk(ans, false));
  EXPECT_EQ(sim.Requests().back().answeredBy, 2);
  ans = sim.HandleFrame(wire::Header({3, 0, 0, 0, 0}, false, "1239????", 0));
  EXPECT_TRUE(wire::CrcOk(ans, true));
  EXPECT_EQ(std::string(ans.begin() + 3, ans.begin() + 11), "12399999");
}

TEST(Fixture, ErrorsNameTheLine) {
  metersim::MeterSim sim;
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"serial 1\nbogus 1\n", "line 2: unknown keyword 'bogus'"},
      {"read 300 = 00\n", "line 1: bad parameter '300'"},
      {"read 3 = 0\n", "line 1: bad byte token '0' (hex pairs expected)"},
      {"read 3 = \"open\n", "line 1: unterminated text"},
      {"read 3 1 2 3 4 = 00\n", "line 1: bad index bytes"},
      {"status 3 3 = 0\n", "line 1: status 1..255 expected"},
      {"read 3 00\n", "line 1: '=' expected"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(sim.LoadFixtureText(c.text, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST(Fixture, DataTokens) {
  metersim::MeterSim sim;
  std::string error;
  ASSERT_TRUE(sim.LoadFixtureText(
      "read 1 = 0102 u16:258 u32be:1 i32:-2 f32:1 dt:2009-12-31T23:59:58 zeros:2 ff:1 \"a\\0b\"\n",
      &error))
      << error;
  EXPECT_EQ(sim.Lookup(3, 1, {}).second,
            (Bytes{1, 2, 2, 1, 0, 0, 0, 1, 0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0x80, 0x3F, 58, 59, 23, 31,
                   12, 9, 0, 0, 0xFF, 'a', 0, 'b'}));
}

// The test meter's clock and dates are its wall clock: a PC in Berlin skips 02:00-03:00 on
// 28 March 2027 and repeats it on 31 October 2027, the meter has each minute of them once.
TEST_F(Meter, TimesInThePcsSkippedOrRepeatedHourAreTaken) {
  const TBerlinTime berlin;
  std::string error;
  ASSERT_TRUE(sim.LoadFixtureText(std::string(kFixture) + "read 27 = dt:2027-03-28T02:00:00\n"
                                                          "read 28 = dt:2027-10-31T02:30:00\n",
                                  &error))
      << error;
  EXPECT_EQ(Ask({3, 27, 0, 0, 0}), (Bytes{0, 0, 0, 2, 28, 3, 27}));
  EXPECT_EQ(Ask({3, 28, 0, 0, 0}), (Bytes{0, 0, 30, 2, 31, 10, 27}));

  sim.SetClockSource([] { return QDateTime(QDate(2027, 3, 28), QTime(1, 0)); });
  sim.SetClockOffset(7170);  // 01:59:30 on
  EXPECT_EQ(Ask({3, 32, 0, 0, 0}), (Bytes{0, 30, 59, 2, 28, 3, 27}));
  ASSERT_EQ(Status({31, 0, 0, '1', '1', '1', '1', '1', '1', '1', '1'}), 0);
  EXPECT_EQ(Status({16, 32, 2, 0, 30, 2, 31, 10, 27}), 0);
  EXPECT_EQ(Ask({3, 32, 0, 0, 0}), (Bytes{0, 0, 30, 2, 31, 10, 27}));
}

TEST(Fixture, ShippedFixturesLoad) {
  for (const char* name : {"demo.meter", "basic.meter"}) {
    metersim::MeterSim sim;
    std::string error;
    EXPECT_TRUE(sim.LoadFixtureFile(std::string(METERSIM_FIXTURES) + "/" + name, &error)) << error;
  }
  metersim::MeterSim sim;
  std::string error;
  EXPECT_FALSE(sim.LoadFixtureFile("/nonexistent/x.meter", &error));
  EXPECT_NE(error.find("cannot open"), std::string::npos);
}

TEST(Fixture, IncludeTakesTheNamedFileInPlace) {
  const std::string dir = testing::TempDir();
  std::ofstream(dir + "/part.meter") << "read 40 = 02\n";
  std::ofstream(dir + "/main.meter") << "read 40 = 01\ninclude part.meter\r\nread 41 = 03\n";
  std::ofstream(dir + "/broken.meter") << "include missing.meter\n";
  metersim::MeterSim sim;
  std::string error;
  ASSERT_TRUE(sim.LoadFixtureFile(dir + "/main.meter", &error)) << error;
  EXPECT_EQ(sim.Lookup(3, 40, {}).second, Bytes{2});  // the later line wins
  EXPECT_EQ(sim.Lookup(3, 41, {}).second, Bytes{3});
  EXPECT_FALSE(sim.LoadFixtureFile(dir + "/broken.meter", &error));
  EXPECT_NE(error.find("missing.meter: cannot open"), std::string::npos) << error;
}

TEST(Fixture, DemoMeterServesTheEnergyAndArchiveRequests) {
  metersim::MeterSim sim;
  std::string error;
  ASSERT_TRUE(sim.LoadFixtureFile(std::string(METERSIM_FIXTURES) + "/demo.meter", &error)) << error;
  auto read = [&](uint8_t p, uint8_t a, uint8_t b, uint8_t c) { return sim.Lookup(3, p, {a, b, c}); };
  EXPECT_EQ(read(20, 0, 0, 0).second, (Bytes{'4', '.', '1', '0', 0}));
  EXPECT_EQ(read(52, 0, 0, 0).second.size(), 18u);
  EXPECT_EQ(read(34, 0, 0, 0).second.size(), 18u);
  EXPECT_EQ(read(24, 0, 0, 0).second.size(), 8u);
  EXPECT_EQ(read(19, 0, 0, 0).second.size(), 6u);
  for (uint8_t p : {1, 2, 3, 4, 42, 43, 44})
    for (uint8_t t = 0; t <= 8; ++t) EXPECT_EQ(read(p, 0, t, 0).second.size(), 16u) << int(p);
  EXPECT_EQ(read(2, 256 - 40, 0, 0).first, 3);  // history ends with "argument not available"
  for (uint8_t p : {14, 15, 16})
    for (int i = 0; i < 33; ++i) EXPECT_EQ(read(p, uint8_t(-i), 0, 0).second.size(), 10u);
  // Record 0 of the error archive has no clock failure, so the energy tab's clock check passes.
  EXPECT_EQ(read(15, 0, 0, 0).second[6] & 0x02, 0);
}

}  // namespace
