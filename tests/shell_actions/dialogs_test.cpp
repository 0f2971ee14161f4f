/*
 * Drives the password, password-change and date dialogs through their own widgets and checks what
 * they leave behind: texts, results and message boxes. Where a dialog is run with ExecDialog, a
 * ScriptedPrompter takes the user's place: a function queued in dialogAnswers receives the open
 * dialog, fills it in and returns its result. The last test goes through AskPassword and
 * AskNewPassword instead, which hand the entered values back to the caller.
 */
#include "date_dlg.h"
#include "password_dlg.h"

#include "clock.h"
#include "prompter.h"
#include "scripted_prompter.h"

#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>

#include <gtest/gtest.h>

namespace {

TEST(PasswordDlg, PromptAndHiddenText) {
  TPasswordDlg dlg(QStringLiteral("Введите дополнительный пароль"));
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Пароль"));
  EXPECT_EQ(dlg.Label->text(), QStringLiteral("Введите дополнительный пароль"));
  EXPECT_EQ(dlg.Password->echoMode(), QLineEdit::Password);
  EXPECT_EQ(dlg.Password->maxLength(), 32767);
  TPasswordDlg plain(static_cast<QWidget*>(nullptr));
  EXPECT_EQ(plain.Label->text(), QStringLiteral("Введите основной пароль"));

  platform::ScriptedPrompter prompter;
  // Has to be queued before ExecDialog runs. The widgets are looked up by object name, so renaming
  // Password or OKBtn in the dialog makes findChild return null here.
  prompter.dialogAnswers.push_back([](QDialog& d) {
    d.findChild<QLineEdit*>(QStringLiteral("Password"))->setText(QStringLiteral("1234"));
    d.findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
    return d.result();
  });
  EXPECT_EQ(platform::ExecDialog(dlg), QDialog::Accepted);
  EXPECT_EQ(dlg.Password->text(), QStringLiteral("1234"));
  EXPECT_EQ(prompter.dialogTitles.back(), QStringLiteral("Пароль"));
}

TEST(ChangePasswordDlg, EqualTextsCloseWithOk) {
  platform::ScriptedPrompter prompter;
  TChangePasswordDlg dlg;
  EXPECT_EQ(dlg.SelectedLevel(), 0);
  // isHidden rather than isVisible: the dialog is never shown, and a child of an unshown window
  // counts as not visible whatever its own state.
  EXPECT_TRUE(dlg.lbComment->isHidden());
  EXPECT_EQ(dlg.NewPassword->echoMode(), QLineEdit::Password);
  EXPECT_EQ(dlg.AcnPassword->echoMode(), QLineEdit::Password);
  EXPECT_EQ(dlg.NewPassword->maxLength(), 8);

  dlg.rbAdditional->click();
  EXPECT_EQ(dlg.SelectedLevel(), 1);
  EXPECT_FALSE(dlg.lbComment->isHidden());
  dlg.rbMain->click();
  EXPECT_TRUE(dlg.lbComment->isHidden());

  dlg.NewPassword->setText(QStringLiteral("12345678"));
  dlg.AcnPassword->setText(QStringLiteral("12345678"));
  dlg.OKBtn->click();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_TRUE(prompter.boxes.empty());
}

TEST(ChangePasswordDlg, DifferentTextsStayOpenEmptied) {
  platform::ScriptedPrompter prompter;
  TChangePasswordDlg dlg;
  dlg.NewPassword->setText(QStringLiteral("12345678"));
  // The texts differ in the eighth character, the last that fits maxLength 8. A difference further
  // on would be cut off by setText and the two would compare equal.
  dlg.AcnPassword->setText(QStringLiteral("12345679"));
  dlg.OKBtn->click();
  EXPECT_NE(dlg.result(), QDialog::Accepted);
  ASSERT_EQ(prompter.boxes.size(), 1u);
  EXPECT_EQ(prompter.boxes[0].caption, QStringLiteral("Ошибка ввода"));
  EXPECT_EQ(prompter.boxes[0].text,
            QStringLiteral("Подтверждение пароля не соответствует новому паролю !\nПовторите ввод."));
  EXPECT_EQ(prompter.boxes[0].flags, platform::MB_OK | platform::MB_ICONERROR);
  EXPECT_TRUE(dlg.NewPassword->text().isEmpty());
  EXPECT_TRUE(dlg.AcnPassword->text().isEmpty());
}

TEST(DateDlg, CombinesDateAndTimeOfTheTwoPickers) {
  // The clock has to be in place before the dialog is built: FDateTime and both pickers already
  // hold its time right after construction.
  platform::FakeClock clock(QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)));
  TDlgAnyDataTimeSet dlg;
  EXPECT_EQ(dlg.FDateTime, clock.FNow);
  EXPECT_EQ(dlg.dtpDate->date(), QDate(2020, 1, 2));
  EXPECT_EQ(dlg.dtpTime->time(), QTime(3, 4, 5));
  dlg.CancelBtn->click();
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
  EXPECT_EQ(dlg.FDateTime, clock.FNow);

  dlg.dtpDate->setDate(QDate(2010, 3, 5));
  dlg.dtpTime->setTime(QTime(14, 30, 0));
  dlg.OKBtn->click();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dlg.FDateTime, QDateTime(QDate(2010, 3, 5), QTime(14, 30, 0)));
}

TEST(Dialogs, UnattendedRunCancelsThem) {
  // The variable belongs to the whole process, so it is removed again at the end; otherwise it
  // would still be set for the tests that run after this one.
  qputenv("VELMAR_NONINTERACTIVE", "1");
  TPasswordDlg dlg(QStringLiteral("x"));
  EXPECT_EQ(platform::ExecDialog(dlg), QDialog::Rejected);
  qunsetenv("VELMAR_NONINTERACTIVE");
}

}  // namespace

#include "device.h"

namespace {

TEST(PasswordDialogs, AccessFlowAsksThroughThem) {
  InstallPasswordDialogs();
  platform::ScriptedPrompter prompter;
  prompter.dialogAnswers.push_back([](QDialog& d) {
    // The cast is unchecked, so answers must be queued in the order in which the dialogs open.
    auto& dlg = static_cast<TPasswordDlg&>(d);
    EXPECT_EQ(dlg.Label->text(), QStringLiteral("Введите дополнительный пароль"));
    dlg.Password->setText(QStringLiteral("secret"));
    return int(QDialog::Accepted);
  });
  QString password;
  EXPECT_TRUE(AskPassword(QStringLiteral("Введите дополнительный пароль"), password));
  EXPECT_EQ(password, QStringLiteral("secret"));
  // The single queued answer was used up by the first call; with none left the dialog counts as
  // cancelled.
  EXPECT_FALSE(AskPassword(QStringLiteral("x"), password));  // Cancel

  prompter.dialogAnswers.push_back([](QDialog& d) {
    auto& dlg = static_cast<TChangePasswordDlg&>(d);
    dlg.NewPassword->setText(QStringLiteral("12"));
    dlg.AcnPassword->setText(QStringLiteral("12"));
    dlg.SetSelectedLevel(1);
    dlg.OKBtn->click();
    return dlg.result();
  });
  int level = -1;
  EXPECT_TRUE(AskNewPassword(password, level));
  EXPECT_EQ(password, QStringLiteral("12"));
  EXPECT_EQ(level, 1);
  EXPECT_FALSE(AskNewPassword(password, level));
}

}  // namespace
