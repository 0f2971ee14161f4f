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

TWaitForm::TWaitForm(QWidget* owner)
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
  Timer1->start();
  if (MainForm) {
    const QRect main = MainForm->frameGeometry();
    move(main.center() - QPoint(width() / 2, height() / 2));
  }
  show();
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
  platform::SetWaitFormFactory([]() -> TWaitFormState* { return new TWaitForm(QApplication::activeModalWidget()); });
}
