// The extension-module dialog against the test meter, driven offscreen from SetExtMod.
#include "module_fixture.h"

#include "codepage.h"
#include "exception.h"
#include "file_read.h"
#include "ini_file.h"
#include "wait_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <set>

#include <sys/stat.h>

namespace {

using Commands_t = std::vector<std::string>;

// Test base for the dialog: Fixture() describes the meter and the module in it, and RunDialog
// opens the dialog through the main window's action, lets its first read finish and hands it to
// the test body. Tests then act on the dialog's controls and compare three records of the outcome:
// the requests the meter logged, the message boxes, and what the meter holds afterwards.
class ExtModTest : public ModuleTest {
 protected:
  // Parameter 69 holds three records. 0x6F has 27 bytes: MAC 0-5, IP 6-9, mask 10-13, gateway
  // 14-17, four 16-bit ports 18-25, and route bits in byte 26. 0x89 is eight 16-bit time-out
  // words, of which the dialog edits the second and third. 0x9B is the link state, whose answers
  // rotate so that a monitor sees changes. Request logs print these numbers in decimal: 111, 137
  // and 155.
  const char* Fixture() const override {
    return "address 5\nversion 3.40\nread 0 = 01 01\nread 18 = \"1234567890\"\n"
           "password 0 11111111\n"
           "read 68 = \"ETH-MOD \" 00 00 00 00 03 03\n"
           "read 69 0x6F = 00 1A 2B 3C 4D FE  C0 A8 01 14  FF FF FF 00  C0 A8 01 01  "
           "u16:10001 u16:0 u16:0 u16:502  09\n"
           "read 69 0x89 = u16:60 u16:120 u16:3600 u16:3 u16:4 u16:5 u16:6 u16:7\n"
           "rotate 69 0x9B = 51 14 00 00 00 | 51 17 00 00 00 | 59 81 00 00 14\n";
  }
  // Runs SetExtMod with `body` as the user of the dialog, after its first read; `modal` blocks
  // every other window as the real ExecDialog does.
  bool RunDialog(const std::function<void(TDlgExtModConfig&)>& body, bool modal = false) {
    // Queued before the action runs, because ExecuteAction opens the dialog and returns only after
    // this callback has played the user.
    Prompter.dialogAnswers.push_back([this, body, modal](QDialog& d) {
      // The cast is to a reference, so any other dialog opening here throws std::bad_cast instead
      // of being driven by mistake.
      auto& dlg = dynamic_cast<TDlgExtModConfig&>(d);
      Dialogs++;
      // Must precede show(): Qt does not apply a modality change to a window that is already
      // visible.
      if (modal) dlg.setWindowModality(Qt::ApplicationModal);
      dlg.show();  // the first read comes from the timer the showing starts
      EXPECT_TRUE(dlg.Timer1->isActive());
      EXPECT_TRUE(PumpUntil([&] { return !dlg.Timer1->isActive(); }));
      body(dlg);
      // A failed ASSERT in the body only leaves the body, so the dialog is still closed and the
      // action can finish.
      dlg.close();
      return int(QDialog::Rejected);
    });
    return ExecuteAction(QStringLiteral("SetExtMod"));
  }
  // Raised once for each dialog that RunDialog's callback receives, so a test can tell that the
  // action opened exactly one.
  int Dialogs = 0;
};

// Follows one dialog from opening to close: the fields after the first read, a Write without
// edits, then a Write with a single octet changed. Auto-polling is started first to show that the
// dialog suspends it and that it resumes afterwards.
TEST_F(ExtModTest, FirstReadFillsThePageAndOneEditWritesOnlyItsRecord) {
  Form->sbAuto->setChecked(true);
  Form->AutoExecute();
  ASSERT_TRUE(Form->Timer->isActive());
  EXPECT_TRUE(RunDialog([this](TDlgExtModConfig& dlg) {
    EXPECT_FALSE(Form->Timer->isActive());  // no auto-poll while the dialog is open
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Конфигурация модуля расширения"));
    EXPECT_EQ(dlg.PageControl->currentWidget(), dlg.Mod3TabSheet);
    EXPECT_EQ(dlg.KodEdit->text(), QStringLiteral("MOD3"));
    EXPECT_EQ(dlg.TypeEdit->text(), QStringLiteral("ETH-MOD "));
    EXPECT_EQ(dlg.ModEdit->text(), QStringLiteral("MOD3"));
    QStringList mac, ip;
    for (QLineEdit* e : dlg.MacAddrEdit) mac << e->text();
    for (QLineEdit* e : dlg.IpAddrEdit) ip << e->text();
    EXPECT_EQ(mac.join(':'), QStringLiteral("00:1A:2B:3C:4D:FE"));
    EXPECT_EQ(ip.join('.'), QStringLiteral("192.168.1.20"));
    EXPECT_EQ(dlg.MaskEdit[2]->text(), QStringLiteral("255"));
    EXPECT_EQ(dlg.GateEdit[3]->text(), QStringLiteral("1"));
    // A link counts as used when its port is not 0, so 10001, 0, 0, 502 tick the first and last
    // boxes. The routes come from the last byte, 0x09, binary 1001: bits 0 and 3.
    const bool links[4] = {true, false, false, true}, routes[4] = {true, false, false, true};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(dlg.cbLink[i]->isChecked(), links[i]) << i;
      EXPECT_EQ(dlg.cbRoute[i]->isChecked(), routes[i]) << i;
    }
    EXPECT_EQ(dlg.PortEdit[3]->text(), QStringLiteral("502"));
    EXPECT_EQ(dlg.ExchangeTimeoutEdit->text(), QStringLiteral("120"));
    EXPECT_EQ(dlg.RecoverTimeoutEdit->text(), QStringLiteral("3600"));
    EXPECT_TRUE(dlg.WriteBtn->isEnabled());

    // A Write with no change sends nothing and asks no password.
    Sim.ClearRequests();
    dlg.WriteBtnClick();
    // Even an unchanged Write reads both records back, since it compares the edits with what the
    // module holds now. The single dialog title is the configuration dialog itself, so no password
    // prompt came up.
    EXPECT_EQ(Commands(), (Commands_t{"3/69/111", "3/69/137"}));
    EXPECT_TRUE(Prompter.dialogTitles.size() == 1);

    // One octet: its block alone, with the main password asked once and the session closed.
    dlg.IpAddrEdit[3]->setText(QStringLiteral("21"));
    Sim.ClearRequests();
    // The callback looks at the main window in mid-operation: Tag is 1 while the exchange is busy,
    // and the connect timer stands still. Both are checked again after the Write, when they must
    // be back to idle.
    Prompter.dialogAnswers.push_back(Password(QStringLiteral("11111111"), [this] {
      EXPECT_EQ(Form->ActionManager->Tag, 1);
      EXPECT_FALSE(Form->ConnectTimer->isActive());
    }));
    dlg.WriteBtnClick();
    // Records are handled one after the other: 111 is read, found changed and written before 137
    // is read. Access (31) is opened only when the first difference turns up, and 32/0 closes it
    // at the end. There are two access requests although the user is asked once.
    EXPECT_EQ(Commands(), (Commands_t{"3/69/111", "31/0/0", "31/0/0", "16/69/111", "3/69/137", "32/0"}));
    const metersim::Bytes block = LastWrite(16, 69);
    ASSERT_EQ(block.size(), 27u);
    // The IP address follows the six MAC bytes, so its last octet is byte 6 + 3 = 9.
    EXPECT_EQ(block[9], 21);
    // Reading the record back from the simulator gives the same 27 bytes, so the write was stored
    // and not just acknowledged.
    EXPECT_EQ(Sim.Lookup(3, 69, {0x6F, 0, 0}).second, block);
    // -1 is the simulator's level when no access is open.
    EXPECT_EQ(Sim.AccessLevel(), -1);
    EXPECT_EQ(Form->ActionManager->Tag, 0);
    EXPECT_TRUE(Form->ConnectTimer->isActive());
  }));
  EXPECT_EQ(Dialogs, 1);
  EXPECT_TRUE(Form->Timer->isActive());
  EXPECT_TRUE(Prompter.boxes.empty()) << BoxTexts().join(';').toStdString();
}

// The counterpart of the address edit: only record 0x89 differs, so both reads come before access
// is opened and 0x6F is not written.
TEST_F(ExtModTest, TimeOutsAloneWriteTheWholeRecordAndOutOfRangeIsRefused) {
  RunDialog([this](TDlgExtModConfig& dlg) {
    Prompter.dialogAnswers.push_back(Password(QStringLiteral("11111111")));
    dlg.ExchangeTimeoutEdit->setText(QStringLiteral("no number"));  // taken as 10
    Sim.ClearRequests();
    dlg.WriteBtnClick();
    EXPECT_EQ(Commands(), (Commands_t{"3/69/111", "3/69/137", "31/0/0", "31/0/0", "16/69/137", "32/0"}));
    // Words go low byte first: 3600 is 0x0E10, sent as 10 0E. Only the second word changes, from
    // 120 to 10; the six the dialog has no field for, 60 and 3 to 7, must return as they were
    // read, because the record is written whole.
    EXPECT_EQ(LastWrite(16, 69), (metersim::Bytes{60, 0, 10, 0, 0x10, 0x0E, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0}));

    // A time-out that does not fit its 16-bit word is refused before anything is sent.
    dlg.RecoverTimeoutEdit->setText(QStringLiteral("70000"));
    Sim.ClearRequests();
    // The handler is called directly, so its refusal arrives here as an exception and not as a
    // message box.
    try {
      dlg.WriteBtnClick();
      ADD_FAILURE() << "no refusal";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), QStringLiteral("Неверное значение таймаута"));
    }
    EXPECT_EQ(Sim.RequestCount(), 0u);
  });
}

// Puts one bad value at a time into an otherwise valid page and checks which message ValidateInput
// raises. The numeric cases sit just past the limit: 256 for an octet, 65536 for a 16-bit port. An
// empty field is accepted in the MAC address but not in the IP or gateway address.
TEST_F(ExtModTest, ValidationMessagesInOrder) {
  RunDialog([](TDlgExtModConfig& dlg) {
    const struct {
      QLineEdit* Edit;
      const char* Text;
      const char* Message;  // nullptr: accepted
    } cases[] = {
        {dlg.MacAddrEdit[2], "", nullptr},  // an empty MAC octet is 00
        {dlg.MacAddrEdit[2], "G1", "Неверный MAC-адрес"},
        {dlg.IpAddrEdit[0], "", "Неверный IP-адрес"},
        {dlg.MaskEdit[1], "256", "Неверная маска подсети"},
        {dlg.GateEdit[3], "", "Неверный адрес шлюза"},
        {dlg.PortEdit[2], "65536", "Неверный номер порта"},
    };
    for (const auto& c : cases) {
      const QString old = c.Edit->text();
      c.Edit->setText(QString::fromLatin1(c.Text));
      QString message;
      try {
        dlg.ValidateInput();
      } catch (const Exception& e) {
        message = e.Message();
      }
      // An accepted case leaves message empty, which compares equal to the null QString expected
      // for it.
      EXPECT_EQ(message, c.Message ? QString::fromUtf8(c.Message) : QString()) << c.Text;
      // The field gets its valid text back, otherwise this case's error could also be reported for
      // the cases after it.
      c.Edit->setText(old);
    }
  });
}

// The box and the port are two views of one value and follow each other both ways: port 0 means
// the link is unused. Ticking a box whose port is 0 fills in 10001, and unticking it puts 0 back.
TEST_F(ExtModTest, LinkBoxesAndPorts) {
  RunDialog([](TDlgExtModConfig& dlg) {
    dlg.PortEdit[1]->setText(QStringLiteral("8080"));
    EXPECT_TRUE(dlg.cbLink[1]->isChecked());
    dlg.PortEdit[1]->setText(QStringLiteral("0"));
    EXPECT_FALSE(dlg.cbLink[1]->isChecked());
    dlg.cbLink[2]->click();
    EXPECT_EQ(dlg.PortEdit[2]->text(), QStringLiteral("10001"));
    // The fourth link starts ticked with port 502 from the fixture, so this click clears it.
    dlg.cbLink[3]->click();  // untick
    EXPECT_EQ(dlg.PortEdit[3]->text(), QStringLiteral("0"));
    EXPECT_FALSE(dlg.cbLink[3]->isChecked());
  });
}

TEST_F(ExtModTest, RefusedWriteShowsItsTextAndClosesTheSession) {
  // The base text is loaded again with one line added, which makes the meter answer a write of
  // 0x6F with status 5. Reads are unaffected, so the dialog opens normally.
  Sim.LoadFixtureText(std::string(Fixture()) + "write-status 69 0x6F = 5\n");
  RunDialog([this](TDlgExtModConfig& dlg) {
    dlg.PortEdit[1]->setText(QStringLiteral("10002"));
    Prompter.dialogAnswers.push_back(Password(QStringLiteral("11111111")));
    Sim.ClearRequests();
    dlg.WriteBtnClick();
    // Compared with a successful write, 3/69/137 is absent: the refusal ends the operation before
    // the second record is looked at. The session was open by then, so 32/0 must still go out.
    EXPECT_EQ(Commands(), (Commands_t{"3/69/111", "31/0/0", "31/0/0", "16/69/111", "32/0"}));
    EXPECT_EQ(Sim.AccessLevel(), -1);
    EXPECT_EQ(BoxTexts(), QStringList({QStringLiteral("Ошибка: Блок данных поврежден")}));
    EXPECT_TRUE(dlg.WriteBtn->isEnabled());
    EXPECT_TRUE(dlg.PortEdit[0]->isEnabled());
  });
}

// Differs from a refused write in that the meter no longer answers at all. Sending a session end
// would only add another wait for an answer that cannot come, so the log must hold no 32/0.
TEST_F(ExtModTest, MeterSilentFromTheWriteOnGetsNoSessionEnd) {
  const TStreamTimeout wait(300);
  RunDialog([this](TDlgExtModConfig& dlg) {
    dlg.PortEdit[1]->setText(QStringLiteral("10002"));
    Prompter.dialogAnswers.push_back(Password(QStringLiteral("11111111")));
    SilentFromWrite(16);
    Sim.ClearRequests();
    dlg.WriteBtnClick();
    // The write with the link's own repeats, and after its failure nothing more.
    const Commands_t log = Commands();
    // Guards the iterator arithmetic below, which reaches four entries into the log.
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(Commands_t(log.begin(), log.begin() + 4), (Commands_t{"3/69/111", "31/0/0", "31/0/0", "16/69/111"}));
    // From the fourth entry on, every request must be the same write. With 6 entries, for example,
    // the count has to be 6 - 3 = 3. The number of repeats is left open, as it belongs to the
    // link.
    EXPECT_EQ(std::count(log.begin() + 3, log.end(), "16/69/111"), log.end() - log.begin() - 3);
    EXPECT_EQ(BoxTexts(), QStringList({QStringLiteral("Ошибка: Нет связи с электросчетчиком")}));
    EXPECT_TRUE(dlg.WriteBtn->isEnabled());
    Sim.ClearFaults();
  });
}

TEST_F(ExtModTest, CancelWhileThePasswordCheckIsAnsweredEndsTheSession) {
  // The meter grants the typed password, but its answer is slow and the user gives up
  // meanwhile: access must not stay open at the meter.
  const TStreamTimeout wait(2000);
  RunDialog([this](TDlgExtModConfig& dlg) {
    dlg.PortEdit[1]->setText(QStringLiteral("10002"));
    Prompter.dialogAnswers.push_back(
        Password(QStringLiteral("11111111"), [this] { CancelDuringTheNextAccessCheck(Sim); }));
    Sim.ClearRequests();
    dlg.WriteBtnClick();
    // The second access request is the one being answered when the user cancels. No 16/69/111
    // follows it, yet 32/0 does, since the meter may already have granted the level.
    EXPECT_EQ(Commands(), (Commands_t{"3/69/111", "31/0/0", "31/0/0", "32/0"}));
    EXPECT_EQ(Sim.AccessLevel(), -1);
    EXPECT_EQ(BoxTexts(), QStringList({QStringLiteral("Ошибка: Обмен прерван пользователем !")}));
    EXPECT_TRUE(dlg.WriteBtn->isEnabled());
    Sim.ClearFaults();
  });
}

TEST_F(ExtModTest, CancelInTheWaitWindowEndsAReadWhileTheDialogIsModal) {
  InstallWaitForm();
  EXPECT_TRUE(RunDialog(
      [this](TDlgExtModConfig& dlg) {
        // Limited to command 3, the reads, so ReadBtnClick would sit waiting for an answer until
        // the link gave up.
        metersim::Fault silent(metersim::FaultKind::Silence);
        silent.command = 3;
        Sim.SetFault(silent);
        Sim.ClearRequests();
        // The user clicks the wait window's Cancel once the read is at the meter; the click goes
        // through the window system, which drops it for a window the modal dialog blocks.
        QElapsedTimer sinceClick;
        // ReadBtnClick does not return while the read is pending, so the user is played by a timer
        // that fires from the events processed during the wait.
        QTimer user;
        user.setInterval(10);
        QObject::connect(&user, &QTimer::timeout, [&] {
          auto* wait = dynamic_cast<TWaitForm*>(WaitForm);
          // Clicks once only, and not before the wait window is visible and a request has reached
          // the meter. A valid sinceClick doubles as the mark that the click was made.
          if (sinceClick.isValid() || !wait || !wait->isVisible() || Sim.RequestCount() == 0) return;
          // Given the QWindow and not the widget, QTest sends the click through window-level event
          // handling, where modal blocking applies. Sent to the button widget directly, it would
          // arrive even if the window were blocked.
          QTest::mouseClick(wait->windowHandle(), Qt::LeftButton, {}, wait->Button->geometry().center());
          sinceClick.start();
        });
        user.start();
        dlg.ReadBtnClick();
        // Without a click the timer was never started, and its elapsed() would mean nothing.
        ASSERT_TRUE(sinceClick.isValid());
        // Under a second from click to return shows that Cancel ended the read, not the link's own
        // time-out.
        EXPECT_LT(sinceClick.elapsed(), 1000);
        EXPECT_EQ(BoxTexts().back(), QStringLiteral("Ошибка: ") + CancelledText());
        Sim.ClearFaults();
      },
      true));
  // The factory is global state, so it is taken out again before other tests run without a wait
  // window.
  platform::SetWaitFormFactory(nullptr);
}

// A record of 20 bytes stands in for the 27 expected. The changed octet makes a write due, so the
// log proves that the length check comes first: one read, then no access request and no write.
TEST_F(ExtModTest, ShortAnswersAreRefusedBeforeAnythingIsWritten) {
  RunDialog([this](TDlgExtModConfig& dlg) {
    Sim.SetAnswer(3, 69, {0x6F}, metersim::Bytes(20, 0));
    dlg.IpAddrEdit[3]->setText(QStringLiteral("21"));
    Sim.ClearRequests();
    dlg.WriteBtnClick();
    EXPECT_EQ(Commands(), (Commands_t{"3/69/111"}));
    EXPECT_EQ(BoxTexts().back(),
              QStringLiteral("Ошибка: Короткий ответ счетчика на запрос параметра 69: получено байт 20, ожидалось 27"));
  });
}

// Runs the link-state monitor through a whole life: start, restart of the module in the middle,
// release. The click on StateBtn returns only when the monitor has ended, so everything during it
// is done by the watch timer, with the request count as its clock.
TEST_F(ExtModTest, MonitorShowsChangingStatesRestartsAndStopsWhenReleased) {
  RunDialog([this](TDlgExtModConfig& dlg) {
    // The fixture rotates three state answers, so a lamp has no single expected look. The hints
    // seen are collected in sets, and the test asks only that certain ones occurred.
    std::set<QString> module, link1, link4;
    bool checkedControls = false, resetAsked = false, savedWhileRunning = false;
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      module.insert(dlg.LinkShape->Look().Hint);
      link1.insert(dlg.LinkShapes[0]->Look().Hint);
      link4.insert(dlg.LinkShapes[3]->Look().Hint);
      // Checked on the first tick only: reading and writing are off while the monitor owns the
      // link, but restart and release stay available.
      if (!checkedControls) {
        checkedControls = true;
        EXPECT_FALSE(dlg.ReadBtn->isEnabled());
        EXPECT_FALSE(dlg.WriteBtn->isEnabled());
        EXPECT_TRUE(dlg.ResetBtn->isEnabled());
        EXPECT_TRUE(dlg.StateBtn->isEnabled());
        dlg.SaveMenuClick();  // does nothing while the monitor runs
        savedWhileRunning = !Prompter.fileRequests.empty();
      }
      if (!resetAsked && Sim.RequestCount() >= 6) {
        resetAsked = true;
        Prompter.dialogAnswers.push_back(Password(QStringLiteral("11111111")));
        dlg.ResetBtn->click();
      }
      // StateBtn is a toggle, so the isChecked test matters: a second click on a later tick would
      // press it again instead of releasing it.
      if (Sim.RequestCount() >= 40 && dlg.StateBtn->isChecked()) dlg.StateBtn->click();  // release
    });
    watch.start();
    Sim.ClearRequests();
    dlg.StateBtn->click();
    watch.stop();

    EXPECT_FALSE(savedWhileRunning);
    EXPECT_TRUE(module.count(QStringLiteral("Готовность")));
    EXPECT_TRUE(link1.count(QStringLiteral("Ожидание")));
    EXPECT_TRUE(link1.count(QStringLiteral("Соединение")));
    EXPECT_TRUE(link1.count(QStringLiteral("Прием")));
    EXPECT_TRUE(link4.count(QStringLiteral("Не используется")));
    EXPECT_TRUE(link4.count(QStringLiteral("Ожидание")));
    // The restart went out with its own access and close, between link-state reads.
    const Commands_t log = Commands();
    auto restart = std::find(log.begin(), log.end(), "16/69/240");
    // The neighbours of the restart are dereferenced next, which needs a real entry.
    ASSERT_NE(restart, log.end());
    EXPECT_EQ(*(restart - 1), "31/0/0");
    EXPECT_EQ(*(restart + 1), "32/0");
    // The last request is an ordinary state read, so the restart's session was closed long before
    // the release and the monitor went on after it.
    EXPECT_EQ(log.back(), "3/69/155");
    EXPECT_EQ(Sim.AccessLevel(), -1);
    // Released: controls back, lamps and spinner cleared, link closed.
    EXPECT_FALSE(dlg.StateBtn->isChecked());
    EXPECT_TRUE(dlg.ReadBtn->isEnabled());
    EXPECT_EQ(dlg.LinkShape->Look(), extmod::TShapeLook{});
    EXPECT_EQ(dlg.ShowLabel->text(), QString());
    EXPECT_EQ(Form->ActionManager->Tag, 0);
    EXPECT_EQ(Form->FHoldSeconds, 0);
    EXPECT_TRUE(Prompter.boxes.empty()) << BoxTexts().join(';').toStdString();
  });
}

// Releases and presses again within one timer tick, while the running monitor is still on the call
// stack and has not seen the release. The second press must let that monitor continue, not start
// another inside it.
TEST_F(ExtModTest, PressedAgainBeforeTheMonitorStoppedKeepsOneMonitor) {
  RunDialog([this](TDlgExtModConfig& dlg) {
    int phase = 0;
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (phase == 0 && Sim.RequestCount() >= 5) {
        phase = 1;
        dlg.StateBtn->click();  // release ...
        dlg.StateBtn->click();  // ... and press again at once
      } else if (phase == 1 && Sim.RequestCount() >= 20) {
        phase = 2;
        dlg.StateBtn->click();
      }
    });
    watch.start();
    Sim.ClearRequests();
    dlg.StateBtn->click();
    watch.stop();
    EXPECT_EQ(phase, 2);
    EXPECT_GE(Sim.RequestCount(), 20u);
    EXPECT_FALSE(dlg.StateBtn->isChecked());
    EXPECT_TRUE(dlg.ReadBtn->isEnabled());
    EXPECT_TRUE(Prompter.boxes.empty()) << BoxTexts().join(';').toStdString();
  });
}

TEST_F(ExtModTest, ClosingTheDialogEndsTheMonitor) {
  RunDialog([this](TDlgExtModConfig& dlg) {
    bool closed = false;
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (closed || Sim.RequestCount() < 5) return;
      closed = true;
      // Sets the opposite result beforehand, so the Rejected seen later can only come from the
      // close.
      dlg.setResult(QDialog::Accepted);
      dlg.CloseBtn->click();
    });
    watch.start();
    Sim.ClearRequests();
    dlg.StateBtn->click();
    EXPECT_EQ(dlg.result(), int(QDialog::Rejected));
    EXPECT_TRUE(dlg.ReadBtn->isEnabled());
    const size_t after = Sim.RequestCount();
    // The condition is never true, so events are simply processed for the full 50 ms, giving a
    // leftover poll the chance to show itself.
    PumpUntil([] { return false; }, 50);
    EXPECT_EQ(Sim.RequestCount(), after);  // no poll after the close
  });
}

// Saves the fixture's configuration and compares the file byte for byte, then loads an incomplete
// file to see what absent or malformed entries turn into.
TEST_F(ExtModTest, ModFileSavedAndLoaded) {
  RunDialog([this](TDlgExtModConfig& dlg) {
    const QString saved = FDir.filePath(QStringLiteral("eth.mod"));
    Prompter.fileAnswers.push_back(saved);
    dlg.SaveMenuClick();
    ASSERT_EQ(Prompter.fileRequests.size(), 1u);
    EXPECT_TRUE(Prompter.fileRequests[0].save);
    EXPECT_EQ(Prompter.fileRequests[0].filter, QStringLiteral("Конфигурация модуля расширения (*.mod)|*.MOD"));
    QFile f(saved);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file keys count from 1 while the dialog's arrays count from 0, so port4 is PortEdit[3].
    // The two editable time-outs are kept as too (exchange) and tpm (recover); the other six words
    // are not saved.
    EXPECT_EQ(f.readAll(), QByteArray("[LAN]\r\nmac=00:1A:2B:3C:4D:FE\r\nip=192.168.1.20\r\nmask=255.255.255.0\r\n"
                                      "gate=192.168.1.1\r\n\r\n[LINK]\r\nport1=10001\r\nport2=0\r\nport3=0\r\nport4=502\r\n"
                                      "rtr1=1\r\nrtr2=0\r\nrtr3=0\r\nrtr4=1\r\n\r\n[TIMEOUT]\r\ntoo=120\r\ntpm=3600\r\n"));

    const QString other = FDir.filePath(QStringLiteral("other.mod"));
    // The MAC address has five groups instead of six, only port3 is given, and there are no routes
    // or time-outs. Absent ports become 0 with their links unticked, absent routes are off, and
    // the exchange time-out becomes 10.
    WriteFile(QStringLiteral("other.mod"), "[LAN]\r\nmac=01:02:03:04:05\r\nip=10.0.0.7\r\n[LINK]\r\nport3=4001\r\n");
    Prompter.fileAnswers.push_back(other);
    Sim.ClearRequests();
    dlg.LoadMenuClick();
    EXPECT_EQ(dlg.MacAddrEdit[0]->text(), QStringLiteral("00"));  // five groups: all zero
    EXPECT_EQ(dlg.IpAddrEdit[3]->text(), QStringLiteral("7"));
    EXPECT_EQ(dlg.MaskEdit[0]->text(), QStringLiteral("255"));
    EXPECT_EQ(dlg.PortEdit[0]->text(), QStringLiteral("0"));
    EXPECT_FALSE(dlg.cbLink[0]->isChecked());
    EXPECT_TRUE(dlg.cbLink[2]->isChecked());
    EXPECT_FALSE(dlg.cbRoute[0]->isChecked());
    EXPECT_EQ(dlg.ExchangeTimeoutEdit->text(), QStringLiteral("10"));
    EXPECT_EQ(Sim.RequestCount(), 0u);  // nothing goes to the meter
  });
}

// A pipe chosen as the file to load is told as a file that cannot be read, at once, and the edits
// stay as they were.
TEST_F(ExtModTest, ModFilePipeIsToldAndLoadsNothing) {
  RunDialog([this](TDlgExtModConfig& dlg) {
    const QString pipe = FDir.filePath(QStringLiteral("pipe.mod"));
    // Opening a pipe for reading normally blocks until a writer appears, and there is none. A
    // loader that simply opened the file would hang here rather than fail.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString ip = dlg.IpAddrEdit[3]->text();
    Prompter.fileAnswers.push_back(pipe);
    dlg.LoadMenu->trigger();
    ASSERT_EQ(Prompter.boxes.size(), 1u) << BoxTexts().join(';').toStdString();
    EXPECT_EQ(Prompter.boxes[0].text, CannotReadFileText(pipe, platform::NoDataReason()));
    EXPECT_EQ(dlg.IpAddrEdit[3]->text(), ip);
  });
}

TEST_F(ExtModTest, AWriteSendsWhatTheDialogHeldAtThePressAndItsMenuLoadsNothingMeanwhile) {
  // The user changes the address and presses "Записать"; while the module answers slowly, the
  // pages' context menu offers "Загрузить конфигурацию из файла" with a file of other settings.
  WriteFile(QStringLiteral("other.mod"),
            "[LAN]\r\nmac=02:00:00:00:00:01\r\nip=10.0.0.7\r\nmask=255.0.0.0\r\ngate=10.0.0.1\r\n"
            "[LINK]\r\nport1=4001\r\n[TIMEOUT]\r\ntoo=30\r\ntpm=600\r\n");
  RunDialog([this](TDlgExtModConfig& dlg) {
    dlg.IpAddrEdit[3]->setText(QStringLiteral("21"));
    Prompter.dialogAnswers.push_back(Password(QStringLiteral("11111111")));
    Prompter.fileAnswers.push_back(FDir.filePath(QStringLiteral("other.mod")));
    metersim::Fault slow(metersim::FaultKind::Delay, 1);
    // The delay leaves 1.5 s in which the 10 ms timer can act while the first read is still
    // unanswered.
    slow.delayMs = 1500;
    slow.command = 3;
    Sim.SetFault(slow);
    Sim.ClearRequests();
    bool loadTried = false, inputsOff = false;
    QTimer user;
    user.setInterval(10);
    QObject::connect(&user, &QTimer::timeout, [&] {
      if (loadTried || Sim.RequestCount() == 0) return;
      loadTried = true;
      inputsOff = !dlg.IpAddrEdit[3]->isEnabled() && !dlg.PortEdit[0]->isEnabled() && !dlg.WriteBtn->isEnabled() &&
                  !dlg.LoadMenu->isEnabled() && !dlg.SaveMenu->isEnabled();
      // Both ways in are tried, because they are stopped separately: a disabled QAction ignores
      // trigger(), while the direct call gets past that and relies on the handler's own check.
      dlg.LoadMenu->trigger();  // as the menu would
      dlg.LoadMenuClick();      // and its handler, were the item offered
    });
    user.start();
    dlg.WriteBtnClick();
    user.stop();
    ASSERT_TRUE(loadTried) << "the write was not slow enough to act in it";
    EXPECT_TRUE(inputsOff);
    // An answer for the file prompt was queued, so a load that did run would have left a request
    // here.
    EXPECT_TRUE(Prompter.fileRequests.empty());  // the load never ran
    // The block of the edits at the press; the time-outs were not touched, so not written.
    EXPECT_EQ(Commands(), (Commands_t{"3/69/111", "31/0/0", "31/0/0", "16/69/111", "3/69/137", "32/0"}));
    const metersim::Bytes block = LastWrite(16, 69);
    ASSERT_EQ(block.size(), 27u);
    EXPECT_EQ(metersim::Bytes(block.begin() + 6, block.begin() + 10), (metersim::Bytes{192, 168, 1, 21}));
    // The other file has 30 and 600 for the time-outs. Finding 120 and 3600 (0x0E10) still at the
    // meter shows that none of it got into the write.
    EXPECT_EQ(Sim.Lookup(3, 69, {0x89, 0, 0}).second,
              (metersim::Bytes{60, 0, 120, 0, 0x10, 0x0E, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0}));
    // The dialog shows what the module now holds, and takes input again.
    QStringList ip;
    for (QLineEdit* e : dlg.IpAddrEdit) ip << e->text();
    EXPECT_EQ(ip.join('.'), QStringLiteral("192.168.1.21"));
    EXPECT_EQ(dlg.ExchangeTimeoutEdit->text(), QStringLiteral("120"));
    EXPECT_EQ(dlg.PortEdit[0]->text(), QStringLiteral("10001"));
    EXPECT_TRUE(dlg.IpAddrEdit[3]->isEnabled());
    EXPECT_TRUE(dlg.LoadMenu->isEnabled());
    EXPECT_TRUE(Prompter.boxes.empty()) << BoxTexts().join(';').toStdString();
    Sim.ClearFaults();
  });
}

TEST_F(ExtModTest, HeldLinkCountsDownInTheMainWindow) {
  // Replaces the connection's port by one that asks for the link to be held for 30 s, the value
  // FHoldSeconds starts from after the first read.
  Device.FConnection->UsePort(new THoldingXPort(QStringLiteral("127.0.0.1,%1,1000,0,2000").arg(SimPort), 30));
  RunDialog([this](TDlgExtModConfig& dlg) {
    EXPECT_EQ(Form->FHoldSeconds, 30);
    EXPECT_TRUE(Form->ConnectTimer->isActive());
    // The timer's handler is called directly, so one second is counted down without waiting for
    // it.
    Form->ConnectTimerTimer();
    EXPECT_EQ(Form->FHoldSeconds, 29);
    // The monitor closes the link whatever the connect said.
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (Sim.RequestCount() >= 3 && dlg.StateBtn->isChecked()) dlg.StateBtn->click();
    });
    Sim.ClearRequests();
    watch.start();
    dlg.StateBtn->click();
    EXPECT_EQ(Form->FHoldSeconds, 0);
  });
}

// The other kind of module: two serial ports in parameter 23, sub-records 2 and 3, with lists in
// place of address fields. Each record is a 16-bit baud rate, interface type, a byte the dialog
// keeps, parity and stop bits.
TEST_F(ExtModTest, SerialPortModule) {
  // The added read 68 line takes the place of the Ethernet descriptor in the base text, which is
  // what selects the other page.
  Sim.LoadFixtureText(std::string(Fixture()) +
                      "read 68 = \"SER-MOD \" 13 00 00 00 01 00\n"
                      "read 23 2 = u16:9600 01 05 00 01\nread 23 3 = u16:4800 09 06 02 02\n");
  RunDialog([this](TDlgExtModConfig& dlg) {
    EXPECT_EQ(dlg.PageControl->currentWidget(), dlg.Mod1TabSheet);
    EXPECT_TRUE(dlg.StateBtnPanel->isHidden());
    EXPECT_EQ(dlg.ModEdit->text(), QString());
    EXPECT_EQ(dlg.ModEdit->palette().color(QPalette::Base), QColor(255, 0, 0));
    EXPECT_EQ(dlg.cbInterface1->currentText(), QStringLiteral("RS485"));
    EXPECT_EQ(dlg.cbBaud1->currentText(), QStringLiteral("9600"));
    EXPECT_EQ(dlg.cbParity1->currentIndex(), 0);
    EXPECT_EQ(dlg.cbStop1->currentText(), QStringLiteral("1"));
    // An unknown type leaves the list without a selection. The write below must nevertheless
    // succeed and return the 9 unchanged.
    EXPECT_EQ(dlg.cbInterface2->currentIndex(), -1);  // type 9 is none of the list
    EXPECT_EQ(dlg.cbBaud2->currentText(), QStringLiteral("4800"));
    EXPECT_EQ(dlg.cbParity2->currentText(), QStringLiteral("четность"));
    EXPECT_EQ(dlg.cbStop2->currentText(), QStringLiteral("2"));

    // The additional level is enough here: its factory password opens it without a question.
    dlg.cbBaud2->setCurrentIndex(dlg.cbBaud2->findText(QStringLiteral("19200")));
    Sim.ClearRequests();
    dlg.WriteBtnClick();
    // Both ports are read before access is opened, and only the edited second one is written.
    // Access ends up at level 1, reached without a prompt.
    EXPECT_EQ(Commands(), (Commands_t{"3/23/2", "3/23/3", "31/0/0", "31/0/1", "16/23/3", "32/0"}));
    // Interface type and the kept byte go back as read.
    EXPECT_EQ(LastWrite(16, 23), (metersim::Bytes{0x00, 0x4B, 9, 6, 2, 2}));
    EXPECT_TRUE(Prompter.boxes.empty()) << BoxTexts().join(';').toStdString();
  });
}

TEST_F(ExtModTest, SerialPortModuleSaveOnlyValidates) {
  // Status 2 for reads of parameter 23 leaves the page unfilled, so validation on saving meets
  // lists with nothing selected.
  Sim.LoadFixtureText(std::string(Fixture()) + "read 68 = \"SER-MOD \" 13 00 00 00 01 01\nstatus 3 23 = 2\n");
  RunDialog([this](TDlgExtModConfig& dlg) {
    EXPECT_EQ(BoxTexts(), QStringList({QStringLiteral("Ошибка: Параметр недоступен")}));
    EXPECT_THROW(dlg.SaveMenuClick(), Exception);  // no selection in the lists
    // Loading does nothing for this kind of module: no file is asked for.
    dlg.LoadMenuClick();
    EXPECT_TRUE(Prompter.fileRequests.empty());
  });
}

TEST_F(ExtModTest, OutcomeOfTheAction) {
  // A descriptor that cannot be read, or names no module this program configures, fails.
  Sim.SetRead(68, {'M', 'O', 'D'});
  EXPECT_FALSE(ExecuteAction(QStringLiteral("SetExtMod")));
  Sim.SetRead(68, {'M', 'O', 'D', 'U', 'L', 'E', ' ', ' ', 0, 0, 0, 0, 0, 0});
  EXPECT_FALSE(ExecuteAction(QStringLiteral("SetExtMod")));
  EXPECT_EQ(BoxTexts().back(), QStringLiteral("Предупреждение: Неизвестный модуль расширения"));
  EXPECT_EQ(Dialogs, 0);
  // The dialog refuses other kinds itself.
  const std::uint8_t gsm[14] = {'G', 'S', 'M', 0, 0, 0, 0, 0, 1, 3, 0, 0, 2, 2};
  // Builds the dialog without the action, to show that the constructor makes its own check of the
  // module kind.
  EXPECT_THROW(TDlgExtModConfig(Form.get(), TExtModDescriptor::FromBytes(gsm)), Exception);
}

// Checks the simulator itself through the device layer, without the dialog. Ten bytes fit none of
// the records: 0x6F has 27, 0x89 has 16, and the 0x9B answers have five. A simulator that took
// them would let a wrong write in the dialog pass unnoticed.
TEST_F(ExtModTest, TestMeterRefusesModuleRecordsOfTheWrongLength) {
  Device.Connect(Form->CurrentConnection());
  const std::uint8_t ten[10] = {};
  Prompter.dialogAnswers.push_back(Password(QStringLiteral("11111111")));
  // Access comes first, so that the refusals below are about the length and not about missing
  // rights.
  Device.OpenAccess(5);
  for (std::uint8_t sub : {std::uint8_t(0x6F), std::uint8_t(0x89), std::uint8_t(0x9B)}) {
    try {
      Device.WriteParamEx(69, sub, ten, sizeof ten);
      ADD_FAILURE() << int(sub);
    } catch (const TDeviceException& e) {
      EXPECT_EQ(e.Code, 3) << int(sub);
    }
  }
  Device.CloseSession();
  Device.Disconnect();
}

TEST_F(ExtModTest, DemoMeterCarriesAnEthernetModule) {
  std::string error;
  ASSERT_TRUE(Sim.LoadFixtureFile(METERSIM_FIXTURES "/demo.meter", &error)) << error;
  // The demo file brings its own settings, so the address is set back to the 5 that Fixture() uses
  // and the connection expects.
  Sim.SetNetAddress(5);
  EXPECT_TRUE(RunDialog([](TDlgExtModConfig& dlg) {
    EXPECT_EQ(dlg.TypeEdit->text(), QStringLiteral("ETH-MOD3"));
    EXPECT_EQ(dlg.IpAddrEdit[3]->text(), QStringLiteral("20"));
    EXPECT_TRUE(dlg.cbLink[1]->isChecked());
  }));
  EXPECT_TRUE(Prompter.boxes.empty()) << BoxTexts().join(';').toStdString();
}

// The same dialog on a dial-up connection: the test meter's modem front on a pseudo-terminal,
// the call held 20 s after an operation.
class ExtModModemTest : public ExtModTest {
 protected:
  // The pseudo-terminal is started before the base SetUp, and the settings file is written after
  // it. COM3 has to be mapped at run time, since the terminal's name differs from run to run.
  void SetUp() override {
    Sim.SetModem(true);
    Tty = QString::fromStdString(Sim.StartPty());
    ASSERT_FALSE(Tty.isEmpty());
    ExtModTest::SetUp();
    TIniFile(FDir.filePath(QStringLiteral("velmar.cfg"))).WriteString(QStringLiteral("ports"), QStringLiteral("COM3"), Tty);
  }
  // The final 20 is the hold time in seconds, which the main window shows as FHoldSeconds after an
  // operation.
  QByteArray Connections() override { return platform::ToAnsi(QStringLiteral("Модем[5](T1234,3,,,20)\r\n")); }
  QString Tty;
};

// The same Cancel as during a read, but while the modem is still dialling and the meter has not
// been reached. The dialog is modal here too.
TEST_F(ExtModModemTest, CancelInTheWaitWindowEndsADialWhileTheDialogIsModal) {
  InstallWaitForm();
  EXPECT_TRUE(RunDialog(
      [this](TDlgExtModConfig& dlg) {
        // The first read's call is hung up; the next read dials again and the far end rings.
        {
          TWait hangUp;
          Device.Disconnect();
        }
        ASSERT_FALSE(Sim.ModemConnected());
        Sim.SetModemDialDelay(20000);
        // Cleared so that an ATD found last in the list belongs to the new dial and not to the
        // first read's call.
        Sim.ClearModemCommands();
        bool clicked = false;
        QTimer user;
        user.setInterval(10);
        QObject::connect(&user, &QTimer::timeout, [&] {
          auto* wait = dynamic_cast<TWaitForm*>(WaitForm);
          const auto sent = Sim.ModemCommands();
          // rfind with position 0 is a starts-with test. The click waits until dialling is the
          // modem's latest command, so it cannot fall into an earlier set-up step.
          if (clicked || !wait || !wait->isVisible() || sent.empty() || sent.back().rfind("ATD", 0) != 0) return;
          QTest::mouseClick(wait->windowHandle(), Qt::LeftButton, {}, wait->Button->geometry().center());
          clicked = true;
        });
        user.start();
        QElapsedTimer t;
        t.start();
        dlg.ReadBtnClick();
        EXPECT_TRUE(clicked);
        EXPECT_LT(t.elapsed(), 15000);  // the far end would answer after 20 s
        EXPECT_EQ(BoxTexts().back(), QStringLiteral("Ошибка: ") + CancelledText());
        EXPECT_FALSE(Sim.ModemConnected());
      },
      true));
  platform::SetWaitFormFactory(nullptr);
}

// Each case presses one button in the middle of the main window's hang-up. The events processed
// during the hang-up let the press in, so the dialog has to remember it, block other input and run
// it later.
TEST_F(ExtModModemTest, APressDuringTheCountdownsHangUpIsCarriedOutOnceTheCallIsDown) {
  // "Записать", "Перезапустить" or "Состояние" pressed while "Разрыв связи..." is shown: nothing
  // goes out inside the hang-up, and the press is carried out after it, on a call of its own,
  // with what the dialog held at the press.
  const struct {
    const char* what;
    std::function<void(TDlgExtModConfig&)> press;
    std::string sent;  // a request only the press makes
    bool monitor;      // released by the user once it shows the link states
  } cases[] = {
      {"Записать",
       [](TDlgExtModConfig& dlg) {
         dlg.IpAddrEdit[3]->setText(QStringLiteral("21"));
         dlg.WriteBtn->click();
       },
       "16/69/111", false},
      {"Перезапустить", [](TDlgExtModConfig& dlg) { dlg.ResetBtn->click(); }, "16/69/240", false},
      {"Состояние", [](TDlgExtModConfig& dlg) { dlg.StateBtn->click(); }, "3/69/155", true},
  };
  for (const auto& c : cases) {
    WriteFile(QStringLiteral("other.mod"), "[LAN]\r\nip=10.0.0.7\r\n");
    EXPECT_TRUE(RunDialog([&](TDlgExtModConfig& dlg) {
      ASSERT_TRUE(Sim.ModemConnected()) << c.what;
      // With one second left, the single ConnectTimerTimer call below reaches zero and hangs up
      // inside that call.
      Form->FHoldSeconds = 1;  // the countdown runs out now
      Sim.ClearRequests();
      Sim.ClearModemCommands();
      // The monitor only reads and needs no access, so only the two writing cases get a password
      // answer.
      if (!c.monitor) Prompter.dialogAnswers.push_back(Password(QStringLiteral("11111111")));
      Prompter.fileAnswers.push_back(FDir.filePath(QStringLiteral("other.mod")));
      bool pressed = false, waiting = false;
      QTimer user;
      user.setInterval(10);
      QObject::connect(&user, &QTimer::timeout, [&] {
        // After the press the timer's one remaining job is to release the monitor, once three
        // state reads have gone out. The other two cases end by themselves.
        if (pressed) {
          const Commands_t log = Commands();
          if (c.monitor && dlg.StateBtn->isChecked() && std::count(log.begin(), log.end(), c.sent) >= 3)
            dlg.StateBtn->click();  // release
          return;
        }
        if (!WaitForm || WaitForm->FStatusText != QStringLiteral("Разрыв связи...")) return;
        pressed = true;
        c.press(dlg);
        // The press waits for the line: the dialog takes no other input meanwhile.
        waiting = !dlg.ReadBtn->isEnabled() && !dlg.ResetBtn->isEnabled() && !dlg.IpAddrEdit[0]->isEnabled() &&
                  dlg.StateBtn->isChecked() == c.monitor;
        dlg.LoadMenu->trigger();
        dlg.LoadMenuClick();
      });
      user.start();
      Form->ConnectTimerTimer();
      ASSERT_TRUE(pressed) << c.what;
      EXPECT_TRUE(waiting) << c.what;
      // The hang-up is over at this point and the press has still sent nothing; the modem saw just
      // the escape and the hang-up command.
      EXPECT_EQ(Sim.RequestCount(), 0u) << c.what;
      EXPECT_EQ(Sim.ModemCommands(), (std::vector<std::string>{"+++", "ATH\r"})) << c.what;
      EXPECT_FALSE(Sim.ModemConnected()) << c.what;
      // Once the line is free the press runs: it dials again and does its work.
      EXPECT_TRUE(PumpUntil([&] { return dlg.ReadBtn->isEnabled(); }, 60000)) << c.what;
      user.stop();
      const Commands_t log = Commands();
      if (c.monitor) {
        EXPECT_GE(std::count(log.begin(), log.end(), c.sent), 3) << c.what;
        EXPECT_FALSE(dlg.StateBtn->isChecked()) << c.what;
        EXPECT_FALSE(Sim.ModemConnected()) << c.what;  // the monitor hangs up at its end
      } else {
        // Exactly one such request: the press is neither lost nor carried out twice.
        ASSERT_EQ(std::count(log.begin(), log.end(), c.sent), 1) << c.what;
        EXPECT_EQ(log.back(), "32/0") << c.what;
        // The press's own call is held and counted down as any other.
        EXPECT_TRUE(Sim.ModemConnected()) << c.what;
        EXPECT_GT(Form->FHoldSeconds, 0) << c.what;
      }
      EXPECT_EQ(Sim.AccessLevel(), -1) << c.what;
      if (c.sent == "16/69/111") {
        const metersim::Bytes block = LastWrite(16, 69);
        ASSERT_EQ(block.size(), 27u) << c.what;
        EXPECT_EQ(block[9], 21) << c.what;
      }
      EXPECT_TRUE(Prompter.fileRequests.empty()) << c.what;
      // 192 is the module's own first octet; the other file would have put 10 there.
      EXPECT_EQ(dlg.IpAddrEdit[0]->text(), QStringLiteral("192")) << c.what;
      EXPECT_TRUE(Prompter.boxes.empty()) << c.what << ": " << BoxTexts().join(';').toStdString();
    })) << c.what;
    // Puts the original records back, since a write case has changed what the simulator holds.
    Sim.LoadFixtureText(Fixture());
  }
}

// A held call costs line time, so it must end however the last operation did. Each case finishes
// differently, and then either the call is already down or the countdown takes it down.
TEST_F(ExtModModemTest, CallIsHungUpWithinTheHoldTimeWhateverWayTheDialogEnds) {
  const struct {
    const char* what;
    std::function<void(TDlgExtModConfig&)> act;
  } cases[] = {
      {"after the monitor",
       [this](TDlgExtModConfig& dlg) {
         QTimer watch;
         watch.setInterval(0);
         QObject::connect(&watch, &QTimer::timeout, [&] {
           if (Sim.RequestCount() >= 3 && dlg.StateBtn->isChecked()) dlg.StateBtn->click();
         });
         watch.start();
         dlg.StateBtn->click();
       }},
      {"after a refused module read",
       [this](TDlgExtModConfig& dlg) {
         // Only reads of 0x6F are refused, so the call itself succeeds and the failure comes from
         // the module record. The plain fixture is put back afterwards.
         Sim.LoadFixtureText(std::string(Fixture()) + "status 3 69 0x6F = 5\n");
         dlg.ReadBtnClick();
         EXPECT_EQ(BoxTexts().back(), QStringLiteral("Ошибка: Блок данных поврежден"));
         Sim.LoadFixtureText(Fixture());
       }},
      {"after Cancel",
       [this](TDlgExtModConfig& dlg) {
         metersim::Fault late(metersim::FaultKind::Delay, 1);
         late.delayMs = 1500;
         Sim.SetFault(late);
         // Sets the cancel flag itself 300 ms into the 1.5 s delay, so it takes effect during the
         // wait for the answer.
         QTimer::singleShot(300, [] {
           if (WaitForm) WaitForm->FCancelled = true;
         });
         dlg.ReadBtnClick();
         EXPECT_EQ(BoxTexts().back(), QStringLiteral("Ошибка: ") + CancelledText());
       }},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(RunDialog([&](TDlgExtModConfig& dlg) {
      ASSERT_TRUE(Sim.ModemConnected()) << c.what;
      EXPECT_EQ(Form->FHoldSeconds, 20) << c.what;
      Sim.ClearRequests();
      Sim.ClearModemCommands();
      c.act(dlg);
      // Hung up at once, or by the main window's countdown before the hold time has passed.
      for (int s = 0; s < 20 && Sim.ModemConnected(); ++s) Form->ConnectTimerTimer();
      EXPECT_FALSE(Sim.ModemConnected()) << c.what;
      // One escape and one hang-up in total: a call that is already down must not be hung up a
      // second time by the countdown.
      EXPECT_EQ(Sim.ModemCommands(), (std::vector<std::string>{"+++", "ATH\r"})) << c.what;
      EXPECT_TRUE(dlg.ReadBtn->isEnabled()) << c.what;
    })) << c.what;
    Sim.ClearFaults();
  }
}

}  // namespace
