/*
 * Shows and changes the settings of one extension module, either two serial interfaces or a
 * network block with time-outs, over the main window's connection. Button presses become
 * sequences: RunSequence locks the inputs, connects, runs the work through WorkInSession and
 * either closes the link or leaves it to the hold countdown. When another user has the line, the
 * work is queued and the FLineWait timer starts it later. The state button instead runs a polling
 * loop that handles events between exchanges, so presses can arrive while it is active. Edits must
 * pass ValidateInput before they are turned into values, because the conversion itself checks
 * nothing.
 */
#include "ext_mod_config_dlg.h"

#include "device.h"
#include "environment.h"
#include "main.h"
#include "prompter.h"
#include "wait_state.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstring>

using namespace extmod;

namespace {

// A flag that is set for as long as one sequence or monitor runs.
struct TRunning {
  // Refers to a member of the dialog, so the dialog has to outlive the guard. The destructor
  // clears the flag instead of restoring its earlier value: a second guard nested on the same flag
  // would leave it false while the outer one still runs.
  bool& Flag;
  explicit TRunning(bool& f) : Flag(f) { Flag = true; }
  ~TRunning() { Flag = false; }
};

// BtnFace breaks out to the final return, which also serves a value outside the enumeration. With
// no default label, compilers can warn when a new colour has no case.
QColor ShapeColor(TShapeColor c) {
  switch (c) {
    case TShapeColor::Red: return QColor(255, 0, 0);
    case TShapeColor::Green: return QColor(0, 128, 0);
    case TShapeColor::Lime: return QColor(0, 255, 0);
    case TShapeColor::White: return QColor(255, 255, 255);
    case TShapeColor::Black: return QColor(0, 0, 0);
    case TShapeColor::Cream: return QColor(255, 251, 240);
    case TShapeColor::Yellow: return QColor(255, 255, 0);
    case TShapeColor::Aqua: return QColor(0, 255, 255);
    case TShapeColor::Fuchsia: return QColor(255, 0, 255);
    case TShapeColor::BtnFace: break;
  }
  return QColor(240, 240, 240);
}

// While the dialog uses the link it holds the line (with the main window's busy lock) and the
// hold countdown is paused; afterwards the countdown runs for a link that the connect holds open.
// Nothing may go out unless Held(): another user (the countdown's hang-up) has the line.
class TLinkUse {
 public:
  // FLine is declared before FHold and FTimerWasActive and is therefore built before the body asks
  // Held(). When the line was not obtained, the countdown is left exactly as it was, and the
  // destructor skips its part by the same test.
  TLinkUse(TMainForm* form, int& holdSeconds) : F(form), FLine(form->ActionManager), FHold(holdSeconds) {
    if (!Held()) return;
    FTimerWasActive = F->ConnectTimer->isActive();
    F->ConnectTimer->stop();
  }
  // The body runs before FLine is destroyed, so the new hold time is stored and the countdown
  // restarted while the line is still held. A timer that was idle at the start stays idle.
  ~TLinkUse() {
    if (!Held()) return;
    F->FHoldSeconds = FHold;
    if (FTimerWasActive) F->ConnectTimer->start();
  }
  TLinkUse(const TLinkUse&) = delete;
  TLinkUse& operator=(const TLinkUse&) = delete;
  bool Held() const { return FLine.Held(); }

 private:
  TMainForm* F;
  const TBusyLine FLine;
  // A reference, because the hold time is known only after the connect inside the guarded scope;
  // the destructor reads whatever the caller has left there, such as 0 after a failure.
  int& FHold;
  bool FTimerWasActive = false;
};

// Closes the link with a wait window shown (a modem call is hung up only then), as the main
// window's countdown does; a failing close changes nothing the caller reports.
void DisconnectQuietly() {
  // Swallowing everything lets the function be called from inside a catch block: the exception
  // handled there stays current, and a following "throw;" passes on the original failure and not
  // one from the hang-up.
  try {
    const TWait wait;
    Device.Disconnect();
  } catch (...) {
  }
}

// The pattern limits only which characters can be typed. An empty edit or 999 in an address field
// still gets through and is left to ValidateInput. The width grows with the length: 2 characters
// give 34 pixels, 3 give 44, 5 give 64. The validator belongs to the edit and is deleted with it.
QLineEdit* NumberEdit(QWidget* owner, int maxLength, const char* pattern) {
  auto* e = new QLineEdit(owner);
  e->setMaxLength(maxLength);
  e->setValidator(new QRegularExpressionValidator(QRegularExpression(QString::fromLatin1(pattern)), e));
  e->setFixedWidth(maxLength * 10 + 14);
  return e;
}

// The edit's number, `def` when it holds none.
int EditNumber(const QLineEdit* edit, int def) {
  bool ok = false;
  const int v = edit->text().trimmed().toInt(&ok);
  return ok ? v : def;
}

}  // namespace

TStateShape::TStateShape(QWidget* owner) : QFrame(owner) {
  setFrameShape(QFrame::Box);
  setFixedSize(16, 16);
  // Without this the widget would not paint its background from the palette, and the Window colour
  // chosen in SetLook would not show.
  setAutoFillBackground(true);
  SetLook({});
}

void TStateShape::SetLook(const TShapeLook& look) {
  FLook = look;
  QPalette p = palette();
  p.setColor(QPalette::Window, ShapeColor(look.Color));
  setPalette(p);
  setToolTip(look.Hint);
}

TDlgExtModConfig::TDlgExtModConfig(TMainForm* owner, const TExtModDescriptor& module)
    : QDialog(owner), FOwner(owner), FModule(module) {
  // It works on the main window's connection and lock, and only for these two kinds.
  if (!FOwner ||
      (FModule.ConfiguredKind != TExtModDescriptor::KindSerial && FModule.ConfiguredKind != TExtModDescriptor::KindEthernet))
    throw Exception(QString());
  setObjectName(QStringLiteral("DlgExtModConfig"));
  setWindowTitle(QStringLiteral("Конфигурация модуля расширения"));
  auto* layout = new QVBoxLayout(this);

  TopPanel = new QWidget(this);
  auto* top = new QHBoxLayout(TopPanel);
  const auto readOnly = [this, top](const QString& caption) {
    top->addWidget(new QLabel(caption, TopPanel));
    auto* e = new QLineEdit(TopPanel);
    e->setReadOnly(true);
    e->setFixedWidth(90);
    top->addWidget(e);
    return e;
  };
  KodEdit = readOnly(QStringLiteral("Код:"));
  TypeEdit = readOnly(QStringLiteral("Тип (ID):"));
  ModEdit = readOnly(QStringLiteral("Установлен модуль:"));
  top->addStretch();
  StateBtnPanel = new QWidget(TopPanel);
  auto* statePanel = new QHBoxLayout(StateBtnPanel);
  statePanel->setContentsMargins(0, 0, 0, 0);
  StateBtn = new QToolButton(StateBtnPanel);
  StateBtn->setText(QStringLiteral("Состояние"));
  StateBtn->setCheckable(true);
  ShowLabel = new QLabel(StateBtnPanel);
  ShowLabel->setFixedWidth(16);
  statePanel->addWidget(StateBtn);
  statePanel->addWidget(ShowLabel);
  top->addWidget(StateBtnPanel);
  layout->addWidget(TopPanel);

  PageControl = new QTabWidget(this);
  // Both pages are built whatever the module's kind, so the widget pointers used by the
  // connections and by SetControlsEnabled are valid in either case. The page is chosen once from
  // the configured kind, and the hidden tab bar keeps the user from switching to the other one.
  PageControl->tabBar()->hide();
  PageControl->setContextMenuPolicy(Qt::CustomContextMenu);
  BuildMod1Page();
  BuildMod3Page();
  layout->addWidget(PageControl, 1);

  BottomPanel = new QWidget(this);
  BottomPanel->setFixedHeight(40);
  ReadBtn = new QPushButton(QStringLiteral("Прочитать"), BottomPanel);
  WriteBtn = new QPushButton(QStringLiteral("Записать"), BottomPanel);
  CloseBtn = new QPushButton(QStringLiteral("Закрыть"), BottomPanel);
  // Auto-default is turned off so that Enter in an edit does not press one of these buttons. Only
  // the y of 8 lasts: BottomPanelResize keeps it and replaces the x.
  for (QPushButton* b : {ReadBtn, WriteBtn, CloseBtn}) {
    b->setAutoDefault(false);
    b->setFixedWidth(100);
    b->move(0, 8);
  }
  // Reading and writing stay off until the first sequence, started by Timer1, has finished and
  // RunSequence enables the inputs again.
  ReadBtn->setEnabled(false);
  WriteBtn->setEnabled(false);
  BottomPanel->installEventFilter(this);
  layout->addWidget(BottomPanel);

  Timer1 = new QTimer(this);
  Timer1->setInterval(500);
  FLineWait = new QTimer(this);
  FLineWait->setInterval(20);
  ConfPopupMenu = new QMenu(this);
  SaveMenu = ConfPopupMenu->addAction(QStringLiteral("Сохранить конфигурацию в файл"));
  LoadMenu = ConfPopupMenu->addAction(QStringLiteral("Загрузить конфигурацию из файла"));

  // Handlers run as the application runs events: an exception is shown, not passed on.
  const auto guarded = [](auto f) { return [f] { TMainForm::Guarded(f); }; };
  connect(Timer1, &QTimer::timeout, this, guarded([this] { Timer1Timer(); }));
  connect(FLineWait, &QTimer::timeout, this, guarded([this] { RunPendingSequence(); }));
  connect(ReadBtn, &QPushButton::clicked, this, guarded([this] { ReadBtnClick(); }));
  connect(WriteBtn, &QPushButton::clicked, this, guarded([this] { WriteBtnClick(); }));
  connect(CloseBtn, &QPushButton::clicked, this, guarded([this] { CloseBtnClick(); }));
  connect(ResetBtn, &QPushButton::clicked, this, guarded([this] { ResetBtnClick(); }));
  connect(StateBtn, &QToolButton::clicked, this, guarded([this] { StateBtnClick(); }));
  connect(SaveMenu, &QAction::triggered, this, guarded([this] { SaveMenuClick(); }));
  connect(LoadMenu, &QAction::triggered, this, guarded([this] { LoadMenuClick(); }));
  connect(PageControl, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { ConfPopupMenu->popup(PageControl->mapToGlobal(pos)); });
  // clicked comes only from the user, not from setChecked. PortEditChange can therefore set the
  // tick without calling cbLinkClick back, and the two handlers do not chase each other.
  for (int i = 0; i < 4; ++i) {
    connect(cbLink[i], &QCheckBox::clicked, this, [this, i] { cbLinkClick(i); });
    connect(PortEdit[i], &QLineEdit::textChanged, this, [this, i] { PortEditChange(i); });
  }

  FStopMonitor = false;
  if (FModule.ConfiguredKind == TExtModDescriptor::KindSerial) {
    PageControl->setCurrentWidget(Mod1TabSheet);
    StateBtnPanel->hide();
    resize(510, 235);
  } else {
    PageControl->setCurrentWidget(Mod3TabSheet);
    resize(532, 335);
  }
  KodEdit->setText(TExtModDescriptor::KindText(FModule.ConfiguredKind));
  TypeEdit->setText(FModule.IdText());
  ModEdit->setText(TExtModDescriptor::KindText(FModule.InstalledKind, true));
  // A red field marks a slot whose installed module is of another kind than the one configured.
  if (FModule.ConfiguredKind != FModule.InstalledKind) {
    QPalette p = ModEdit->palette();
    p.setColor(QPalette::Base, QColor(255, 0, 0));
    ModEdit->setPalette(p);
  }
}

TDlgExtModConfig::~TDlgExtModConfig() = default;

// The table holds the addresses of the members so that one loop can create both groups. Its column
// order (interface, baud, stop bits, parity) is the one the fill below relies on. The order of
// items matters too: ReadWork and WriteValuesFromEdits turn parity and stop bits into list
// positions and back.
void TDlgExtModConfig::BuildMod1Page() {
  Mod1TabSheet = new QWidget(PageControl);
  auto* page = new QHBoxLayout(Mod1TabSheet);
  QComboBox** lists[2][4] = {{&cbInterface1, &cbBaud1, &cbStop1, &cbParity1},
                             {&cbInterface2, &cbBaud2, &cbStop2, &cbParity2}};
  for (int n = 0; n < 2; ++n) {
    auto* group = new QGroupBox(QStringLiteral("Дополнительный интерфейс %1").arg(n + 1), Mod1TabSheet);
    auto* grid = new QVBoxLayout(group);
    for (QComboBox** list : lists[n]) {
      *list = new QComboBox(group);
      grid->addWidget(*list);
    }
    for (const char* t : ExtPortInterfaceTexts) (*lists[n][0])->addItem(QString::fromUtf8(t));
    // The rates are added as plain decimal text, since ReadWork finds the entry by that text and
    // WriteValuesFromEdits parses it back to a number.
    for (int baud : ExtPortBauds) (*lists[n][1])->addItem(QString::number(baud));
    (*lists[n][2])->addItems({QStringLiteral("1"), QStringLiteral("2")});
    for (const char* t : ExtPortParityTexts) (*lists[n][3])->addItem(QString::fromUtf8(t));
    (*lists[n][0])->setEnabled(false);
    // Nothing is selected until the meter has been read.
    for (QComboBox** list : lists[n]) (*list)->setCurrentIndex(-1);
    page->addWidget(group);
  }
  PageControl->addTab(Mod1TabSheet, QStringLiteral("MOD1"));
}

void TDlgExtModConfig::BuildMod3Page() {
  Mod3TabSheet = new QWidget(PageControl);
  auto* page = new QVBoxLayout(Mod3TabSheet);

  auto* net = new QGroupBox(QStringLiteral("Сетевые настройки"), Mod3TabSheet);
  auto* netGrid = new QGridLayout(net);
  // The edits fill the grid from column 1. The MAC row reaches column 6, while the address rows
  // end at column 4, which leaves column 6 of rows 1 and 2 free for the state shape and the
  // restart button.
  const auto row = [&](int r, const QString& caption, QLineEdit** edits, int count, int maxLength, const char* pattern) {
    netGrid->addWidget(new QLabel(caption, net), r, 0);
    for (int i = 0; i < count; ++i) {
      edits[i] = NumberEdit(net, maxLength, pattern);
      netGrid->addWidget(edits[i], r, 1 + i);
    }
  };
  row(0, QStringLiteral("MAC:"), MacAddrEdit, 6, 2, "[0-9a-fA-F]*");
  row(1, QStringLiteral("IP:"), IpAddrEdit, 4, 3, "[0-9]*");
  row(2, QStringLiteral("Маска:"), MaskEdit, 4, 3, "[0-9]*");
  row(3, QStringLiteral("Шлюз:"), GateEdit, 4, 3, "[0-9]*");
  LinkShape = new TStateShape(net);
  netGrid->addWidget(LinkShape, 1, 6);
  ResetBtn = new QPushButton(QStringLiteral("Перезапустить"), net);
  ResetBtn->setAutoDefault(false);
  netGrid->addWidget(ResetBtn, 2, 6);
  page->addWidget(net);

  auto* links = new QGroupBox(QStringLiteral("Настройки TCP соединений"), Mod3TabSheet);
  auto* linkGrid = new QGridLayout(links);
  for (int i = 0; i < 4; ++i) {
    cbLink[i] = new QCheckBox(QStringLiteral("Соединение %1:").arg(i + 1), links);
    PortEdit[i] = NumberEdit(links, 5, "[0-9]*");
    PortEdit[i]->setText(QStringLiteral("0"));
    LinkShapes[i] = new TStateShape(links);
    cbRoute[i] = new QCheckBox(links);
    cbRoute[i]->setToolTip(QStringLiteral("Маршрутизация на основной интерфейс"));
    // Two connections share a grid row, four cells each: for i = 3 the row is 3 / 2 = 1 and the
    // cells start at column (3 % 2) * 4 = 4.
    linkGrid->addWidget(cbLink[i], i / 2, (i % 2) * 4);
    linkGrid->addWidget(PortEdit[i], i / 2, (i % 2) * 4 + 1);
    linkGrid->addWidget(LinkShapes[i], i / 2, (i % 2) * 4 + 2);
    linkGrid->addWidget(cbRoute[i], i / 2, (i % 2) * 4 + 3);
  }
  page->addWidget(links);

  auto* timeouts = new QGroupBox(QStringLiteral("Таймауты"), Mod3TabSheet);
  auto* t = new QHBoxLayout(timeouts);
  ExchangeTimeoutEdit = new QLineEdit(QStringLiteral("0"), timeouts);
  ExchangeTimeoutEdit->setToolTip(QStringLiteral("Таймаут разъединения при отсутствии обмена через установленное соединение"));
  RecoverTimeoutEdit = new QLineEdit(QStringLiteral("0"), timeouts);
  RecoverTimeoutEdit->setToolTip(QStringLiteral("Таймаут безусловного перезапуска модуля"));
  t->addWidget(new QLabel(QStringLiteral("Таймаут отсутствия обмена:"), timeouts));
  t->addWidget(ExchangeTimeoutEdit);
  t->addWidget(new QLabel(QStringLiteral("Таймаут перезапуска модуля:"), timeouts));
  t->addWidget(RecoverTimeoutEdit);
  page->addWidget(timeouts);
  PageControl->addTab(Mod3TabSheet, QStringLiteral("MOD3"));
}

// Tells what the user wants, not what runs: it is already true while the monitor waits for the
// line, and it turns false at the release, when the loop may still have an exchange to finish.
bool TDlgExtModConfig::Monitoring() const { return StateBtn->isChecked(); }

void TDlgExtModConfig::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

// The first read goes through the timer, so showEvent returns before any exchange begins. Each
// show starts the timer again and so reads the module afresh.
void TDlgExtModConfig::FormShow() { Timer1->start(); }

void TDlgExtModConfig::Timer1Timer() {
  // The first read waits for a line another user holds.
  if (TLineHold::Taken()) return;
  // Stopped only once the line is free, so that until then each tick tries again. It has to stop
  // before the read, or it would request a further one every 500 ms.
  Timer1->stop();
  ReadBtnClick();
}

void TDlgExtModConfig::closeEvent(QCloseEvent* event) {
  FStopMonitor = true;
  // Closed before the line was free: the user gave up what waited for it.
  FPendingSequences.clear();
  FMonitorPending = false;
  FLineWait->stop();
  QDialog::closeEvent(event);
}

// Escape and CloseBtnClick arrive here directly, so the clean-up of closeEvent is repeated.
// Running it twice does no harm, as it only raises the stop flag and empties what is already
// empty.
void TDlgExtModConfig::reject() {
  FStopMonitor = true;
  FPendingSequences.clear();
  FMonitorPending = false;
  FLineWait->stop();
  QDialog::reject();
}

void TDlgExtModConfig::CloseBtnClick() {
  FStopMonitor = true;
  reject();
}

// Watches the resize of the panel, which has no layout of its own. The event is passed on to the
// base class, so the panel still receives it.
bool TDlgExtModConfig::eventFilter(QObject* watched, QEvent* event) {
  if (watched == BottomPanel && event->type() == QEvent::Resize) BottomPanelResize();
  return QDialog::eventFilter(watched, event);
}

// Spreads three buttons of equal width with four equal gaps. For a panel 500 wide the gap is (500
// - 300) / 4 = 50, and the buttons start at 50, 200 and 350.
void TDlgExtModConfig::BottomPanelResize() {
  const int gap = (BottomPanel->width() - 3 * CloseBtn->width()) / 4;
  ReadBtn->move(gap, ReadBtn->y());
  WriteBtn->move(2 * gap + ReadBtn->width(), WriteBtn->y());
  CloseBtn->move(3 * gap + 2 * ReadBtn->width(), CloseBtn->y());
}

// Port 0 stands for a connection that is off. Ticking the box offers 10001 only if the edit holds
// no port yet; clearing it writes 0. A changed text also passes through PortEditChange, and the
// last line sets FLinkPort when the text did not change.
void TDlgExtModConfig::cbLinkClick(int link) {
  if (cbLink[link]->isChecked()) {
    if (EditNumber(PortEdit[link], 0) == 0) PortEdit[link]->setText(QStringLiteral("10001"));
  } else {
    PortEdit[link]->setText(QStringLiteral("0"));
  }
  FLinkPort[link] = EditNumber(PortEdit[link], 0);
}

// Runs for typed text and also when ReadWork or LoadMenuClick fills the edit, so the tick follows
// the port without being set there. An emptied edit counts as 0 and clears the tick.
void TDlgExtModConfig::PortEditChange(int link) {
  FLinkPort[link] = EditNumber(PortEdit[link], 0);
  cbLink[link]->setChecked(FLinkPort[link] != 0);
}

// CloseBtn is not among these widgets: the user can still leave the dialog while a sequence waits
// for the line or the monitor runs.
void TDlgExtModConfig::SetControlsEnabled(bool on) {
  for (QWidget* w : std::initializer_list<QWidget*>{ReadBtn, WriteBtn, ResetBtn, StateBtn, ExchangeTimeoutEdit,
                                                     RecoverTimeoutEdit})
    w->setEnabled(on);
  for (QLineEdit* e : MacAddrEdit) e->setEnabled(on);
  for (int i = 0; i < 4; ++i)
    for (QWidget* w : std::initializer_list<QWidget*>{IpAddrEdit[i], MaskEdit[i], GateEdit[i], cbLink[i], PortEdit[i],
                                                       cbRoute[i]})
      w->setEnabled(on);
}

void TDlgExtModConfig::DisableControls() { SetControlsEnabled(false); }
void TDlgExtModConfig::EnableControls() { SetControlsEnabled(true); }

// Throws at the first bad input and changes nothing. It must run before LanBlockFromEdits or
// WriteValuesFromEdits: the parsers report bad text as -1, which a cast to a byte would turn into
// 255, an ordinary-looking octet. The serial branch leaves out the interface type, which the user
// cannot change and which is not written.
void TDlgExtModConfig::ValidateInput() {
  const auto fail = [](const char* text) { throw Exception(QString::fromUtf8(text)); };
  if (FModule.ConfiguredKind == TExtModDescriptor::KindSerial) {
    const auto selected = [](QComboBox* a, QComboBox* b, QComboBox* c) {
      return a->currentIndex() >= 0 && b->currentIndex() >= 0 && c->currentIndex() >= 0;
    };
    if (!selected(cbBaud1, cbParity1, cbStop1)) fail("Неверные параметры дополнительного интерфейса 1");
    if (!selected(cbBaud2, cbParity2, cbStop2)) fail("Неверные параметры дополнительного интерфейса 2");
    return;
  }
  for (QLineEdit* e : MacAddrEdit)
    if (ParseHexOctet(e->text(), 255) == -1) fail("Неверный MAC-адрес");
  for (QLineEdit* e : IpAddrEdit)
    if (ParseDecimal(e->text(), 255) == -1) fail("Неверный IP-адрес");
  for (QLineEdit* e : MaskEdit)
    if (ParseDecimal(e->text(), 255) == -1) fail("Неверная маска подсети");
  for (QLineEdit* e : GateEdit)
    if (ParseDecimal(e->text(), 255) == -1) fail("Неверный адрес шлюза");
  for (QLineEdit* e : PortEdit)
    if (ParseDecimal(e->text(), 65535) == -1) fail("Неверный номер порта");
  // The time-outs are 16-bit words in the module: a number outside them is refused rather than
  // cut to its low bits (no number at all stands for 10).
  for (QLineEdit* e : {ExchangeTimeoutEdit, RecoverTimeoutEdit}) {
    // Without the range check 65541 would be sent as 5. The default of 10 has to stay the same in
    // WriteValuesFromEdits and SettingsFromEdits, or a value other than the one checked here would
    // be sent or saved.
    const int v = EditNumber(e, 10);
    if (v < 0 || v > 0xFFFF) fail("Неверное значение таймаута");
  }
}

// Works from the level in FAccessHeld, so each write or restart sets that to 0 before its first
// request. A value other than 0 later tells ForgetAccess and WorkInSession that there is a session
// to end.
void TDlgExtModConfig::EnsureAccess(std::uint32_t needed) { RequireAccess(Device, needed, FAccessHeld); }

// Access opened by this dialog ends with the meter session, so nothing stays writable.
void TDlgExtModConfig::ForgetAccess() {
  if (!FAccessHeld) return;
  // Cleared before the call: should CloseSession throw, WorkInSession finds 0 and does not try to
  // end the session a second time.
  FAccessHeld = 0;
  Device.CloseSession();
}

// Passes every failure on to the caller, which hangs up and shows the message; the handlers differ
// only in whether the meter session is ended first. When the work succeeds nothing is closed here,
// so work that opened access has to call ForgetAccess itself.
void TDlgExtModConfig::WorkInSession(const std::function<void()>& work) {
  try {
    work();
  } catch (const TLinkFailure&) {
    // Nothing more reaches the meter: a session end would only hold the error back by another
    // time-out.
    FAccessHeld = 0;
    throw;
  } catch (...) {
    // The link is up (a refusal, a short answer, Cancel): access is ended before the failure is
    // shown, past the Cancel that ended the work.
    if (FAccessHeld) {
      FAccessHeld = 0;
      EndSessionAfterFailure(Device);
    }
    throw;
  }
}

// Runs one piece of work from connect to hang-up, or queues it. The work is taken by value because
// a queued one outlives the click that made it and must carry its own data. Standard exceptions
// end here as a message, so callers get no result and nothing may be placed after the call on the
// assumption that the work has run.
void TDlgExtModConfig::RunSequence(std::function<void()> work) {
  // Nothing the user does from the press on changes what the sequence sends or shows.
  DisableControls();
  SaveMenu->setEnabled(false);
  LoadMenu->setEnabled(false);
  // Another user has the line (the countdown's hang-up, a tick, whose wait served this press):
  // nothing of this sequence may run inside it. It runs once the line is free.
  if (TLineHold::Taken()) {
    FPendingSequences.push_back(std::move(work));
    FLineWait->start();
    return;
  }
  {
    // The enclosing block bounds both guards: when SequenceBusy is asked below it, the flag is
    // down and the line has been given back. The wait window lives in the inner try, so it is gone
    // before the error is shown.
    const TRunning running(FSequenceRunning);
    TLinkUse use(FOwner, FHoldSeconds);
    try {
      TWait wait;
      try {
        // The result is the number of seconds the link is to stay open. Zero means it is closed
        // right after the work; otherwise the link stays up and TLinkUse hands the seconds to the
        // main window. A failure sets it to 0, so that no countdown time is left for a dead link.
        FHoldSeconds = Device.Connect(FOwner->CurrentConnection());
      } catch (...) {
        FHoldSeconds = 0;
        DisconnectQuietly();
        throw;
      }
      WorkInSession(work);
      if (FHoldSeconds == 0) Device.Disconnect();
    } catch (const std::exception& e) {
      FHoldSeconds = 0;
      DisconnectQuietly();
      ShowError(ExceptionText(e));
    }
  }
  // A press that waits for the line keeps the inputs off until its own sequence has run.
  if (!SequenceBusy()) {
    EnableControls();
    SaveMenu->setEnabled(true);
    LoadMenu->setEnabled(true);
  }
}

// Each tick starts at most one thing, and a waiting monitor goes before queued sequences. With two
// sequences queued, the first tick with a free line runs one and leaves the timer on, and a later
// tick stops the timer and runs the other. Ticks that arrive while the line is in use return at
// once.
void TDlgExtModConfig::RunPendingSequence() {
  if (TLineHold::Taken()) return;
  if (FMonitorPending) {
    if (FPendingSequences.empty()) FLineWait->stop();
    StateBtnClick();
    return;
  }
  if (FPendingSequences.empty()) {
    FLineWait->stop();
    return;
  }
  // Taken out of the queue before it runs, so the queue holds only work still to come when
  // RunSequence looks whether the inputs may be enabled again. If the line is lost in between,
  // RunSequence appends the work anew and restarts the timer.
  std::function<void()> work = std::move(FPendingSequences.front());
  FPendingSequences.pop_front();
  if (FPendingSequences.empty()) FLineWait->stop();
  RunSequence(std::move(work));
}

void TDlgExtModConfig::ReadExtPort(std::uint8_t sub, TExtPortRecord& record) {
  const std::uint8_t* d = Device.ReadParamEx(PrmExtPort, sub, 0, 0);
  // The length is checked before FromBytes decodes the answer, so a short one raises an error
  // instead of being read past its end.
  Device.RequireAnswerLength(TExtPortRecord::Size, PrmExtPort);
  record = TExtPortRecord::FromBytes(d);
}

void TDlgExtModConfig::ReadBtnClick() { RunSequence([this] { ReadWork(); }); }

// Fills the page from the module. A serial value with no entry in its list leaves that list
// unselected; for baud, parity and stop bits ValidateInput then refuses a write until the user has
// chosen.
void TDlgExtModConfig::ReadWork() {
  if (FModule.ConfiguredKind == TExtModDescriptor::KindSerial) {
    QComboBox* lists[2][4] = {{cbInterface1, cbBaud1, cbStop1, cbParity1}, {cbInterface2, cbBaud2, cbStop2, cbParity2}};
    for (int n = 0; n < 2; ++n) {
      TExtPortRecord r;
      ReadExtPort(static_cast<std::uint8_t>(2 + n), r);
      lists[n][0]->setCurrentIndex(r.InterfaceType < lists[n][0]->count() ? r.InterfaceType : -1);
      lists[n][1]->setCurrentIndex(lists[n][1]->findText(QString::number(r.Baud)));
      // Stop bits 1 and 2 become positions 0 and 1; any other value selects nothing.
      lists[n][2]->setCurrentIndex(r.StopBits == 1 || r.StopBits == 2 ? r.StopBits - 1 : -1);
      lists[n][3]->setCurrentIndex(r.Parity < 3 ? r.Parity : -1);
    }
    return;
  }
  const std::uint8_t* d = Device.ReadParamEx(PrmModule, SubLanBlock, 0, 0);
  Device.RequireAnswerLength(TModLanBlock::Size, PrmModule);
  const TModLanBlock b = TModLanBlock::FromBytes(d);
  // Each octet is shown as two upper-case hex digits: 10 becomes "0A".
  for (int i = 0; i < 6; ++i) MacAddrEdit[i]->setText(QStringLiteral("%1").arg(b.Mac[i], 2, 16, QLatin1Char('0')).toUpper());
  for (int i = 0; i < 4; ++i) {
    IpAddrEdit[i]->setText(QString::number(b.Ip[i]));
    MaskEdit[i]->setText(QString::number(b.Mask[i]));
    GateEdit[i]->setText(QString::number(b.Gate[i]));
    PortEdit[i]->setText(QString::number(b.Port[i]));
    // Bit i of Route belongs to connection i + 1: a value of 5 ticks the first and the third.
    cbRoute[i]->setChecked(b.Route & (1 << i));
  }
  d = Device.ReadParamEx(PrmModule, SubTimeouts, 0, 0);
  Device.RequireAnswerLength(TModuleTimeouts::Size, PrmModule);
  FTimeouts = TModuleTimeouts::FromBytes(d);
  ExchangeTimeoutEdit->setText(QString::number(FTimeouts.Words[1]));
  RecoverTimeoutEdit->setText(QString::number(FTimeouts.Words[2]));
}

// Builds the block from text that ValidateInput has already accepted; the casts here would hide a
// parse failure.
TModLanBlock TDlgExtModConfig::LanBlockFromEdits() const {
  TModLanBlock b;
  for (int i = 0; i < 6; ++i) b.Mac[i] = static_cast<std::uint8_t>(ParseHexOctet(MacAddrEdit[i]->text(), 255));
  for (int i = 0; i < 4; ++i) {
    b.Ip[i] = static_cast<std::uint8_t>(ParseDecimal(IpAddrEdit[i]->text(), 255));
    b.Mask[i] = static_cast<std::uint8_t>(ParseDecimal(MaskEdit[i]->text(), 255));
    b.Gate[i] = static_cast<std::uint8_t>(ParseDecimal(GateEdit[i]->text(), 255));
    b.Port[i] = static_cast<std::uint16_t>(ParseDecimal(PortEdit[i]->text(), 65535));
    if (cbRoute[i]->isChecked()) b.Route |= 1 << i;
  }
  return b;
}

// Copies the inputs into a value that no longer depends on the widgets. Parity is the list
// position itself and stop bits are the position plus 1, the reverse of ReadWork. The 9600 applies
// only when no rate is selected, which ValidateInput rules out for a write.
TDlgExtModConfig::TWriteValues TDlgExtModConfig::WriteValuesFromEdits() const {
  TWriteValues v;
  if (FModule.ConfiguredKind == TExtModDescriptor::KindSerial) {
    const QComboBox* lists[2][3] = {{cbBaud1, cbParity1, cbStop1}, {cbBaud2, cbParity2, cbStop2}};
    for (int n = 0; n < 2; ++n) {
      v.Baud[n] = static_cast<std::uint16_t>(lists[n][0]->currentIndex() >= 0 ? lists[n][0]->currentText().toInt() : 9600);
      v.Parity[n] = static_cast<std::uint8_t>(lists[n][1]->currentIndex());
      v.StopBits[n] = static_cast<std::uint8_t>(lists[n][2]->currentIndex() + 1);
    }
    return v;
  }
  v.Lan = LanBlockFromEdits();
  v.ExchangeTimeout = static_cast<std::uint16_t>(EditNumber(ExchangeTimeoutEdit, 10));
  v.RecoverTimeout = static_cast<std::uint16_t>(EditNumber(RecoverTimeoutEdit, 10));
  return v;
}

void TDlgExtModConfig::WriteBtnClick() {
  ValidateInput();
  // Taken once, at the press: what the edits hold when the write has waited for the line or
  // while it runs is not what the user asked to send.
  const TWriteValues values = WriteValuesFromEdits();
  RunSequence([this, values] {
    // Reset when the sequence starts, not at the press: another sequence may have run while this
    // one was queued, and a level left from its session means nothing in this one.
    FAccessHeld = 0;
    WriteWork(values);
  });
}

// Reads each block first and writes it only if it differs, so unchanged settings cost no write and
// no access request. The blocks go out one by one: if a later one fails, those already written
// remain in the module.
void TDlgExtModConfig::WriteWork(const TWriteValues& values) {
  if (FModule.ConfiguredKind == TExtModDescriptor::KindSerial) {
    for (int n = 0; n < 2; ++n) {
      const std::uint8_t sub = static_cast<std::uint8_t>(2 + n);
      TExtPortRecord old;
      ReadExtPort(sub, old);
      // Starts from the record just read, so the interface type and whatever else it carries go
      // back unchanged; only the three fields the user can edit are replaced.
      TExtPortRecord r = old;
      r.Baud = values.Baud[n];
      r.Parity = values.Parity[n];
      r.StopBits = values.StopBits[n];
      const auto bytes = r.ToBytes();
      if (bytes != old.ToBytes()) {
        EnsureAccess(8);
        Device.WriteParamEx(PrmExtPort, sub, bytes.data(), TExtPortRecord::Size);
      }
    }
    ForgetAccess();
    return;
  }
  const std::uint8_t* d = Device.ReadParamEx(PrmModule, SubLanBlock, 0, 0);
  Device.RequireAnswerLength(TModLanBlock::Size, PrmModule);
  std::array<std::uint8_t, TModLanBlock::Size> old;
  std::memcpy(old.data(), d, old.size());
  const auto block = values.Lan.ToBytes();
  if (block != old) {
    EnsureAccess(4);
    Device.WriteParamEx(PrmModule, SubLanBlock, block.data(), TModLanBlock::Size);
  }
  d = Device.ReadParamEx(PrmModule, SubTimeouts, 0, 0);
  Device.RequireAnswerLength(TModuleTimeouts::Size, PrmModule);
  // Read again right before the comparison, because the whole block is written back: only words 1
  // and 2 come from the dialog, and the others must be what the module holds now.
  FTimeouts = TModuleTimeouts::FromBytes(d);
  const std::uint16_t exchange = values.ExchangeTimeout;
  const std::uint16_t recover = values.RecoverTimeout;
  if (exchange != FTimeouts.Words[1] || recover != FTimeouts.Words[2]) {
    FTimeouts.Words[1] = exchange;
    FTimeouts.Words[2] = recover;
    EnsureAccess(4);
    const auto bytes = FTimeouts.ToBytes();
    Device.WriteParamEx(PrmModule, SubTimeouts, bytes.data(), TModuleTimeouts::Size);
  }
  ForgetAccess();
}

// While the monitor has the link, a sequence of its own would only be queued until the monitor
// ends. The request is left as a flag instead, and MonitorLoop sends the restart between two
// polls.
void TDlgExtModConfig::ResetBtnClick() {
  if (Monitoring()) {
    FResetRequested = true;
    return;
  }
  RunSequence([this] {
    FAccessHeld = 0;
    EnsureAccess(4);
    // The restart is a write without data: a null pointer with length 0.
    Device.WriteParamEx(PrmModule, SubRestart, nullptr, 0);
    ForgetAccess();
  });
}

// The button has already changed its state when clicked arrives, so isChecked tells what is wanted
// now. A press starts the monitor, revives one that was about to stop, or waits for the line; a
// release stops or cancels it. The call that starts the monitor returns only when the monitor has
// ended, and later clicks are handled inside it.
void TDlgExtModConfig::StateBtnClick() {
  if (!StateBtn->isChecked()) {
    FStopMonitor = true;
    // Released before the line was free: the monitor is given up.
    if (FMonitorPending) {
      FMonitorPending = false;
      if (!SequenceBusy()) EnableControls();
    }
    return;
  }
  // Pressed again before the running monitor saw the release: it goes on, and no second monitor
  // starts inside it on the same link.
  if (FMonitorRunning) {
    FStopMonitor = false;
    return;
  }
  // Another user has the line: the button stays down and the monitor starts once it is free;
  // meanwhile only its release is taken.
  if (TLineHold::Taken()) {
    DisableControls();
    StateBtn->setEnabled(true);
    FMonitorPending = true;
    FLineWait->start();
    return;
  }
  FMonitorPending = false;
  const TRunning running(FMonitorRunning);
  DisableControls();
  ResetBtn->setEnabled(true);
  StateBtn->setEnabled(true);
  // Drops a restart requested too late in an earlier run, which would otherwise be sent as soon as
  // this one starts.
  FResetRequested = false;
  FStopMonitor = false;
  {
    TLinkUse use(FOwner, FHoldSeconds);
    try {
      try {
        Device.Connect(FOwner->CurrentConnection());
      } catch (...) {
        FStopMonitor = true;
        DisconnectQuietly();
        throw;
      }
      WorkInSession([this] { MonitorLoop(); });
    } catch (const std::exception& e) {
      FStopMonitor = true;
      DisconnectQuietly();
      ShowError(ExceptionText(e));
      // setChecked does not emit clicked, so raising the button here does not enter this handler
      // again.
      StateBtn->setChecked(false);
    }
    // The monitor closes the link whatever the connect said.
    FHoldSeconds = 0;
    // Still inside the block, so the link is closed while TLinkUse holds the line and before
    // anyone else can take it.
    DisconnectQuietly();
  }
  ShowLabel->clear();
  if (!SequenceBusy()) EnableControls();
  ClearLinkState();
}

// Polls until FStopMonitor is set. Clicks and closing are taken in ProcessMessages, which is why
// the flag is tested again right after it: a release there ends the loop without another exchange.
// Failures leave through WorkInSession.
void TDlgExtModConfig::MonitorLoop() {
  static const QChar spinner[8] = {QChar(0x2014), QChar(0x2014), QLatin1Char('\\'), QLatin1Char('\\'),
                                   QLatin1Char('|'),  QLatin1Char('|'),  QLatin1Char('/'),  QLatin1Char('/')};
  while (!FStopMonitor) {
    // Each sign appears twice in the table and so stays for two passes: counts 0 and 1 show the
    // dash, 2 and 3 the backslash, and count 8 starts over.
    ShowLabel->setText(QString(spinner[FSpinCount % 8]));
    ++FSpinCount;
    platform::ProcessMessages();
    if (FStopMonitor) break;
    if (FResetRequested) {
      FResetRequested = false;
      // The restart opens access for itself and ends it at once, so the polls that follow run
      // without it. The next pass looks at the stop flag before anything more is sent.
      FAccessHeld = 0;
      EnsureAccess(4);
      Device.WriteParamEx(PrmModule, SubRestart, nullptr, 0);
      ForgetAccess();
      continue;
    }
    const std::uint8_t* d = Device.ReadParamEx(PrmModule, SubLinkState, 0, 0);
    Device.RequireAnswerLength(TLinkStateLooks::Size, PrmModule);
    ShowLinkState(d);
  }
}

// The record has to hold TLinkStateLooks::Size bytes; MonitorLoop checks the answer's length
// before calling.
void TDlgExtModConfig::ShowLinkState(const std::uint8_t* record) {
  const TLinkStateLooks looks = LinkStateLooks(record);
  LinkShape->SetLook(looks.Module);
  for (int i = 0; i < 4; ++i) LinkShapes[i]->SetLook(looks.Links[i]);
}

// Puts the shapes back to their default look once the monitor has ended, so that no outdated state
// stays on view.
void TDlgExtModConfig::ClearLinkState() {
  LinkShape->SetLook({});
  for (TStateShape* s : LinkShapes) s->SetLook({});
}

// Needs validated edits, like LanBlockFromEdits, which it uses for the addresses and ports. An
// empty time-out is saved as 10, the same number a write would send.
TModFileSettings TDlgExtModConfig::SettingsFromEdits() const {
  const TModLanBlock b = LanBlockFromEdits();
  TModFileSettings s;
  s.Mac = b.Mac;
  s.Ip = b.Ip;
  s.Mask = b.Mask;
  s.Gate = b.Gate;
  for (int i = 0; i < 4; ++i) {
    s.Port[i] = b.Port[i];
    s.Route[i] = cbRoute[i]->isChecked();
  }
  s.ExchangeTimeout = EditNumber(ExchangeTimeoutEdit, 10);
  s.RecoverTimeout = EditNumber(RecoverTimeoutEdit, 10);
  return s;
}

namespace {
platform::FileDialogRequest ModFileRequest(bool save) {
  platform::FileDialogRequest r;
  r.save = save;
  r.title = save ? QStringLiteral("Сохранение конфигурации") : QStringLiteral("Загрузка конфигурации");
  r.filter = QStringLiteral("Конфигурация модуля расширения (*.mod)|*.MOD");
  r.defaultExt = QStringLiteral("mod");
  return r;
}
}  // namespace

// The inputs are checked before a path is asked for, so bad values are reported without a file
// dialog and never reach a file. Cancelling the dialog leaves everything as it was.
void TDlgExtModConfig::SaveMenuClick() {
  if (Monitoring() || SequenceBusy()) return;
  ValidateInput();
  if (FModule.ConfiguredKind != TExtModDescriptor::KindEthernet) return;
  QString path;
  if (!platform::FileDialog(ModFileRequest(true), path)) return;
  WriteModFile(path, SettingsFromEdits());
}

void TDlgExtModConfig::LoadMenuClick() {
  // Refilled inside a write's wait, the edits would send a mix of the user's and the file's.
  if (Monitoring() || SequenceBusy() || FModule.ConfiguredKind != TExtModDescriptor::KindEthernet) return;
  QString path;
  // A pipe or a device is told as a file that cannot be read, not passed over.
  if (!platform::FileDialog(ModFileRequest(false), path) || !QFileInfo::exists(path)) return;
  // The whole file is read before the first edit is touched: if reading throws, the inputs keep
  // what they had. Loading fills only the edits, and the module gets the values when the user
  // presses the write button.
  const TModFileSettings s = ReadModFile(path);
  for (int i = 0; i < 6; ++i) MacAddrEdit[i]->setText(QStringLiteral("%1").arg(s.Mac[i], 2, 16, QLatin1Char('0')).toUpper());
  for (int i = 0; i < 4; ++i) {
    IpAddrEdit[i]->setText(QString::number(s.Ip[i]));
    MaskEdit[i]->setText(QString::number(s.Mask[i]));
    GateEdit[i]->setText(QString::number(s.Gate[i]));
    PortEdit[i]->setText(QString::number(s.Port[i]));
    cbRoute[i]->setChecked(s.Route[i]);
  }
  ExchangeTimeoutEdit->setText(QString::number(s.ExchangeTimeout));
  RecoverTimeoutEdit->setText(QString::number(s.RecoverTimeout));
}
