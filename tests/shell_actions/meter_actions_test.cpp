// Service actions of the main window against the test meter over TCP, in process.
#include "main_window_fixture.h"

#include "clock.h"
#include "date_dlg.h"
#include "password_dlg.h"
#include "metersim.h"
#include "wait_form.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>

namespace {

class MeterActionsTest : public MainWindowTest {
 protected:
  static constexpr const char* Fixture =
      "address 5\nversion 3.24\n"
      "read 17 = \"SIM-3PH-TEST    \"\nread 18 = \"1234567890\"\nread 22 = \"USER0001\"\n"
      "read 68 = \"MODULE  \" 00 00 00 00 02 02\n"
      "password 0 11111111\nadditional 21 23 35 37\n";
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(Sim.LoadFixtureText(Fixture, &error)) << error;
    SimPort = Sim.StartTcp();
    ASSERT_NE(SimPort, 0);
    MainWindowTest::SetUp();
  }
  bool UseTestPort() override { return false; }
  QByteArray Connections() override {
    return QStringLiteral("XPort[5](127.0.0.1,%1,1000,0,2000)\r\n").arg(SimPort).toLatin1();
  }
  std::vector<std::string> Commands() const {
    std::vector<std::string> out;
    for (const auto& r : Sim.Requests()) {
      std::string s = std::to_string(r.command) + "/" + std::to_string(r.parameter);
      if (r.command == 16 || r.command == 31) s += "/" + std::to_string(r.Index(0));
      out.push_back(s);
    }
    return out;
  }
  static std::function<int(QDialog&)> Password(const QString& text) {
    return [text](QDialog& d) {
      d.findChild<QLineEdit*>(QStringLiteral("Password"))->setText(text);
      return int(QDialog::Accepted);
    };
  }
  metersim::MeterSim Sim;
  uint16_t SimPort = 0;
};

TEST_F(MeterActionsTest, SetTimeWritesTheChosenTimeAndAsksAgainAfterRefusal) {
  Prompter.dialogAnswers.push_back([](QDialog& d) {
    auto& dlg = static_cast<TDlgAnyDataTimeSet&>(d);
    dlg.dtpDate->setDate(QDate(2010, 3, 5));
    dlg.dtpTime->setTime(QTime(14, 30, 0));
    dlg.OKBtn->click();
    return dlg.result();
  });
  Prompter.dialogAnswers.push_back(Password(QStringLiteral("11111111")));
  QDateTime preset;
  Prompter.dialogAnswers.push_back([&](QDialog& d) {
    auto& dlg = static_cast<TDlgAnyDataTimeSet&>(d);
    preset = dlg.FDateTime;
    dlg.OKBtn->click();
    return dlg.result();
  });
  EXPECT_TRUE(ExecuteAction(QStringLiteral("SetTime")));
  EXPECT_EQ(preset, QDateTime(QDate(2010, 3, 5), QTime(14, 30, 0)));
  EXPECT_EQ(Prompter.dialogTitles,
            std::vector<QString>({QStringLiteral("Установка даты и времени"), QStringLiteral("Пароль"),
                                  QStringLiteral("Установка даты и времени")}));
  // The factory password is tried first, then the one typed into the prompt.
  EXPECT_EQ(Commands(), (std::vector<std::string>{"3/20", "16/32/0", "31/0/0", "31/0/0", "16/32/2", "32/0"}));
  const auto log = Sim.Requests();
  EXPECT_EQ(metersim::Bytes(log[4].args.begin() + 1, log[4].args.end()), (metersim::Bytes{0, 30, 14, 5, 3, 10}));
  EXPECT_EQ(std::string(log[3].args.begin() + 1, log[3].args.end()), "11111111");
  EXPECT_TRUE(Prompter.boxes.empty());
}

TEST_F(MeterActionsTest, CancelledPasswordFailsTheClockWrite) {
  EXPECT_FALSE(ExecuteAction(QStringLiteral("SyncTime")));
  EXPECT_EQ(Prompter.dialogTitles, std::vector<QString>({QStringLiteral("Пароль")}));
  EXPECT_EQ(BoxTexts(), QStringList({QStringLiteral("Ошибка: Несанкционированный доступ")}));
}

TEST_F(MeterActionsTest, NewParolFromAMacroArgumentOrTheDialog) {
  Form->FMacro.Arg = QStringLiteral("1234");
  Prompter.dialogAnswers.push_back(Password(QStringLiteral("11111111")));
  EXPECT_TRUE(ExecuteAction(QStringLiteral("NewParol")));
  EXPECT_EQ(Sim.Password(0), "1234    ");

  // From its menu item the argument is dropped and the dialog asks.
  Prompter.dialogAnswers.push_back([](QDialog& d) {
    auto& dlg = static_cast<TChangePasswordDlg&>(d);
    dlg.NewPassword->setText(QStringLiteral("555"));
    dlg.AcnPassword->setText(QStringLiteral("555"));
    dlg.SetSelectedLevel(1);
    dlg.OKBtn->click();
    return dlg.result();
  });
  Form->NewParol->setVisible(true);
  Form->NewParol->trigger();
  EXPECT_EQ(Sim.Password(1), "555     ") << BoxTexts().join(";").toStdString();
  EXPECT_TRUE(Prompter.boxes.empty());
}

TEST_F(MeterActionsTest, ReadHashFillsTheIdentityAndFailsSilently) {
  EXPECT_TRUE(ExecuteAction(QStringLiteral("ReadHash")));
  EXPECT_EQ(MeterType, QStringLiteral("SIM-3PH-TEST    "));
  EXPECT_EQ(MeterSerial, QStringLiteral("1234567890"));
  EXPECT_EQ(MeterUserNumber, QStringLiteral("USER0001"));
  Sim.SetAnswer(3, 18, {}, {}, 2);
  EXPECT_FALSE(ExecuteAction(QStringLiteral("ReadHash")));
  EXPECT_EQ(MeterType, QStringLiteral("SIM-3PH-TEST    "));
  EXPECT_EQ(MeterSerial, QString());
  EXPECT_EQ(MeterUserNumber, QStringLiteral("USER0001"));
  EXPECT_TRUE(Prompter.boxes.empty());
}

TEST_F(MeterActionsTest, ReadHashShowsTheWaitWindowOnlyWhenTheMeterKeepsItWaiting) {
  InstallWaitForm();
  struct TShown : QObject {
    bool Wait = false;
    bool eventFilter(QObject* o, QEvent* e) override {
      if (e->type() == QEvent::Show && qobject_cast<TWaitForm*>(o)) Wait = true;
      return false;
    }
  } shown;
  qApp->installEventFilter(&shown);
  const struct {
    const char* what;
    bool silent;
  } cases[] = {{"answers at once", false}, {"silent", true}};
  for (const auto& c : cases) {
    shown.Wait = false;
    Sim.ClearFaults();
    if (c.silent) Sim.SetFault({metersim::FaultKind::Silence});
    // The user presses Cancel in the wait window once it is on screen.
    QTimer user;
    user.setInterval(10);
    QObject::connect(&user, &QTimer::timeout, [] {
      auto* wait = dynamic_cast<TWaitForm*>(WaitForm);
      if (wait && wait->isVisible()) wait->Button->click();
    });
    user.start();
    QElapsedTimer t;
    t.start();
    const bool done = ExecuteAction(QStringLiteral("ReadHash"));
    const qint64 took = t.elapsed();
    user.stop();
    EXPECT_EQ(done, !c.silent) << c.what;
    if (c.silent)
      EXPECT_TRUE(shown.Wait) << c.what;
    else  // a read that lasted the moment may show it
      EXPECT_TRUE(!shown.Wait || took >= TMainForm::IdentityWaitDelayMs) << c.what << ": " << took << " ms";
    EXPECT_EQ(WaitForm, nullptr) << c.what;
  }
  qApp->removeEventFilter(&shown);
  platform::SetWaitFormFactory(nullptr);
  EXPECT_TRUE(Prompter.boxes.empty());
}

TEST_F(MeterActionsTest, SetExtModByConfiguredKind) {
  EXPECT_TRUE(ExecuteAction(QStringLiteral("SetExtMod")));
  EXPECT_EQ(Form->PageControl->tabText(Form->PageControl->currentIndex()), QStringLiteral("GSM-модем"));
  EXPECT_EQ(Frame()->ReadConnections.size(), 1);

  Sim.SetRead(68, {'M', 'O', 'D', 'U', 'L', 'E', ' ', ' ', 0, 0, 0, 0, 7, 0});
  EXPECT_FALSE(ExecuteAction(QStringLiteral("SetExtMod")));  // no module it could configure
  EXPECT_EQ(BoxTexts(), QStringList({QStringLiteral("Предупреждение: Неизвестный модуль расширения")}));

  // A family without the serial-port and Ethernet modules' dialog: no silent success.
  for (std::uint8_t kind : {1, 3}) {
    Prompter.boxes.clear();
    Sim.SetRead(68, {'M', 'O', 'D', 'U', 'L', 'E', ' ', ' ', 0, 0, 0, 0, kind, kind});
    EXPECT_FALSE(ExecuteAction(QStringLiteral("SetExtMod"))) << int(kind);
    EXPECT_EQ(BoxTexts(), QStringList({QStringLiteral(
                              "Ошибка: Конфигурация модуля расширения пока не поддерживается программой: "
                              "операция не выполнена")}));
  }
  // A short descriptor fails before anything of it is taken.
  Sim.SetRead(68, {'M', 'O', 'D'});
  std::fill(std::begin(Form->FExtModule), std::end(Form->FExtModule), 0x55);
  EXPECT_FALSE(ExecuteAction(QStringLiteral("SetExtMod")));
  EXPECT_EQ(Form->FExtModule[0], 0x55);
}

// Every reading is a second later, as time passes between them.
class TTickingClock : public platform::Clock {
 public:
  explicit TTickingClock(QDateTime start) : FNow(std::move(start)) { platform::SetClock(this); }
  ~TTickingClock() override { platform::SetClock(nullptr); }
  QDateTime Now() override {
    FNow = FNow.addSecs(1);
    return FNow;
  }
  void Sleep(int ms) override { FNow = FNow.addMSecs(ms); }
  QDateTime FNow;
};

TEST_F(MeterActionsTest, SyncTimeTakesThePcTimeJustBeforeTheWrite) {
  const QDateTime start(QDate(2026, 5, 1), QTime(10, 0, 0));
  TTickingClock clock(start);
  Prompter.dialogAnswers.push_back(Password(QStringLiteral("11111111")));
  EXPECT_TRUE(ExecuteAction(QStringLiteral("SyncTime")));
  std::vector<metersim::RequestRecord> writes;
  for (const auto& r : Sim.Requests())
    if (r.command == 16 && r.parameter == 32) writes.push_back(r);
  ASSERT_EQ(writes.size(), 2u);
  // The action started at start + 1 s; the first write goes out after the link was set up and
  // the version read.
  const auto& a = writes[0].args;
  const QDateTime first(QDate(2000 + a[6], a[5], a[4]), QTime(a[3], a[2], a[1]));
  EXPECT_GT(first, start.addSecs(1));
  EXPECT_LE(first, clock.FNow);
}

TEST_F(MeterActionsTest, DialogsAnsweredInsideTheRunnerAreNotUnderTheWaitWindow) {
  // The meter refuses the plain write: the password and the date are asked for while the wait
  // window is up. The real dialogs and wait window run modally; the session end is late, so the
  // window is seen back after the dialogs.
  std::string error;
  ASSERT_TRUE(Sim.LoadFixtureText(std::string(Fixture) + "write-status 32 0 = 3\n", &error)) << error;
  metersim::Fault lateEnd(metersim::FaultKind::Delay);
  lateEnd.delayMs = 300;
  lateEnd.command = 32;
  Sim.SetFault(lateEnd);
  InstallWaitForm();
  platform::SetPrompter(nullptr);
  struct TSeen {
    QString Title;
    bool WaitUp;   // an operation runs
    bool Covered;  // the visible wait window lies over the dialog
  };
  std::vector<TSeen> seen;
  bool waitBack = false;
  QTimer user;
  user.setInterval(10);
  QObject::connect(&user, &QTimer::timeout, [&] {
    auto* wait = dynamic_cast<QWidget*>(WaitForm);
    auto* front = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    // The wait window is modal while it is shown; a dialog asked for inside it comes above it.
    if (!front || front == wait) {
      if (seen.size() == 3 && wait && wait->isVisible()) waitBack = true;
      return;
    }
    if (!front->isVisible()) return;
    seen.push_back({front->windowTitle(), wait != nullptr,
                    wait && wait->isVisible() && wait->frameGeometry().intersects(front->frameGeometry())});
    if (auto* password = front->findChild<QLineEdit*>(QStringLiteral("Password")))
      password->setText(QStringLiteral("11111111"));
    if (auto* ok = front->findChild<QPushButton*>(QStringLiteral("OKBtn")))
      ok->click();
    else
      front->reject();  // a box nobody expects
  });
  user.start();
  const bool done = ExecuteAction(QStringLiteral("SetTime"));
  user.stop();
  platform::SetPrompter(&Prompter);
  platform::SetWaitFormFactory(nullptr);

  EXPECT_TRUE(done);
  ASSERT_EQ(seen.size(), 3u);
  const QString titles[] = {QStringLiteral("Установка даты и времени"), QStringLiteral("Пароль"),
                            QStringLiteral("Установка даты и времени")};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(seen[i].Title, titles[i]) << i;
    EXPECT_EQ(seen[i].WaitUp, i > 0) << i;
    EXPECT_FALSE(seen[i].Covered) << i;
  }
  EXPECT_TRUE(waitBack);
  EXPECT_EQ(Commands(), (std::vector<std::string>{"3/20", "16/32/0", "31/0/0", "31/0/0", "16/32/2", "32/0"}));
}

TEST_F(MeterActionsTest, AccessOpenedForTheClockIsEndedOnEveryWayOut) {
  enum class Then { Cancelled, Written, Refused };  // the second date dialog and write
  const struct {
    const char* Action;
    int FirstRefusal;  // the meter's status for the write of sub-index 0
    Then Second;
  } cases[] = {
      {"SetTime", 3, Then::Cancelled}, {"SetTime", 4, Then::Cancelled}, {"SetTime", 3, Then::Written},
      {"SetTime", 4, Then::Written},   {"SetTime", 3, Then::Refused},   {"SetTime", 4, Then::Refused},
      {"SyncTime", 3, Then::Written},  {"SyncTime", 4, Then::Refused},
  };
  for (const auto& c : cases) {
    const std::string name = std::string(c.Action) + " " + std::to_string(c.FirstRefusal) + " " +
                             std::to_string(int(c.Second));
    std::string fixture = Fixture;
    if (c.FirstRefusal == 3) fixture += "write-status 32 0 = 3\n";
    if (c.Second == Then::Refused) fixture += "write-status 32 2 = 3\n";
    std::string error;
    ASSERT_TRUE(Sim.LoadFixtureText(fixture, &error)) << error;
    Sim.ClearRequests();
    Prompter.boxes.clear();
    Prompter.dialogAnswers.clear();
    const bool setTime = std::string(c.Action) == "SetTime";
    const auto dateDialog = [](bool ok) {
      return [ok](QDialog& d) {
        if (!ok) return int(QDialog::Rejected);
        static_cast<TDlgAnyDataTimeSet&>(d).OKBtn->click();
        return d.result();
      };
    };
    if (setTime) Prompter.dialogAnswers.push_back(dateDialog(true));
    Prompter.dialogAnswers.push_back(Password(QStringLiteral("11111111")));
    if (setTime) Prompter.dialogAnswers.push_back(dateDialog(c.Second != Then::Cancelled));

    // A cancelled second dialog ends the operation without error.
    EXPECT_EQ(ExecuteAction(QString::fromLatin1(c.Action)), c.Second != Then::Refused) << name;
    std::vector<std::string> expected{"3/20", "16/32/0", "31/0/0", "31/0/0"};
    if (c.Second != Then::Cancelled) expected.push_back("16/32/2");
    expected.push_back("32/0");
    EXPECT_EQ(Commands(), expected) << name;
    EXPECT_EQ(Sim.AccessLevel(), -1) << name;
    EXPECT_EQ(BoxTexts(), c.Second == Then::Refused ? QStringList{QStringLiteral("Ошибка: Аргумент недоступен")}
                                                    : QStringList{})
        << name;
    EXPECT_TRUE(Prompter.dialogAnswers.empty()) << name;
  }
}

}  // namespace

namespace {

TEST_F(MeterActionsTest, SetNetAdrAndSetBaudRateRefuseWhatTheirFieldCannotHold) {
  // Refused with a box before the link opens; -1 written means nothing reached the meter.
  const QString badAddress = QStringLiteral("Ошибка: Недопустимый сетевой адрес '%1': допустимы числа от 1 до 255");
  const QString badRate = QStringLiteral("Ошибка: Недопустимая скорость обмена '%1': допустимы числа от 1 до 65535");
  const struct {
    const char* Action;
    const char* Arg;
    int Written;  // address byte, or the rate's two bytes
    QString Box;
  } cases[] = {
      {"SetNetAdr", "7", 7, {}},
      {"SetNetAdr", "255", 255, {}},
      {"SetNetAdr", "256", -1, badAddress.arg(QLatin1String("256"))},
      {"SetNetAdr", "0", -1, badAddress.arg(QLatin1String("0"))},
      {"SetNetAdr", "x", -1, badAddress.arg(QLatin1String("x"))},
      {"SetNetAdr", "", -1, QStringLiteral("Ошибка: Команда SetNetAdr без адреса допустима только в цикле ForConnection")},
      {"SetBaudRate", "19200", 19200, {}},
      {"SetBaudRate", "65535", 65535, {}},
      {"SetBaudRate", "x", 9600, {}},
      {"SetBaudRate", "115200", -1, badRate.arg(QLatin1String("115200"))},
      {"SetBaudRate", "-1", -1, badRate.arg(QLatin1String("-1"))},
      {"SetBaudRate", "0", -1, badRate.arg(QLatin1String("0"))},
  };
  for (const auto& c : cases) {
    std::string error;
    ASSERT_TRUE(Sim.LoadFixtureText(std::string(Fixture) + "read 23 = 80 25 01 02 03 04\n", &error)) << error;
    Sim.ClearRequests();
    Prompter.boxes.clear();
    Form->FMacro.Reset();
    Form->FMacro.Arg = QString::fromLatin1(c.Arg);
    EXPECT_EQ(ExecuteAction(QString::fromLatin1(c.Action)), c.Box.isEmpty()) << c.Action << c.Arg;
    int written = -1;
    for (const auto& r : Sim.Requests()) {
      if (r.command == 16 && r.parameter == 21 && r.args.size() == 2) written = r.args[1];
      if (r.command == 16 && r.parameter == 23 && r.args.size() == 7) written = r.args[1] | r.args[2] << 8;
    }
    EXPECT_EQ(written, c.Written) << c.Action << c.Arg;
    if (!c.Box.isEmpty()) {
      EXPECT_EQ(BoxTexts(), QStringList{c.Box}) << c.Action << c.Arg;
      EXPECT_EQ(Sim.RequestCount(), 0u) << c.Action << c.Arg;
    }
  }
}

}  // namespace

namespace {

TEST_F(MeterActionsTest, AutoButtonPressedWhileTheLockIsHeldShowsWhatRuns) {
  // "Автоопрос" pressed while a Read or a tick waits for a slow meter: the press is swallowed as
  // every action is while the lock is held, so the button goes back to the state that runs, and
  // a button left down keeps polling the meter.
  const struct {
    const char* what;
    bool on;    // auto-poll before the press
    bool tick;  // pressed during a tick, else during a Read
  } cases[] = {
      {"pressed to start during a Read", false, false},
      {"pressed to stop during a Read", true, false},
      {"pressed to stop during a tick", true, true},
  };
  Frame()->OnRead = [] { Device.ReadParam(18); };
  Frame()->OnAutoRead = [] { Device.ReadParam(18); };
  Form->AutoDelay1Click(Form->AutoDelay[0]);  // a tick a second
  const auto pumpUntil = [](const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
  };
  for (const auto& c : cases) {
    if (Form->sbAuto->isChecked() != c.on) Form->sbAuto->click();
    ASSERT_EQ(Form->Timer->isActive(), c.on) << c.what;
    metersim::Fault slow(metersim::FaultKind::Delay, 1);
    slow.delayMs = 1500;
    Sim.SetFault(slow);
    Sim.ClearRequests();
    bool pressed = false;
    QTimer user;
    user.setInterval(10);
    QObject::connect(&user, &QTimer::timeout, [&] {
      if (pressed || Sim.RequestCount() == 0) return;
      pressed = true;
      EXPECT_EQ(Form->ActionManager->Tag, 1) << c.what;
      Form->sbAuto->click();
    });
    user.start();
    if (c.tick)
      Form->TimerTimer();
    else
      EXPECT_TRUE(ExecuteAction(QStringLiteral("Read"))) << c.what;
    user.stop();
    ASSERT_TRUE(pressed) << c.what;
    EXPECT_TRUE(Prompter.boxes.empty()) << c.what << ": " << BoxTexts().join(';').toStdString();
    EXPECT_EQ(Form->sbAuto->isChecked(), c.on) << c.what;
    EXPECT_EQ(Form->Timer->isActive(), c.on) << c.what;
    // Down, it polls: the next tick reaches the meter.
    if (c.on) {
      const size_t before = Sim.RequestCount();
      EXPECT_TRUE(pumpUntil([&] { return Sim.RequestCount() > before; })) << c.what;
      EXPECT_TRUE(Form->sbAuto->isChecked()) << c.what;
    }
  }
}

TEST_F(MeterActionsTest, ShortAnswersFailTheActionAndWriteNothing) {
  // A short link-settings record must never be completed from old buffer bytes and written back.
  Sim.SetRead(23, {0x80, 0x25, 1});
  Form->FMacro.Arg = QStringLiteral("19200");
  EXPECT_FALSE(ExecuteAction(QStringLiteral("SetBaudRate")));
  for (const auto& r : Sim.Requests()) EXPECT_NE(r.command, 16);
  EXPECT_EQ(BoxTexts().back(),
            QStringLiteral("Ошибка: Короткий ответ счетчика на запрос параметра 23: получено байт 3, ожидалось 6"));

  Sim.SetRead(68, {'M', 'O', 'D'});
  EXPECT_FALSE(ExecuteAction(QStringLiteral("SetExtMod")));
  EXPECT_EQ(BoxTexts().back(),
            QStringLiteral("Ошибка: Короткий ответ счетчика на запрос параметра 68: получено байт 3, ожидалось 14"));
}

}  // namespace
