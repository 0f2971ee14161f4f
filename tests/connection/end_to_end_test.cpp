// Exchanges end to end against the test meter: TCP on loopback and a pseudo-terminal line.
#include "com.h"
#include "device.h"
#include "error_of.h"
#include "exception.h"
#include "ini_file.h"
#include "metersim.h"
#include "wait_state.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTcpServer>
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

TEST_F(EndToEnd, TcpDelayWithinAndBeyondTheReplyTime) {
  dev.Connect(Tcp(QStringLiteral("[5]"), 2000));
  Fault delay{FaultKind::Delay, 1};
  delay.delayMs = 200;
  sim.SetFault(delay);
  ExpectRead();
  dev.Connect(Tcp(QStringLiteral("[5]"), 100));
  delay.delayMs = 600;
  sim.SetFault(delay);
  EXPECT_EQ(ReadError(), NoAnswer);
}

TEST_F(EndToEnd, SplitTcpAnswerEndsByItsCrc) {
  // A byte interval far longer than the test: only the CRC can end the read in time.
  dev.Connect(Tcp(QStringLiteral("[5]"), 1000, 60000));
  Fault split{FaultKind::Split, 1};
  split.pieces = 3;
  split.pauseMs = 80;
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
  Fault split{FaultKind::Split, 1};
  split.pieces = 2;
  split.pauseMs = 20;
  sim.SetFault(split);
  ExpectRead();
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
  EXPECT_EQ(ErrorOf([&] { dev.Connect(QStringLiteral("RS232(9)")); }),
            QStringLiteral("Не могу открыть порт:") + dir.path() + QStringLiteral("/none"));
  EXPECT_EQ(ErrorOf([&] { dev.ReadParam(17); }), Transmit);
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
