// The main window's hold countdown over the real modem transport: the call stays up for the
// idle time the modem's settings give, a Read inside it reuses the call, and it is hung up when
// the countdown runs out or the window closes; a window closed mid-operation ends the program.
// A clock write that had to open access ends its session over the call too. Nothing else runs
// on the line while the hang-up or a meter search has it.
#include "../shell_actions/main_window_fixture.h"

#include "codepage.h"
#include "date_dlg.h"
#include "ext_mod_config_dlg.h"
#include "error_of.h"
#include "find_cc.h"
#include "ini_file.h"
#include "metersim.h"
#include "paced_port.h"
#include "wait_form.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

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

  // Runs the application's message loop as the program does, with `start` as its first event;
  // false when the loop had not ended after `ms`.
  static bool LoopEnds(const std::function<void()>& start, int ms) {
    bool ended = true;
    QTimer::singleShot(0, start);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
      ended = false;
      QCoreApplication::quit();
    });
    guard.start(ms);
    QCoreApplication::exec();
    return ended;
  }
  // The search window, modal as the settings dialog opens it, on a shared line of the test meter
  // over TCP; FindCC, so the countdown sees it.
  TFindCC& OpenSearch(const metersim::MeterSim& line, std::uint16_t port) {
    FindCC = new TFindCC;
    TFindCC& f = *FindCC;
    const QString settings = QStringLiteral("127.0.0.1,%1,300,0,2000").arg(port);
    f.FConnection->UsePort(new TPacedPort<TXPort>(settings, line));
    f.FConnectionString = QStringLiteral("XPort[0,0,????????,0](%1)").arg(settings);
    f.LoSN->setText(QStringLiteral("10000000"));
    f.Edit2->setText(QStringLiteral("300"));
    f.setWindowModality(Qt::ApplicationModal);
    f.show();
    return f;
  }
  static void CloseSearch() {
    delete FindCC;
    FindCC = nullptr;
  }
  // Pumps events until `done` holds or the time is up.
  static bool PumpUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
  }
  long Dials() const {
    const Commands log = Sim.ModemCommands();
    return std::count_if(log.begin(), log.end(), [](const std::string& c) { return c.rfind("ATD", 0) == 0; });
  }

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

TEST_F(ModemCountdown, ACallNoCountdownHoldsIsHungUpWhenItsLinkClosesWithOrWithoutAWaitWindow) {
  // A connection that keeps no call after an operation: every way its link is used ends with
  // the call hung up, and the hang-up shows its wait window where the operation showed none.
  Form->cbConnection->setItemText(0, QStringLiteral("Модем[5](T1234,3,,,0)"));
  Sim.SetRead(22, {'0', '0', '0', '0', '0', '0', '4', '2'});
  const auto refuse18 = [this](bool on) { Sim.SetAnswer(3, 18, {}, {'1', '2', '3', '4', '5', '6', '7', '8', '9', '0'}, on ? 2 : 0); };
  const struct {
    const char* what;
    bool refused;
    std::function<void()> run;
  } cases[] = {
      {"a Read that fails", true, [this] { EXPECT_FALSE(ExecuteAction(QStringLiteral("Read"))); }},
      {"an auto-poll tick", false, [this] { Form->TimerTimer(); }},
      {"an auto-poll tick that fails", true, [this] { Form->TimerTimer(); }},
      {"ReadHash", false, [this] { EXPECT_TRUE(ExecuteAction(QStringLiteral("ReadHash"))); }},
      {"ReadHash that fails", true, [this] { EXPECT_FALSE(ExecuteAction(QStringLiteral("ReadHash"))); }},
  };
  Frame()->OnRead = [] { Device.ReadParam(18); };
  Frame()->OnAutoRead = [] { Device.ReadParam(18); };
  for (const auto& c : cases) {
    refuse18(c.refused);
    Sim.ClearModemCommands();
    Prompter.boxes.clear();
    QStringList shown;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (WaitForm && !shown.contains(WaitForm->FStatusText)) shown << WaitForm->FStatusText;
    });
    watch.start();
    c.run();
    watch.stop();
    const Commands log = Sim.ModemCommands();
    ASSERT_GE(log.size(), 2u) << c.what;
    EXPECT_EQ(Commands(log.end() - 2, log.end()), (Commands{"+++", "ATH\r"})) << c.what;
    // The call of the case before was down: this one dialled its own.
    EXPECT_EQ(Dials(), 1) << c.what;
    EXPECT_FALSE(Sim.ModemConnected()) << c.what;
    EXPECT_TRUE(shown.contains(QStringLiteral("Разрыв связи..."))) << c.what << ": " << shown.join(" | ").toStdString();
    EXPECT_EQ(WaitForm, nullptr) << c.what;
    EXPECT_EQ(Form->FHoldSeconds, 0) << c.what;
  }
}

TEST_F(ModemCountdown, CancelDuringASavesIdentityReadLetsTheSaveGoOnAndTheCallIsHungUp) {
  // The save reads the meter's identity first, which dials; its wait window comes up while it
  // waits. The call is hung up as any: at once when no countdown holds it, else by the countdown.
  struct OwnWaitWindow {
    OwnWaitWindow() { InstallWaitForm(); }
    ~OwnWaitWindow() { platform::SetWaitFormFactory(nullptr); }
  } own;
  QTableWidget grid(1, 1);
  const QString table = FDir.filePath(QStringLiteral("table.txt"));
  const struct {
    const char* what;
    int hold;
    bool ringing;  // else the meter is silent
  } cases[] = {{"during the dial", 3, true}, {"during the read, no countdown", 0, false}, {"during the read, held", 3, false}};
  for (const auto& c : cases) {
    Form->cbConnection->setItemText(0, QStringLiteral("Модем[5](T1234,3,,,%1)").arg(c.hold));
    Sim.SetModemDialDelay(c.ringing ? 20000 : 0);
    Sim.ClearFaults();
    if (!c.ringing) Sim.SetFault({metersim::FaultKind::Silence});
    Sim.ClearModemCommands();
    Sim.ClearRequests();
    QFile::remove(table);
    bool clicked = false;
    QTimer user;
    user.setInterval(10);
    QObject::connect(&user, &QTimer::timeout, [&] {
      auto* wait = dynamic_cast<TWaitForm*>(WaitForm);
      const Commands sent = Sim.ModemCommands();
      const bool waiting = c.ringing ? !sent.empty() && sent.back().rfind("ATD", 0) == 0 : Sim.RequestCount() > 0;
      // While the window tells of the dial or the read, not of a hang-up.
      if (clicked || !wait || !wait->isVisible() || !waiting || wait->FStatusText == QStringLiteral("Разрыв связи..."))
        return;
      wait->Button->click();
      clicked = true;
    });
    user.start();
    Frame()->SaveGridsToText(table, &grid, nullptr);
    user.stop();
    EXPECT_TRUE(clicked) << c.what;
    EXPECT_TRUE(QFile::exists(table)) << c.what;
    EXPECT_EQ(Dials(), 1) << c.what;
    // The countdown's ticks run while the read waits, but never end a held call before the read does.
    EXPECT_EQ(Form->FHoldSeconds != 0, !c.ringing && c.hold != 0) << c.what;
    EXPECT_EQ(Sim.ModemConnected(), Form->FHoldSeconds != 0) << c.what;
    for (int i = 0; i < c.hold && Form->FHoldSeconds != 0; ++i) Form->ConnectTimerTimer();
    const Commands log = Sim.ModemCommands();
    EXPECT_TRUE(!log.empty() && log.back().ends_with("ATH\r")) << c.what;
    EXPECT_FALSE(Sim.ModemConnected()) << c.what;
    EXPECT_EQ(Form->FHoldSeconds, 0) << c.what;
    EXPECT_TRUE(BoxTexts().isEmpty()) << c.what << ": " << BoxTexts().join('\n').toStdString();
  }
}

TEST_F(ModemCountdown, AfterTheFarEndDroppedAHeldCallTheNextOperationFailsAndTheOneAfterDials) {
  // The port cannot report its carrier: only the modem's "NO CARRIER" tells that the call is gone.
  Frame()->OnRead = [] { Device.ReadParam(17); };
  Frame()->OnAutoRead = [] { Device.ReadParam(17); };
  const struct {
    const char* what;
    std::function<void()> run;
    std::function<QStringList()> error;  // what the user was told of the step
  } cases[] = {
      {"auto-poll",
       [this] { Form->TimerTimer(); },
       [this] { return QStringList{Form->StatusPanelText(1)}; }},
      {"Read",
       [this] { ExecuteAction(QStringLiteral("Read")); },
       [this] {
         const QStringList shown = BoxTexts();
         Prompter.boxes.clear();
         return shown;
       }},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(ExecuteAction(QStringLiteral("Read"))) << c.what;
    ASSERT_TRUE(Sim.ModemConnected()) << c.what;
    Sim.ModemHangUpRemote();
    ASSERT_TRUE(Sim.WaitForSent(5000)) << c.what;
    Sim.ClearModemCommands();
    Sim.ClearRequests();
    Prompter.boxes.clear();
    c.run();
    const QString lost = QStringLiteral("Удаленный модем разорвал соединение");
    const QStringList told = c.error();
    ASSERT_EQ(told.size(), 1) << c.what << ": " << told.join('\n').toStdString();
    EXPECT_TRUE(told[0].endsWith(lost)) << c.what << ": " << told[0].toStdString();
    EXPECT_EQ(Sim.RequestCount(), 0u) << c.what;
    // Nothing is left to count down, and the step did not renew the hold.
    Form->ConnectTimerTimer();
    EXPECT_EQ(Form->FHoldSeconds, 0) << c.what;
    EXPECT_EQ(Form->StatusPanelText(3), QString()) << c.what;
    c.run();
    EXPECT_EQ(Dials(), 1) << c.what;
    EXPECT_EQ(Sim.RequestCount(), 1u) << c.what;
    EXPECT_TRUE(c.error().join(QString()).isEmpty()) << c.what;
    EXPECT_TRUE(Sim.ModemConnected()) << c.what;
    EXPECT_EQ(Form->FHoldSeconds, 3) << c.what;
  }
}

TEST_F(ModemCountdown, ACallDroppedDuringAReadGivesThePortBack) {
  // The far end drops the call in the middle of a Read: the failed Read closes its link, and
  // another user of the port, the meter search among them, finds it free.
  Frame()->OnRead = [] { Device.ReadParam(17); };
  Sim.SetFault({metersim::FaultKind::NoCarrier, 1});
  EXPECT_FALSE(ExecuteAction(QStringLiteral("Read")));
  EXPECT_EQ(BoxTexts(), QStringList{QStringLiteral("Ошибка: Удаленный модем разорвал соединение")});
  TRS232 other(QStringLiteral("3"));
  EXPECT_EQ(ErrorOf([&] { other.Open(); }), "");
  other.Close();
}

TEST_F(ModemCountdown, ASearchHangsUpTheHeldCallFirstAndKeepsItsWaitWindowThroughTheCountdown) {
  // The main link holds a call on one modem while the user searches a shared line behind
  // another: the held call is hung up under the search's wait window before the search dials,
  // the countdown does not take that window away, and Cancel in it ends the search's dial.
  InstallWaitForm();
  const auto uninstall = qScopeGuard([] { platform::SetWaitFormFactory(nullptr); });
  metersim::MeterSim search;
  ASSERT_TRUE(search.LoadFixtureFile(METERSIM_FIXTURES "/basic.meter", nullptr));
  search.SetModem(true);
  search.SetModemDialDelay(20000);
  const std::string tty = search.StartPty();
  ASSERT_FALSE(tty.empty());
  TIniFile(FDir.filePath(QStringLiteral("velmar.cfg"))).WriteString(QStringLiteral("ports"), QStringLiteral("COM4"), QString::fromStdString(tty));
  Form->cbConnection->setItemText(0, QStringLiteral("Модем[5](T1234,3,,,1)"));
  EXPECT_TRUE(ExecuteAction(QStringLiteral("Read")));
  ASSERT_TRUE(Sim.ModemConnected());
  ASSERT_EQ(Form->FHoldSeconds, 1);
  ASSERT_TRUE(Form->ConnectTimer->isActive());
  Sim.ClearModemCommands();

  FindCC = new TFindCC;
  const auto gone = qScopeGuard([] {
    delete FindCC;
    FindCC = nullptr;
  });
  TFindCC& f = *FindCC;
  f.setWindowModality(Qt::ApplicationModal);
  f.show();
  f.FConnectionString = QStringLiteral("Модем[0,0,????????,0](T1234,4,&F,30)");
  f.LoSN->setText(QStringLiteral("10000000"));
  bool sampled = false;
  bool heldUpWhenTheSearchBegan = true;
  bool pressed = false;
  QTimer user;
  user.setInterval(20);
  QObject::connect(&user, &QTimer::timeout, [&] {
    const Commands log = search.ModemCommands();
    if (!sampled && !log.empty()) {
      sampled = true;
      heldUpWhenTheSearchBegan = Sim.ModemConnected();
    }
    // Once the search dials and the held call's countdown is over, the user gives up.
    if (pressed || log.empty() || log.back() != "ATDT1234\r" || Form->FHoldSeconds != 0) return;
    auto* w = dynamic_cast<TWaitForm*>(WaitForm);
    if (!w || w->parentWidget() != &f || !w->isVisible()) return;
    pressed = true;
    QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {}, w->Button->geometry().center());
  });
  user.start();
  Prompter.boxes.clear();
  f.Button3->click();
  user.stop();
  ASSERT_TRUE(pressed) << "the search's wait window was not up through its dial";
  EXPECT_FALSE(heldUpWhenTheSearchBegan);
  EXPECT_EQ(Sim.ModemCommands(), (Commands{"+++", "ATH\r"}));
  EXPECT_FALSE(Sim.ModemConnected());
  const Commands log = search.ModemCommands();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "ATH\r");
  EXPECT_FALSE(search.ModemConnected());
  EXPECT_TRUE(search.Requests().empty());
  EXPECT_EQ(WaitForm, nullptr);
  EXPECT_EQ(BoxTexts(), QStringList{QStringLiteral("Информация: Поиск завершен")});
  Form->ConnectTimerTimer();
  EXPECT_EQ(Form->FHoldSeconds, 0);
  EXPECT_EQ(Form->StatusPanelText(3), QString());
  search.Stop();
}

TEST_F(ModemCountdown, AnAutoPollTickDuringASearchWaitsForItsNextPeriod) {
  // Ticks come in the search's hang-up of the main call (or its start, with no call) and in its
  // probes. None may dial the main modem or send a frame there, nor replace the modem transport
  // whose hang-up is running (the user picked a TCP connection before the search).
  metersim::MeterSim line;
  ASSERT_TRUE(line.LoadFixtureFile(METERSIM_FIXTURES "/basic.meter", nullptr));
  line.SetSerial("12345678");
  const std::uint16_t port = line.StartTcp();
  ASSERT_NE(port, 0);
  const struct {
    const char* what;
    bool held;
    const char* picked;  // the connection current when the search starts
  } cases[] = {
      {"no call", false, nullptr},
      {"a held call", true, nullptr},
      {"a held call, TCP picked", true, "XPort[5](127.0.0.1,1,1000,0,2000)"},
  };
  Form->sbAuto->setChecked(true);
  Form->AutoExecute();
  for (const auto& c : cases) {
    Form->cbConnection->setItemText(0, QStringLiteral("Модем[5](T1234,3,,,3)"));
    if (c.held) {
      EXPECT_TRUE(ExecuteAction(QStringLiteral("Read"))) << c.what;
      ASSERT_TRUE(Sim.ModemConnected()) << c.what;
    }
    if (c.picked) Form->cbConnection->setItemText(0, QString::fromLatin1(c.picked));
    Sim.ClearModemCommands();
    Sim.ClearRequests();
    line.ClearRequests();
    Prompter.boxes.clear();
    const int autoReads = Frame()->AutoReads;
    TFindCC& f = OpenSearch(line, port);
    const auto close = qScopeGuard(&CloseSearch);
    bool firstTick = false, probeTick = false, callUpAtFirstTick = false;
    QTimer tick;
    tick.setInterval(20);
    QObject::connect(&tick, &QTimer::timeout, [&] {
      if (!firstTick) {
        firstTick = true;
        callUpAtFirstTick = Sim.ModemConnected() && Sim.ModemCommands().empty();
        Form->TimerTimer();
      } else if (!probeTick && line.RequestCount() > 0) {
        probeTick = true;
        Form->TimerTimer();
      }
    });
    tick.start();
    f.Button3->click();
    tick.stop();
    ASSERT_TRUE(firstTick && probeTick) << c.what;
    EXPECT_EQ(callUpAtFirstTick, c.held) << c.what << ": the first tick came after the hang-up";
    EXPECT_EQ(Frame()->AutoReads, autoReads) << c.what;
    EXPECT_EQ(Sim.ModemCommands(), (c.held ? Commands{"+++", "ATH\r"} : Commands{})) << c.what;
    EXPECT_EQ(Sim.RequestCount(), 0u) << c.what;
    EXPECT_FALSE(Sim.ModemConnected()) << c.what;
    EXPECT_EQ(f.FoundSerials(), QStringList{QStringLiteral("12345678")}) << c.what;
    EXPECT_EQ(BoxTexts(), QStringList{QStringLiteral("Информация: Поиск завершен")}) << c.what;
    EXPECT_TRUE(Form->Timer->isActive()) << c.what;
  }
  line.Stop();
}

TEST_F(ModemCountdown, TheModuleDialogsReadDuringTheCountdownsHangUpLeavesTheHangUpItsLineAndWindow) {
  InstallWaitForm();
  const auto uninstall = qScopeGuard([] { platform::SetWaitFormFactory(nullptr); });
  Form->cbConnection->setItemText(0, QStringLiteral("Модем[5,1](T1234,3,,,1)"));
  EXPECT_TRUE(ExecuteAction(QStringLiteral("Read")));
  ASSERT_TRUE(Sim.ModemConnected());
  ASSERT_EQ(Form->FHoldSeconds, 1);
  Sim.ClearModemCommands();
  Sim.ClearRequests();
  const std::uint8_t ethernet[14] = {'E', 'T', 'H', '-', 'M', 'O', 'D', ' ', 0, 0, 0, 0, 3, 3};
  TDlgExtModConfig dlg(Form.get(), TExtModDescriptor::FromBytes(ethernet));
  dlg.ReadBtn->setEnabled(true);  // as after the dialog's first read
  // The user presses "Прочитать" while "Разрыв связи..." is shown; the window must stay the
  // hang-up's until the call is down.
  TWaitFormState* hangUpWindow = nullptr;
  bool pressed = false, windowKept = true;
  QTimer user;
  user.setInterval(20);
  QObject::connect(&user, &QTimer::timeout, [&] {
    if (!pressed) {
      if (!WaitForm || WaitForm->FStatusText != QStringLiteral("Разрыв связи...")) return;
      hangUpWindow = WaitForm;
      pressed = true;
      dlg.ReadBtn->click();
    }
    // Events are served only while the hang-up runs: its window must be up all that time.
    if (WaitForm != hangUpWindow) windowKept = false;
  });
  user.start();
  Form->ConnectTimerTimer();
  user.stop();
  ASSERT_TRUE(pressed);
  EXPECT_TRUE(windowKept);
  EXPECT_EQ(Sim.ModemCommands(), (Commands{"+++", "ATH\r"}));
  EXPECT_EQ(Sim.RequestCount(), 0u);
  EXPECT_FALSE(Sim.ModemConnected());
  EXPECT_EQ(Form->FHoldSeconds, 0);
  EXPECT_EQ(WaitForm, nullptr);
  EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().join('\n').toStdString();
}

TEST_F(ModemCountdown, ASearchPressedDuringTheCountdownsHangUpBeginsAfterItAndItsCancelStopsIt) {
  // "Найти" pressed while "Разрыв связи..." is shown: the search's first probe goes out once the
  // call is down, under the search's own window, whose Cancel ends it. Esc before that keeps it
  // from beginning at all.
  InstallWaitForm();
  const auto uninstall = qScopeGuard([] { platform::SetWaitFormFactory(nullptr); });
  metersim::MeterSim line;
  ASSERT_TRUE(line.LoadFixtureFile(METERSIM_FIXTURES "/basic.meter", nullptr));
  line.SetSerial("98765432");
  const std::uint16_t port = line.StartTcp();
  ASSERT_NE(port, 0);
  Form->cbConnection->setItemText(0, QStringLiteral("Модем[5](T1234,3,,,1)"));
  for (const bool esc : {false, true}) {
    const char* what = esc ? "Esc while the search waits" : "Cancel in the search's window";
    EXPECT_TRUE(ExecuteAction(QStringLiteral("Read"))) << what;
    ASSERT_TRUE(Sim.ModemConnected()) << what;
    Sim.ClearModemCommands();
    line.ClearRequests();
    TFindCC& f = OpenSearch(line, port);
    const auto close = qScopeGuard(&CloseSearch);
    bool pressed = false, cancelled = false, sawProbe = false, callDownAtFirstProbe = false;
    size_t probesAtCancel = 0;
    QTimer user;
    user.setInterval(20);
    QObject::connect(&user, &QTimer::timeout, [&] {
      if (!sawProbe && line.RequestCount() > 0) {
        sawProbe = true;
        callDownAtFirstProbe = !Sim.ModemConnected() && Sim.ModemCommands().size() == 2;
      }
      if (!pressed) {
        if (!WaitForm || WaitForm->FStatusText != QStringLiteral("Разрыв связи...")) return;
        pressed = true;
        f.Button3->click();
        if (esc) QTest::keyClick(&f, Qt::Key_Escape);
        return;
      }
      if (esc || cancelled || line.RequestCount() < 2) return;
      // Two probes out: the search runs, under its own window, whose Cancel the user presses.
      auto* w = dynamic_cast<TWaitForm*>(WaitForm);
      if (!w || w->parentWidget() != &f || !w->isVisible()) return;
      cancelled = true;
      probesAtCancel = line.RequestCount();
      QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {}, w->Button->geometry().center());
    });
    user.start();
    Prompter.boxes.clear();
    Form->ConnectTimerTimer();
    ASSERT_TRUE(pressed) << what;
    EXPECT_EQ(Sim.ModemCommands(), (Commands{"+++", "ATH\r"})) << what;
    EXPECT_FALSE(Sim.ModemConnected()) << what;
    if (esc) {
      // The window is back for another try as soon as the hang-up is over.
      user.stop();
      EXPECT_TRUE(f.Button3->isEnabled()) << what;
      EXPECT_TRUE(f.isVisible()) << what;
      EXPECT_EQ(line.RequestCount(), 0u) << what;
      EXPECT_TRUE(BoxTexts().isEmpty()) << what << ": " << BoxTexts().join('\n').toStdString();
      continue;
    }
    EXPECT_TRUE(PumpUntil([&] { return !Prompter.boxes.empty(); }, 60000)) << what;
    user.stop();
    ASSERT_TRUE(cancelled) << what << ": the search did not run under its own window";
    EXPECT_TRUE(callDownAtFirstProbe) << what;
    EXPECT_LE(line.RequestCount(), probesAtCancel + 1) << what;
    EXPECT_TRUE(f.FoundSerials().isEmpty()) << what;
    EXPECT_EQ(BoxTexts(), QStringList{QStringLiteral("Информация: Поиск завершен")}) << what;
    EXPECT_EQ(WaitForm, nullptr) << what;
    EXPECT_TRUE(f.Button3->isEnabled()) << what;
  }
  line.Stop();
}

TEST_F(ModemCountdown, WindowClosedDuringAnOperationCancelsItHangsUpAndEndsTheProgram) {
  Sim.SetModemReplyDelay(100);
  Sim.SetFault(metersim::Fault(metersim::FaultKind::Silence));
  Frame()->OnRead = [] { Device.ReadParam(17); };
  // A call the countdown would hold, and one the link keeps up only until the operation's end.
  for (const char* idle : {"3", "0"}) {
    Form->cbConnection->setItemText(0, QStringLiteral("Модем[5](T1234,3,,,%1)").arg(QLatin1String(idle)));
    Sim.ClearModemCommands();
    Device.ResetStatistics();
    Prompter.boxes.clear();
    // The user closes the window while the wait window waits for the meter's answer.
    QTimer user;
    user.setInterval(20);
    QObject::connect(&user, &QTimer::timeout, [this, &user] {
      if (!WaitForm || Sim.ModemCommands().empty() || Sim.RequestCount() == 0) return;
      user.stop();
      Form->close();
    });
    user.start();
    Sim.ClearRequests();
    Form->show();
    bool read = true;
    EXPECT_TRUE(LoopEnds([&] { read = ExecuteAction(QStringLiteral("Read")); }, 20000)) << idle;
    EXPECT_FALSE(read) << idle;
    // Cancelled in its wait: the exchange did not run into its time-out.
    TExchangeStatistics stats;
    Device.GetStatistics(stats);
    EXPECT_EQ(stats.NoAnswers, 0u) << idle;
    EXPECT_FALSE(Form->isVisible()) << idle;
    const Commands log = Sim.ModemCommands();
    ASSERT_GE(log.size(), 2u) << idle;
    EXPECT_EQ(Commands(log.end() - 2, log.end()), (Commands{"+++", "ATH\r"})) << idle;
    EXPECT_EQ(Dials(), 1) << idle;
    EXPECT_FALSE(Sim.ModemConnected()) << idle;
    EXPECT_EQ(Form->FHoldSeconds, 0) << idle;
    // The user left: no box about the cancelled exchange.
    EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().join('\n').toStdString();
  }
}

TEST_F(ModemCountdown, WindowClosedBetweenMacroStepsEndsTheMacroAndTheProgram) {
  Sim.SetModemReplyDelay(100);
  WriteFile(QStringLiteral("job.vlq"), "Read\r\nPause\r\nRead\r\n");
  Frame()->OnRead = [this] {
    Device.ReadParam(17);
    // Clicked while the step ends; the window sees it at the next step's message processing.
    if (Frame()->ReadConnections.size() == 1)
      QMetaObject::invokeMethod(Form.get(), [this] { Form->close(); }, Qt::QueuedConnection);
  };
  Form->show();
  bool ranToEnd = true;
  EXPECT_TRUE(LoopEnds([&] { ranToEnd = Form->RunMacro(QStringLiteral("job.vlq")); }, 20000));
  EXPECT_FALSE(ranToEnd);
  EXPECT_EQ(Frame()->ReadConnections.size(), 1);
  EXPECT_EQ(Sim.RequestCount(), 1u);
  const Commands log = Sim.ModemCommands();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(Commands(log.end() - 2, log.end()), (Commands{"+++", "ATH\r"}));
  EXPECT_EQ(Dials(), 1);
  EXPECT_FALSE(Sim.ModemConnected());
  EXPECT_FALSE(Form->FMacroRunning);
  EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().join('\n').toStdString();
}

TEST_F(ModemCountdown, ClockWriteThatOpenedAccessEndsItsSession) {
  QFile basic(QStringLiteral(METERSIM_FIXTURES "/basic.meter"));
  ASSERT_TRUE(basic.open(QIODevice::ReadOnly));
  const std::string fixture = basic.readAll().toStdString();
  const auto password = [](QDialog& d) {
    d.findChild<QLineEdit*>(QStringLiteral("Password"))->setText(QStringLiteral("11111111"));
    return int(QDialog::Accepted);
  };
  const struct {
    const char* Action;
    bool SecondRefused;  // else SetTime's second date dialog is cancelled
  } cases[] = {{"SetTime", false}, {"SyncTime", true}};
  for (const auto& c : cases) {
    std::string error;
    ASSERT_TRUE(Sim.LoadFixtureText(fixture + (c.SecondRefused ? "write-status 32 2 = 3\n" : ""), &error)) << error;
    Sim.ClearRequests();
    Prompter.boxes.clear();
    const bool setTime = std::string(c.Action) == "SetTime";
    if (setTime)
      Prompter.dialogAnswers.push_back([](QDialog& d) {
        static_cast<TDlgAnyDataTimeSet&>(d).OKBtn->click();
        return d.result();
      });
    Prompter.dialogAnswers.push_back(password);
    if (setTime) Prompter.dialogAnswers.push_back([](QDialog&) { return int(QDialog::Rejected); });
    EXPECT_EQ(ExecuteAction(QString::fromLatin1(c.Action)), !c.SecondRefused) << c.Action;
    const auto log = Sim.Requests();
    ASSERT_FALSE(log.empty()) << c.Action;
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const auto& r) { return r.command == 31; }), 2) << c.Action;
    EXPECT_EQ(log.back().command, 32) << c.Action;
    EXPECT_EQ(Sim.AccessLevel(), -1) << c.Action;
    EXPECT_EQ(BoxTexts(), c.SecondRefused ? QStringList{QStringLiteral("Ошибка: Аргумент недоступен")} : QStringList{})
        << c.Action;
  }
}

}  // namespace
