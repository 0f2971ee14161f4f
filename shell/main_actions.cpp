// The main window's actions, the operation runner, auto-poll, the hold countdown and the macro
// commands.
#include "main.h"

#include "clock.h"
#include "codepage.h"
#include "combo_keeper.h"
#include "configurator.h"
#include "date_dlg.h"
#include "device.h"
#include "environment.h"
#include "find_cc.h"
#include "forconnection_form.h"
#include "frame_base.h"
#include "ini_file.h"
#include "main_core.h"
#include "modem.h"
#include "module_dialogs.h"
#include "password_dlg.h"
#include "prompter.h"
#include "wait_state.h"

#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>

QAction* LastMacroItem = nullptr;

namespace {

struct TActionDef {
  TAction* TMainForm::*Field;
  const char* Name;
  const char* Category;
  const char* Caption;
  const char* Key;
  bool Hidden;
};

// The action list, in its order.
const TActionDef ActionDefs[] = {
    {&TMainForm::Read, "Read", "MainAction", "Чтение", "Ctrl+R", false},
    {&TMainForm::Auto, "Auto", "MainAction", "Авто", "Ctrl+A", false},
    {&TMainForm::Write, "Write", "MainAction", "Запись", "Ctrl+W", false},
    {&TMainForm::AddConnection, "AddConnection", "Connection", "Добавить подключение", "Ctrl+N", false},
    {&TMainForm::DeleteConnection, "DeleteConnection", "Connection", "Удалить подключение", "Ctrl+D", false},
    {&TMainForm::EditConnection, "EditConnection", "Connection", "Редактировать подключение", "Ctrl+E", false},
    {&TMainForm::ConfigModem, "ConfigModem", "Service", "Конфигурация модема...", "", true},
    {&TMainForm::SyncTime, "SyncTime", "Service", "Синхронизация времени", "", false},
    {&TMainForm::SetTime, "SetTime", "Service", "Установка даты и времени...", "", false},
    {&TMainForm::NewParol, "NewParol", "Service", "Новый пароль...", "", false},
    {&TMainForm::ClearComercArh, "ClearComercArh", "Service", "Обнуление счетчика", "", false},
    {&TMainForm::ClearEx, "ClearEx", "Service", "ClearEx", "", false},
    {&TMainForm::Special, "Special", "Service", "Special", "", false},
    {&TMainForm::ConfigLED, "ConfigLED", "Service", "Конфигурация светодиода...", "", false},
    {&TMainForm::SelectPage, "SelectPage", "Special", "Выбрать закладку", "", false},
    {&TMainForm::ReadHash, "ReadHash", "Special", "Прочитать тип, серийный номер и ID ", "", false},
    {&TMainForm::SaveToFile, "SaveToFile", "FrameDependance", "SaveToFile", "", false},
    {&TMainForm::LoadFromFile, "LoadFromFile", "FrameDependance", "LoadFromFile", "", false},
    {&TMainForm::PrintChart, "PrintChart", "FrameDependance", "PrintChart", "", false},
    {&TMainForm::PrintTable, "PrintTable", "FrameDependance", "PrintTable", "", false},
    {&TMainForm::SaveToXLS, "SaveToXLS", "FrameDependance", "SaveToXLS", "", false},
    {&TMainForm::ForConnection, "ForConnection", "Special", "ForConnection", "", false},
    {&TMainForm::NextConnection, "NextConnection", "Special", "NextConnection", "", false},
    {&TMainForm::SetStamp, "SetStamp", "Service", "Установить электронную пломбу", "", true},
    {&TMainForm::ClickButton, "ClickButton", "Special", "ClickButton", "", false},
    {&TMainForm::SetNetAdr, "SetNetAdr", "Service", "SetNetAdr", "", false},
    {&TMainForm::Pause, "Pause", "Service", "Pause", "", false},
    {&TMainForm::RepeatLastMacro, "RepeatLastMacro", "MainAction", "Повторить последнюю макрокоманду", "Ctrl+L", false},
    {&TMainForm::Repeat, "Repeat", "Special", "Repeat", "", false},
    {&TMainForm::ResursBattery, "ResursBattery", "Service", "Ресурс батареи", "", true},
    {&TMainForm::SelectTab, "SelectTab", "Special", "SelectTab", "", false},
    {&TMainForm::SetResursBattery, "SetResursBattery", "Service", "SetResursBattery", "", false},
    {&TMainForm::SetBaudRate, "SetBaudRate", "Service", "SetBaudRate", "", false},
    {&TMainForm::SetGSM1, "SetGSM1", "Service", "Конфигурация GSM-модуля", "", true},
    {&TMainForm::ControlLoad, "ControlLoad", "Service", "Управление нагрузкой", "", false},
    {&TMainForm::SetTransit, "SetTransit", "Special", "SetTransit", "", false},
    {&TMainForm::SetupTransit, "SetupTransit", "Special", "SetupTransit", "", false},
    {&TMainForm::SetExtMod, "SetExtMod", "Service", "SetExtMod", "", false},
};

void SetHint(TAction* action, const QString& hint) {
  action->setToolTip(GetShortHint(hint));
  action->setStatusTip(hint);
}

// The box of an action whose dialog the program does not have yet: it fails rather than let a
// macro go on as if the work were done.
void NotBuilt(TAction* action, const QString& what) {
  ShowError(what + QStringLiteral(" пока не поддерживается программой: операция не выполнена"));
  action->Tag = -1;
}

// Ends the process at once: no close handler runs and the placement is not stored.
[[noreturn]] void EndProcess(int code) {
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace

bool ExecuteAction(const QString& name) {
  TAction* action = FindAction(name);
  if (!action) throw Exception(QStringLiteral("Команда ") + name + QStringLiteral(" не найдена !"));
  action->ActionComponent = nullptr;
  action->Tag = 0;
  const QString outer = platform::TakeUnanswered();
  action->Execute();
  // Unattended, an action whose dialog nobody could answer did not do what it was asked: it
  // fails, so a macro does not go on (a Write after a load that never happened).
  const QString unanswered = platform::TakeUnanswered();
  if (!unanswered.isEmpty() && action->Tag == 0) {
    ShowError(unanswered);
    action->Tag = -1;
  }
  if (!outer.isEmpty()) platform::NoteUnanswered(outer);
  return action->Tag == 0;
}

void TMainForm::CreateActions() {
  for (const TActionDef& d : ActionDefs) {
    auto* a = new TAction(QString::fromLatin1(d.Name), QString::fromLatin1(d.Category), ActionManager);
    a->setText(QString::fromUtf8(d.Caption));
    if (*d.Key) a->setShortcut(QKeySequence(QString::fromLatin1(d.Key)));
    if (d.Hidden) a->setVisible(false);
    this->*d.Field = a;
  }
  SetHint(Read, QStringLiteral("Прочитать | Прочитать с электросчетчика"));
  SetHint(Auto, QStringLiteral("Автоопрос | Автоопрос"));
  SetHint(Write, QStringLiteral("Записать | Записать в электросчетчик"));
  ActionManager->OnExecute = [this](TAction* action, bool& handled) { ActionManagerExecute(action, handled); };

  // The outcome of runner-based actions is the runner's result.
  const auto run = [this](TAction* action, std::function<void()> operation) {
    action->OnExecute = [this, action, operation] { action->Tag = RunDeviceOperation(operation); };
  };
  // The tab's operation is bound to the tab current when the action starts, as the wait window's
  // tab is: the user may switch tabs while the link opens.
  const auto runFrame = [this](TAction* action, void (TFrameBase::*operation)()) {
    action->OnExecute = [this, action, operation] {
      TFrameBase* frame = FCurrentFrame;
      action->Tag = RunDeviceOperation([frame, operation] { (frame->*operation)(); });
    };
  };
  runFrame(Read, &TFrameBase::Read);
  Auto->OnExecute = [this] { AutoExecute(); };
  runFrame(Write, &TFrameBase::Write);
  // A list or settings file that cannot be written (or read) stops the action with its box, as
  // a failed save does: a macro must not go on as if the list had changed.
  const auto listAction = [](TAction* action, std::function<void()> work) {
    action->OnExecute = [action, work] {
      try {
        work();
      } catch (const std::exception& e) {
        ShowException(e);
        action->Tag = -1;
      }
    };
  };
  listAction(AddConnection, [this] { AddConnectionExecute(); });
  listAction(DeleteConnection, [this] { DeleteConnectionExecute(); });
  listAction(EditConnection, [this] { EditConnectionExecute(); });
  ConfigModem->OnExecute = [] {};

  SyncTime->OnExecute = [this] {
    FTimeMode = 0;
    // Taken again just before the write, after the link set-up.
    FTimeToSet = platform::Now();
    SyncTime->Tag = RunDeviceOperation([this] { SetMeterTime(); });
  };
  SetTime->OnExecute = [this] {
    FTimeMode = 1;
    TDlgAnyDataTimeSet dlg(this);
    if (platform::ExecDialog(dlg) != QDialog::Accepted) return;
    FTimeToSet = dlg.FDateTime;
    SetTime->Tag = RunDeviceOperation([this] { SetMeterTime(); });
  };
  NewParol->OnExecute = [this] {
    if (NewParol->ActionComponent) FMacro.Arg.clear();
    NewParol->Tag = RunDeviceOperation([this] { ChangePassword(); });
  };
  ClearComercArh->OnExecute = [this] {
    if (ClearComercArh->ActionComponent) {
      if (platform::MessageBox(this, QStringLiteral("Запрос на подтверждение"),
                               QStringLiteral("Вы уверены что хотите обнулить архивы энергии, мощности и срезов ?"),
                               platform::MB_OKCANCEL) == platform::IDOK)
        RunDeviceOperation([] { Device.ClearAll(); });
      return;
    }
    ClearComercArh->Tag = RunDeviceOperation([] { Device.ClearAll(); });
  };
  runFrame(ClearEx, &TFrameBase::ClearEx);
  runFrame(Special, &TFrameBase::Special);
  // Dialogs the runner reads before they are shown and writes after OK. A missing dialog or a
  // failed read or write fails the action, so a macro does not go on as if it had worked.
  const auto readShowWrite = [this](TAction* action, QDialog* dialog, const std::function<void()>& read,
                                    const std::function<void()>& write) {
    const std::unique_ptr<QDialog> owned(dialog);
    if (!dialog) {
      NotBuilt(action, QString(action->text()).remove(QStringLiteral("...")));
      return;
    }
    if (RunDeviceOperation(read) == -1) {
      action->Tag = -1;
      return;
    }
    if (platform::ExecDialog(*dialog) != QDialog::Accepted) return;
    action->Tag = RunDeviceOperation(write);
  };
  ConfigLED->OnExecute = [this, readShowWrite] {
    TLedConfigDlgBase* dlg = Configurator->CreateLedConfigDlg(this);
    readShowWrite(ConfigLED, dlg, [dlg] { dlg->LoadFromMeter(); }, [dlg] { dlg->StoreToMeter(); });
  };
  SelectPage->OnExecute = [this] { SelectPage->Tag = SelectPageByCaption(FMacro.Arg); };
  ReadHash->OnExecute = [this] {
    // Holds the line, so no poll tick or click starts a second exchange on the link while this
    // one pumps messages.
    const TBusyLine line(ActionManager);
    if (!line.Held()) return;
    // A read that ends at once shows nothing; one that lingers (a silent meter, a dial) gets the
    // wait window and its Cancel, as every user of the line.
    const TWait wait(IdentityWaitDelayMs);
    try {
      FHoldSeconds = Device.Connect(CurrentConnection());
      ReadMeterIdentity();
      if (FHoldSeconds == 0) Device.Disconnect();
    } catch (...) {
      ReadHash->Tag = -1;
      HangUpUncounted();
    }
  };

  // File and print actions: from a menu the tab asks for the file, from a macro the argument names it.
  const auto file = [this](TAction* action, std::function<void(TFrameBase*, const QString&)> operation) {
    action->OnExecute = [this, action, operation] {
      const QString name = action->ActionComponent ? QString() : FMacro.Arg;
      try {
        // A tab without this operation must not let a macro count it as done.
        if (!FCurrentFrame || !FCurrentFrame->Offers(action->objectName()))
          throw Exception(QStringLiteral("Операция %1 недоступна на вкладке \"%2\"")
                              .arg(action->objectName(), PageControl->tabText(PageControl->currentIndex())));
        operation(FCurrentFrame, name);
      } catch (const std::exception& e) {
        action->Tag = -1;
        ShowError(ExceptionText(e));
      }
    };
  };
  file(SaveToFile, [](TFrameBase* f, const QString& n) { f->SaveToFile(n); });
  file(LoadFromFile, [](TFrameBase* f, const QString& n) { f->LoadFromFile(n); });
  file(PrintChart, [](TFrameBase* f, const QString&) { f->PrintChart(); });
  file(PrintTable, [](TFrameBase* f, const QString&) { f->PrintTable(); });
  file(SaveToXLS, [](TFrameBase* f, const QString& n) { f->SaveToXLS(n); });

  ForConnection->OnExecute = [this] { ForConnectionExecute(); };
  NextConnection->OnExecute = [this] {
    const int index = MacroNextConnection(FMacro, cbConnection->count());
    if (index >= 0) {
      const QSignalBlocker block(cbConnection);
      cbConnection->setCurrentIndex(index);
    }
  };
  run(SetStamp, [] {});

  // Forwarding actions: straight to the tab, no runner and no lock.
  const auto forward = [this](TAction* action, std::function<void(TFrameBase*)> operation) {
    action->OnExecute = [this, operation] {
      if (FCurrentFrame) operation(FCurrentFrame);
    };
  };
  forward(ClickButton, [this](TFrameBase* f) { f->ClickButton(FMacro.Arg); });
  SetNetAdr->OnExecute = [this] {
    // Refused before the link opens: a wrapped address writes into another meter on the bus.
    const bool inLoop = FMacro.ConnIndex >= 0;
    const int address = FMacro.Arg.isEmpty() ? FMacro.ConnIndex + 1 : StrToIntDef(FMacro.Arg, 0);
    if (FMacro.Arg.isEmpty() && !inLoop) {
      ShowError(QStringLiteral("Команда SetNetAdr без адреса допустима только в цикле ForConnection"));
      SetNetAdr->Tag = -1;
      return;
    }
    if (address < 1 || address > 255) {
      ShowError(QStringLiteral("Недопустимый сетевой адрес '%1': допустимы числа от 1 до 255")
                    .arg(FMacro.Arg.isEmpty() ? QString::number(address) : FMacro.Arg));
      SetNetAdr->Tag = -1;
      return;
    }
    SetNetAdr->Tag = RunDeviceOperation([this, address] { WriteNetAddress(address); });
  };
  Pause->OnExecute = [this] {
    const int seconds = MacroPauseSeconds(FMacro.Arg);
    if (seconds == 0) return;
    platform::ProcessMessages();
    platform::Sleep(seconds * 1000);
  };
  RepeatLastMacro->OnExecute = [this] {
    if (LastMacroItem) RunMacro(LastMacroItem->text() + QStringLiteral(".vlq"));
  };
  Repeat->OnExecute = [this] { MacroRepeat(FMacro); };
  ResursBattery->OnExecute = [] {};
  forward(SelectTab, [this](TFrameBase* f) { f->SelectTab(FMacro.Arg); });
  SetResursBattery->OnExecute = [this] {
    std::unique_ptr<TResursBatteryDlgBase> dlg(Configurator->CreateResursBatteryDlg(this));
    if (!dlg) {
      NotBuilt(SetResursBattery, QStringLiteral("Запись ресурса батареи"));
      return;
    }
    if (!FMacro.Arg.isEmpty()) dlg->SetNewResursText(FMacro.Arg);
    SetResursBattery->Tag = RunDeviceOperation([&dlg] { dlg->WriteResurs(); });
  };
  SetBaudRate->OnExecute = [this] {
    // A missing or non-numeric rate is 9600; a number the 16-bit field cannot hold is refused
    // before the link opens.
    const int rate = FMacro.Arg.isEmpty() ? 9600 : StrToIntDef(FMacro.Arg, 9600);
    if (rate < 1 || rate > 65535) {
      ShowError(QStringLiteral("Недопустимая скорость обмена '%1': допустимы числа от 1 до 65535").arg(FMacro.Arg));
      SetBaudRate->Tag = -1;
      return;
    }
    SetBaudRate->Tag = RunDeviceOperation([this, rate] { setBaudRate(static_cast<std::uint16_t>(rate)); });
  };
  SetGSM1->OnExecute = [] {};
  ControlLoad->OnExecute = [this, readShowWrite] {
    TLoadControlDlgBase* dlg = Configurator->CreateLoadControlDlg(this);
    const bool built = dlg != nullptr;
    readShowWrite(ControlLoad, dlg, [dlg] { dlg->ReadLoadState(); }, [dlg] { dlg->WriteLoadState(); });
    // A macro goes on after load control even when a step failed or nobody answered its dialog;
    // its boxes have been shown.
    if (built) {
      ControlLoad->Tag = 0;
      platform::TakeUnanswered();
    }
  };
  forward(SetTransit, [](TFrameBase* f) { f->Transit(1); });
  forward(SetupTransit, [](TFrameBase* f) { f->Transit(2); });
  SetExtMod->OnExecute = [this] {
    // Only a dialog shown or a GSM tab read counts as done.
    SetExtMod->Tag = -1;
    if (RunDeviceOperation([this] { ReadExtModuleInfo(); }) == -1) return;
    const int kind = FExtModule[12];
    if (kind == 0 || kind >= 4) {
      platform::MessageBox(this, QStringLiteral("Предупреждение"), QStringLiteral("Неизвестный модуль расширения"),
                           platform::MB_OK | platform::MB_ICONWARNING | platform::MB_SYSTEMMODAL);
    } else if (kind == 2) {
      if (SelectPageByCaption(QStringLiteral("GSM-модем")) == 0) {
        TFrameBase* frame = FCurrentFrame;
        SetExtMod->Tag = RunDeviceOperation([frame] { frame->Read(); });
      }
    } else if (std::unique_ptr<QDialog> dlg{Configurator->CreateExtModDlg(this, FExtModule)}) {
      // The dialog runs its own exchanges and its monitor loop pumps messages: no auto-poll tick
      // may use the link meanwhile. Its held links count down in this window.
      Timer->stop();
      platform::ExecDialog(*dlg);
      if (sbAuto->isChecked()) Timer->start();
      // Done also when nobody answered the dialog: a macro goes on.
      SetExtMod->Tag = 0;
      platform::TakeUnanswered();
    } else {
      NotBuilt(SetExtMod, QStringLiteral("Конфигурация модуля расширения"));
    }
  };
}

void TMainForm::ActionManagerExecute(TAction* action, bool& handled) {
  // While an operation runs every further request is swallowed, also while the line is taken by
  // a user outside the main window (the meter search).
  if (ActionManager->Tag != 1 && !TLineHold::Taken()) return;
  handled = true;
  // The press already toggled the button: it goes back to what runs, or it would show polling
  // that never starts (or stops).
  if (action == Auto) Auto->setChecked(FAutoPolling);
}

TBusyLine::TBusyLine(TActionManager* actions) : FActions(actions) {
  if (FLine.Held()) FActions->Tag = 1;
}

TBusyLine::~TBusyLine() {
  if (FLine.Held()) FActions->Tag = 0;
}

int TMainForm::RunDeviceOperation(const std::function<void()>& operation) {
  if (!FCurrentFrame) {
    ConnectTimer->start();
    return -1;
  }
  // Called from an event served inside another user of the line: nothing of this one may run.
  const TBusyLine line(ActionManager);
  if (!line.Held()) return -1;
  ConnectTimer->stop();
  sbConnect->setEnabled(false);
  sbDisconnect->setEnabled(false);
  FBusyTabIndex = PageControl->currentIndex();
  int result = 0;
  QString error;
  bool failed = false;
  try {
    TWait wait;
    try {
      FHoldSeconds = Device.Connect(CurrentConnection());
    } catch (...) {
      try {
        Device.Disconnect();
      } catch (...) {
      }
      throw;
    }
    operation();
    if (FHoldSeconds == 0) Device.Disconnect();
  } catch (const std::exception& e) {
    failed = true;
    error = ExceptionText(e);
  } catch (...) {
    failed = true;
  }
  if (failed) {
    // A failing close must not keep the lock set: the operation's own error is the one shown.
    try {
      Device.Disconnect();
    } catch (...) {
    }
    result = -1;
    // A window closed meanwhile cancelled the operation: the user has left, nobody needs the box.
    try {
      if (!FCloseRequested) ShowError(error);
    } catch (...) {
    }
  }
  FBusyTabIndex = -1;
  ConnectTimer->start();
  return result;
}

void TMainForm::CloseHeldLink() {
  // Its callers wait for a free line; the hang-up holds it until the call is down.
  const TBusyLine line(ActionManager);
  if (!line.Held()) return;
  try {
    TWait wait;
    Device.Disconnect();
  } catch (...) {
    ShowError(QStringLiteral("Проблемы при разрыве соединения"));
  }
}

bool TMainForm::Busy() const {
  return ActionManager->Tag == 1 || TLineHold::Taken() || FMacroRunning || WaitForm;
}

bool TMainForm::CallHeld() const {
  const auto* modem = dynamic_cast<const TModem*>(Device.FConnection->FPort);
  return modem && modem->CallState() == 2;
}

bool TMainForm::HeldCallGone() const {
  const auto* modem = dynamic_cast<const TModem*>(Device.FConnection->FPort);
  return modem && modem->CallState() != 2;
}

void TMainForm::HangUpUncounted() {
  // A failed step keeps the link for the next one, but a call that no countdown holds would
  // stay up for good. The step's own failure is the one reported.
  if (FHoldSeconds != 0 || !CallHeld()) return;
  try {
    Device.Disconnect();
  } catch (...) {
  }
}

void TMainForm::ConnectTimerTimer() {
  if (CommandLineMacroPending) {
    CommandLineMacroPending = false;
    if (IsCommandLineMacro(CommandLine)) {
      // The process ends with the macro, so a held (modem) call is hung up first, as the
      // countdown would hang it up.
      const auto endHeld = [&] {
        if (FHoldSeconds == 0 && !CallHeld()) return;
        FHoldSeconds = 0;
        CloseHeldLink();
      };
      bool ranToEnd = false;
      try {
        ranToEnd = RunMacro(CommandLine);
      } catch (const std::exception& e) {
        // Unattended, nobody could close the window the exception box leaves open.
        if (!platform::NonInteractive()) throw;
        ShowException(e);
        endHeld();
        EndProcess(1);
      }
      endHeld();
      // A caller that runs jobs unattended must be able to tell a job that stopped on a failure.
      EndProcess(ranToEnd ? 0 : 2);
    } else if (platform::NonInteractive()) {
      // Nobody could close the window that would stay open.
      ShowError(CommandLineMacroError(CommandLine));
      EndProcess(2);
    }
  }

  // A hold whose call is gone (hung up by a search, or dropped by the remote side) has nothing
  // left to count.
  if (FHoldSeconds != 0 && HeldCallGone()) FHoldSeconds = 0;
  if (FHoldSeconds != 0) {
    // A search has the line; its wait window must stay its own.
    if (FindCC && FindCC->Searching()) return;
    // The countdown never closes a link that an operation is using, nor takes down a wait
    // window that other code put up.
    if (FHoldSeconds == 1 && (TLineHold::Taken() || WaitForm)) return;
    if (--FHoldSeconds == 0) CloseHeldLink();
  }
  if (FHoldSeconds != 0) {
    SetStatusPanelText(3, QStringLiteral("До разрыва связи осталось %1 с").arg(FHoldSeconds));
    sbDisconnect->setEnabled(true);
    sbConnect->setEnabled(false);
  } else {
    SetStatusPanelText(3, QString());
    sbDisconnect->setEnabled(false);
    sbConnect->setEnabled(CurrentConnection().contains(QStringLiteral("Модем")) && !WaitForm);
  }
}

void TMainForm::sbConnectClick() {
  // An operation, poll or hang-up in progress owns the link.
  const TBusyLine line(ActionManager);
  if (!line.Held()) return;
  sbConnect->setEnabled(false);
  try {
    TWait wait;
    FHoldSeconds = Device.Connect(CurrentConnection());
  } catch (const std::exception& e) {
    ShowError(ExceptionText(e));
  }
}

void TMainForm::sbDisconnectClick() {
  const TBusyLine line(ActionManager);
  if (!line.Held()) return;
  sbDisconnect->setEnabled(false);
  try {
    TWait wait;
    Device.Disconnect();
    FHoldSeconds = 0;
  } catch (const std::exception& e) {
    ShowError(ExceptionText(e));
  }
}

void TMainForm::StatusBarMouseDown(Qt::MouseButton button, int panel, bool doubleClick) {
  if (button != Qt::LeftButton || !doubleClick || panel != 0 || !WaitForm) return;
  if (FBusyTabIndex >= 0) {
    {
      const QSignalBlocker block(PageControl);
      PageControl->setCurrentIndex(FBusyTabIndex);
    }
    PageControlChange();
  }
  if (auto* w = dynamic_cast<QWidget*>(WaitForm)) {
    w->raise();
    w->activateWindow();
  }
}

void TMainForm::AutoExecute() {
  FAutoPolling = sbAuto->isChecked();
  if (FAutoPolling) {
    Timer->start();
    sbAuto->PopupMenu = nullptr;
  } else {
    Timer->stop();
    sbAuto->PopupMenu = AutoPopupMenu;
    const int seconds = Timer->interval() / 1000;
    const int marked = seconds >= 1 && seconds <= 10 && Timer->interval() % 1000 == 0 ? seconds : 4;
    for (QAction* item : AutoDelay) item->setChecked(item->data().toInt() == marked);
  }
}

void TMainForm::AutoDelay1Click(QAction* item) {
  for (QAction* a : AutoDelay) a->setChecked(false);
  Timer->setInterval(item->data().toInt() * 1000);
  item->setChecked(true);
}

void TMainForm::TimerTimer() {
  Timer->stop();
  SetStatusPanelText(1, QString());
  // A line another user holds (an operation, a hang-up, a search) waits for the next period.
  const TBusyLine line(ActionManager);
  if (FCurrentFrame && Auto->isEnabled() && line.Held() && !FCloseRequested) {
    TFrameBase* frame = FCurrentFrame;
    try {
      FHoldSeconds = Device.Connect(CurrentConnection());
      frame->AutoRead();
      if (FHoldSeconds == 0) Device.Disconnect();
    } catch (const std::exception& e) {
      SetStatusPanelText(1, ExceptionText(e));
      HangUpUncounted();
    } catch (...) {
      HangUpUncounted();
    }
  }
  if (sbAuto->isChecked()) Timer->start();
}

void TMainForm::SetMeterTime() {
  const int version = Device.GetVersion();
  const int timeout = version >= 500 && version <= 599 ? 8000 : 0;
  // The PC time is taken after the link set-up (seconds on a modem), just before the write.
  if (FTimeMode == 0) FTimeToSet = platform::Now();
  TMeterDateTime t = MeterTimeToBytes(FTimeToSet);
  try {
    Device.WriteParamEx(32, 0, &t, sizeof t, timeout);
  } catch (const TDeviceException& e) {
    if (e.Code != 3 && e.Code != 4) throw;
    // Whatever follows the access check (a Cancel below included) must not leave access open.
    Device.InSession(5, [&] {
      QDateTime value;
      if (FTimeMode == 1) {
        TDlgAnyDataTimeSet dlg(this);
        dlg.SetDateTime(FTimeToSet);
        if (platform::ExecDialog(dlg) != QDialog::Accepted) return;
        value = dlg.FDateTime;
      } else {
        value = platform::Now();
      }
      t = MeterTimeToBytes(value);
      Device.WriteParamEx(32, 2, &t, sizeof t, timeout);
    });
  }
}

void TMainForm::ChangePassword() { Device.ChangePassword(FMacro.Arg); }

void TMainForm::WriteNetAddress(std::uint8_t address) {
  Device.InSession(2, [address] { Device.WriteParam(21, &address, 1); });
}

void TMainForm::setBaudRate(std::uint16_t rate) {
  // Reads one link-settings record and puts the rate into its first two bytes.
  const auto readRecord = [](std::uint8_t sub, std::uint8_t (&record)[6], std::uint16_t rate) {
    const std::uint8_t* answer = Device.ReadParamEx(23, sub, 0, 0);
    Device.RequireAnswerLength(sizeof record, 23);
    std::memcpy(record, answer, sizeof record);
    record[0] = rate & 0xFF;
    record[1] = rate >> 8;
  };
  std::uint8_t record[6];
  readRecord(0, record, rate);
  Device.InSession(2, [&] {
    Device.WriteParam(23, record, sizeof record);
    if (Device.GetVersion() >= 350) {
      // The two extra interfaces of these meters.
      for (std::uint8_t sub : {2, 3}) {
        readRecord(sub, record, rate);
        Device.WriteParamEx(23, sub, record, sizeof record);
      }
    }
  });
}

void TMainForm::ReadExtModuleInfo() {
  const std::uint8_t* answer = Device.ReadParamEx(68, 0, 0, 0);
  Device.RequireAnswerLength(sizeof FExtModule, 68);
  std::memcpy(FExtModule, answer, sizeof FExtModule);
}

void TMainForm::ReadMeterIdentity() {
  const struct {
    std::uint8_t Param;
    int Length;
    QString* Text;
  } items[] = {{17, 16, &MeterType}, {18, 10, &MeterSerial}, {22, 8, &MeterUserNumber}};
  for (const auto& item : items) {
    item.Text->clear();
    const std::uint8_t* data = Device.ReadParam(item.Param);
    // A short answer gives what it holds, not what the buffer held before.
    const int n = std::min(item.Length, Device.AnswerDataLength());
    *item.Text = platform::FromAnsi(QByteArray(reinterpret_cast<const char*>(data), std::max(n, 0)));
  }
}

int TMainForm::SelectPageByCaption(const QString& caption) {
  for (int i = 0; i < PageControl->count(); ++i) {
    if (PageControl->tabText(i) != caption) continue;
    {
      // The change handler runs once, below, also when the tab was already current.
      const QSignalBlocker block(PageControl);
      PageControl->setCurrentIndex(i);
    }
    PageControlChange();
    return 0;
  }
  ShowError(QStringLiteral("Закладка: '") + caption + QStringLiteral("' не найдена"));
  return -1;
}

void TMainForm::mnuMacrosClick(QAction* item) {
  // Like any action under the busy lock: a nested macro would end the running one.
  if (FMacroRunning || ActionManager->Tag == 1 || TLineHold::Taken()) return;
  LastMacroItem = item;
  RunMacro(item->text() + QStringLiteral(".vlq"));
}

bool TMainForm::RunMacro(const QString& fileName) {
  FMacro.Reset();
  if (!QFileInfo(fileName).isFile()) return true;
  QStringList lines;
  QString error;
  // A file that is there but cannot be read is no empty macro: nothing it asks for would be done.
  if (!LoadMacroLines(fileName, lines, &error)) {
    ShowError(error);
    return false;
  }
  FMacro.Lines = lines;
  TComboBoxKeeper keeper(cbConnection);
  struct TRunningFlag {
    bool& Flag;
    explicit TRunningFlag(bool& f) : Flag(f) { Flag = true; }
    ~TRunningFlag() { Flag = false; }
  } running(FMacroRunning);
  for (FMacro.CurLine = 0; FMacro.CurLine < FMacro.Lines.size(); ++FMacro.CurLine) {
    QString name;
    FMacro.Arg.clear();
    if (!ParseMacroLine(FMacro.Lines[FMacro.CurLine], name, FMacro.Arg)) continue;
    if (!ExecuteAction(name)) return false;
    // The window was closed: no further step may dial again.
    if (FCloseRequested) return false;
  }
  return true;
}

void TMainForm::ForConnectionExecute() {
  const QString arg = FMacro.Arg;
  const TForConnectionArg parsed = ParseForConnectionArg(arg);
  if (!parsed.Empty) {
    QStringList list;
    if (parsed.Single) {
      list << parsed.Template;
    } else {
      if (!CreateConfigIni()->ReadBool(QStringLiteral("common"), QStringLiteral("forconnection_request"), false)) {
        list = ForConnectionList(arg, parsed);
      } else {
        if (!FForConnectionForm) FForConnectionForm = new TForConnectionForm(this);
        TForConnectionForm& form = *FForConnectionForm;
        if (form.ForConnectionLabel->text() != arg) {
          form.ForConnectionLabel->setText(arg);
          form.SetRange(parsed.From, parsed.To);
          form.ChangeBtnClick();
        }
        if (FMacro.RepeatCount == 0) {
          form.FormShow();
          if (platform::ExecDialog(form) != QDialog::Accepted)
            throw Exception(QStringLiteral("Отмена выполнения макрокоманды"));
        }
        list = ForConnectionWalk(arg, parsed.Template, form.First(), form.Last(), form.Ticks());
      }
    }
    const QSignalBlocker block(cbConnection);
    cbConnection->clear();
    // In the order generated (also downwards): SetNetAdr numbers the meters by this position.
    cbConnection->addItems(list);
  }
  FMacro.ConnIndex = 0;
  {
    const QSignalBlocker block(cbConnection);
    cbConnection->setCurrentIndex(cbConnection->count() > 0 ? 0 : -1);
  }
  FMacro.LoopStart = FMacro.CurLine;
}

void TMainForm::ConnectActionControls() {
  connect(sbConnect, &QToolButton::clicked, this, [this] { Guarded([this] { sbConnectClick(); }); });
  connect(sbDisconnect, &QToolButton::clicked, this, [this] { Guarded([this] { sbDisconnectClick(); }); });
  StatusBar->OnMouseDown = [this](Qt::MouseButton button, int panel, bool doubleClick) {
    Guarded([=, this] { StatusBarMouseDown(button, panel, doubleClick); });
  };
  InstallPasswordDialogs();
}
