// The dial-up modem transport against the test meter's Hayes modem front on a pseudo-terminal.
#include "clock.h"
#include "device.h"
#include "error_of.h"
#include "exception.h"
#include "ini_file.h"
#include "metersim.h"
#include "modem.h"
#include "wait_state.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Commands = std::vector<std::string>;

TEST(ModemSettings, TextAgainstTheDefaults) {
  TModemPrm p;
  p.Phone = QStringLiteral("T1234");
  p.Port = 3;
  p.InitString = QStringLiteral("&F");
  EXPECT_EQ(FormatModemPrm(p), "T1234,3,&F");
  EXPECT_EQ(ParseModemPrm(QStringLiteral("T1234,3,&F")), p);
  EXPECT_EQ(FormatModemPrm(TModemPrm{}), "");
  p.ConnectWait = 60;
  p.IdleDisconnect = 5;
  p.BaudRate = 2400;
  p.UseRLSD = false;
  EXPECT_EQ(FormatModemPrm(p), "T1234,3,&F,60,5,2400,0");
  EXPECT_EQ(ParseModemPrm(FormatModemPrm(p)), p);
  // A missing, empty or non-numeric carrier-detect field counts as on.
  EXPECT_TRUE(ParseModemPrm(QStringLiteral("P1,2,,,,,")).UseRLSD);
  EXPECT_TRUE(ParseModemPrm(QStringLiteral("P1,2,,,,,x")).UseRLSD);
  EXPECT_EQ(ParseModemPrm(QStringLiteral("P1,x")).Port, 1);
}

TEST(ModemSettings, RefusedValues) {
  // Port 0, baud rates out of range, and numbers too big for their byte fields.
  for (const char* text : {"T1,0", "T1,1,,,,99", "T1,1,,,,57600", "T1,256", "T1,1,,300", "T1,1,,,256", "T1,-1"})
    EXPECT_EQ(ErrorOf([&] { TModem m(QString::fromLatin1(text)); }), ModemSettingsErrorText()) << text;
  // The list has no escaping: a comma in the number ends it, the rest shifts into the port.
  EXPECT_EQ(ErrorOf([] { TModem m(QStringLiteral("T12,,34,3")); }), "");
  EXPECT_EQ(ParseModemPrm(QStringLiteral("T12,,34,3")).InitString, "34");
}

TEST(ModemSettings, NoTrafficBeforeTheCall) {
  TModem m(QStringLiteral("T1,3"));
  std::uint8_t b[4] = {1, 2, 3, 4};
  EXPECT_EQ(m.Write(b, 4), 0);
  EXPECT_EQ(m.Read(b, 4, 10), 0);
  EXPECT_EQ(m.CallState(), 0);
  EXPECT_EQ(m.GetMaxFrameSize(), 128);
  EXPECT_EQ(m.GetPortNumber(), 0);
  TModem same(QStringLiteral("T1,3,,30"));
  TModem other(QStringLiteral("T1,3,,31"));
  EXPECT_TRUE(m.SameSettings(&same));
  EXPECT_FALSE(m.SameSettings(&other));
}

// A modem whose carrier-detect line is the test meter's call state.
class CarrierModem : public TModem {
 public:
  CarrierModem(const QString& settings, metersim::MeterSim& sim) : TModem(settings), FSim(sim) {}

 protected:
  bool CarrierDetect(bool& rlsd) override {
    rlsd = FSim.ModemConnected();
    return true;
  }

 private:
  metersim::MeterSim& FSim;
};

class ModemLine : public ::testing::Test {
 protected:
  void SetUp() override {
    qputenv("VELMAR_PROGRAM_DIR", dir.path().toUtf8());
    StartLine(sim);
  }
  void TearDown() override {
    platform::DestroyWaitForm();
    // The port closes while the test meter still holds its pseudo-terminal: closed after it, the
    // terminal's number is free again before the port's lock file is gone, and another test run
    // that gets that number cannot open it.
    dev.FConnection->UsePort(new TUnknownPort);
    sim.Stop();
    qunsetenv("VELMAR_PROGRAM_DIR");
  }
  // The test meter's modem front on a pseudo-terminal of its own, as COM3.
  void StartLine(metersim::MeterSim& line) {
    std::string error;
    ASSERT_TRUE(line.LoadFixtureFile(METERSIM_FIXTURES "/basic.meter", &error)) << error;
    line.SetModem(true);
    const std::string tty = line.StartPty();
    ASSERT_FALSE(tty.empty());
    TIniFile ini(dir.path() + QStringLiteral("/velmar.cfg"));
    ini.WriteString(QStringLiteral("ports"), QStringLiteral("COM3"), QString::fromStdString(tty));
  }
  static QString Line(const QString& settings = QStringLiteral("T1234,3,&F")) {
    return QStringLiteral("Модем[5](") + settings + QLatin1Char(')');
  }
  TModem* Modem() { return static_cast<TModem*>(dev.FConnection->FPort); }
  void ExpectRead() {
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(dev.ReadParam(17))), "SIM-3PH-TEST    ");
  }
  void HangUp() {
    platform::CreateWaitForm();
    dev.Disconnect();
    platform::DestroyWaitForm();
  }
  // The next open dials again, without the init string, and reaches the meter; then hangs up.
  void ExpectRedial(bool which) {
    sim.ClearModemCommands();
    dev.Connect(Line());
    EXPECT_EQ(sim.ModemCommands(), Commands{"ATDT1234\r"}) << which;
    ExpectRead();
    HangUp();
  }
  // The modem measures its escape guard time on the wall clock, so the hang-up's pause must
  // really pass.
  static void RealTime() { platform::SetClock(nullptr); }
  static std::string Shown(const Commands& log) {
    std::string shown;
    for (const std::string& l : log) shown += l + " | ";
    return shown;
  }

  QTemporaryDir dir;
  platform::FakeClock clock{QDateTime(QDate(2026, 12, 17), QTime(10, 0))};
  metersim::MeterSim sim;
  TDevice dev;
};

TEST_F(ModemLine, FirstOpenInitialisesAndDialsThenTheCallIsHeld) {
  RealTime();
  platform::CreateWaitForm();
  EXPECT_EQ(dev.Connect(Line()), 30);
  EXPECT_EQ(sim.ModemCommands(), (Commands{"AT&FE1S7=30\r", "ATDT1234\r"}));
  EXPECT_EQ(sim.ModemS7(), 30);
  EXPECT_EQ(WaitForm->FStatusText, QStringLiteral("Ожидание соединения с  1234"));
  EXPECT_TRUE(sim.ModemConnected());
  ExpectRead();
  // The transport hangs up only under a wait window (the link shows one for it when none is up).
  platform::DestroyWaitForm();
  Modem()->Close();
  EXPECT_TRUE(sim.ModemConnected());
  // A second Open neither initialises nor dials.
  sim.ClearModemCommands();
  EXPECT_EQ(dev.Connect(Line()), 30);
  EXPECT_EQ(sim.ModemCommands(), Commands{});
  ExpectRead();
  // With a wait window the call is hung up: escape, then ATH.
  HangUp();
  EXPECT_EQ(sim.ModemCommands(), (Commands{"+++", "ATH\r"}));
  EXPECT_FALSE(sim.ModemConnected());
  EXPECT_EQ(Modem()->CallState(), 1);
  // The next Open dials again, without the init string.
  sim.ClearModemCommands();
  dev.Connect(Line());
  EXPECT_EQ(sim.ModemCommands(), Commands{"ATDT1234\r"});
  ExpectRead();
}

TEST_F(ModemLine, EchoSkippedAndRingingWaitedFor) {
  // Each result code comes well after the echo, so the echo arrives as a reply of its own.
  sim.SetModemReplyDelay(200);
  sim.SetModemDialReplies({"RINGING", "RINGING", "CONNECT 9600"});
  platform::CreateWaitForm();
  EXPECT_EQ(dev.Connect(Line(QStringLiteral("P55,3,,20,7"))), 7);
  EXPECT_EQ(sim.ModemCommands(), (Commands{"ATE1S7=20\r", "ATDP55\r"}));
  EXPECT_EQ(sim.ModemS7(), 20);
  ExpectRead();
}

TEST_F(ModemLine, ErrorRepliesGiveTheirTexts) {
  struct Case {
    std::vector<std::string> replies;
    QString init;
    QString text;
  } cases[] = {
      {{"BUSY"}, {}, QStringLiteral("Телефонная линия занята")},
      {{"RINGING", "NO CARRIER"}, {}, QStringLiteral("Нет связи с удаленным модемом")},
      {{"NO DIAL TONE"}, {}, QStringLiteral("Модем не подключен к телефонной линии")},
      {{"ERROR"}, {}, QStringLiteral("Ошибка при наборе номера абонента")},
      {{"CONNECT 9600"}, QStringLiteral("#Q"), QStringLiteral("Ошибка в строке запроса к модему: #QE1S7=30")},
  };
  for (const Case& c : cases) {
    sim.SetModemDialReplies(c.replies);
    TDevice d;
    EXPECT_EQ(ErrorOf([&] { d.Connect(Line(QStringLiteral("T1234,3,") + c.init)); }), c.text);
    EXPECT_FALSE(sim.ModemConnected());
  }
}

TEST_F(ModemLine, FailedOrCancelledDialHangsUpAndClosesThePort) {
  RealTime();
  struct Case {
    const char* what;
    std::vector<std::string> replies;
    int replyDelayMs;
    bool cancel;
    QString text;
  } cases[] = {
      {"silence", {}, 0, false, QStringLiteral("Нет связи с модемом")},
      {"busy", {"BUSY"}, 0, false, QStringLiteral("Телефонная линия занята")},
      {"no carrier", {"RINGING", "NO CARRIER"}, 0, false, QStringLiteral("Нет связи с удаленным модемом")},
      // The call comes up after the user gave up: it must not stay up unseen.
      {"cancel, then a late CONNECT", {"CONNECT 9600"}, 1000, true, CancelledText()},
  };
  for (const Case& c : cases) {
    sim.SetModemDialReplies(c.replies);
    sim.SetModemReplyDelay(c.replyDelayMs);
    sim.ClearModemCommands();
    TDevice d;
    {
      TWait wait;
      // Cancel once the dial command has gone out, pressed again and again as an impatient user
      // would, also while the hang-up runs.
      QTimer cancel;
      cancel.setInterval(10);
      QObject::connect(&cancel, &QTimer::timeout, [this] {
        if (WaitForm && sim.ModemCommands().size() >= 2) WaitForm->FCancelled = true;
      });
      if (c.cancel) cancel.start();
      EXPECT_EQ(ErrorOf([&] { d.Connect(Line(QStringLiteral("T1234,3,,1"))); }), c.text) << c.what;
    }
    const Commands log = sim.ModemCommands();
    ASSERT_GE(log.size(), 3u) << c.what << ": " << Shown(log);
    EXPECT_EQ(log[1], "ATDT1234\r") << c.what << ": " << Shown(log);
    EXPECT_TRUE(log.back().ends_with("ATH\r")) << c.what << ": " << Shown(log);
    EXPECT_FALSE(sim.ModemConnected()) << c.what;
    auto* modem = static_cast<TModem*>(d.FConnection->FPort);
    EXPECT_FALSE(modem->PortOpen()) << c.what;
    EXPECT_EQ(modem->CallState(), 1) << c.what;
    // The next Open dials again; the init string never goes into a call that came up.
    sim.SetModemDialReplies({"CONNECT 9600"});
    sim.SetModemReplyDelay(0);
    sim.ClearModemCommands();
    d.Connect(Line(QStringLiteral("T1234,3,,1")));
    EXPECT_EQ(sim.ModemCommands(), Commands{"ATDT1234\r"}) << c.what;
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(d.ReadParam(17))), "SIM-3PH-TEST    ") << c.what;
    platform::CreateWaitForm();
    d.Disconnect();
    platform::DestroyWaitForm();
  }
}

TEST_F(ModemLine, CancelDuringTheHangUpStillEndsTheCall) {
  RealTime();
  // Cancel pressed before the hang-up, in its pause before the escape, and while the modem's
  // guard time after the escape runs.
  for (const int pressAtMs : {-1, 400, 1500}) {
    dev.Connect(Line());
    ExpectRead();
    sim.ClearModemCommands();
    platform::CreateWaitForm();
    if (pressAtMs < 0) {
      WaitForm->FCancelled = true;
    } else {
      QTimer::singleShot(pressAtMs, [] {
        if (WaitForm) WaitForm->FCancelled = true;
      });
    }
    EXPECT_EQ(ErrorOf([&] { dev.Disconnect(); }), "") << pressAtMs;
    EXPECT_EQ(sim.ModemCommands(), (Commands{"+++", "ATH\r"})) << pressAtMs << ": " << Shown(sim.ModemCommands());
    EXPECT_FALSE(sim.ModemConnected()) << pressAtMs;
    EXPECT_EQ(Modem()->CallState(), 1) << pressAtMs;
    EXPECT_FALSE(Modem()->PortOpen()) << pressAtMs;
    // The press is still there for the operation that goes on.
    EXPECT_TRUE(WaitForm->FCancelled) << pressAtMs;
    platform::DestroyWaitForm();
  }
}

TEST_F(ModemLine, EscapeNeedsTheGuardTimeOfSilence) {
  // A modem's default guard time of 1 s: "+++" right after data, or followed by more data within
  // the guard time, is data for the meter, and the call stays up.
  dev.Connect(Line());
  ExpectRead();
  sim.ClearModemCommands();
  std::uint8_t plus[] = {'+', '+', '+'};
  ASSERT_EQ(Modem()->Write(plus, 3), 3);
  QThread::msleep(1200);
  ASSERT_EQ(Modem()->Write(plus, 3), 3);
  QThread::msleep(300);
  ASSERT_EQ(Modem()->Write(plus, 1), 1);
  QThread::msleep(1200);
  EXPECT_EQ(sim.ModemCommands(), Commands{});
  EXPECT_TRUE(sim.ModemConnected());
  // After silence on both sides it is the escape, answered once the guard time has passed.
  ASSERT_EQ(Modem()->Write(plus, 3), 3);
  std::uint8_t reply[16] = {};
  QElapsedTimer t;
  t.start();
  const int n = Modem()->Read(reply, sizeof reply, 3000);
  EXPECT_GE(t.elapsed(), 900);
  EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(reply), n).trimmed(), "OK");
  EXPECT_EQ(sim.ModemCommands(), Commands{"+++"});
}

TEST_F(ModemLine, SilentModem) {
  sim.SetModem(false);  // the line is there, but nothing answers AT commands
  EXPECT_EQ(ErrorOf([&] { dev.Connect(Line()); }), QStringLiteral("Нет связи с модемом"));
}

TEST_F(ModemLine, NoCarrierDuringAnExchangeThenRedial) {
  dev.Connect(Line());
  ExpectRead();
  sim.SetFault({metersim::FaultKind::NoCarrier, 1});
  EXPECT_EQ(ErrorOf([&] { dev.ReadParam(17); }), QStringLiteral("Удаленный модем разорвал соединение"));
  EXPECT_EQ(Modem()->CallState(), 1);
  // Nothing goes out on a dropped call, and no wait window closes it: the next Open redials.
  HangUp();
  sim.ClearModemCommands();
  dev.Connect(Line());
  EXPECT_EQ(sim.ModemCommands(), Commands{"ATDT1234\r"});
  ExpectRead();
}

TEST_F(ModemLine, ClosingADroppedCallGivesThePortBack) {
  // The far end dropped the call during a read; the link is closed as the runner closes it after
  // a failure (no wait window) and as a search closes its own (under one).
  RealTime();
  for (const bool waitWindow : {false, true}) {
    dev.Connect(Line());
    ExpectRead();
    sim.SetFault({metersim::FaultKind::NoCarrier, 1});
    EXPECT_EQ(ErrorOf([&] { dev.ReadParam(17); }), QStringLiteral("Удаленный модем разорвал соединение")) << waitWindow;
    if (waitWindow) platform::CreateWaitForm();
    dev.Disconnect();
    platform::DestroyWaitForm();
    EXPECT_FALSE(Modem()->PortOpen()) << waitWindow;
    // Another user of the port opens it.
    TRS232 other(QStringLiteral("3"));
    EXPECT_EQ(ErrorOf([&] { other.Open(); }), "") << waitWindow;
    other.Close();
    ExpectRedial(waitWindow);
  }
}

TEST_F(ModemLine, NoCarrierOnAHeldCallEndsItWhenThePortCannotTell) {
  // A pseudo-terminal has no carrier-detect line. The far end drops the held call while the link
  // is idle; the modem's result line waits on the port. The next operation fails with the lost
  // call (not as an echo of its frame from the modem, now taking commands), and the one after
  // dials again. Whether the drop is seen as the link opens or between two exchanges.
  RealTime();
  for (const bool betweenExchanges : {false, true}) {
    dev.Connect(Line());
    ExpectRead();
    if (!betweenExchanges) {
      sim.ModemHangUpRemote();
      ASSERT_TRUE(sim.WaitForSent(5000));
    }
    sim.ClearModemCommands();
    sim.ClearRequests();
    EXPECT_EQ(ErrorOf([&] {
                dev.Connect(Line());
                ExpectRead();
                if (betweenExchanges) {
                  sim.ModemHangUpRemote();
                  ASSERT_TRUE(sim.WaitForSent(5000));
                }
                dev.ReadParam(18);
              }),
              QStringLiteral("Удаленный модем разорвал соединение"))
        << betweenExchanges;
    EXPECT_EQ(Modem()->CallState(), 1) << betweenExchanges;
    // No frame went into the modem's command line.
    EXPECT_EQ(sim.ModemCommands(), Commands{}) << betweenExchanges;
    EXPECT_EQ(sim.RequestCount(), betweenExchanges ? 1u : 0u) << betweenExchanges;
    ExpectRedial(betweenExchanges);
  }
}

TEST_F(ModemLine, CarrierDetectDecidesWhetherTheCallIsUp) {
  for (const bool rlsd : {true, false}) {
    // A line of its own per case: nothing the last case left on it reaches this one's new port.
    metersim::MeterSim line;
    StartLine(line);
    if (HasFatalFailure()) return;
    const QString settings = rlsd ? QStringLiteral("T1234,3") : QStringLiteral("T1234,3,,,,,0");
    TConnection link;
    link.UsePort(new CarrierModem(settings, line));
    link.Open(Line(settings));
    line.ModemHangUpRemote();
    // The modem's NO CARRIER has come before the next operation.
    ASSERT_TRUE(line.WaitForSent(5000)) << rlsd;
    line.ClearModemCommands();
    // With the carrier line the lost call is seen and dialled again; without it the program
    // keeps its own state, which the modem's NO CARRIER has ended: this open fails and sends
    // nothing, the next one dials.
    EXPECT_EQ(ErrorOf([&] { link.Open(Line(settings)); }),
              rlsd ? QString() : QStringLiteral("Удаленный модем разорвал соединение"))
        << rlsd;
    EXPECT_EQ(line.ModemCommands(), rlsd ? Commands{"ATDT1234\r"} : Commands{}) << rlsd;
    if (!rlsd) {
      link.Open(Line(settings));
      EXPECT_EQ(line.ModemCommands(), Commands{"ATDT1234\r"});
    }
  }
}

}  // namespace
