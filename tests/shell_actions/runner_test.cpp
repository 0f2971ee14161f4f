#include "main_window_fixture.h"

#include "clock.h"
#include "controls.h"
#include "ini_file.h"

#include <QTabWidget>
#include <QTimer>

namespace {

using RunnerTest = MainWindowTest;

TEST_F(RunnerTest, ActionsInOrderWithTheirDescriptions) {
  const QList<TAction*>& actions = Form->ActionManager->Actions();
  ASSERT_EQ(actions.size(), 38);
  EXPECT_EQ(actions.front()->objectName(), QStringLiteral("Read"));
  EXPECT_EQ(actions.back()->objectName(), QStringLiteral("SetExtMod"));
  EXPECT_EQ(actions[27]->objectName(), QStringLiteral("RepeatLastMacro"));
  EXPECT_EQ(actions[27]->Category, QStringLiteral("MainAction"));
  EXPECT_EQ(actions[27]->shortcut(), QKeySequence(QStringLiteral("Ctrl+L")));
  EXPECT_EQ(Form->ReadHash->text(), QStringLiteral("Прочитать тип, серийный номер и ID "));
  EXPECT_EQ(Form->Read->statusTip(), QStringLiteral("Прочитать | Прочитать с электросчетчика"));
  for (TAction* hidden : {Form->ConfigModem, Form->SetStamp, Form->ResursBattery, Form->SetGSM1, Form->Write,
                          Form->NewParol, Form->ClearComercArh})
    EXPECT_FALSE(hidden->isVisible()) << hidden->objectName().toStdString();
  EXPECT_TRUE(Form->SyncTime->isVisible());
}

TEST_F(RunnerTest, SecondReadWhileOneRunsIsSwallowed) {
  bool nested = false;
  Frame()->OnRead = [&] {
    if (Frame()->ReadConnections.size() == 1) nested = ExecuteAction(QStringLiteral("Read"));
    EXPECT_EQ(Form->ActionManager->Tag, 1);
    EXPECT_FALSE(Form->ConnectTimer->isActive());
    EXPECT_NE(WaitForm, nullptr);
  };
  EXPECT_TRUE(ExecuteAction(QStringLiteral("Read")));
  EXPECT_TRUE(nested);  // a swallowed request counts as done
  EXPECT_EQ(Frame()->ReadConnections.size(), 1);
  EXPECT_EQ(Form->ActionManager->Tag, 0);
  EXPECT_EQ(Form->FBusyTabIndex, -1);
  EXPECT_TRUE(Form->ConnectTimer->isActive());
  EXPECT_EQ(WaitForm, nullptr);
  EXPECT_EQ(Port->Closes, 1);
  EXPECT_TRUE(Prompter.boxes.empty());
}

TEST_F(RunnerTest, FailingConnectShowsTheLinkTextAndMarksFailure) {
  Port->OpenError = QStringLiteral("Нет связи с электросчетчиком");
  EXPECT_FALSE(ExecuteAction(QStringLiteral("Read")));
  EXPECT_EQ(Form->Read->Tag, -1);
  EXPECT_TRUE(Frame()->ReadConnections.isEmpty());
  EXPECT_EQ(BoxTexts(), QStringList({QStringLiteral("Ошибка: Нет связи с электросчетчиком")}));
  EXPECT_EQ(Prompter.boxes[0].flags, 0x1030u);
  EXPECT_GE(Port->Closes, 1);
  EXPECT_EQ(Form->ActionManager->Tag, 0);
}

TEST_F(RunnerTest, FailingOperationClosesTheLink) {
  Frame()->OnRead = [] { throw TDeviceException(2); };
  Port->Hold = 30;
  EXPECT_FALSE(ExecuteAction(QStringLiteral("Read")));
  EXPECT_EQ(BoxTexts(), QStringList({QStringLiteral("Ошибка: Параметр недоступен")}));
  EXPECT_FALSE(Port->Open);
}

TEST_F(RunnerTest, NoCurrentTabGivesFailureWithoutBox) {
  Form->FCurrentFrame = nullptr;
  EXPECT_FALSE(ExecuteAction(QStringLiteral("Read")));
  EXPECT_EQ(Port->Opens, 0);
  EXPECT_TRUE(Prompter.boxes.empty());
  EXPECT_TRUE(ExecuteAction(QStringLiteral("ClickButton")));  // forwarding does nothing
}

TEST_F(RunnerTest, TabChangedWhileTheLinkOpensKeepsTheStartingTab) {
  ASSERT_GE(Form->PageControl->count(), 2);
  TTestFrame* first = Frame();
  Port->OnOpen = [&] {
    Port->OnOpen = nullptr;
    Form->PageControl->setCurrentIndex(Form->PageControl->currentIndex() == 0 ? 1 : 0);
  };
  EXPECT_TRUE(ExecuteAction(QStringLiteral("Read")));
  EXPECT_NE(Frame(), first);
  EXPECT_EQ(first->ReadConnections.size(), 1);
  EXPECT_TRUE(Frame()->ReadConnections.isEmpty());

  // A tick whose tab goes away while it connects polls the tab it started on.
  Port->OnOpen = [&] { Form->FCurrentFrame = nullptr; };
  TTestFrame* polled = Frame();
  Form->TimerTimer();
  EXPECT_EQ(polled->AutoReads, 1);
  EXPECT_EQ(Form->ActionManager->Tag, 0);
}

TEST_F(RunnerTest, AutoPollTickNeverStartsWhileTheLockIsHeld) {
  int ticksInside = -1;
  Frame()->OnRead = [&] {
    Form->TimerTimer();
    ticksInside = Frame()->AutoReads;
  };
  ExecuteAction(QStringLiteral("Read"));
  EXPECT_EQ(ticksInside, 0);

  Frame()->OnAutoRead = [&] { EXPECT_EQ(Form->ActionManager->Tag, 1); };
  Form->TimerTimer();
  EXPECT_EQ(Frame()->AutoReads, 1);
  EXPECT_EQ(Form->ActionManager->Tag, 0);
  EXPECT_FALSE(Form->Timer->isActive());  // the button is up

  Frame()->OnAutoRead = [] { throw Exception(QStringLiteral("Нет связи с электросчетчиком")); };
  Form->sbAuto->setChecked(true);
  Form->TimerTimer();
  EXPECT_EQ(Form->StatusPanelText(1), QStringLiteral("Нет связи с электросчетчиком"));
  EXPECT_TRUE(Prompter.boxes.empty());
  EXPECT_TRUE(Form->Timer->isActive());
  Form->sbAuto->setChecked(false);
  Form->AutoExecute();
  EXPECT_FALSE(Form->Timer->isActive());
}

TEST_F(RunnerTest, AutoPeriodMenu) {
  Form->AutoDelay1Click(Form->AutoDelay[6]);
  EXPECT_EQ(Form->Timer->interval(), 7000);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Form->AutoDelay[i]->isChecked(), i == 6);
  Form->sbAuto->setChecked(true);
  Form->AutoExecute();
  EXPECT_EQ(Form->sbAuto->PopupMenu, nullptr);
  EXPECT_TRUE(Form->Timer->isActive());
  Form->sbAuto->setChecked(false);
  Form->Timer->setInterval(15000);
  Form->AutoExecute();
  EXPECT_EQ(Form->sbAuto->PopupMenu, Form->AutoPopupMenu);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Form->AutoDelay[i]->isChecked(), i == 3);
}

TEST_F(RunnerTest, HeldLinkStaysOpenAndTheCountdownClosesIt) {
  Port->Hold = 3;
  EXPECT_TRUE(ExecuteAction(QStringLiteral("Read")));
  EXPECT_TRUE(Port->Open);
  EXPECT_EQ(Form->FHoldSeconds, 3);
  Form->ConnectTimerTimer();
  EXPECT_EQ(Form->StatusPanelText(3), QStringLiteral("До разрыва связи осталось 2 с"));
  EXPECT_TRUE(Form->sbDisconnect->isEnabled());
  EXPECT_FALSE(Form->sbConnect->isEnabled());

  // Another Read during the countdown reuses the open link and starts the hold anew.
  EXPECT_TRUE(ExecuteAction(QStringLiteral("Read")));
  EXPECT_EQ(Port->Closes, 0);
  EXPECT_EQ(Form->FHoldSeconds, 3);
  for (int i = 0; i < 2; ++i) Form->ConnectTimerTimer();
  EXPECT_TRUE(Port->Open);
  Form->ConnectTimerTimer();
  EXPECT_FALSE(Port->Open);
  EXPECT_TRUE(Port->WaitShownAtClose);
  EXPECT_EQ(Form->StatusPanelText(3), QString());
  EXPECT_FALSE(Form->sbDisconnect->isEnabled());
  EXPECT_FALSE(Form->sbConnect->isEnabled());  // not a modem connection
  EXPECT_TRUE(Prompter.boxes.empty());
}

TEST_F(RunnerTest, CountdownWaitsForARunningPoll) {
  Port->Hold = 1;
  Frame()->OnAutoRead = [&] { Form->ConnectTimerTimer(); };
  Form->TimerTimer();
  EXPECT_TRUE(Port->Open);
  EXPECT_EQ(Form->FHoldSeconds, 1);
  Form->ConnectTimerTimer();
  EXPECT_FALSE(Port->Open);
}

TEST_F(RunnerTest, ModemButtons) {
  Port->Hold = 20;
  Form->sbConnectClick();
  EXPECT_EQ(Form->FHoldSeconds, 20);
  EXPECT_TRUE(Port->Open);
  EXPECT_EQ(Form->ActionManager->Tag, 0);
  Form->sbDisconnectClick();
  EXPECT_EQ(Form->FHoldSeconds, 0);
  EXPECT_FALSE(Port->Open);
  Port->OpenError = QStringLiteral("Модем не отвечает");
  Form->sbConnectClick();
  EXPECT_EQ(BoxTexts(), QStringList({QStringLiteral("Ошибка: Модем не отвечает")}));
  EXPECT_EQ(Form->ActionManager->Tag, 0);
}

TEST_F(RunnerTest, SelectPageByCaption) {
  Form->FMacro.Arg = QStringLiteral("Архив 2");
  EXPECT_TRUE(ExecuteAction(QStringLiteral("SelectPage")));
  EXPECT_EQ(Form->PageControl->tabText(Form->PageControl->currentIndex()), QStringLiteral("Архив 2"));
  EXPECT_EQ(Form->FCurrentFrame, Form->PageControl->currentWidget()->findChild<TFrameBase*>());
  Form->FMacro.Arg = QStringLiteral("Архив");
  EXPECT_FALSE(ExecuteAction(QStringLiteral("SelectPage")));
  EXPECT_EQ(BoxTexts(), QStringList({QStringLiteral("Ошибка: Закладка: 'Архив' не найдена")}));
}

TEST_F(RunnerTest, FileActionsTakeTheArgumentOnlyFromCode) {
  Form->FMacro.Arg = QStringLiteral("C:\\data\\t1.txt");
  EXPECT_TRUE(ExecuteAction(QStringLiteral("SaveToFile")));
  Form->SaveToFile->trigger();  // from its menu item
  EXPECT_EQ(Frame()->Saved, QStringList({QStringLiteral("C:\\data\\t1.txt"), QString()}));
}

TEST_F(RunnerTest, AFileActionTheTabDoesNotOfferFails) {
  Form->FMacro.Arg = QStringLiteral("t1.xls");
  EXPECT_FALSE(ExecuteAction(QStringLiteral("SaveToXLS")));
  ASSERT_FALSE(Prompter.boxes.empty());
  EXPECT_TRUE(Prompter.boxes.back().text.startsWith(QStringLiteral("Операция SaveToXLS недоступна на вкладке")))
      << Prompter.boxes.back().text.toStdString();
}

TEST_F(RunnerTest, ClearFromTheMenuAsksFirst) {
  Prompter.boxAnswers.push_back(platform::IDCANCEL);
  Form->ClearComercArh->setVisible(true);  // as a family that offers it in its menu
  Form->ClearComercArh->trigger();
  ASSERT_EQ(Prompter.boxes.size(), 1u);
  EXPECT_EQ(Prompter.boxes[0].caption, QStringLiteral("Запрос на подтверждение"));
  EXPECT_EQ(Prompter.boxes[0].text, QStringLiteral("Вы уверены что хотите обнулить архивы энергии, мощности и срезов ?"));
  EXPECT_EQ(Port->Opens, 0);
}

TEST_F(RunnerTest, HiddenActionsRunByNameDisabledOnesDoNot) {
  EXPECT_FALSE(Form->SetStamp->isVisible());
  EXPECT_TRUE(ExecuteAction(QStringLiteral("SetStamp")));
  EXPECT_EQ(Port->Opens, 1);
  EXPECT_EQ(Port->Closes, 1);
  Form->Write->setEnabled(false);
  EXPECT_TRUE(ExecuteAction(QStringLiteral("Write")));
  EXPECT_EQ(Port->Opens, 1);
}

TEST_F(RunnerTest, SetTimeCancelledDoesNothing) {
  EXPECT_TRUE(ExecuteAction(QStringLiteral("SetTime")));
  EXPECT_EQ(Prompter.dialogTitles, std::vector<QString>({QStringLiteral("Установка даты и времени")}));
  EXPECT_EQ(Port->Opens, 0);
}

TEST_F(RunnerTest, ReadHashAndModemButtonsKeepToTheBusyLock) {
  // A poll tick that fires while ReadHash opens the link must not start a second exchange.
  int lockWhileOpening = -1;
  Port->OnOpen = [&] {
    lockWhileOpening = Form->ActionManager->Tag;
    Form->TimerTimer();
  };
  EXPECT_FALSE(ExecuteAction(QStringLiteral("ReadHash")));  // the test port never answers
  EXPECT_EQ(lockWhileOpening, 1);
  EXPECT_EQ(Frame()->AutoReads, 0);
  EXPECT_EQ(Form->ActionManager->Tag, 0);
  Port->OnOpen = nullptr;

  // While an operation owns the link the modem buttons do nothing.
  const int opens = Port->Opens;
  Port->Hold = 20;
  Frame()->OnRead = [&] {
    Form->sbConnectClick();
    Form->sbDisconnectClick();
  };
  EXPECT_TRUE(ExecuteAction(QStringLiteral("Read")));
  EXPECT_EQ(Port->Opens, opens + 1);
  EXPECT_TRUE(Port->Open);  // held by the Read, not closed by the button
  EXPECT_EQ(Form->FHoldSeconds, 20);
}

TEST_F(RunnerTest, ActionsWithoutTheirDialogFailWithABox) {
  const char* const names[] = {"ConfigLED", "ControlLoad", "SetResursBattery"};
  for (const char* name : names) {
    Prompter.boxes.clear();
    EXPECT_FALSE(ExecuteAction(QString::fromLatin1(name))) << name;
    ASSERT_EQ(Prompter.boxes.size(), 1u) << name;
    EXPECT_EQ(Prompter.boxes[0].caption, QStringLiteral("Ошибка"));
    EXPECT_TRUE(Prompter.boxes[0].text.endsWith(QStringLiteral("пока не поддерживается программой: операция не выполнена")))
        << Prompter.boxes[0].text.toStdString();
  }
  EXPECT_EQ(Port->Opens, 0);
}

TEST_F(RunnerTest, UnknownCommand) {
  try {
    ExecuteAction(QStringLiteral("read"));
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Команда read не найдена !"));
  }
}

}  // namespace
