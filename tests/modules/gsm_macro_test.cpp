// The GSM tab as users run it: command-line macros against the test meter with the demo's GSM
// module; the request log shows what was read and written, in order, under which access.
#include "macro_run.h"
#include "metersim.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace macro_run;

std::string DemoGsm() {
  QFile f(QStringLiteral(METERSIM_FIXTURES "/demo_gsm.meter"));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  return f.readAll().toStdString();
}

std::string Fixture(const char* version = "3.60") {
  return "serial 10523467\naddress 1\nversion " + std::string(version) +
         "\nread 0 = 01 01\nread 18 = \"10523467  \"\nread 68 = \"GSM-MOD2\" 00 07 00 00 02 02\n" + DemoGsm();
}

// "cmd/sub" of the module's requests, access and end of session.
QString Log(const metersim::MeterSim& sim) {
  QStringList out;
  for (const auto& r : sim.Requests()) {
    if (r.command == 31 || r.command == 32) out << QString::number(r.command);
    else if (r.parameter == 69) out << QStringLiteral("%1/%2").arg(r.command).arg(r.Index(0), 0, 16);
  }
  return out.join(QLatin1Char(' '));
}

QByteArray Written(const metersim::MeterSim& sim, uint8_t sub) {
  QByteArray data;
  for (const auto& r : sim.Requests())
    if (r.command == 16 && r.parameter == 69 && !r.args.empty() && r.args[0] == sub)
      data = QByteArray(reinterpret_cast<const char*>(r.args.data()) + 1, int(r.args.size()) - 1);
  return data;
}

const char* const ReadLog = "3/85 3/86 3/87 3/80 3/81 3/82 3/83 3/84 3/88 3/89 3/8a 3/8b 3/0 3/1 3/2 3/3 3/4 3/5 3/6 3/7";

class GsmMacro : public ::testing::Test {
 protected:
  void Start(const std::string& fixture) {
    std::string error;
    ASSERT_TRUE(sim.LoadFixtureText(fixture, &error)) << error;
    const uint16_t port = sim.StartTcp();
    ASSERT_NE(port, 0);
    WriteTcpConnection(dir.path(), port);
  }
  Result Run(const QStringList& lines) {
    return RunMacro(QStringLiteral(VELMAR_EXE), dir.path(), QStringList{"SelectPage(GSM-модем)"} + lines);
  }
  QTemporaryDir dir;
  metersim::MeterSim sim;
};

TEST_F(GsmMacro, ReadThenWriteSendsWhatWasReadWithoutPasswords) {
  Start(Fixture());
  const Result run = Run({"Read", "Write"});
  EXPECT_EQ(run.exitCode, 0) << run.boxes.toStdString();
  EXPECT_TRUE(run.boxes.isEmpty()) << run.boxes.toStdString();
  EXPECT_EQ(Log(sim), QString::fromLatin1(ReadLog) +
                          " 31 16/85 16/86 16/80 16/81 16/83 16/84 16/88 16/89 16/8a 16/8b"
                          " 16/0 16/1 16/2 16/3 16/4 16/5 16/6 16/7 32");
  QByteArray smtp = QByteArray::fromHex("1900") + "smtp.mail.example";
  smtp.append(QByteArray(83 - smtp.size(), '\0'));
  EXPECT_EQ(Written(sim, 0x80), smtp);
  QByteArray sender = platform::ToAnsi(QStringLiteral("Счетчик 10523467"));
  sender.append(QByteArray(81 - sender.size(), '\0'));
  EXPECT_EQ(Written(sim, 0x83), sender);
  EXPECT_EQ(Written(sim, 0x89), QByteArray::fromHex("2c01580200000a00180001003c000000"));
  EXPECT_EQ(Written(sim, 0x8B), QByteArray::fromHex("03"));
  EXPECT_EQ(Written(sim, 0x8A).left(14), QByteArray::fromHex("7b00") + "pool.ntp.org");
  EXPECT_EQ(Written(sim, 0).size(), 82);
  EXPECT_EQ(Written(sim, 1), QByteArray::fromHex("0019380100000000000000008300000000040000000000000000000000000000").left(30));
  // Recipient 3 had no profile: it goes out with P+/E+ selected.
  EXPECT_EQ(Written(sim, 5), QByteArray::fromHex("00000001") + QByteArray(26, '\0'));
}

TEST_F(GsmMacro, ARefusalPartWayFailsTheMacroAndEndsTheSession) {
  Start(Fixture() + "write-status 69 0x8A = 5\n");
  const Result run = Run({"Read", "Write", "Read"});
  EXPECT_TRUE(run.boxes.startsWith(QStringLiteral("Ошибка: "))) << run.boxes.toStdString();
  // The session was ended, and the macro stopped: no second Read.
  EXPECT_TRUE(Log(sim).endsWith(QStringLiteral("16/89 16/8a 32"))) << Log(sim).toStdString();
}

TEST_F(GsmMacro, AMeterWithoutGsmEndsWithoutErrorAndTheMacroGoesOn) {
  // No record of parameter 69, and its writes refused: the meter answers status 2.
  Start("serial 10523467\naddress 1\nversion 3.60\nread 0 = 01 01\nread 68 = zeros:14\n"
        "write-status 69 0x85 = 2\n");
  const Result run = Run({"Read", "Write", "Read"});
  EXPECT_EQ(run.exitCode, 0) << run.boxes.toStdString();
  EXPECT_TRUE(run.boxes.isEmpty()) << run.boxes.toStdString();
  // No box, and the macro went on: the Write ended its session, the second Read ran.
  EXPECT_EQ(Log(sim), QStringLiteral("3/85 31 16/85 32 3/85"));
}

TEST_F(GsmMacro, SpecialShowsTheMonitorOnceUnattended) {
  Start(Fixture());
  const Result run = Run({"Special"});
  EXPECT_EQ(run.exitCode, 0) << run.boxes.toStdString();
  // Nothing was asked of the module before a button named a test or sync: access, end, one turn.
  EXPECT_EQ(Log(sim), QStringLiteral("31 32 3/ff 3/fd 3/fe"));
}

TEST_F(GsmMacro, OlderMetersGetOnlyTheirRecords) {
  Start(Fixture("3.50"));
  const Result run = Run({"Read", "Write"});
  EXPECT_EQ(run.exitCode, 0) << run.boxes.toStdString();
  EXPECT_EQ(Log(sim), QStringLiteral("3/85 3/86 3/87 3/80 3/81 3/82 3/83 3/84 3/0 3/1 3/2 3/3 3/4 3/5 3/6 3/7"
                                     " 31 16/85 16/86 16/80 16/81 16/83 16/84 16/0 16/1 16/2 16/3 16/4 16/5 16/6 16/7 32"));
  // Routing and NTP cleared, modem connections allowed.
  EXPECT_EQ(Written(sim, 1).left(4), QByteArray::fromHex("00192801"));
}

}  // namespace
