// Exchanges end to end against the test meter: TCP on loopback and a pseudo-terminal line.
#include "com.h"
#include "device.h"
#include "error_of.h"
#include "exception.h"
#include "ini_file.h"
#include "metersim.h"
#include "slow_access_check.h"
#include "wait_state.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <future>
#include <memory>

namespace {

using metersim::Fault;
using metersim::FaultKind;

const QString NoAnswer = QStringLiteral("Нет связи с электросчетчиком");
const QString BadAnswer = QStringLiteral("Ошибка CRC в принятом сообщении");
const QString Echo = QStringLiteral("Принято эхо от передатчика\nВозможно неправильно выбран тип интерфейса");
const QString Transmit = QStringLiteral("Ошибка при передаче");
const QString Cancelled = QStringLiteral("Обмен прерван пользователем !");

// The next answer goes out in `pieces` pieces `pauseMs` apart.
Fault SplitFault(int pieces, int pauseMs) {
  Fault f{FaultKind::Split, 1};
  f.pieces = pieces;
  f.pauseMs = pauseMs;
  return f;
}

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    qputenv("VELMAR_PROGRAM_DIR", dir.path().toUtf8());
    std::string error;
    ASSERT_TRUE(sim.LoadFixtureFile(METERSIM_FIXTURES "/basic.meter", &error)) << error;
  }
  void TearDown() override {
    dev.FConnection->ClosePort();
    platform::DestroyWaitForm();
    sim.Stop();
    qunsetenv("VELMAR_PROGRAM_DIR");
  }
  QString Tcp(const QString& bracket = QStringLiteral("[5]"), int reply = 400, int interval = 0) {
    const uint16_t port = sim.TcpPort() ? sim.TcpPort() : sim.StartTcp();
    return QStringLiteral("XPort%1(127.0.0.1,%2,%3,%4,2000)").arg(bracket).arg(port).arg(reply).arg(interval);
  }
  // An RS-232 line on COM7, mapped to the test meter's pseudo-terminal.
  QString Serial(const QString& keyword = QStringLiteral("RS232"), const QString& bracket = QStringLiteral("[5]"),
                 const QString& settings = QStringLiteral("7,,,,,300")) {
    if (sim.PtyPath().empty()) {
      const std::string tty = sim.StartPty();
      TIniFile ini(dir.path() + QStringLiteral("/velmar.cfg"));
      ini.WriteString(QStringLiteral("ports"), QStringLiteral("COM7"), QString::fromStdString(tty));
    }
    return keyword + bracket + QLatin1Char('(') + settings + QLatin1Char(')');
  }
  QString ReadError() {
    return ErrorOf([&] { dev.ReadParam(17); });
  }
  void ExpectReadOn(TDevice& d) { EXPECT_NE(d.ReadParam(17), nullptr); }
  void ExpectRead() {
    const std::uint8_t* d = dev.ReadParam(17);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(d)), "SIM-3PH-TEST    ");
    EXPECT_EQ(dev.AnswerDataLength(), 16);
  }
  // Sets Cancel in the wait window after `ms`, as the window's button would.
  void CancelAfter(int ms) {
    QTimer::singleShot(ms, [] {
      if (WaitForm) WaitForm->FCancelled = true;
    });
  }

  QTemporaryDir dir;
  metersim::MeterSim sim;
  TDevice dev;
};

TEST_F(EndToEnd, TcpPlainExtendedAndBySerial) {
  dev.Connect(Tcp());
  ExpectRead();
  EXPECT_EQ(dev.GetVersion(), 324);
  EXPECT_EQ(dev.GetDeviceType(), 3);
  EXPECT_EQ(dev.GetMaxFrameSize(), 255);
  dev.Connect(Tcp(QStringLiteral("[5,0,,1]")));
  ExpectRead();
  EXPECT_TRUE(sim.Requests().back().extended);
  dev.Connect(Tcp(QStringLiteral("[0,0,1234,0]")));
  ExpectRead();
  EXPECT_EQ(dev.FConnection->FLastResult, "12345678");
  EXPECT_EQ(sim.Requests().back().serialMask, "1234????");
  dev.Connect(Tcp(QStringLiteral("[0,0,12345678,1]")));
  ExpectRead();
}

TEST_F(EndToEnd, TcpTransportKeptAndNotReconnected) {
  dev.Connect(Tcp());
  TPort* first = dev.FConnection->FPort;
  ExpectRead();
  dev.Connect(Tcp());
  EXPECT_EQ(dev.FConnection->FPort, first);
  EXPECT_TRUE(static_cast<TXPort*>(first)->Connected());
  ExpectRead();
  dev.Connect(Tcp(QStringLiteral("[5]"), 500));
  EXPECT_NE(dev.FConnection->FPort, first);
  ExpectRead();
}

TEST_F(EndToEnd, TcpLinkErrorsFromFaults) {
  // A missing or unfinished answer waits the stream's time on every try.
  TStreamTimeout shorter(300);
  struct Case {
    FaultKind kind;
    QString text;
  } cases[] = {{FaultKind::Silence, NoAnswer},
               {FaultKind::BadCrc, BadAnswer},
               {FaultKind::Echo, Echo},
               {FaultKind::Short, NoAnswer},
               {FaultKind::BadSequence, BadAnswer}};
  for (const Case& c : cases) {
    // The sequence check needs the extended protocol; the others are checked in the plain form.
    dev.Connect(Tcp(c.kind == FaultKind::BadSequence ? QStringLiteral("[5,1,,1]") : QStringLiteral("[5,1]")));
    dev.ResetStatistics();
    sim.ClearFaults();
    sim.SetFault({c.kind, 0});
    EXPECT_EQ(ReadError(), c.text) << int(c.kind);
    EXPECT_EQ(dev.FConnection->FRequests, 2u);
    sim.ClearFaults();
    ExpectRead();
  }
}

TEST_F(EndToEnd, TcpDroppedConnection) {
  dev.Connect(Tcp(QStringLiteral("[5,1]")));
  ExpectRead();
  Fault drop{FaultKind::Drop, 1};
  sim.SetFault(drop);
  dev.ResetStatistics();
  // The first try sees the connection close, the repeat cannot write any more.
  EXPECT_EQ(ReadError(), Transmit);
  EXPECT_EQ(dev.FConnection->FNoAnswers, 1u);
  EXPECT_EQ(dev.FConnection->FTransmitErrors, 1u);
  // The next operation connects again.
  dev.Connect(Tcp(QStringLiteral("[5,1]")));
  ExpectRead();
}

TEST_F(EndToEnd, TcpAnswerAfterTheReplyTimeIsStillTaken) {
  // Modules and GPRS links answer late: the stream waits on after the reply time-out.
  dev.Connect(Tcp(QStringLiteral("[5]"), 100));
  Fault delay{FaultKind::Delay, 1};
  delay.delayMs = 600;
  sim.SetFault(delay);
  dev.ResetStatistics();
  ExpectRead();
  EXPECT_EQ(dev.FConnection->FRequests, 1u);
  // Beyond the reply time and the stream's wait there is no answer.
  TStreamTimeout shorter(300);
  delay.delayMs = 1500;
  sim.SetFault(delay);
  EXPECT_EQ(ReadError(), NoAnswer);
}

TEST_F(EndToEnd, TcpAnswerInPiecesWithTheDefaultByteInterval) {
  // Byte interval 0: the second segment 400 ms after the first is still part of the answer.
  dev.Connect(Tcp(QStringLiteral("[5]"), 1000, 0));
  const Fault split = SplitFault(2, 400);
  sim.SetFault(split);
  dev.ResetStatistics();
  ExpectRead();
  EXPECT_EQ(dev.FConnection->FBadAnswers + dev.FConnection->FNoAnswers, 0u);
}

TEST_F(EndToEnd, TcpStreamWaitServesCancel) {
  // Cancel works after the reply time-out and between the pieces of an unfinished answer.
  const struct {
    Fault fault;
  } cases[] = {{Fault{FaultKind::Silence, 1}}, {SplitFault(2, 8000)}};
  for (const auto& c : cases) {
    dev.Connect(Tcp(QStringLiteral("[5,2]"), 100, 0));
    TWait wait;
    sim.ClearFaults();
    sim.SetFault(c.fault);
    CancelAfter(400);
    dev.ResetStatistics();
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(ReadError(), Cancelled) << int(c.fault.kind);
    EXPECT_LT(t.elapsed(), 3000);
    EXPECT_EQ(dev.FConnection->FRequests, 1u);
    sim.ClearFaults();
    // The pieces still on their way are not taken for the next answer.
    dev.FConnection->ClosePort();
  }
}

TEST_F(EndToEnd, LateAnswerIsNeverTakenForTheNextRequest) {
  // The meter answers try 1 after the reply time; then another parameter is read.
  dev.Connect(Tcp(QStringLiteral("[5,1]"), 300));
  Fault delay{FaultKind::Delay, 1};
  delay.delayMs = 700;
  sim.SetFault(delay);
  ExpectRead();
  const std::uint8_t* serial = dev.ReadParam(18);
  EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(serial), dev.AnswerDataLength()), "1234567890");
  std::vector<int> params;
  for (const auto& r : sim.Requests()) params.push_back(r.parameter);
  EXPECT_EQ(params, (std::vector<int>{17, 18}));
}

TEST_F(EndToEnd, CallerTimeoutLongerThanThePortsOwnWaitsThatLong) {
  TStreamTimeout shorter(100);
  const QString links[] = {Serial(QStringLiteral("RS232"), QStringLiteral("[5]"), QStringLiteral("7,,,,,300")),
                           Tcp(QStringLiteral("[5]"), 300)};
  for (const QString& link : links) {
    dev.Connect(link);
    Fault delay{FaultKind::Delay, 1};
    delay.delayMs = 1200;
    sim.SetFault(delay);
    EXPECT_EQ(ReadError(), NoAnswer) << link.toStdString();
    QThread::msleep(1300);  // the late answer is gone before the next try
    sim.SetFault(delay);
    const std::uint8_t* d = dev.ReadParam(17, 2500);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(d)), "SIM-3PH-TEST    ") << link.toStdString();
  }
}

TEST_F(EndToEnd, TcpWriteServesCancelAndSurvivesAClosedLink) {
  // A peer that takes nothing: once the system's buffers are full, the bytes cannot leave.
  QTcpServer peer;
  ASSERT_TRUE(peer.listen(QHostAddress::LocalHost));
  const std::uint8_t frame[255] = {5, 3, 17};
  // Writes until one does not go through at once; its outcome, or the exception's text.
  const auto fill = [&](TXPort& port) {
    for (int i = 0; i < 200000; ++i) {
      try {
        if (port.Write(frame, sizeof frame) != int(sizeof frame)) return QStringLiteral("0");
      } catch (const Exception& e) {
        return e.Message();
      }
    }
    return QStringLiteral("never blocked");
  };
  {
    TXPort port(QStringLiteral("127.0.0.1,%1,300,0,2000").arg(peer.serverPort()));
    port.Open();
    ASSERT_TRUE(peer.hasPendingConnections() || peer.waitForNewConnection(2000));
    peer.nextPendingConnection()->setReadBufferSize(1);
    TWait wait;
    WaitForm->FCancelled = true;
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(fill(port), Cancelled);
    EXPECT_LT(t.elapsed(), 5000);
  }
  TXPort port(QStringLiteral("127.0.0.1,%1,300,0,2000").arg(peer.serverPort()));
  port.Open();
  ASSERT_TRUE(peer.hasPendingConnections() || peer.waitForNewConnection(2000));
  peer.nextPendingConnection()->setReadBufferSize(1);
  // Something run while messages are served closes the link under the write.
  QTimer::singleShot(0, [&port] { port.Close(); });
  EXPECT_EQ(fill(port), QStringLiteral("0"));
  EXPECT_FALSE(port.Connected());
}

TEST_F(EndToEnd, SplitTcpAnswerEndsByItsCrc) {
  // A byte interval far longer than the test: only the CRC can end the read in time.
  dev.Connect(Tcp(QStringLiteral("[5]"), 1000, 60000));
  const Fault split = SplitFault(3, 80);
  sim.SetFault(split);
  QElapsedTimer t;
  t.start();
  ExpectRead();
  EXPECT_LT(t.elapsed(), 20000);
  // The header form ends by the complemented CRC.
  dev.Connect(Tcp(QStringLiteral("[0,0,1234,0]"), 1000, 60000));
  sim.SetFault(split);
  t.restart();
  ExpectRead();
  EXPECT_LT(t.elapsed(), 20000);
}

TEST_F(EndToEnd, TcpCancelEndsTheRead) {
  dev.Connect(Tcp(QStringLiteral("[5,2]"), 30000));
  TWait wait;
  sim.SetFault({FaultKind::Silence, 0});
  CancelAfter(150);
  dev.ResetStatistics();
  EXPECT_EQ(ReadError(), Cancelled);
  EXPECT_EQ(dev.FConnection->FRequests, 1u);  // no further tries
}

TEST_F(EndToEnd, CancelWhileTheAccessCheckIsAnsweredEndsTheSession) {
  // The meter grants access, but its answer is slow to come and the user gives up meanwhile:
  // access must not stay open at the meter.
  sim.SetPassword(0, "47158263");
  const TStreamTimeout shorter(2000);
  for (const bool tcp : {true, false}) {
    dev.Connect(tcp ? Tcp() : Serial());
    sim.ClearRequests();
    TWait wait;
    CancelDuringTheNextAccessCheck(sim);
    bool wrote = false;
    EXPECT_EQ(ErrorOf([&] { dev.InSession(1, [&] { wrote = true; }); }), Cancelled) << tcp;
    EXPECT_FALSE(wrote) << tcp;
    std::vector<int> commands;
    for (const auto& r : sim.Requests()) commands.push_back(r.command);
    ASSERT_FALSE(commands.empty()) << tcp;
    EXPECT_EQ(commands.front(), 31) << tcp;
    EXPECT_EQ(commands.back(), 32) << tcp;
    EXPECT_EQ(sim.AccessLevel(), -1) << tcp;
    sim.ClearFaults();
    dev.FConnection->ClosePort();
  }
}

TEST_F(EndToEnd, TcpConnectFailures) {
  QTcpServer probe;
  ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
  const quint16 closed = probe.serverPort();
  probe.close();
  const QString where = QStringLiteral("127.0.0.1:%1").arg(closed);
  EXPECT_EQ(ErrorOf([&] { dev.Connect(QStringLiteral("XPort(127.0.0.1,%1,300,0,300)").arg(closed)); }),
            QStringLiteral("Нет соединения TCP: ") + where);
  // Cancel while connecting: the attempt is dropped and the next one starts afresh.
  TWait wait;
  WaitForm->FCancelled = true;
  EXPECT_EQ(ErrorOf([&] { dev.Connect(Tcp()); }), Cancelled);
  WaitForm->FCancelled = false;
  WaitForm->FStatusText = QStringLiteral("before");
  dev.Connect(Tcp());
  EXPECT_EQ(WaitForm->FStatusText, "before");
  ExpectRead();
}

TEST_F(EndToEnd, SerialLineOverAPseudoTerminal) {
  dev.Connect(Serial());
  ExpectRead();
  EXPECT_EQ(dev.FConnection->FPort->GetPortNumber(), 7);
  TPort* first = dev.FConnection->FPort;
  dev.Disconnect();
  dev.Connect(Serial());
  EXPECT_EQ(dev.FConnection->FPort, first);
  ExpectRead();
  QStringList ports;
  GetComPortList(ports);
  EXPECT_TRUE(ports.contains(QStringLiteral("COM7")));
  // The optical probe's fixed settings on the same line.
  dev.Connect(Serial(QStringLiteral("Opto"), QStringLiteral("[5,0,,1]"), QStringLiteral("7")));
  ExpectRead();
}

TEST_F(EndToEnd, SerialLinkErrorsFromFaults) {
  struct Case {
    FaultKind kind;
    QString text;
  } cases[] = {{FaultKind::Silence, NoAnswer},
               {FaultKind::BadCrc, BadAnswer},
               {FaultKind::Echo, Echo},
               {FaultKind::Short, NoAnswer}};
  dev.Connect(Serial(QStringLiteral("RS232"), QStringLiteral("[5,1]")));
  for (const Case& c : cases) {
    dev.ResetStatistics();
    sim.ClearFaults();
    sim.SetFault({c.kind, 0});
    EXPECT_EQ(ReadError(), c.text) << int(c.kind);
    EXPECT_EQ(dev.FConnection->FRequests, 2u);
    sim.ClearFaults();
    ExpectRead();
  }
  // Pieces 20 ms apart stay one answer while the gap is inside the interval (50 ms x 4).
  dev.Connect(Serial(QStringLiteral("RS232"), QStringLiteral("[5,1]"), QStringLiteral("7,,,,,300,50")));
  const Fault split = SplitFault(2, 20);
  sim.SetFault(split);
  ExpectRead();
}

TEST_F(EndToEnd, Rs485KeywordAndALongAnswerTimeOut) {
  // A long answer time-out does not hold up a read: the gap after the last byte ends it.
  dev.Connect(Serial(QStringLiteral("RS485"), QStringLiteral("[5]"), QStringLiteral("7,,,,,30000")));
  QElapsedTimer t;
  t.start();
  ExpectRead();
  ExpectRead();
  EXPECT_LT(t.elapsed(), 3000);
  EXPECT_EQ(dev.FConnection->FPort->GetTypeCode(), PORT_RS485);
}

TEST_F(EndToEnd, MissingOrWrongEchoIsATransmitError) {
  // Taken as an echoing line, a line that sends no echo gives the meter's answer or nothing
  // where the echo should be.
  dev.Connect(Serial(QStringLiteral("MBUS"), QStringLiteral("[5,1]"), QStringLiteral("7,,,,,300")));
  for (bool silent : {false, true}) {
    sim.ClearFaults();
    if (silent) sim.SetFault({FaultKind::Silence, 0});
    dev.ResetStatistics();
    EXPECT_EQ(ReadError(), Transmit) << silent;
    EXPECT_EQ(dev.FConnection->FTransmitErrors, 2u) << silent;
    EXPECT_EQ(dev.FConnection->FRequests, 2u) << silent;
  }
}

TEST_F(EndToEnd, EchoingLine) {
  sim.SetEcho(true);
  dev.Connect(Serial(QStringLiteral("MBUS"), QStringLiteral("[5]"), QStringLiteral("7,,,,,300")));
  ExpectRead();
  // The same line taken as plain RS-232 reads the echo and the answer as one frame.
  dev.Connect(Serial(QStringLiteral("RS232"), QStringLiteral("[5]"), QStringLiteral("7,,,,,300")));
  EXPECT_FALSE(ReadError().isEmpty());
}

TEST_F(EndToEnd, SerialCancelEndsTheRead) {
  dev.Connect(Serial(QStringLiteral("RS232"), QStringLiteral("[5,2]"), QStringLiteral("7,,,,,30000")));
  TWait wait;
  sim.SetFault({FaultKind::Silence, 0});
  CancelAfter(150);
  dev.ResetStatistics();
  EXPECT_EQ(ReadError(), Cancelled);
  EXPECT_EQ(dev.FConnection->FRequests, 1u);
}

TEST_F(EndToEnd, SerialOpenFailure) {
  {
    TIniFile ini(dir.path() + QStringLiteral("/velmar.cfg"));
    ini.WriteString(QStringLiteral("ports"), QStringLiteral("COM9"), dir.path() + QStringLiteral("/none"));
  }
  // The COM number the user knows, and the device it is mapped to.
  EXPECT_EQ(ErrorOf([&] { dev.Connect(QStringLiteral("RS232(9)")); }),
            QStringLiteral("Не могу открыть порт:COM9 (%1/none)").arg(dir.path()));
  EXPECT_EQ(ErrorOf([&] { dev.ReadParam(17); }), Transmit);
}

TEST_F(EndToEnd, ControlLinesThatCannotBeSetFailTheOpenOutsidePseudoTerminals) {
  // A terminal device that is no pseudo-terminal slave and refuses DTR and RTS, as an unpowered
  // probe's adapter does: a silent meter must not be reported in place of the port.
  {
    TIniFile ini(dir.path() + QStringLiteral("/velmar.cfg"));
    ini.WriteString(QStringLiteral("ports"), QStringLiteral("COM8"), QStringLiteral("/dev/ptmx"));
  }
  EXPECT_EQ(ErrorOf([&] { dev.Connect(QStringLiteral("RS232(8)")); }),
            QStringLiteral("Не могу открыть порт:COM8 (/dev/ptmx)"));
  // The test meter's pseudo-terminal refuses them too and is accepted.
  dev.Connect(Serial());
  ExpectRead();
}

TEST_F(EndToEnd, BenchProgramOverALocalSocket) {
  const QString title = QStringLiteral("velmar-bench-%1").arg(QCoreApplication::applicationPid());
  {
    TIniFile ini(dir.path() + QStringLiteral("/velmar.cfg"));
    ini.WriteString(QStringLiteral("common"), QStringLiteral("clou_title"), title);
    ini.WriteString(QStringLiteral("common"), QStringLiteral("clou_timeout"), QStringLiteral("3"));
  }
  const QString link = QStringLiteral("CLOU_3=") + Tcp();
  EXPECT_EQ(ErrorOf([&] { dev.Connect(link); }), QStringLiteral("Не найдена программа CHECK.EXE управления CLOU"));

  auto serve = [&](QByteArray answer, QByteArray* got) {
    auto listening = std::make_shared<std::promise<void>>();
    std::future<void> ready = listening->get_future();
    std::unique_ptr<QThread> t(QThread::create([title, answer, got, listening] {
      QLocalServer server;
      QLocalServer::removeServer(title);
      server.listen(title);
      listening->set_value();
      if (!server.waitForNewConnection(5000)) return;
      QLocalSocket* s = server.nextPendingConnection();
      while (!s->canReadLine() && s->waitForReadyRead(5000)) {
      }
      *got = s->readLine();
      if (!answer.isEmpty()) {
        s->write(answer);
        s->waitForBytesWritten(5000);
      }
      s->waitForDisconnected(5000);
    }));
    t->start();
    ready.wait();
    return t;
  };
  QByteArray request;
  std::unique_ptr<QThread> bench = serve("3\n", &request);
  dev.Connect(link);
  bench->wait();
  EXPECT_EQ(request, QByteArray("1147 ") + QByteArray::number(QCoreApplication::applicationPid()) + " 3\n");
  ExpectRead();

  bench = serve("-2\n", &request);
  EXPECT_EQ(ErrorOf([&] { dev.Connect(link); }),
            QStringLiteral("Ошибка установки места 3 в программе CHECK.EXE управления CLOU"));
  bench->wait();
}

}  // namespace

namespace {
TEST_F(EndToEnd, GlobalDeviceLeftConnectedAtExit) {
  Device.Connect(Tcp());
  ExpectReadOn(Device);
}
}  // namespace
