#include "wait_form.h"

#include "main.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

QString TWaitForm::SpinnerChar(int index) {
  static const char16_t chars[8] = {u'\u2014', u'\u2014', u'\\', u'\\', u'|', u'|', u'/', u'/'};
  return QString(QChar(chars[index & 7]));
}

TWaitForm::TWaitForm(QWidget* owner, int showAfterMs)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("WaitForm"));
  setWindowTitle(QStringLiteral("Подождите !!!"));
  setFixedSize(363, 104);
  stStatus = new QLabel(this);
  stStatus->setObjectName(QStringLiteral("stStatus"));
  stStatus->setAlignment(Qt::AlignCenter);
  stStatus->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  stStatus->setGeometry(12, 16, 338, 22);
  Button = new QPushButton(QStringLiteral("Отмена"), this);
  Button->setObjectName(QStringLiteral("Button"));
  Button->setGeometry(144, 60, 75, 25);
  connect(Button, &QPushButton::clicked, this, [this] { ButtonClick(); });
  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(100);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  // While it is shown the rest of the program takes no input, as with a modal progress window: a
  // click meant for another window never runs inside the operation's wait. A dialog that the
  // operation itself opens comes above it and takes its answer.
  setWindowModality(Qt::ApplicationModal);
  if (showAfterMs > 0) {
    ShowTimer = new QTimer(this);
    ShowTimer->setSingleShot(true);
    ShowTimer->setTimerType(Qt::PreciseTimer);
    connect(ShowTimer, &QTimer::timeout, this, [this] { ShowLate(); });
    ShowTimer->start(showAfterMs);
    return;
  }
  Timer1->start();
  show();
}

void TWaitForm::ShowLate() {
  // A box the operation opened meanwhile keeps its answer in front: the window comes after it.
  if (QApplication::activeModalWidget() != parentWidget()) {
    ShowTimer->start(50);
    return;
  }
  Timer1->start();
  Timer1Timer();
  show();
}

void TWaitForm::showEvent(QShowEvent* event) {
  // No minimise or maximise button. Some window managers (openbox) offer them on any dialog
  // whatever its hints say, but never on a tool bar's window; set anew on each show, since a
  // window given to another owner is mapped afresh.
  setAttribute(Qt::WA_X11NetWmWindowTypeToolBar, false);
  setAttribute(Qt::WA_X11NetWmWindowTypeToolBar, true);
  QDialog::showEvent(event);
}

void TWaitForm::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  // Minimised all the same (with its owner, by a key of the window manager): it comes back, so
  // Cancel stays in reach while the operation runs.
  if (event->type() == QEvent::WindowStateChange && isMinimized())
    QTimer::singleShot(0, this, [this] {
      if (!isVisible() || !isMinimized()) return;
      showNormal();
      raise();
      activateWindow();
    });
}

TWaitForm::~TWaitForm() {
  // Taken down with the modal window that owns it: nobody may reach it through WaitForm after.
  if (WaitForm == this) WaitForm = nullptr;
  Timer1->stop();
  if (MainForm) MainForm->SetStatusPanelText(0, QString());
}

void TWaitForm::ButtonClick() { FCancelled = true; }

void TWaitForm::Timer1Timer() {
  FSpinIndex = FSpinIndex >= 7 ? 0 : FSpinIndex + 1;
  if (MainForm) MainForm->SetStatusPanelText(0, SpinnerChar(FSpinIndex));
  if (FPadGrowing) {
    ++FPadCount;
    if (FPadCount > 7) FPadGrowing = false;
  } else {
    --FPadCount;
    if (FPadCount == 0) FPadGrowing = true;
  }
  stStatus->setText(FStatusText + QString(FPadCount, QLatin1Char(' ')));
  stStatus->repaint();
}

void InstallWaitForm() {
  // A modal window in front blocks every window but its own: the wait window is given to it, so
  // its Cancel stays in reach.
  platform::SetWaitFormFactory([](int showAfterMs) -> TWaitFormState* {
    return new TWaitForm(QApplication::activeModalWidget(), showAfterMs);
  });
}
