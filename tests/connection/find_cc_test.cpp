// The meter search on a shared line of the test meter (TCP on loopback, several meters).
#include "clock.h"
#include "com.h"
#include "config_core.h"
#include "config_dlg.h"
#include "error_of.h"
#include "find_cc.h"
#include "ini_file.h"
#include "link.h"
#include "metersim.h"
#include "paced_port.h"
#include "modem.h"
#include "scripted_prompter.h"
#include "wait_form.h"
#include "wait_state.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>
#include <QWindow>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

class SharedLine : public ::testing::Test {
 protected:
  void SetUp() override {
    qputenv("VELMAR_PROGRAM_DIR", dir.path().toUtf8());
    std::string error;
    ASSERT_TRUE(sim.LoadFixtureFile(METERSIM_FIXTURES "/basic.meter", &error)) << error;
    port = sim.StartTcp();
    // The stream waits as users have it: a silent probe must not wait for late bytes.
    ASSERT_EQ(TXPort::StreamTimeoutMs, 10000);
  }
  void TearDown() override {
    platform::DestroyWaitForm();
    sim.Stop();
    qunsetenv("VELMAR_PROGRAM_DIR");
  }
  // Meter 0 takes the first serial number; the others join the line with the same data.
  void Meters(const std::vector<std::string>& serials) {
    for (size_t i = 0; i < serials.size(); ++i) {
      const size_t m = i == 0 ? 0 : sim.AddMeter();
      if (m != 0) ASSERT_TRUE(sim.LoadFixtureFile(METERSIM_FIXTURES "/basic.meter", nullptr, m));
      sim.SetSerial(serials[i], m);
    }
  }
  // Runs "Найти" in a search window with a short time-out; the box texts it showed.
  QStringList Find(TFindCC& f, const QString& lo = QStringLiteral("10000000"),
                   const QString& hi = QStringLiteral("99999999"), int limit = 0, int protocol = 0) {
    f.FConnectionString = PaceSearch(f, protocol);
    f.LoSN->setText(lo);
    f.HiSN->setText(hi);
    f.Edit1->setText(QString::number(limit));
    f.Edit2->setText(QStringLiteral("60"));
    sim.ClearRequests();
    prompter.boxes.clear();
    f.Button3->click();
    EXPECT_NE(dynamic_cast<TPacedPort<TXPort>*>(f.FConnection->FPort), nullptr);
    QStringList texts;
    for (const auto& b : prompter.boxes) texts << b.text;
    return texts;
  }
  // A meter behind the test modem on a pseudo-terminal, as COM3: the far end rings for
  // `ringMs` before it answers a dial.
  void StartModemLine(metersim::MeterSim& line, int ringMs) {
    ASSERT_TRUE(line.LoadFixtureFile(METERSIM_FIXTURES "/basic.meter", nullptr));
    line.SetSerial("12345678");
    line.SetModem(true);
    line.SetModemDialDelay(ringMs);
    const std::string tty = line.StartPty();
    ASSERT_FALSE(tty.empty());
    TIniFile(dir.filePath(QStringLiteral("velmar.cfg")))
        .WriteString(QStringLiteral("ports"), QStringLiteral("COM3"), QString::fromStdString(tty));
  }
  // The settings dialog on the modem line, with a known list in it and in sn_save.cfg, opens the
  // search window, where `search` presses "Найти" (and stops the search its way). A search stopped
  // before its first probe leaves the call hung up, no probe sent, the search window up for its
  // result, and both lists as they were.
  void ExpectAStopKeepsTheSavedList(const metersim::MeterSim& line, const char* what,
                                    const std::function<void(TFindCC&)>& search) {
    const QString saved = dir.filePath(QStringLiteral("sn_save.cfg"));
    const QStringList known{QStringLiteral("11111111"), QStringLiteral("22222222")};
    WriteSerialList(saved, known);
    TConfigDlg dlg;
    dlg.Load(QStringLiteral("Модем[0,0,????????,0](T1234,3,&F,30)"));
    ASSERT_EQ(dlg.SNEdit->count(), 2) << what;
    bool searchShown = false;
    prompter.dialogAnswers.push_back([&](QDialog& d) {
      auto& f = dynamic_cast<TFindCC&>(d);
      f.setWindowModality(Qt::ApplicationModal);
      f.show();
      f.LoSN->setText(QStringLiteral("10000000"));
      f.Edit2->setText(QStringLiteral("300"));
      search(f);
      searchShown = f.isVisible();
      f.Button2->click();
      return f.result();
    });
    prompter.boxes.clear();
    dlg.SNFind->click();
    const auto log = line.ModemCommands();
    std::string shown;
    for (const std::string& l : log) shown += l + " | ";
    ASSERT_FALSE(log.empty()) << what;
    EXPECT_EQ(log.back(), "ATH\r") << what << ": " << shown;
    EXPECT_FALSE(line.ModemConnected()) << what;
    EXPECT_TRUE(line.Requests().empty()) << what;
    EXPECT_TRUE(searchShown) << what;
    EXPECT_EQ(WaitForm, nullptr) << what;
    ASSERT_FALSE(prompter.boxes.empty()) << what;
    EXPECT_EQ(prompter.boxes.back().text, "Поиск завершен") << what;
    EXPECT_EQ(ReadSerialList(saved), known) << what;
    ASSERT_EQ(dlg.SNEdit->count(), 2) << what;
    EXPECT_EQ(dlg.SNEdit->itemText(0), "11111111") << what;
  }
  // The settings dialog on `connection`, knowing three meters in its list and in sn_save.cfg, opens
  // the search window, where `search` presses "Найти"; the window is left with "Выход". Both lists
  // stay as they were.
  void ExpectTheKnownListKept(const char* what, const QString& connection,
                              const std::function<void(TFindCC&)>& search) {
    const QString saved = dir.filePath(QStringLiteral("sn_save.cfg"));
    const QStringList known{QStringLiteral("11111111"), QStringLiteral("12345678"), QStringLiteral("22222222")};
    WriteSerialList(saved, known);
    TConfigDlg dlg;
    dlg.Load(connection);
    ASSERT_EQ(dlg.SNEdit->count(), 3) << what;
    prompter.dialogAnswers.push_back([&](QDialog& d) {
      auto& f = dynamic_cast<TFindCC&>(d);
      search(f);
      f.Button2->click();
      return f.result();
    });
    prompter.boxes.clear();
    dlg.SNFind->click();
    EXPECT_EQ(ReadSerialList(saved), known) << what;
    QStringList listed;
    for (int i = 0; i < dlg.SNEdit->count(); ++i) listed << dlg.SNEdit->itemText(i);
    EXPECT_EQ(listed, known) << what;
  }
  // Gives the search a paced link to the test meter's TCP line; its connection string (opening
  // the search's link keeps a port whose settings equal the string's).
  QString PaceSearch(TFindCC& f, int protocol = 0) {
    const QString settings = QStringLiteral("127.0.0.1,%1,300,0,2000").arg(port);
    f.FConnection->UsePort(new TPacedPort<TXPort>(settings, sim));
    return QStringLiteral("XPort[0,0,????????,%1](%2)").arg(protocol).arg(settings);
  }
  std::vector<std::string> Masks() const {
    std::vector<std::string> m;
    for (const auto& r : sim.Requests()) m.push_back(r.serialMask);
    return m;
  }

  QTemporaryDir dir;
  metersim::MeterSim sim;
  uint16_t port = 0;
  platform::ScriptedPrompter prompter;
  const QStringList Done{QStringLiteral("Поиск завершен")};
};

TEST_F(SharedLine, TwoMetersWithACommonPrefixProbeByProbe) {
  Meters({"12345678", "12399999"});
  TFindCC f;
  EXPECT_EQ(Find(f), Done);
  EXPECT_EQ(f.FoundSerials(), (QStringList{QStringLiteral("12345678"), QStringLiteral("12399999")}));
  EXPECT_EQ(f.GroupBox1->title(), "Найденные счетчики - 2");
  std::vector<std::string> expected = {"1???????", "10??????", "11??????", "12??????", "120?????", "121?????",
                                       "122?????", "123?????", "1230????", "1231????", "1232????", "1233????",
                                       "1234????", "1235????", "1236????", "1237????", "1238????", "1239????"};
  for (char c = '4'; c <= '9'; ++c) expected.push_back(std::string("12") + c + "?????");
  for (char c = '3'; c <= '9'; ++c) expected.push_back(std::string("1") + c + "??????");
  for (char c = '2'; c <= '9'; ++c) expected.push_back(std::string(1, c) + "???????");
  EXPECT_EQ(Masks(), expected);
  for (const auto& r : sim.Requests()) {
    EXPECT_EQ(r.command, 3);
    EXPECT_EQ(r.parameter, 0);
  }
  EXPECT_EQ(f.FProbes, int(expected.size()));
  EXPECT_EQ(f.ProgressBar1->value(), f.ProgressBar1->maximum());
}

TEST_F(SharedLine, ExtendedProtocolSearchIsAsQuickAsAPlainOne) {
  // An extended answer to the probe is 20 bytes, two more than a plain one: the rest of it must
  // not be waited for with the stream's own wait for late bytes.
  Meters({"12345678", "12399999", "70000000"});
  for (const int protocol : {0, 1}) {
    TFindCC f;
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(Find(f, QStringLiteral("10000000"), QStringLiteral("99999999"), 0, protocol), Done) << protocol;
    EXPECT_LT(t.elapsed(), TXPort::StreamTimeoutMs / 2) << protocol;
    EXPECT_EQ(f.FoundSerials(), (QStringList{QStringLiteral("12345678"), QStringLiteral("12399999"),
                                             QStringLiteral("70000000")}))
        << protocol;
    const auto requests = sim.Requests();
    ASSERT_FALSE(requests.empty());
    for (const auto& r : requests) EXPECT_EQ(r.extended, protocol == 1);
  }
}

TEST_F(SharedLine, ManyMetersFoundOnceEach) {
  const std::vector<std::string> serials = {"12345678", "12345679", "12300001", "70000000", "99999999"};
  Meters(serials);
  TFindCC f;
  EXPECT_EQ(Find(f, QStringLiteral("1")), Done);
  EXPECT_EQ(f.FoundSerials(),
            (QStringList{QStringLiteral("12300001"), QStringLiteral("12345678"), QStringLiteral("12345679"),
                         QStringLiteral("70000000"), QStringLiteral("99999999")}));
  // Bounds 55000000 to 55999999: every probe keeps to 5 and then 55.
  Find(f, QStringLiteral("55"), QStringLiteral("55"));
  const auto masks = Masks();
  ASSERT_FALSE(masks.empty());
  EXPECT_EQ(masks[0], "5???????");
  for (const auto& m : masks) EXPECT_EQ(m[0], '5') << m;
  EXPECT_TRUE(f.FoundSerials().isEmpty());
}

TEST_F(SharedLine, CountLimitStopsEarly) {
  Meters({"12345678", "12399999", "31000000"});
  TFindCC f;
  EXPECT_EQ(Find(f, QStringLiteral("10000000"), QStringLiteral("99999999"), 1), Done);
  EXPECT_EQ(f.FoundSerials(), QStringList{QStringLiteral("12345678")});
  EXPECT_EQ(f.ProgressBar1->maximum(), 1);
  EXPECT_EQ(Masks().back(), "1234????");
  // A single meter answering the last first character ends the search at once.
  sim.SetSerial("91000000", 2);
  sim.SetSerial("20000000", 1);
  sim.SetSerial("20000001", 0);
  Find(f, QStringLiteral("90000000"));
  EXPECT_EQ(f.FoundSerials(), QStringList{QStringLiteral("91000000")});
  EXPECT_EQ(Masks(), std::vector<std::string>{"9???????"});
}

TEST_F(SharedLine, SilentLineAndCancel) {
  sim.SetFault({metersim::FaultKind::Silence, 0});
  TFindCC f;
  QElapsedTimer t;
  t.start();
  EXPECT_EQ(Find(f), Done);
  // Nine probes of 60 ms: none waits the stream's own wait for late bytes.
  EXPECT_LT(t.elapsed(), TXPort::StreamTimeoutMs);
  EXPECT_TRUE(f.FoundSerials().isEmpty());
  EXPECT_EQ(Masks().size(), 9u);  // 1??????? to 9???????

  // Cancel while a probe waits its (long) search time-out ends the search with that probe:
  // pressed once the probe is at the meter.
  bool inputsRested = false;
  QTimer press;
  press.setInterval(20);
  QObject::connect(&press, &QTimer::timeout, [&] {
    if (!WaitForm || sim.RequestCount() == 0) return;
    press.stop();
    inputsRested = !f.Button2->isEnabled() && !f.LoSN->isEnabled() && !f.Button3->isEnabled();
    WaitForm->FCancelled = true;
  });
  press.start();
  sim.ClearRequests();
  prompter.boxes.clear();
  f.Edit2->setText(QStringLiteral("5000"));
  t.restart();
  f.Button3->click();
  EXPECT_LT(t.elapsed(), 5000);
  EXPECT_EQ(Masks(), std::vector<std::string>{"1???????"});
  ASSERT_EQ(prompter.boxes.size(), 1u);
  EXPECT_EQ(prompter.boxes[0].text, "Поиск завершен");
  EXPECT_TRUE(inputsRested);
  EXPECT_TRUE(f.Button2->isEnabled());
  EXPECT_EQ(WaitForm, nullptr);
  sim.ClearFaults();

  // The same between two answers of a line with meters on it.
  Meters({"12345678", "12399999"});
  QTimer::singleShot(250, [&] {
    if (WaitForm) WaitForm->FCancelled = true;
  });
  EXPECT_EQ(Find(f), Done);
  EXPECT_LT(Masks().size(), 10u);
}

TEST_F(SharedLine, SilentProbesOnASerialLineEndAtTheSearchTimeOut) {
  // The port's own answer time-out (3 s) is far longer than the search time-out.
  const std::string tty = sim.StartPty();
  ASSERT_FALSE(tty.empty());
  TIniFile(dir.filePath(QStringLiteral("velmar.cfg")))
      .WriteString(QStringLiteral("ports"), QStringLiteral("COM7"), QString::fromStdString(tty));
  sim.SetFault({metersim::FaultKind::Silence, 0});
  TFindCC f;
  f.FConnectionString = QStringLiteral("RS485[0,0,????????,0](7,,,,,3000)");
  // Kept by the search's Open: the settings of its string.
  auto* line = new TPacedPort<TRS485>(QStringLiteral("7,,,,,3000"), sim);
  f.FConnection->UsePort(line);
  f.Edit2->setText(QStringLiteral("60"));
  QElapsedTimer t;
  t.start();
  f.Button3->click();
  EXPECT_LT(t.elapsed(), 3000);
  ASSERT_EQ(f.FConnection->FPort, line);
  EXPECT_EQ(Masks().size(), 10u);  // 0??????? to 9???????
  ASSERT_FALSE(prompter.boxes.empty());
  EXPECT_EQ(prompter.boxes.back().text, "Поиск завершен");
}

TEST_F(SharedLine, CancelInTheWaitWindowOrEscReachesAModalSearch) {
  // As users run it: the search window modal, the program's own wait window, a click on its
  // Cancel (or Esc in it) while a probe waits. Both come through the window system as a user's
  // input does: a window that a modal one blocks never gets them. The wait window is modal itself,
  // so the search window under it takes no key meanwhile.
  sim.SetFault({metersim::FaultKind::Silence, 0});
  InstallWaitForm();
  const struct {
    const char* what;
    std::function<void(TFindCC&)> input;
  } cases[] = {
      {"Cancel",
       [](TFindCC&) {
         if (auto* w = dynamic_cast<TWaitForm*>(WaitForm); w && w->isVisible() && w->windowHandle())
           QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {}, w->Button->geometry().center());
       }},
      {"Esc in the wait window",
       [](TFindCC&) {
         if (auto* w = dynamic_cast<TWaitForm*>(WaitForm); w && w->isVisible() && w->windowHandle())
           QTest::keyClick(w->windowHandle(), Qt::Key_Escape);
       }},
  };
  for (const auto& c : cases) {
    TFindCC f;
    f.setWindowModality(Qt::ApplicationModal);
    f.show();
    QTimer input;
    input.setInterval(100);
    // Only once the first probe is at the meter, so the press comes while a probe waits.
    QObject::connect(&input, &QTimer::timeout, [&] {
      if (sim.RequestCount() >= 1) c.input(f);
    });
    input.start();
    f.LoSN->setText(QStringLiteral("10000000"));
    f.HiSN->setText(QStringLiteral("99999999"));
    f.Edit2->setText(QStringLiteral("3000"));
    f.FConnectionString = QStringLiteral("XPort[0,0,????????,0](127.0.0.1,%1,300,0,2000)").arg(port);
    sim.ClearRequests();
    QElapsedTimer t;
    t.start();
    f.Button3->click();
    input.stop();
    EXPECT_LT(t.elapsed(), 3000) << c.what;
    EXPECT_EQ(Masks(), std::vector<std::string>{"1???????"}) << c.what;
    EXPECT_EQ(WaitForm, nullptr) << c.what;
    EXPECT_TRUE(f.isVisible()) << c.what;  // the search window stays for its result
  }
  platform::SetWaitFormFactory(nullptr);
}

TEST_F(SharedLine, SearchOverAModemDialsUnderTheWaitWindowThenProbesAndHangsUp) {
  metersim::MeterSim line;
  StartModemLine(line, 1500);
  if (HasFatalFailure()) return;
  // What the wait window says, each change once.
  QStringList shown;
  QTimer watch;
  watch.setInterval(20);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (WaitForm && (shown.isEmpty() || shown.back() != WaitForm->FStatusText)) shown << WaitForm->FStatusText;
  });
  watch.start();
  TFindCC f;
  f.FConnectionString = QStringLiteral("Модем[0,0,????????,0](T1234,3,&F,30)");
  f.LoSN->setText(QStringLiteral("10000000"));
  f.Edit2->setText(QStringLiteral("300"));
  f.Button3->click();
  watch.stop();
  EXPECT_EQ(f.FoundSerials(), QStringList{QStringLiteral("12345678")});
  ASSERT_FALSE(prompter.boxes.empty());
  EXPECT_EQ(prompter.boxes.back().text, "Поиск завершен");
  EXPECT_EQ(shown, (QStringList{QStringLiteral("Инициализация модема..."), QStringLiteral("Ожидание соединения с  1234"),
                                QStringLiteral("Идет поиск счетчиков.")}));
  EXPECT_EQ(line.ModemCommands().back(), "ATH\r");
  EXPECT_FALSE(line.ModemConnected());
}

TEST_F(SharedLine, CancelWhileTheSearchDialsHangsUpAndKeepsTheSavedList) {
  // Started from the settings dialog on a modem line: the user gives up while the modem still
  // rings, each way a user has.
  InstallWaitForm();
  const struct {
    const char* what;
    std::function<void(TFindCC&)> press;
  } cases[] = {
      {"Cancel",
       [](TFindCC&) {
         auto* w = dynamic_cast<TWaitForm*>(WaitForm);
         QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {}, w->Button->geometry().center());
       }},
      {"Esc in the wait window",
       [](TFindCC&) { QTest::keyClick(dynamic_cast<TWaitForm*>(WaitForm)->windowHandle(), Qt::Key_Escape); }},
      {"closing the search window", [](TFindCC& f) { f.windowHandle()->close(); }},
  };
  for (const auto& c : cases) {
    // A line of its own per case: a modem that rings on after the hang-up must not answer the
    // next case's dial.
    metersim::MeterSim line;
    StartModemLine(line, 15000);
    if (HasFatalFailure()) return;
    bool pressed = false;
    QElapsedTimer sincePress;
    ExpectAStopKeepsTheSavedList(line, c.what, [&](TFindCC& f) {
      QTimer input;
      input.setInterval(50);
      QObject::connect(&input, &QTimer::timeout, [&] {
        const auto log = line.ModemCommands();
        if (pressed || log.empty() || log.back() != "ATDT1234\r") return;
        auto* w = dynamic_cast<TWaitForm*>(WaitForm);
        if (!w || !w->isVisible() || !w->windowHandle()) return;
        pressed = true;
        sincePress.start();
        c.press(f);
      });
      input.start();
      f.Button3->click();
    });
    ASSERT_TRUE(pressed) << c.what << ": the wait window was not up during the dial";
    // The hang-up's guard times and answers, far less than the ringing that was left.
    EXPECT_LT(sincePress.elapsed(), 8000) << c.what;
    const auto log = line.ModemCommands();
    EXPECT_NE(std::find(log.begin(), log.end(), "ATDT1234\r"), log.end()) << c.what;
  }
  delete FindCC;
  FindCC = nullptr;
  platform::SetWaitFormFactory(nullptr);
}

// The program's pauses take real time; the user's input that comes during the first one after
// the modem connected waits in the window system until the program serves its events again.
class TPressDuringThePauseAfterConnect : public platform::Clock {
 public:
  explicit TPressDuringThePauseAfterConnect(const metersim::MeterSim& line) : FLine(line) { platform::SetClock(this); }
  ~TPressDuringThePauseAfterConnect() override { platform::SetClock(nullptr); }
  QDateTime Now() override { return QDateTime::currentDateTime(); }
  void Sleep(int ms) override {
    if (Press && !Pressed && FLine.ModemConnected()) {
      Pressed = true;
      Press();
    }
    QThread::msleep(static_cast<unsigned long>(ms));
  }
  std::function<void()> Press;
  bool Pressed = false;

 private:
  const metersim::MeterSim& FLine;
};

TEST_F(SharedLine, AStopBeforeTheFirstProbeKeepsTheSavedList) {
  // Cancel or Esc right after the modem's CONNECT, while the program pauses before it talks to
  // the meters.
  InstallWaitForm();
  const struct {
    const char* what;
    std::function<void(TFindCC&)> press;
  } cases[] = {
      {"Cancel",
       [](TFindCC&) {
         auto* w = dynamic_cast<TWaitForm*>(WaitForm);
         ASSERT_TRUE(w && w->isVisible());
         QMetaObject::invokeMethod(w->Button, &QPushButton::click, Qt::QueuedConnection);
       }},
      {"Esc in the search window",
       [](TFindCC& f) {
         QCoreApplication::postEvent(&f, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
       }},
  };
  for (const auto& c : cases) {
    metersim::MeterSim line;
    StartModemLine(line, 0);
    if (HasFatalFailure()) return;
    TPressDuringThePauseAfterConnect clock(line);
    ExpectAStopKeepsTheSavedList(line, c.what, [&](TFindCC& f) {
      clock.Press = [&] { c.press(f); };
      f.Button3->click();
      clock.Press = nullptr;
    });
    EXPECT_TRUE(clock.Pressed) << c.what;
  }
  delete FindCC;
  FindCC = nullptr;
  platform::SetWaitFormFactory(nullptr);
}

TEST_F(SharedLine, ALostLinkEndsTheSearchWithItsErrorAndKeepsTheSavedList) {
  // Started from the settings dialog. The far end drops the call after the third probe, or the
  // TCP converter closes the connection at the first.
  metersim::MeterSim modemLine;
  StartModemLine(modemLine, 0);
  if (HasFatalFailure()) return;
  Meters({"12345678", "12399999"});
  const struct {
    const char* what;
    bool overModem;
    std::function<void(size_t logged)> fault;  // as each probe begins
    QString error;
    QStringList found;
    size_t sent;  // probes that reached the line
  } cases[] = {
      {"NO CARRIER in place of the fourth answer", true,
       [&](size_t logged) {
         if (logged == 3) modemLine.SetFault({metersim::FaultKind::NoCarrier, 1});
       },
       QStringLiteral("Удаленный модем разорвал соединение"), {QStringLiteral("12345678")}, 4},
      {"the far end hangs up after the third answer", true,
       [&](size_t logged) {
         if (logged != 3 || !modemLine.ModemConnected()) return;
         modemLine.ModemHangUpRemote();
         ASSERT_TRUE(modemLine.WaitForSent(5000));
       },
       QStringLiteral("Удаленный модем разорвал соединение"), {QStringLiteral("12345678")}, 3},
      {"the converter closes the connection at the first probe", false,
       [&](size_t logged) {
         if (logged == 0) sim.SetFault({metersim::FaultKind::Drop, 1});
       },
       QStringLiteral("Ошибка при передаче"), {}, 1},
  };
  for (const auto& c : cases) {
    QStringList window;
    modemLine.ClearRequests();
    sim.ClearRequests();
    const QString tcp = QStringLiteral("XPort[0,0,????????,0](127.0.0.1,%1,300,0,2000)").arg(port);
    ExpectTheKnownListKept(c.what, c.overModem ? QStringLiteral("Модем[0,0,????????,0](T1234,3,&F,30)") : tcp,
                           [&](TFindCC& f) {
                             if (c.overModem) {
                               auto* line = new TPacedPort<TModem>(QStringLiteral("T1234,3,&F,30"), modemLine);
                               line->BeforeExchange = c.fault;
                               f.FConnection->UsePort(line);
                             } else {
                               PaceSearch(f);
                               static_cast<TPacedPort<TXPort>*>(f.FConnection->FPort)->BeforeExchange = c.fault;
                             }
                             f.LoSN->setText(QStringLiteral("10000000"));
                             f.HiSN->setText(QStringLiteral("99999999"));
                             f.Edit2->setText(QStringLiteral("300"));
                             f.Button3->click();
                             for (int i = 0; i < f.ListBox1->count(); ++i) window << f.ListBox1->item(i)->text();
                           });
    ASSERT_EQ(prompter.boxes.size(), 1u) << c.what;
    EXPECT_EQ(prompter.boxes[0].caption, "Ошибка") << c.what;
    EXPECT_EQ(prompter.boxes[0].text, c.error) << c.what;
    // No probe went out after the link was gone.
    EXPECT_EQ((c.overModem ? modemLine : sim).RequestCount(), c.sent) << c.what;
    EXPECT_EQ(window, c.found) << c.what;
    EXPECT_EQ(WaitForm, nullptr) << c.what;
    if (c.overModem) {
      // The port is free for the main window's next operation.
      EXPECT_FALSE(modemLine.ModemConnected()) << c.what;
      TRS232 next(QStringLiteral("3"));
      EXPECT_EQ(ErrorOf([&] { next.Open(); }), "") << c.what;
      next.Close();
    }
    sim.ClearFaults();
  }
  delete FindCC;
  FindCC = nullptr;
}

TEST_F(SharedLine, ASearchThatFindsNoMeterKeepsTheSavedList) {
  // The search finds no meter, each way a user meets that.
  Meters({"91000000", "92000000"});
  const struct {
    const char* what;
    const char* lo;
    const char* hi;
    bool silent;
    bool cancelAfterThree;
  } cases[] = {
      {"no meter answers", "10000000", "99999999", true, false},
      {"a mistyped range", "10000000", "89999999", false, false},
      {"stopped before any meter answered", "10000000", "99999999", false, true},
  };
  for (const auto& c : cases) {
    if (c.silent) sim.SetFault({metersim::FaultKind::Silence, 0});
    int probes = 0;
    sim.ClearRequests();
    ExpectTheKnownListKept(c.what, QStringLiteral("XPort[0,0,????????,0](127.0.0.1,%1,300,0,2000)").arg(port),
                           [&](TFindCC& f) {
                             PaceSearch(f);
                             f.LoSN->setText(QString::fromLatin1(c.lo));
                             f.HiSN->setText(QString::fromLatin1(c.hi));
                             f.Edit2->setText(QStringLiteral("300"));
                             // Pressed while the fourth probe waits for its answer.
                             QTimer press;
                             press.setInterval(10);
                             QObject::connect(&press, &QTimer::timeout, [&] {
                               if (WaitForm && sim.RequestCount() >= 4) WaitForm->FCancelled = true;
                             });
                             if (c.cancelAfterThree) press.start();
                             f.Button3->click();
                             probes = f.FProbes;
                             EXPECT_EQ(f.ListBox1->count(), 0) << c.what;
                           });
    EXPECT_GE(probes, 4) << c.what;
    ASSERT_FALSE(prompter.boxes.empty()) << c.what;
    EXPECT_EQ(prompter.boxes.back().text, "Поиск завершен") << c.what;
    sim.ClearFaults();
  }
  delete FindCC;
  FindCC = nullptr;
}

TEST_F(SharedLine, BoundsThatAreNoDigitsAreRefusedBeforeTheSearch) {
  Meters({"12345678", "12349999"});
  const struct {
    const char* lo;
    const char* hi;
    const char* box;
  } cases[] = {
      {"1234????", "99999999", "Поле \"Начальный S/N\" должно содержать только цифры"},
      {"10000000", "9999999Z", "Поле \"Конечный S/N\" должно содержать только цифры"},
      {" 1", "99999999", "Поле \"Начальный S/N\" должно содержать только цифры"},
      {"1", "9-", "Поле \"Конечный S/N\" должно содержать только цифры"},
  };
  for (const auto& c : cases) {
    TFindCC f;
    EXPECT_EQ(Find(f, QString::fromUtf8(c.lo), QString::fromUtf8(c.hi)), QStringList{QString::fromUtf8(c.box)}) << c.lo;
    EXPECT_TRUE(sim.Requests().empty()) << c.lo;
    EXPECT_EQ(prompter.boxes.back().caption, "Ошибка");
  }
  // A bound stored in velmar.cfg gets the same check.
  {
    TIniFile ini(dir.filePath(QStringLiteral("velmar.cfg")));
    ini.WriteString(QStringLiteral("config"), QStringLiteral("FindCC_LoSN"), QStringLiteral("1234????"));
  }
  TFindCC stored;
  stored.FConnectionString = QStringLiteral("XPort[0,0,????????,0](127.0.0.1,%1,300,0,2000)").arg(port);
  sim.ClearRequests();
  prompter.boxes.clear();
  stored.Button3->click();
  ASSERT_EQ(prompter.boxes.size(), 1u);
  EXPECT_EQ(prompter.boxes[0].text, "Поле \"Начальный S/N\" должно содержать только цифры");
  EXPECT_TRUE(sim.Requests().empty());
}

TEST_F(SharedLine, EveryProbeTriesANewMask) {
  // Bounds that slip past the window (a "?" where a digit belongs) and garbled answers at those
  // positions still move the walk on: it ends by itself without sending any mask twice.
  Meters({"12345678", "12349999"});
  TFindCC f;
  f.Edit2->setText(QStringLiteral("60"));
  f.FConnection->Open(PaceSearch(f));
  bool cancelled = false;
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [&] {
    cancelled = true;
    if (WaitForm) WaitForm->FCancelled = true;
  });
  platform::CreateWaitForm();
  guard.start(20000);
  EXPECT_TRUE(f.Search(QStringLiteral("1234????"), QStringLiteral("99999999")));
  guard.stop();
  f.FConnection->ClosePort();
  EXPECT_FALSE(cancelled);
  const auto masks = Masks();
  EXPECT_EQ(std::set<std::string>(masks.begin(), masks.end()).size(), masks.size());
  EXPECT_EQ(masks.back(), "9???????");
}

TEST_F(SharedLine, NoLinkMeansBusyPort) {
  TFindCC f;
  f.FConnectionString = QStringLiteral("RS485[0,0,????????,0](200)");  // COM200 does not exist
  f.Button3->click();
  ASSERT_EQ(prompter.boxes.size(), 1u);
  EXPECT_EQ(prompter.boxes[0].text, "COM-порт занят. Перед поиском счетчиков закройте соединение.");
  EXPECT_EQ(WaitForm, nullptr);
}

TEST_F(SharedLine, SavedListLoadsBackAndSettingsPersist) {
  Meters({"12345678", "12399999"});
  TFindCC f;
  Find(f);
  const QString file = dir.filePath(QStringLiteral("LIST_SN/line.snlst"));
  prompter.fileAnswers.push_back(file);
  f.Button1->click();
  ASSERT_FALSE(prompter.fileRequests.empty());
  EXPECT_TRUE(prompter.fileRequests[0].save);
  EXPECT_EQ(prompter.fileRequests[0].initialDir, dir.path() + QStringLiteral("/LIST_SN"));
  QFile saved(file);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(saved.readAll(), "12345678\r\n12399999\r\n");

  TConfigDlg dlg;
  dlg.Load(QStringLiteral("XPort[0,0,????????,0](127.0.0.1,1,300,0,2000)"));
  prompter.fileAnswers.push_back(file);
  dlg.SNLoad->click();
  ASSERT_EQ(dlg.SNEdit->count(), 2);
  EXPECT_EQ(dlg.SNEdit->itemText(0), "12345678");

  // "Выход" writes the search settings; a new window reads them back.
  f.Button2->click();
  TFindCC again;
  EXPECT_EQ(again.LoSN->text(), "10000000");
  EXPECT_EQ(again.Edit2->text(), "60");
  TIniFile ini(dir.filePath(QStringLiteral("velmar.cfg")));
  EXPECT_EQ(ini.ReadString(QStringLiteral("config"), QStringLiteral("FindCC_HiSN"), QString()), "99999999");
}

TEST_F(SharedLine, ExitWithoutASearchKeepsTheSavedList) {
  Meters({"12345678", "12399999"});
  const QString saved = dir.filePath(QStringLiteral("sn_save.cfg"));
  WriteSerialList(saved, {QStringLiteral("11111111"), QStringLiteral("22222222")});
  TConfigDlg dlg;
  dlg.Load(QStringLiteral("XPort[0,0,????????,0](127.0.0.1,%1,300,0,2000)").arg(port));
  const auto search = [this](QDialog& d) {
    auto& f = dynamic_cast<TFindCC&>(d);
    PaceSearch(f);
    f.Edit2->setText(QStringLiteral("60"));
    f.Button3->click();
    f.Button2->click();
    return f.result();
  };
  const auto exit = [](QDialog& d) {
    dynamic_cast<TFindCC&>(d).Button2->click();
    return d.result();
  };
  // Also after an earlier search, whose list the window still shows.
  for (const bool searchedBefore : {false, true}) {
    if (searchedBefore) {
      prompter.dialogAnswers.push_back(search);
      dlg.SNFind->click();
      ASSERT_EQ(ReadSerialList(saved), (QStringList{QStringLiteral("12345678"), QStringLiteral("12399999")}));
      WriteSerialList(saved, {QStringLiteral("11111111"), QStringLiteral("22222222")});
      dlg.SNEdit->clear();
      dlg.SNEdit->addItems(ReadSerialList(saved));
    }
    prompter.dialogAnswers.push_back(exit);
    dlg.SNFind->click();
    EXPECT_EQ(ReadSerialList(saved), (QStringList{QStringLiteral("11111111"), QStringLiteral("22222222")})) << searchedBefore;
    ASSERT_EQ(dlg.SNEdit->count(), 2) << searchedBefore;
    EXPECT_EQ(dlg.SNEdit->itemText(0), "11111111") << searchedBefore;
  }
  delete FindCC;
  FindCC = nullptr;
}

TEST_F(SharedLine, SettingsDialogSearchesWithItsOwnString) {
  Meters({"12345678", "12399999"});
  {
    QFile f(dir.filePath(QStringLiteral("sn_save.cfg")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  TConfigDlg dlg;
  dlg.Load(QStringLiteral("XPort[0,0,????????,0](127.0.0.1,%1,300,0,2000)").arg(port));
  prompter.dialogAnswers.push_back([this](QDialog& d) {
    auto& f = dynamic_cast<TFindCC&>(d);
    PaceSearch(f);
    f.LoSN->setText(QStringLiteral("10000000"));
    f.Edit2->setText(QStringLiteral("60"));
    f.Button3->click();
    f.Button2->click();
    return f.result();
  });
  dlg.SNFind->click();
  ASSERT_NE(FindCC, nullptr);
  EXPECT_EQ(FindCC->FConnectionString, QStringLiteral("XPort[0,0,????????,0](127.0.0.1,%1,300,0,2000)").arg(port));
  ASSERT_EQ(dlg.SNEdit->count(), 2);
  EXPECT_EQ(dlg.SNEdit->itemText(1), "12399999");
  EXPECT_EQ(ReadSerialList(dir.filePath(QStringLiteral("sn_save.cfg"))),
            (QStringList{QStringLiteral("12345678"), QStringLiteral("12399999")}));
  delete FindCC;
  FindCC = nullptr;
}

}  // namespace
