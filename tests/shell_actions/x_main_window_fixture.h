#pragma once
// The main window in the test's process on an X server with a window manager (x_test_main.h),
// talking to the test meter over TCP.
#include "main_window_fixture.h"

#include "metersim.h"
#include "wait_form.h"
#include "x_display.h"

#include <QWindow>

#include <string>

inline xtest::TXDisplay* XServer = nullptr;

class MainWindowOnXTest : public MainWindowTest {
 protected:
  // The test meter answering from `fixture`, and the link waiting `replyTimeoutMs` for an answer.
  void StartOnX(const char* fixture, int replyTimeoutMs) {
    ASSERT_NE(XServer, nullptr);
    ReplyTimeoutMs = replyTimeoutMs;
    std::string error;
    ASSERT_TRUE(Sim.LoadFixtureText(fixture, &error)) << error;
    SimPort = Sim.StartTcp();
    ASSERT_NE(SimPort, 0);
    MainWindowTest::SetUp();
    InstallWaitForm();
  }
  void ShowMain() {
    Form->show();
    Main = Form->winId();
    ASSERT_TRUE(XServer->WaitFor([&] {
      QCoreApplication::processEvents();
      return XServer->Viewable(Main) && XServer->WmState(Main) == 1 && Form->windowHandle()->isExposed();
    })) << "the main window was not mapped: viewable " << XServer->Viewable(Main) << ", state "
        << XServer->WmState(Main) << ", exposed " << Form->windowHandle()->isExposed();
  }
  void TearDown() override {
    platform::SetWaitFormFactory(nullptr);
    MainWindowTest::TearDown();
    Sim.Stop();
  }
  bool UseTestPort() override { return false; }
  QByteArray Connections() override {
    return QStringLiteral("XPort[5](127.0.0.1,%1,%2,0,2000)\r\n").arg(SimPort).arg(ReplyTimeoutMs).toLatin1();
  }

  metersim::MeterSim Sim;
  uint16_t SimPort = 0;
  int ReplyTimeoutMs = 1000;
  xcb_window_t Main = XCB_WINDOW_NONE;
  const qint64 Pid = QCoreApplication::applicationPid();
};
