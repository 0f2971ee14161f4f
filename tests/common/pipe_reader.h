#pragma once
// A program reading a named pipe: it has the pipe open before any writer comes and reads on a
// thread of its own until the writer closes. Finish() also ends it when no writer ever came.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <thread>

class TPipeReader {
 public:
  // `leaveAfter` > 0: the reader closes the pipe once it has that many bytes, as a reader that
  // quits midway.
  explicit TPipeReader(const QString& path, qsizetype leaveAfter = 0)
      : FFd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)),
        FStop(::eventfd(0, EFD_CLOEXEC)),
        FLeaveAfter(leaveAfter) {
    if (FFd >= 0 && FStop >= 0) FThread = std::thread([this] { Run(); });
  }
  ~TPipeReader() {
    Finish();
    if (FFd >= 0) ::close(FFd);
    if (FStop >= 0) ::close(FStop);
  }
  TPipeReader(const TPipeReader&) = delete;
  TPipeReader& operator=(const TPipeReader&) = delete;

  bool Opened() const { return FThread.joinable(); }

  // What the reader got, once the writer has closed the pipe or never came.
  QByteArray Finish() {
    if (FThread.joinable()) {
      const uint64_t one = 1;
      if (::write(FStop, &one, sizeof one) != sizeof one) {
      }
      FThread.join();
    }
    return FData;
  }

 private:
  // Linux tells a reader of a pipe no hang-up before a writer has come, so only the stop ends a
  // wait for a writer that never comes.
  void Run() {
    char buffer[65536];
    for (;;) {
      pollfd fds[2] = {{FFd, POLLIN, 0}, {FStop, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[0].revents == 0) return;  // told to stop
      const ssize_t n = ::read(FFd, buffer, sizeof buffer);
      if (n == 0) return;  // the writer closed
      if (n < 0) {
        if (errno == EAGAIN || errno == EINTR) continue;
        return;
      }
      FData.append(buffer, n);
      if (FLeaveAfter > 0 && FData.size() >= FLeaveAfter) {
        ::close(FFd);
        FFd = -1;
        return;
      }
    }
  }

  int FFd;
  int FStop;
  qsizetype FLeaveAfter;
  QByteArray FData;
  std::thread FThread;
};
