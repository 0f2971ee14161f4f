// The main window's hold countdown over the real modem transport: the call stays up for the
// idle time the modem's settings give, a Read inside it reuses the call, and it is hung up when
// the countdown runs out.
#include "../shell_actions/main_window_fixture.h"

#include "codepage.h"
#include "ini_file.h"
#include "metersim.h"
#include "wait_form.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace {

class ModemCountdown : public MainWindowTest {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(Sim.LoadFixtureFile(METERSIM_FIXTURES "/basic.meter", &error)) << error;
    Sim.SetModem(true);
    Tty = QString::fromStdString(Sim.StartPty());
    ASSERT_FALSE(Tty.isEmpty());
    MainWindowTest::SetUp();
    TIniFile(FDir.filePath(QStringLiteral("velmar.cfg"))).WriteString(QStringLiteral("ports"), QStringLiteral("COM3"), Tty);
  }
  void TearDown() override {
    MainWindowTest::TearDown();
    Sim.Stop();
  }
  bool UseTestPort() override { return false; }
  QByteArray Connections() override { return platform::ToAnsi(QStringLiteral("Модем[5](T1234,3,,,3)\r\n")); }
  using Commands = std::vector<std::string>;

  metersim::MeterSim Sim;
  QString Tty;
};

TEST_F(ModemCountdown, HeldCallIsReusedThenHungUp) {
  EXPECT_TRUE(ExecuteAction(QStringLiteral("Read")));
  EXPECT_EQ(Form->FHoldSeconds, 3);
  EXPECT_TRUE(Sim.ModemConnected());
  Form->ConnectTimerTimer();
  EXPECT_EQ(Form->StatusPanelText(3), QStringLiteral("До разрыва связи осталось 2 с"));
  EXPECT_TRUE(Form->sbDisconnect->isEnabled());
  // A Read within the hold time finds the call up and starts the countdown again.
  Sim.ClearModemCommands();
  EXPECT_TRUE(ExecuteAction(QStringLiteral("Read")));
  EXPECT_EQ(Sim.ModemCommands(), Commands{});
  EXPECT_EQ(Form->FHoldSeconds, 3);
  for (int i = 0; i < 3; ++i) Form->ConnectTimerTimer();
  EXPECT_EQ(Form->FHoldSeconds, 0);
  EXPECT_EQ(Sim.ModemCommands(), (Commands{"+++", "ATH\r"}));
  EXPECT_FALSE(Sim.ModemConnected());
  EXPECT_EQ(Form->StatusPanelText(3), QString());
  EXPECT_TRUE(Form->sbConnect->isEnabled());  // a modem connection: the call can be made by hand
  EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().join('\n').toStdString();
}

TEST_F(ModemCountdown, CancelInTheHangUpWindowStillHangsUp) {
  // The program's own wait window, with its "Отмена" button.
  struct OwnWaitWindow {
    OwnWaitWindow() { InstallWaitForm(); }
    ~OwnWaitWindow() { platform::SetWaitFormFactory(nullptr); }
  } own;
  EXPECT_TRUE(ExecuteAction(QStringLiteral("Read")));
  EXPECT_TRUE(Sim.ModemConnected());
  Sim.ClearModemCommands();
  // The user clicks "Отмена" once in the "Разрыв связи..." window, during the pause before the
  // escape.
  QString status;
  QTimer::singleShot(400, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->objectName() != QStringLiteral("WaitForm") || !w->isVisible()) continue;
      status = WaitForm ? WaitForm->FStatusText : QString();
      if (auto* button = w->findChild<QPushButton*>(QStringLiteral("Button"))) button->click();
    }
  });
  for (int i = 0; i < 3; ++i) Form->ConnectTimerTimer();
  EXPECT_EQ(status, QStringLiteral("Разрыв связи..."));
  EXPECT_EQ(Sim.ModemCommands(), (Commands{"+++", "ATH\r"}));
  EXPECT_FALSE(Sim.ModemConnected());
  EXPECT_EQ(Form->FHoldSeconds, 0);
  EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().join('\n').toStdString();
}

TEST_F(ModemCountdown, ClosingTheWindowHangsUpAHeldCall) {
  EXPECT_TRUE(ExecuteAction(QStringLiteral("Read")));
  EXPECT_TRUE(Sim.ModemConnected());
  Sim.ClearModemCommands();
  Form->close();
  EXPECT_EQ(Sim.ModemCommands(), (Commands{"+++", "ATH\r"}));
  EXPECT_FALSE(Sim.ModemConnected());
  EXPECT_EQ(Form->FHoldSeconds, 0);
  EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().join('\n').toStdString();
}

}  // namespace
