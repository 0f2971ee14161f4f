/*
 * Lets the user pick an inclusive run of numbers and tick some of them. The two spin boxes hold
 * the ends, and the check list is built from them only when ChangeBtnClick runs, so editing an end
 * leaves the list as it was until then. Showing the dialog stores the current ends, and
 * RecoverBtnClick puts them back and refills the list. SetRange therefore has to come before
 * showing if Recover is to return to that range.
 */
#include "forconnection_form.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

TForConnectionForm::TForConnectionForm(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("ForConnectionForm"));
  setWindowTitle(QStringLiteral("Выбор параметров цикла"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(392, 302);

  ForConnectionLabel = new QLabel(this);
  ForConnectionLabel->setObjectName(QStringLiteral("ForConnectionLabel"));
  QFont bold = ForConnectionLabel->font();
  bold.setBold(true);
  ForConnectionLabel->setFont(bold);

  clbNumber = new QListWidget(this);
  clbNumber->setObjectName(QStringLiteral("clbNumber"));
  PopupMenu = new QMenu(this);
  PopupMenu->addAction(QStringLiteral("Выделить все"), this, &TForConnectionForm::SelectAllMenuClick);
  PopupMenu->addAction(QStringLiteral("Отменить все"), this, &TForConnectionForm::UnselectAllMenuClick);
  clbNumber->setContextMenuPolicy(Qt::CustomContextMenu);
  // The point arrives in viewport coordinates, because the list is a scroll area, so it is mapped
  // through the viewport and not through the list itself.
  connect(clbNumber, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { PopupMenu->popup(clbNumber->viewport()->mapToGlobal(p)); });

  auto makeNumber = [this](const char* name, const char* editName) {
    auto* s = new QSpinBox(this);
    s->setObjectName(QLatin1String(name));
    // QSpinBox creates its line edit itself, so the edit can only be named by finding it among the
    // children.
    if (auto* edit = s->findChild<QLineEdit*>()) edit->setObjectName(QLatin1String(editName));
    s->setRange(0, 255);  // digits only: no sign, no separators
    return s;
  };
  OtLabel = new QLabel(QStringLiteral("От:"), this);
  OtLabel->setObjectName(QStringLiteral("OtLabel"));
  OtUpDown = makeNumber("OtUpDown", "OtEdit");
  DoLabel = new QLabel(QStringLiteral("До:"), this);
  DoLabel->setObjectName(QStringLiteral("DoLabel"));
  DoUpDown = makeNumber("DoUpDown", "DoEdit");

  auto button = [this](const char* name, const QString& text) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(QLatin1String(name));
    return b;
  };
  ChangeBtn = button("ChangeBtn", QStringLiteral("Заполнить"));
  RecoverBtn = button("RecoverBtn", QStringLiteral("Восстановить"));
  OkBtn = button("OkBtn", QStringLiteral("OK"));
  OkBtn->setDefault(true);
  CancelBtn = button("CancelBtn", QStringLiteral("Отмена"));
  connect(ChangeBtn, &QPushButton::clicked, this, &TForConnectionForm::ChangeBtnClick);
  connect(RecoverBtn, &QPushButton::clicked, this, &TForConnectionForm::RecoverBtnClick);
  connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

  auto* right = new QGridLayout;
  right->addWidget(OtLabel, 0, 0);
  right->addWidget(OtUpDown, 0, 1);
  right->addWidget(DoLabel, 1, 0);
  right->addWidget(DoUpDown, 1, 1);
  right->addWidget(ChangeBtn, 2, 0, 1, 2);
  right->addWidget(RecoverBtn, 3, 0, 1, 2);
  right->setRowStretch(4, 1);
  right->addWidget(OkBtn, 5, 0, 1, 2);
  right->addWidget(CancelBtn, 6, 0, 1, 2);
  auto* body = new QHBoxLayout;
  body->addWidget(clbNumber, 1);
  body->addLayout(right);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(ForConnectionLabel);
  layout->addLayout(body);
}

int TForConnectionForm::First() const { return OtUpDown->value(); }
int TForConnectionForm::Last() const { return DoUpDown->value(); }

void TForConnectionForm::SetRange(int first, int last) {
  // The edits take what the macro gave, not a silently clamped range.
  const int low = std::min({0, first, last});
  const int high = std::max({255, first, last});
  // The limits must be widened before the values are set, since setValue clamps to the current
  // limits. SetRange(-5, 300) gives limits -5 to 300, while SetRange(10, 20) gives 0 to 255.
  OtUpDown->setRange(low, high);
  DoUpDown->setRange(low, high);
  OtUpDown->setValue(first);
  DoUpDown->setValue(last);
}

std::vector<bool> TForConnectionForm::Ticks() const {
  std::vector<bool> out;
  for (int i = 0; i < clbNumber->count(); ++i) out.push_back(clbNumber->item(i)->checkState() == Qt::Checked);
  return out;
}

void TForConnectionForm::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FormShow();
}

void TForConnectionForm::FormShow() {
  FShownFirst = First();
  FShownLast = Last();
}

void TForConnectionForm::ChangeBtnClick() {
  const int first = First();
  const int last = Last();
  // At most 256 numbers are listed: 0 to 255 differs by 255 and passes, while 0 to 256 returns
  // here with the old list still in place.
  if (std::abs(last - first) >= 256) return;
  clbNumber->clear();
  // The range may run downwards: ends 5 and 3 list 5, 4, 3.
  const int step = last < first ? -1 : 1;
  // The end is tested after the item is added, so equal ends give one item and the last number is
  // included in either direction.
  for (int v = first;; v += step) {
    auto* item = new QListWidgetItem(QString::number(v), clbNumber);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // A list item shows a check box only once it has a check state, so this also makes the box
    // appear.
    item->setCheckState(Qt::Checked);
    if (v == last) break;
  }
}

void TForConnectionForm::RecoverBtnClick() {
  // ChangeBtnClick reads the spin boxes, so the ends must be back first. A refill ticks every
  // number, and earlier unticking is lost.
  SetRange(FShownFirst, FShownLast);
  ChangeBtnClick();
}

void TForConnectionForm::SelectAllMenuClick() {
  for (int i = 0; i < clbNumber->count(); ++i) clbNumber->item(i)->setCheckState(Qt::Checked);
}

void TForConnectionForm::UnselectAllMenuClick() {
  for (int i = 0; i < clbNumber->count(); ++i) clbNumber->item(i)->setCheckState(Qt::Unchecked);
}
