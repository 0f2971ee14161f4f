// The GSM tab's meter sequences against the test meter: records by version gate, the bytes and
// order of a Write, passwords that go only when typed, refusals and the monitor's reads.
#include "gsm_exchange.h"

#include "device.h"
#include "exception.h"
#include "metersim.h"
#include "wait_state.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace gsm;

// Builds one fixture line whose answer is exactly length bytes: an optional little port word, the
// text, then zero padding. Any port of 0 or more is written, while -1 leaves the word out.
std::string Text(int sub, const std::string& text, int length, int port = -1) {
  // Cyrillic in the fixture is UTF-8 and one byte on the wire.
  const int bytes = int(QString::fromStdString(text).size());
  std::string line = "read 69 " + std::to_string(sub) + " = ";
  if (port >= 0) line += "u16:" + std::to_string(port) + " ";
  // The port takes 2 of the length bytes: "smtp.example" with a length of 84 gets 84 - 12 - 2 = 70
  // zeros, and "счетчик" with 82 and no port gets 75.
  return line + "\"" + text + "\" zeros:" + std::to_string(length - bytes - (port >= 0 ? 2 : 0)) + "\n";
}

// Scripts a whole meter as text, so a test can append its own lines to change one answer. Both
// password records hold a plain marker word, which makes it visible if a read ever lets them into
// the model. The rotate lines list successive answers to the same read, separated by bars, and the
// monitor test steps through them.
std::string Fixture(const std::string& version, const std::string& kind = "01 01") {
  return "serial 20014455\naddress 1\nversion " + version + "\nread 0 = " + kind +
         "\nread 18 = \"2001445566\"\nread 68 = \"GSM-MOD2\" 00 05 00 00 02 02\n" + Text(0x85, "internet.example", 82) +
         Text(0x86, "gdata", 82) + Text(0x87, "SCRAMBLED", 82) + Text(0x80, "smtp.example", 84, 2525) +
         Text(0x81, "счетчик", 82) + Text(0x82, "SCRAMBLED", 82) + Text(0x83, "Счетчик 1", 82) +
         Text(0x84, "meter@example", 82) + "read 69 0x88 = u16:10001\n" +
         "read 69 0x89 = u16:300 u16:120 u16:0 u16:10 u16:24 u16:1 u16:60 u16:0\n" +
         Text(0x8A, "ntp.example", 84, 123) + "read 69 0x8B = FD\n" + Text(0, "+79001234567", 81) +
         "read 69 1 = u32:0x00102300 u32:0 u32:0 u32:0x83 u32:0 u32:0 u32:0 00 00\n" + Text(2, "energy@example", 81) +
         "read 69 3 = u32:0x00000200 zeros:26\n" + Text(4, "", 81) + "read 69 5 = zeros:30\n" + Text(6, "", 81) +
         "read 69 7 = zeros:30\n" +
         "rotate 69 0xFF = 05 00 00 00 00 00 | 05 01 00 00 00 00 | 05 80 00 00 00 00\n"
         "rotate 69 0xFD = 18 00 | 98 03\n"
         "rotate 69 0xFE = 65 00 zeros:18 | 65 63 zeros:18\n";
}

// Googletest builds a new object for each test, so each starts with its own simulator and an empty
// request log. Device lives outside the class and is shared, so it has to be disconnected before
// the simulator behind it goes away.
class GsmExchange : public ::testing::Test {
 protected:
  // A failed ASSERT here returns from Start only; the test body still runs on, without a
  // connection.
  void Start(const std::string& fixture) {
    std::string error;
    ASSERT_TRUE(S().LoadFixtureText(fixture, &error)) << error;
    const uint16_t port = S().StartTcp();
    ASSERT_NE(port, 0);
    Device.Connect(QStringLiteral("XPort[1](127.0.0.1,%1,1000,0,2000)").arg(port));
  }
  // Runs before the members are destroyed, so the simulator is still there while Device
  // disconnects.
  void TearDown() override { Device.Disconnect(); }
  // "cmd/sub" of the GSM requests (reads and writes of 69), access and end of session.
  std::vector<std::string> Log() const {
    std::vector<std::string> out;
    // Requests for other parameters, such as the serial number and version, are left out, so
    // expected lists need only the GSM records. The sub-index is in lower-case hex without
    // padding: 0x8A gives "8a" and 0 gives "0".
    for (const auto& r : S().Requests()) {
      if (r.command == 31 || r.command == 32) out.push_back(std::to_string(r.command));
      else if (r.parameter == 69) out.push_back(std::to_string(r.command) + "/" + QString::number(r.Index(0), 16).toStdString());
    }
    return out;
  }
  // Returns the data of the last write to the sub-index, without the sub-index byte itself. The
  // result is empty when no such write was made, which is how tests show that a record was not
  // sent.
  metersim::Bytes Written(uint8_t sub) const {
    metersim::Bytes data;
    for (const auto& r : S().Requests())
      if (r.command == 16 && r.parameter == 69 && !r.args.empty() && r.args[0] == sub)
        data.assign(r.args.begin() + 1, r.args.end());
    return data;
  }
  // The info must come first, because its gates decide which records ReadSettings asks for.
  TGsmMeterInfo Read(TGsmModel& m) {
    const TGsmMeterInfo info = ReadMeterInfo(m);
    ReadSettings(m, info);
    return info;
  }
  metersim::MeterSim& S() const { return *SimHolder; }
  std::unique_ptr<metersim::MeterSim> SimHolder = std::make_unique<metersim::MeterSim>();
};

using Log_t = std::vector<std::string>;

TEST_F(GsmExchange, ReadFillsTheModelAndKeepsNoPassword) {
  Start(Fixture("3.60"));
  TGsmModel m;
  const TGsmMeterInfo info = Read(m);
  EXPECT_EQ(m.FSerialText, QByteArray("2001445566"));
  EXPECT_EQ(SlotText(m.FApn), QStringLiteral("internet.example"));
  EXPECT_EQ(SlotText(m.FSmtpUser), QStringLiteral("счетчик"));
  EXPECT_EQ(SlotText(m.FSenderName), QStringLiteral("Счетчик 1"));
  EXPECT_EQ(m.FSmtpPort, 2525);
  // The log below shows that records 0x87 and 0x82 are read, yet their contents must not reach the
  // model.
  EXPECT_EQ(m.FApnPassword, TTextSlot{});
  EXPECT_EQ(m.FSmtpPassword, TTextSlot{});
  EXPECT_EQ(m.FServerPort, 10001);
  EXPECT_EQ(m.FTimeouts, (std::array<int, 8>{300, 120, 0, 10, 24, 1, 60, 0}));
  EXPECT_EQ(SlotText(m.FNtpServer), QStringLiteral("ntp.example"));
  // The fixture byte FD is a signed offset: 0xFD - 256 = -3.
  EXPECT_EQ(m.FUtcOffset, -3);
  EXPECT_EQ(SlotText(m.FRecipients[0]), QStringLiteral("+79001234567"));
  EXPECT_EQ(m.FProfiles[0].Words[3], 0x83u);
  EXPECT_EQ(ServiceBoxes(info), (TServiceBoxes{true, true, false, true}));
  EXPECT_EQ(SwitchBoxes(m, info), (TSwitchBoxes{true, true, false, true}));
  EXPECT_EQ(Log(), (Log_t{"3/85", "3/86", "3/87", "3/80", "3/81", "3/82", "3/83", "3/84", "3/88", "3/89", "3/8a",
                          "3/8b", "3/0", "3/1", "3/2", "3/3", "3/4", "3/5", "3/6", "3/7"}));
}

TEST_F(GsmExchange, RecordsByVersionGate) {
  const struct {
    const char* version;
    const char* kind;
    Log_t reads;   // beyond the eight text records and the recipients
    Log_t writes;  // likewise
    bool modemBox;
  } cases[] = {
      {"3.50", "01 01", {}, {}, true},
      {"3.51", "01 01", {"3/88", "3/89"}, {"16/88", "16/89"}, false},
      {"3.57", "01 01", {"3/88", "3/89", "3/8a", "3/8b"}, {"16/88", "16/89", "16/8a", "16/8b"}, false},
      {"3.60", "01 01", {"3/88", "3/89", "3/8a", "3/8b"}, {"16/88", "16/89", "16/8a", "16/8b"}, false},
      {"3.00", "03 00", {"3/88", "3/89", "3/8a", "3/8b"}, {"16/88", "16/89", "16/8a", "16/8b"}, false},
  };
  for (const auto& c : cases) {
    // A new simulator for each case keeps earlier writes and requests out of the next one; the
    // Disconnect at the end of the loop comes before this replacement.
    SimHolder = std::make_unique<metersim::MeterSim>();
    Start(Fixture(c.version, c.kind));
    TGsmModel m;
    const TGsmMeterInfo info = Read(m);
    Log_t reads, writes;
    for (const std::string& e : Log()) {
      if (e == "3/88" || e == "3/89" || e == "3/8a" || e == "3/8b") reads.push_back(e);
    }
    EXPECT_EQ(reads, c.reads) << c.version;
    EXPECT_EQ(SwitchBoxes(m, info).Modem, c.modemBox) << c.version;
    if (!info.Gates.Services) {
      // Record 0x89 was not read for this version, so these values are not the meter's, although
      // the fixture holds the same 300 and 10.
      EXPECT_EQ(m.FTimeouts[0], 300);
      EXPECT_EQ(m.FTimeouts[3], 10);
      EXPECT_EQ(ServiceBoxes(info), (TServiceBoxes{true, true, true, false}));
    }
    // Drops the reads, so that the log below holds only what the write causes.
    S().ClearRequests();
    WriteSettings(m, info);
    for (const std::string& e : Log())
      if (e == "16/88" || e == "16/89" || e == "16/8a" || e == "16/8b") writes.push_back(e);
    EXPECT_EQ(writes, c.writes) << c.version;
    Device.Disconnect();
  }
}

TEST_F(GsmExchange, WriteSendsEveryRecordUnderOneAccessInOrder) {
  Start(Fixture("3.60"));
  TGsmModel m;
  const TGsmMeterInfo info = Read(m);
  m.FApn = TextToSlot(QStringLiteral("точка"));
  // Word 0 is below 60 and word 1 below 10, so both are raised, while 0 in word 2 stays. Word 5
  // goes from 0 to 1, and word 6 must not be below it, so it becomes 1 too.
  m.FTimeouts = {30, 5, 0, 10, 24, 0, 0, 0};
  m.FUtcOffset = -5;
  m.FProfiles[1].Words[0] = BitIncomingSms | BitProfileEnabled;  // no direction bit
  S().ClearRequests();
  WriteSettings(m, info);
  // Passwords were not typed: their records are not sent.
  EXPECT_EQ(Log(), (Log_t{"31", "16/85", "16/86", "16/80", "16/81", "16/83", "16/84", "16/88", "16/89", "16/8a",
                          "16/8b", "16/0", "16/1", "16/2", "16/3", "16/4", "16/5", "16/6", "16/7", "32"}));
  metersim::Bytes apn(81, 0);
  const QByteArray ansi = QByteArray::fromHex("f2eef7eae0");
  std::copy(ansi.begin(), ansi.end(), apn.begin());
  EXPECT_EQ(Written(0x85), apn);
  // Eight little-endian words, so 60 goes out as 60, 0. The next line shows that the corrections
  // are also stored in the caller's model.
  EXPECT_EQ(Written(0x89), (metersim::Bytes{60, 0, 10, 0, 0, 0, 10, 0, 24, 0, 1, 0, 1, 0, 0, 0}));
  EXPECT_EQ(m.FTimeouts, (std::array<int, 8>{60, 10, 0, 10, 24, 1, 1, 0}));
  // -5 as one signed byte is 256 - 5 = 0xFB.
  EXPECT_EQ(Written(0x8B), metersim::Bytes{0xFB});
  EXPECT_EQ(Written(0x80).size(), 83u);
  EXPECT_EQ(Written(0x80)[0] | Written(0x80)[1] << 8, 2525);
  EXPECT_EQ(Written(0).size(), 82u);
  // Recipient i, counted from 0, has its address in sub-index 2i and its profile in 2i + 1, so 3
  // is FProfiles[1].
  const metersim::Bytes p1 = Written(3);
  ASSERT_EQ(p1.size(), 30u);
  EXPECT_EQ(p1[1], 0x01);  // bit 8 kept, bit 9 cleared outside recipient 1
  EXPECT_EQ(p1[3], 0x01);  // P+/E+ added
  // The fixture word 0x00102300 has 0x23 as its byte 1, which is bits 8, 9 and 13, and all three
  // survive the write.
  EXPECT_EQ(Written(1)[1], 0x23);  // recipient 1 keeps its incoming-SMS switch
  // What was written reads back.
  TGsmModel again;
  // The new model shares nothing with m, so these values can come only from the meter.
  Read(again);
  EXPECT_EQ(SlotText(again.FApn), QStringLiteral("точка"));
  EXPECT_EQ(again.FUtcOffset, -5);
  EXPECT_EQ(again.FProfiles[1].Words[0], BitProfileEnabled | BitDirectionPlus);
}

TEST_F(GsmExchange, PasswordsGoOnlyWhenTypedAndScrambled) {
  Start(Fixture("3.60"));
  TGsmModel m;
  const TGsmMeterInfo info = Read(m);
  m.FApnPassword = TextToSlot(QStringLiteral("секрет"));
  m.FApnPasswordTyped = true;
  S().ClearRequests();
  WriteSettings(m, info);
  // The key is the serial text that parameter 18 answers, the same one ReadMeterInfo puts in
  // FSerialText.
  const auto expected = ScramblePassword(TextToSlot(QStringLiteral("секрет")), "2001445566", TPasswordKind::Apn);
  EXPECT_EQ(Written(0x87), metersim::Bytes(expected.begin(), expected.end()));
  EXPECT_TRUE(Written(0x82).empty());
  // A write uses up the typed password: both the text and its flag are cleared, so the next write
  // leaves the record alone.
  EXPECT_EQ(m.FApnPassword, TTextSlot{});
  EXPECT_FALSE(m.FApnPasswordTyped);
  // A second Write does not send empty passwords.
  S().ClearRequests();
  WriteSettings(m, info);
  EXPECT_TRUE(Written(0x87).empty());
}

TEST_F(GsmExchange, ARefusalPartWayEndsTheSession) {
  // The added line makes the simulator refuse the write of 0x89 with status 5, after access was
  // opened and several records were taken.
  Start(Fixture("3.60") + "write-status 69 0x89 = 5\n");
  TGsmModel m;
  const TGsmMeterInfo info = Read(m);
  S().ClearRequests();
  try {
    WriteSettings(m, info);
    FAIL() << "no refusal";
  } catch (const TDeviceException& e) {
    EXPECT_EQ(e.Code, 5);
  }
  const Log_t log = Log();
  EXPECT_EQ(log.back(), "32");
  // The refused record is followed directly by the end of session, so 0x8A and the recipients were
  // not attempted.
  EXPECT_EQ(log[log.size() - 2], "16/89");
}

TEST_F(GsmExchange, CancelPartWayEndsTheSession) {
  Start(Fixture("3.60"));
  TGsmModel m;
  const TGsmMeterInfo info = Read(m);
  S().ClearRequests();
  platform::CreateWaitForm();
  QTimer cancel;
  // With interval 0 the timer fires whenever Qt events are processed, which lets the press land
  // inside the running WriteSettings call.
  cancel.setInterval(0);
  // One press, as a user gives it, once the writes are under way.
  bool pressed = false;
  QObject::connect(&cancel, &QTimer::timeout, [this, &pressed] {
    // Waiting for four requests puts the press after access was opened. The pressed flag keeps
    // later ticks from cancelling again while the session is being closed.
    if (pressed || S().RequestCount() < 4 || !WaitForm) return;
    WaitForm->FCancelled = pressed = true;
  });
  cancel.start();
  QString error;
  try {
    WriteSettings(m, info);
  } catch (const Exception& e) {
    error = e.Message();
  }
  // The timer stops before the form is destroyed, since its callback writes to WaitForm.
  cancel.stop();
  platform::DestroyWaitForm();
  EXPECT_EQ(error, CancelledText());
  const Log_t log = Log();
  ASSERT_GE(log.size(), 4u);
  // A full write without passwords logs 20 entries: access, 18 records and the end of session.
  EXPECT_LT(log.size(), 20u);  // it stopped part-way
  EXPECT_EQ(log.back(), "32");
  EXPECT_EQ(S().AccessLevel(), -1);
}

TEST_F(GsmExchange, ValuesOutOfRangeAreRefusedBeforeAccess) {
  Start(Fixture("3.60"));
  TGsmModel m;
  const TGsmMeterInfo info = Read(m);
  // 70000 does not fit a 16-bit port. The check comes before command 31, so a bad value leaves the
  // meter untouched.
  m.FNtpPort = 70000;
  S().ClearRequests();
  EXPECT_THROW(WriteSettings(m, info), Exception);
  EXPECT_TRUE(Log().empty());
}

TEST_F(GsmExchange, ShortAnswersAreRefused) {
  // The test relies on this later line replacing the fixture's own answer for 0x86: 6 bytes
  // instead of 82.
  Start(Fixture("3.60") + "read 69 0x86 = \"gdata\" 00\n");
  TGsmModel m;
  const TGsmMeterInfo info = ReadMeterInfo(m);
  try {
    ReadSettings(m, info);
    FAIL() << "a short record was taken";
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral("69"))) << e.Message().toStdString();
  }
}

TEST_F(GsmExchange, TestTransmissionTimeSyncAndMonitor) {
  Start(Fixture("3.60"));
  const TGsmGates gates = TGsmGates::For(360, 1);
  EXPECT_EQ(PollMonitor(gates).Transmit.Test, 0);
  EXPECT_EQ(PollMonitor(gates).Transmit.Test, 1);  // the module's states progress
  S().ClearRequests();
  StartSpecial(1, 2);
  EXPECT_EQ(Log(), (Log_t{"31", "16/ff", "32"}));
  EXPECT_EQ(Written(0xFF), metersim::Bytes{2});
  TMonitorPoll p = PollMonitor(gates);
  // The two polls above took the states 00 and 01, so without a restart this one would give 0x80.
  EXPECT_EQ(p.Transmit.Test, 0);  // the transmission starts over
  ASSERT_TRUE(p.HaveFlags && p.HaveClock);
  EXPECT_EQ(p.Flags[0], 0x18);
  p = PollMonitor(gates);
  EXPECT_EQ(p.Clock.LastAttempt, 0x63);
  S().ClearRequests();
  StartSpecial(2, 0);
  EXPECT_EQ(Written(0xFE), metersim::Bytes{0xCC});
  EXPECT_EQ(PollMonitor(gates).Clock.LastAttempt, 0);  // the sync starts over
  StartTestTransmission(4);  // no recipient selected: nothing
  S().ClearRequests();
  StartSpecial(0, 0);  // nothing named: access and end only
  EXPECT_EQ(Log(), (Log_t{"31", "32"}));
  RestartModule();
  EXPECT_EQ(PollMonitor(gates).Transmit.Test, 0);
  // The monitor reads by gate.
  S().ClearRequests();
  // Version 356 reads only the transmit state; 357 adds the clock. Neither asks for the channel
  // flags in 0xFD, which the polls with the 360 gates did deliver.
  PollMonitor(TGsmGates::For(356, 1));
  PollMonitor(TGsmGates::For(357, 1));
  EXPECT_EQ(Log(), (Log_t{"3/ff", "3/ff", "3/fe"}));
}

}  // namespace
