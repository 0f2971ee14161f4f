// The GSM tab's frame against the test meter in process: edits that write through, write-only
// passwords, the recipient editor and profile grid, the monitor and its restart button.
#include "frame_gsm_modul.h"

#include "clock.h"
#include "codepage.h"
#include "device.h"
#include "exception.h"
#include "metersim.h"
#include "scripted_prompter.h"
#include "test_gsm_form.h"
#include "wait_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Runs the GSM frame's Read, Write and Special against a simulated meter and checks two ends of
// each operation: the widgets, and the requests the simulator logged. Tests that need the meter
// call Start first, which loads a fixture, opens a TCP port and connects Device to it; the log is
// then cleared just before the operation under test. The monitor runs inside the frame's own call,
// so those tests act from the OnMonitorTurn callback. This subclass replaces the keyboard state
// with a flag, so that no real keys are needed.
class TTestFrame : public TFrameSetGSM {
 public:
  using TFrameSetGSM::TFrameSetGSM;
  bool CtrlAltHeld() const override { return FCtrlAlt; }
  // While set, Read opens the monitor instead of reading, and Write sends a test transmission
  // instead of the settings.
  bool FCtrlAlt = false;
};

// A file that doesn't open marks the test failed but doesn't stop it: the result is then empty,
// and Start goes on without the demo records.
std::string DemoGsm() {
  QFile f(QStringLiteral(METERSIM_FIXTURES "/demo_gsm.meter"));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  return f.readAll().toStdString();
}

class GsmFrame : public ::testing::Test {
 protected:
  // `extra` goes after the demo records, for lines such as refusals. A failed ASSERT leaves only
  // this function, so the test body still runs on, without a connection.
  void Start(const char* version = "3.60", const std::string& extra = {}) {
    std::string error;
    ASSERT_TRUE(Sim.LoadFixtureText("serial 10523467\naddress 1\nversion " + std::string(version) +
                                        "\nread 0 = 01 01\nread 18 = \"10523467  \"\n"
                                        "read 68 = \"GSM-MOD2\" 00 07 00 00 02 02\n" +
                                        DemoGsm() + extra,
                                    &error))
        << error;
    const uint16_t port = Sim.StartTcp();
    ASSERT_NE(port, 0);
    Device.Connect(QStringLiteral("XPort[1](127.0.0.1,%1,1000,0,2000)").arg(port));
  }
  // Device is not a member of the fixture, so its connection has to be dropped here, before Sim is
  // destroyed.
  void TearDown() override { Device.Disconnect(); }
  // Commands 31 and 32 are logged by number alone, and other requests only if they concern
  // parameter 69, as decimal command and hex sub-index: command 16 with first index 0x85 gives
  // "16/85". Traffic for other parameters is left out, so whole logs can be compared.
  QString Log() const {
    QStringList out;
    for (const auto& r : Sim.Requests()) {
      if (r.command == 31 || r.command == 32) out << QString::number(r.command);
      else if (r.parameter == 69) out << QStringLiteral("%1/%2").arg(r.command).arg(r.Index(0), 0, 16);
    }
    return out.join(QLatin1Char(' '));
  }
  // The data of the last write to `sub`, without the sub-index byte. Later writes overwrite
  // earlier ones, and no write at all gives an empty array, which tests use to show that a record
  // was not sent.
  QByteArray Written(uint8_t sub) const {
    QByteArray data;
    for (const auto& r : Sim.Requests())
      if (r.command == 16 && r.parameter == 69 && !r.args.empty() && r.args[0] == sub)
        data = QByteArray(reinterpret_cast<const char*>(r.args.data()) + 1, int(r.args.size()) - 1);
    return data;
  }
  platform::ScriptedPrompter Prompter;
  // The sync texts expected in the Special test carry this date and hour.
  platform::FakeClock Clock{QDateTime(QDate(2026, 12, 17), QTime(10, 0))};
  metersim::MeterSim Sim;
  TTestFrame Frame{nullptr};
};

TEST_F(GsmFrame, ReadShowsTheSettingsAndNoPassword) {
  Start();
  Frame.Read();
  EXPECT_EQ(Frame.SmtpServerEdit->text(), QStringLiteral("smtp.mail.example"));
  EXPECT_EQ(Frame.MailFromNameEdit->text(), QStringLiteral("Счетчик 10523467"));
  // The sign is part of the text shown; the same box takes "-5" in the write test.
  EXPECT_EQ(Frame.UTCEdit->text(), QStringLiteral("+3"));
  EXPECT_EQ(Frame.ExchangeTimeoutEdit->text(), QStringLiteral("600"));
  EXPECT_EQ(Frame.ServerPortEdit->text(), QStringLiteral("10001"));
  EXPECT_TRUE(Frame.cbServer->isChecked());
  EXPECT_TRUE(Frame.cbEnableNTP->isChecked());
  EXPECT_TRUE(Frame.cbEnableModem->isChecked());
  // cbEnableRouter and cbROUTER are two separate boxes: with the demo records the first is off and
  // the second on.
  EXPECT_FALSE(Frame.cbEnableRouter->isChecked());
  EXPECT_TRUE(Frame.cbCSD->isChecked() && Frame.cbSMS->isChecked() && Frame.cbGPRS->isChecked() &&
              Frame.cbROUTER->isChecked());
  // The caption of this box depends on the meter's version; 3.50 gets the server restart wording
  // instead.
  EXPECT_EQ(Frame.ServerTimeoutLabel->text(), QStringLiteral("Таймаут перезапуска модема, c: "));
  EXPECT_EQ(Frame.cbMailTo->itemText(1), QStringLiteral("energy@mail.example"));
  EXPECT_TRUE(Frame.SmtpPasswordEdit->text().isEmpty());
  EXPECT_TRUE(Frame.ApnPasswordEdit->text().isEmpty());
  EXPECT_TRUE(Frame.sgParam->isEnabled());  // recipient 1's profile is enabled
  EXPECT_EQ(Frame.sgParam->item(0, 0)->text(), QStringLiteral("   Конфигурация"));
}

// For version 3.50 the frame doesn't ask for records 0x88 to 0x8b, so these boxes can't hold
// values from the meter although the demo fixture has them.
TEST_F(GsmFrame, OlderMetersShowPlaceholders) {
  Start("3.50");
  Frame.Read();
  const QStringList shown = {Frame.RepeatTimeoutEdit->text(), Frame.ExchangeTimeoutEdit->text(),
                             Frame.ServerTimeoutEdit->text(), Frame.SmsEdit->text(),
                             Frame.SyncTimeEdit->text(),      Frame.AboveTimeEdit->text(),
                             Frame.BelowTimeEdit->text(),     Frame.NTPPortEdit->text(),
                             Frame.UTCEdit->text()};
  // In the order of `shown`: repeat 300, exchange 0, server 0, SMS 10, then five dashes. The extra
  // parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(shown, (QStringList{"300", "0", "0", "10", "-", "-", "-", "-", "-"}));
  EXPECT_TRUE(Frame.ServerPortEdit->text().isEmpty());
  EXPECT_FALSE(Frame.cbServer->isEnabled());
  EXPECT_TRUE(Frame.cbEnableModem->isChecked());
  // The same demo records tick this box for 3.60, so it is the version that clears it.
  EXPECT_FALSE(Frame.cbROUTER->isChecked());
  EXPECT_EQ(Frame.ServerTimeoutLabel->text(), QStringLiteral("Таймаут рестарта сервера, с:       "));
}

TEST_F(GsmFrame, EditedValuesAndTypedPasswordsAreWritten) {
  Start();
  Frame.Read();
  Frame.ApnEdit->setText(QStringLiteral("точка.доступа"));
  Frame.UTCEdit->setText(QStringLiteral("-5"));
  Frame.RepeatTimeoutEdit->setText(QStringLiteral("30"));
  EXPECT_EQ(Frame.SmtpPasswordEdit->echoMode(), QLineEdit::Password);
  Frame.SmtpPasswordEdit->setFocus();
  Frame.SmtpPasswordEdit->insert(QStringLiteral("тайна"));  // as typed: textEdited
  // Showing the password changes only the echo mode; the typed text must survive it, as the write
  // below still sends it.
  Frame.cbShowPasswords->setChecked(true);
  EXPECT_EQ(Frame.SmtpPasswordEdit->echoMode(), QLineEdit::Normal);
  // Drops the requests made by Read, so that the log below holds the write alone.
  Sim.ClearRequests();
  Frame.Write();
  // One session, opened by 31 and closed by 32, surrounds all the records. 16/82 is among them
  // only because the SMTP password was typed.
  EXPECT_EQ(Log(), QStringLiteral("31 16/85 16/86 16/80 16/81 16/82 16/83 16/84 16/88 16/89 16/8a 16/8b "
                                  "16/0 16/1 16/2 16/3 16/4 16/5 16/6 16/7 32"));
  EXPECT_TRUE(Written(0x85).startsWith(platform::ToAnsi(QStringLiteral("точка.доступа")) + '\0'));
  // The offset is one signed byte: -5 is 256 - 5 = 251 = 0xfb.
  EXPECT_EQ(Written(0x8B), QByteArray::fromHex("fb"));
  // The typed 30 is raised to 60 = 0x003c and sent low byte first. The box shows the raised value
  // after the write.
  EXPECT_EQ(Written(0x89).left(2), QByteArray::fromHex("3c00"));
  // The serial number takes part in the scrambling, with the two trailing spaces it has in the
  // fixture's parameter 18.
  const auto scrambled =
      gsm::ScramblePassword(gsm::TextToSlot(QStringLiteral("тайна")), "10523467  ", gsm::TPasswordKind::Smtp);
  EXPECT_EQ(Written(0x82), QByteArray(reinterpret_cast<const char*>(scrambled.data()), 81));
  // The box is emptied once the password is sent, so a later write has nothing to send for it.
  EXPECT_TRUE(Frame.SmtpPasswordEdit->text().isEmpty());
  EXPECT_EQ(Frame.RepeatTimeoutEdit->text(), QStringLiteral("60"));
  // A second Write sends no password, and the numbers that are no numbers take their defaults.
  Frame.UTCEdit->setText(QStringLiteral("UTC"));
  // Without this, Written(0x82) would still find the password record of the first write.
  Sim.ClearRequests();
  Frame.Write();
  EXPECT_TRUE(Written(0x82).isEmpty());
  EXPECT_EQ(Written(0x8B), QByteArray::fromHex("03"));
}

// The box and the port follow each other without a meter: ticking the box with port 0 puts in
// 10001, and entering 0 unticks it. FServerPort changes at once, with no Write.
TEST_F(GsmFrame, ServerBoxAndPort) {
  Frame.ServerPortEdit->setText(QStringLiteral("0"));
  Frame.cbServer->click();
  EXPECT_EQ(Frame.ServerPortEdit->text(), QStringLiteral("10001"));
  EXPECT_EQ(Frame.FServerPort, 10001);
  Frame.ServerPortEdit->setText(QStringLiteral("0"));
  EXPECT_FALSE(Frame.cbServer->isChecked());
  EXPECT_EQ(Frame.FServerPort, 0);
}

TEST_F(GsmFrame, RecipientEditorAndProfileGrid) {
  Start();
  Frame.Read();
  // Recipient 3: profile not enabled, the grid greyed until it is.
  Frame.cbMailTo->setCurrentIndex(2);
  EXPECT_FALSE(Frame.sgParam->isEnabled());
  Frame.cbEnableProfile->click();
  EXPECT_TRUE(Frame.sgParam->isEnabled());
  // Only the enabling bit is set, so recipient 3 starts with no other choice in this word.
  EXPECT_EQ(Frame.FProfiles[2].Words[0], gsm::BitProfileEnabled);
  Frame.sgParamClick(11, gsm::ColHour);  // "Ток"
  Frame.sgParamClick(1, gsm::ColEvent);  // "Тип": always sent
  // The click on row 11 in the hour column sets bit 1 of word 3, and the click on row 1 adds no
  // bit to either word checked here.
  EXPECT_EQ(Frame.FProfiles[2].Words[3], 1u << 1);
  EXPECT_EQ(Frame.FProfiles[2].Words[0], gsm::BitProfileEnabled);
  EXPECT_EQ(Frame.sgParam->item(11, gsm::ColHour)->data(Qt::UserRole).toInt(), 1);
  // An always-sent row is marked in the grid although the click stored nothing for it.
  EXPECT_EQ(Frame.sgParam->item(1, gsm::ColEvent)->data(Qt::UserRole).toInt(), 1);
  // The editor: a Cyrillic text longer than the record is cut to 80 bytes.
  Frame.btnEditDstClick();
  // The grid is disabled while the editor is open and comes back when the edit is accepted.
  EXPECT_FALSE(Frame.sgParam->isEnabled());
  // U+0416 takes one byte in the ANSI Cyrillic code page and two in UTF-8, so 80 of them fit 80
  // bytes only when the length is counted in the code page.
  Frame.MailToEdit->setText(QString(80, QChar(0x0416)));
  Frame.MailToOkBtnClick();
  EXPECT_EQ(Frame.cbMailTo->itemText(2), QString(80, QChar(0x0416)));
  EXPECT_TRUE(Frame.sgParam->isEnabled());
  // Clearing recipient 1 keeps the module switches; another recipient loses its whole profile.
  Frame.cbMailTo->setCurrentIndex(0);
  Frame.btnDelDstClick();
  // Word 0 of the first profile holds the module's switches beside the enabling bit. NTP and
  // modem, which Read had found on, stay, and the enabling bit goes.
  EXPECT_EQ(Frame.FProfiles[0].Words[0], gsm::BitNtp | gsm::BitModem);
  EXPECT_TRUE(Frame.cbMailTo->itemText(0).isEmpty());
  Frame.cbMailTo->setCurrentIndex(1);
  Frame.btnDelDstClick();
  EXPECT_EQ(Frame.FProfiles[1], gsm::TSendProfile{});
}

TEST_F(GsmFrame, TheMonitorShowsProgressAndRestartsTheModule) {
  Start();
  Frame.FCtrlAlt = true;
  QStringList tests, panels;
  int turns = 0;
  // Read doesn't return until the monitor closes, so the callback is where the test looks at the
  // form and presses its buttons.
  Frame.OnMonitorTurn = [&](TTestGSMForm& form) {
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    tests << form.TestDescrEdit->text();
    panels << form.SendPanel->text();
    // The restart on turn 3 makes the test texts begin again on turn 4; OK on turn 5 ends the loop
    // and lets Read return.
    if (++turns == 3) form.NeedResetBtn->click();
    if (turns == 5) form.OkBtn->click();
  };
  Frame.Read();  // Ctrl+Alt: the monitor instead of reading
  EXPECT_EQ(turns, 5);
  EXPECT_EQ(tests, (QStringList{"Исходное состояние", "Ожидание выполнения тестовой посылки", "Передача сообщения SMS",
                                "Исходное состояние", "Ожидание выполнения тестовой посылки"}));
  EXPECT_EQ(panels.mid(0, 2), (QStringList{"SEND", "TEST SMS"}));
  // The restart is a session of its own among the monitor's polling, hence a search inside the log
  // and not a comparison of the whole.
  EXPECT_TRUE(Log().contains(QStringLiteral("31 16/f0 32")));
  EXPECT_GE(Clock.FSlept, 400);
  // Top-level widgets include hidden ones, so this holds only if the form was destroyed and not
  // merely closed.
  for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_EQ(qobject_cast<TTestGSMForm*>(w), nullptr);
}

TEST_F(GsmFrame, TheMonitorTakesClicksUnderTheOperationsWaitWindow) {
  // The runner's wait window is up and modal; the monitor is the user's own window in it.
  Start();
  Frame.FCtrlAlt = true;
  InstallWaitForm();
  int turns = 0;
  bool clicked = false;
  Frame.OnMonitorTurn = [&](TTestGSMForm& form) {
    ++turns;
    if (turns == 2) {
      // As the window system gives a user's click: a window a modal one blocks never gets it.
      QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, form.OkBtn->mapTo(&form, form.OkBtn->rect().center()));
      clicked = form.FClosed;
    }
    if (turns == 10) form.OkBtnClick();  // ends a monitor that took no click
  };
  {
    // The inner scope ends the wait before the factory is taken away below, so that later tests
    // run without a wait window.
    TWait wait;
    ASSERT_TRUE(dynamic_cast<QWidget*>(WaitForm) && dynamic_cast<QWidget*>(WaitForm)->isVisible());
    Frame.Read();
  }
  platform::SetWaitFormFactory(nullptr);
  EXPECT_TRUE(clicked);
  // The monitor ends on the very turn of the click; a blocked one would have gone on to turn 10.
  EXPECT_EQ(turns, 2);
}

TEST_F(GsmFrame, SpecialStartsTheTestOrTheTimeSyncThenTheMonitor) {
  Start();
  Frame.Read();
  Frame.cbMailTo->setCurrentIndex(1);
  QStringList syncs;
  Frame.OnMonitorTurn = [&](TTestGSMForm& form) {
    syncs << form.SyncDescEdit->text();
    if (syncs.size() == 3) form.OkBtn->click();
  };
  // Mode 1 writes sub-index 0xff and mode 2 writes 0xfe, each in its own session, after which the
  // monitor reads 0xff, 0xfd and 0xfe.
  for (int mode : {1, 2}) {
    Frame.FSpecialMode = mode;
    // Emptied for each mode because the callback closes the monitor at the third entry. The lists
    // checked after the loop are therefore those of mode 2.
    syncs.clear();
    Sim.ClearRequests();
    Frame.Special();
    EXPECT_TRUE(Log().startsWith(mode == 1 ? QStringLiteral("31 16/ff 32 3/ff 3/fd 3/fe")
                                           : QStringLiteral("31 16/fe 32 3/ff 3/fd 3/fe")))
        << Log().toStdString();
    // The data byte is the selected recipient's index counted from zero: the second entry sends
    // 01.
    if (mode == 1) EXPECT_EQ(Written(0xFF), QByteArray::fromHex("01"));
  }
  EXPECT_EQ(Written(0xFE), QByteArray::fromHex("cc"));
  // The sync starts over and progresses while the monitor runs.
  EXPECT_EQ(syncs, (QStringList{"[17-12-2026 09:00:00] Исходное состояние",
                                "[17-12-2026 10:00:00] Ручной запуск синхронизации времени NTP",
                                "[17-12-2026 10:00:01] Запрос времени NTP"}));
}

TEST_F(GsmFrame, CtrlAltWriteSendsATestTransmission) {
  Start();
  Frame.Read();
  Frame.cbMailTo->setCurrentIndex(1);
  Frame.FCtrlAlt = true;
  Sim.ClearRequests();
  Frame.Write();
  // The whole log is compared: no settings are written and the monitor doesn't poll afterwards.
  EXPECT_EQ(Log(), QStringLiteral("31 16/ff 32"));
  EXPECT_EQ(Written(0xFF), QByteArray::fromHex("01"));
}

TEST_F(GsmFrame, AMeterWithoutGsmIsToldAndTheOperationEndsWithoutError) {
  // The meter refuses the module's records, reading and writing, as not available.
  Start("3.60", "status 3 69 0x85 = 2\nwrite-status 69 0x85 = 2\n");
  // Record 0x85 is the first one that both operations ask for, so refusing it alone is enough to
  // meet the missing module at once.
  for (const bool write : {false, true}) {
    Prompter.boxes.clear();
    EXPECT_NO_THROW(write ? Frame.Write() : Frame.Read()) << write;
    // One box for the whole operation, not one for each record.
    ASSERT_EQ(Prompter.boxes.size(), 1u) << write;
    EXPECT_EQ(Prompter.boxes[0].caption, QStringLiteral("Предупреждение"));
    EXPECT_EQ(Prompter.boxes[0].text, QString::fromUtf8(GsmNoSupportText));
  }
}

}  // namespace
