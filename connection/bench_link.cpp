/*
 * Sends a place number to the first bench program that accepts a connection and waits for its
 * one-line answer. Once connected, no further title is tried, so one call sends at most one
 * request.
 */
#include "bench_link.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalSocket>

namespace benchlink {

std::optional<int> SendPlace(const QStringList& titles, int place, int timeoutMs) {
  for (const QString& title : titles) {
    QLocalSocket socket;
    socket.connectToServer(title);
    if (!socket.waitForConnected(1000)) continue;
    // Sent synchronously: the caller blocks until the bench answers or the time-out passes.
    const QByteArray line = QByteArray::number(BenchMessage) + ' ' +
                            QByteArray::number(QCoreApplication::applicationPid()) + ' ' +
                            QByteArray::number(place) + '\n';
    QElapsedTimer timer;
    timer.start();
    socket.write(line);
    if (!socket.waitForBytesWritten(timeoutMs)) return -1;
    while (!socket.canReadLine()) {
      // Time spent writing counts too: of 5000 ms, 1200 already used leave 3800 for the answer.
      const qint64 left = timeoutMs - timer.elapsed();
      if (left <= 0 || !socket.waitForReadyRead(static_cast<int>(left))) return -1;
    }
    bool ok = false;
    const int answer = socket.readLine().trimmed().toInt(&ok);
    return ok ? answer : -1;
  }
  return std::nullopt;
}

}  // namespace benchlink
