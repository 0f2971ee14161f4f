#include "com.h"
#include "link.h"

#include "exception.h"
#include "wait_state.h"

#include <QTcpSocket>
#include <QThread>

namespace {

bool EndsWithFrameCrc(const std::uint8_t* b, int n) {
  if (n < 6) return false;
  const std::uint16_t crc = Crc16(b, n - 2);
  const std::uint16_t got = static_cast<std::uint16_t>(b[n - 2] << 8 | b[n - 1]);
  return got == crc || got == static_cast<std::uint16_t>(~crc);
}

}  // namespace

TXPort::TXPort(const QString& settingsText) : TCom(TComSettings{}) {
  TStrPrm p(settingsText);
  p.ReadToken(FHost);
  p.ReadToken(FPortText);
  p.ReadInt(FReplyTimeout);
  p.ReadInt(FByteInterval);
  p.ReadInt(FOpenTimeout);
}

TXPort::~TXPort() { TXPort::Close(); }

quint16 TXPort::PortNumber() const {
  bool ok = false;
  const uint v = FPortText.trimmed().toUInt(&ok);
  return ok && v <= 65535 ? static_cast<quint16>(v) : 10001;
}

bool TXPort::Connected() const {
  return FConnected && FSocket && FSocket->state() == QAbstractSocket::ConnectedState;
}

bool TXPort::SameSettings(const TPort* other) const {
  const auto* o = dynamic_cast<const TXPort*>(other);
  return o && o->FHost == FHost && o->FPortText == FPortText && o->FReplyTimeout == FReplyTimeout &&
         o->FByteInterval == FByteInterval && o->FOpenTimeout == FOpenTimeout;
}

void TXPort::DropSocket() {
  FConnected = false;
  if (!FSocket) return;
  // The attempt runs in this thread's own socket, so abandoning it is an abort; nothing else
  // holds the socket afterwards.
  FSocket->abort();
  delete FSocket;
  FSocket = nullptr;
}

int TXPort::Open() {
  if (Connected()) return 0;
  DropSocket();
  FSocket = new QTcpSocket;
  const QString where = FHost + QLatin1Char(':') + FPortText;
  QString savedStatus;
  if (WaitForm) {
    savedStatus = WaitForm->FStatusText;
    WaitForm->FStatusText = QStringLiteral("Соединение TCP: ") + where;
  }
  FCancelled = false;
  FSocket->connectToHost(FHost, PortNumber());
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < FOpenTimeout) {
    if (PollCancel()) {
      FCancelled = true;
      break;
    }
    if (FSocket->state() == QAbstractSocket::ConnectedState) break;
    if (FSocket->state() == QAbstractSocket::UnconnectedState) break;  // refused
    QThread::msleep(1);
  }
  if (!FCancelled && FSocket->state() == QAbstractSocket::ConnectedState) {
    if (WaitForm) WaitForm->FStatusText = savedStatus;
    FSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    FConnected = true;
    return 0;
  }
  DropSocket();
  if (FCancelled) throw Exception(CancelledText());
  throw Exception(QStringLiteral("Нет соединения TCP: ") + where);
}

void TXPort::Close() {
  FConnected = false;
  if (!FSocket) return;
  FSocket->close();
  delete FSocket;
  FSocket = nullptr;
}

int TXPort::StreamTimeoutMs = 10000;

int TXPort::Write(const std::uint8_t* data, int n) {
  if (!Connected() || n <= 0) return 0;
  const qint64 w = FSocket->write(reinterpret_cast<const char*>(data), n);
  if (w != n) return 0;
  // Hands the bytes to the system without serving messages; only a link that cannot take them
  // now makes the write wait, serving the window and Cancel.
  FSocket->flush();
  QElapsedTimer timer;
  timer.start();
  while (FSocket->bytesToWrite() > 0 && timer.elapsed() < StreamTimeoutMs) {
    if (PollCancel()) throw Exception(CancelledText());
    // Whatever ran while messages were served may have closed the link.
    if (!Connected()) return 0;
    FSocket->waitForBytesWritten(1);
  }
  return Connected() && FSocket->bytesToWrite() == 0 ? n : 0;
}

bool TXPort::WaitForData(int ms, bool pump) {
  QElapsedTimer timer;
  timer.start();
  for (;;) {
    if (pump && PollCancel()) {
      FCancelled = true;
      return false;
    }
    if (!FSocket) return false;
    if (FSocket->bytesAvailable() > 0) return true;
    const qint64 left = ms - timer.elapsed();
    if (left <= 0) return false;
    if (FSocket->state() == QAbstractSocket::ConnectedState) {
      // Sleeps on the socket for at most 1 ms and wakes as soon as data come.
      FSocket->waitForReadyRead(1);
    } else {
      return false;  // the peer closed: nothing more will come
    }
  }
}

int TXPort::ReadMore(std::uint8_t* buffer, int n) {
  if (!FSocket) return 0;
  // The stream's own wait, only when nothing is there yet: up to StreamTimeoutMs for data,
  // serving the window and Cancel.
  if (FSocket->bytesAvailable() == 0) {
    WaitForData(StreamTimeoutMs, true);
    if (FCancelled) throw Exception(CancelledText());
    if (!FSocket) return 0;
  }
  const qint64 r = FSocket->read(reinterpret_cast<char*>(buffer), n);
  return r > 0 ? static_cast<int>(r) : 0;
}

int TXPort::Read(std::uint8_t* buffer, int n, int timeoutMs) { return ReadAnswer(buffer, n, timeoutMs, false); }

int TXPort::ReadPromptAnswer(std::uint8_t* buffer, int n, int timeoutMs) {
  return ReadAnswer(buffer, n, timeoutMs, true);
}

int TXPort::ReadAnswer(std::uint8_t* buffer, int n, int timeoutMs, bool prompt) {
  if (!FSocket || n <= 0) return 0;
  FCancelled = false;
  const int timeout = timeoutMs > 0 ? timeoutMs : FReplyTimeout;
  const bool started = WaitForData(timeout, true);
  if (FCancelled) throw Exception(CancelledText());
  if (prompt && !started) return 0;
  // Modules and GPRS links deliver answers late and in pieces: after the reply time-out and
  // between the pieces of an unfinished frame the stream still waits for further bytes.
  int got = ReadMore(buffer, n);
  while (got > 0 && got < n) {
    // A whole plain or header-form frame ends the read without waiting any further.
    if (EndsWithFrameCrc(buffer, got)) break;
    WaitForData(FByteInterval, true);
    if (FCancelled) throw Exception(CancelledText());
    const int r = ReadMore(buffer + got, n - got);
    if (r <= 0) break;
    got += r;
  }
  return got;
}

void TXPort::Purge() {
  if (!Connected()) return;
  FSocket->waitForReadyRead(0);
  if (FSocket->bytesAvailable() > 0) FSocket->readAll();
}
