/*
 * Lets the user pick a date and a time of day in two separate pickers and joins them into
 * FDateTime. The constructor builds the widgets and presets them, and SetDateTime can preset
 * another value afterwards. OK writes the pickers back into FDateTime and accepts; Cancel rejects
 * and leaves FDateTime at the last preset, so the dialog's result decides whether the value
 * counts.
 */
#include "date_dlg.h"

#include "clock.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

TDlgAnyDataTimeSet::TDlgAnyDataTimeSet(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("DlgAnyDataTimeSet"));
  setWindowTitle(QStringLiteral("Установка даты и времени"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  dtpDate = new QDateEdit(this);
  dtpDate->setObjectName(QStringLiteral("dtpDate"));
  dtpDate->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
  dtpDate->setCalendarPopup(true);
  dtpTime = new QTimeEdit(this);
  dtpTime->setObjectName(QStringLiteral("dtpTime"));
  dtpTime->setDisplayFormat(QStringLiteral("H:mm:ss"));
  OKBtn = new QPushButton(QStringLiteral("OK"), this);
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton(QStringLiteral("Отмена"), this);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  connect(OKBtn, &QPushButton::clicked, this, &TDlgAnyDataTimeSet::OKBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(QStringLiteral("Дата"), this), 0, 0);
  grid->addWidget(new QLabel(QStringLiteral("Время"), this), 0, 1);
  grid->addWidget(dtpDate, 1, 0);
  grid->addWidget(dtpTime, 1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);

  // Comes after both pickers exist, since SetDateTime writes to them.
  SetDateTime(platform::Now());
}

void TDlgAnyDataTimeSet::SetDateTime(const QDateTime& value) {
  FDateTime = value;
  dtpDate->setDate(value.date());
  dtpTime->setTime(value.time());
}

void TDlgAnyDataTimeSet::OKBtnClick() {
  // The whole days of the date picker and the time of day of the time picker.
  const QTime t = dtpTime->time();
  // Rebuilding the time from three parts drops milliseconds that a preset may have brought in:
  // 9:05:07.250 becomes 9:05:07.000.
  FDateTime = QDateTime(dtpDate->date(), QTime(t.hour(), t.minute(), t.second()));
  accept();
}
