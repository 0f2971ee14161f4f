/*
 * Implements small form controls on top of Qt widgets, leaving drawing and mouse reactions to
 * callbacks and menus that the owner assigns. These are looked up when the event arrives, so they
 * may be set or changed after construction, and an empty one is skipped. Child widgets and
 * delegates are parented to their control, which deletes them.
 */
#include "controls.h"

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QStylePainter>
#include <QVBoxLayout>

TSpeedButton::TSpeedButton(QWidget* owner) : QToolButton(owner) {
  setAutoRaise(true);
  // Without this policy Qt does not emit customContextMenuRequested, and the menu would never
  // open.
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    if (PopupMenu) PopupMenu->exec(mapToGlobal(pos));
  });
}

TUpDown::TUpDown(QWidget* owner, QLineEdit* associate, int min, int max)
    : QWidget(owner), Min(min), Max(max), Associate(associate) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* up = new QToolButton(this);
  up->setArrowType(Qt::UpArrow);
  auto* down = new QToolButton(this);
  down->setArrowType(Qt::DownArrow);
  for (QToolButton* b : {up, down}) {
    b->setFixedSize(16, 11);
    // Holding an arrow down repeats clicked, so the number keeps stepping.
    b->setAutoRepeat(true);
    layout->addWidget(b);
  }
  connect(up, &QToolButton::clicked, this, [this] { Step(1); });
  connect(down, &QToolButton::clicked, this, [this] { Step(-1); });
}

// Text that is not a number counts as Min before the step. With limits 1 and 12, "abc" stepped by
// 1 becomes 2, and "12" stepped by 1 stays 12.
void TUpDown::Step(int delta) {
  bool ok = false;
  int v = Associate->text().toInt(&ok);
  if (!ok) v = Min;
  v = std::clamp(v + delta, Min, Max);
  Associate->setText(QString::number(v));
}

namespace {

class TOwnerDrawDelegate : public QStyledItemDelegate {
 public:
  explicit TOwnerDrawDelegate(TOwnerDrawComboBox* box) : QStyledItemDelegate(box), FBox(box) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The list's row number is passed as the item index, the same numbering paintEvent uses for
    // the closed box.
    if (FBox->OnDrawItem)
      FBox->OnDrawItem(painter, index.row(), option.rect, option.state & QStyle::State_Selected);
    else
      QStyledItemDelegate::paint(painter, option, index);
  }

 private:
  TOwnerDrawComboBox* FBox;
};

}  // namespace

TOwnerDrawComboBox::TOwnerDrawComboBox(QWidget* owner) : QComboBox(owner) {
  setItemDelegate(new TOwnerDrawDelegate(this));
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    if (PopupMenu) PopupMenu->exec(mapToGlobal(pos));
  });
}

void TOwnerDrawComboBox::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionComboBox opt;
  initStyleOption(&opt);
  // The style then draws only the frame and arrow; otherwise its text would show beneath what
  // OnDrawItem paints.
  opt.currentText.clear();
  painter.drawComplexControl(QStyle::CC_ComboBox, opt);
  const QRect edit = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
  if (OnDrawItem && currentIndex() >= 0) OnDrawItem(&painter, currentIndex(), edit, hasFocus());
}

TStatusBar::TStatusBar(QWidget* owner, const std::vector<Panel>& panels) : QStatusBar(owner) {
  setSizeGripEnabled(true);
  for (const Panel& p : panels) {
    auto* label = new QLabel(this);
    label->setFixedWidth(p.Width);
    label->setAlignment(p.Alignment | Qt::AlignVCenter);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    addWidget(label);
    FPanels.push_back(label);
  }
}

// A negative indent means the label picks its own, half the width of an "x" for a framed label.
// Contents 98 wide, no margin and an "x" of 8 leave 98 - 4 = 94.
int TStatusBar::PanelTextRoom(int index) const {
  const QLabel* label = FPanels.at(index);
  const int indent = label->indent() >= 0 ? label->indent() : label->fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2;
  return label->contentsRect().width() - 2 * label->margin() - indent;
}

// Only ever shrinks, starting from the bar's current font. A 9 point font is tried at 9, 8.5 and
// so on down to 6; if the text is still too wide there, the loop gives up and keeps the last size.
void TStatusBar::FitFontTo(int index, const QString& widest) {
  QFont f = font();
  const auto fits = [&] {
    // The font is set on the bar first because the panels inherit it, and their metrics are what
    // is measured.
    setFont(f);
    return FPanels.at(index)->fontMetrics().horizontalAdvance(widest) <= PanelTextRoom(index);
  };
  while (!fits()) {
    if (f.pointSizeF() > 6) f.setPointSizeF(f.pointSizeF() - 0.5);
    else if (f.pointSizeF() <= 0 && f.pixelSize() > 8) f.setPixelSize(f.pixelSize() - 1);
    else break;
  }
}

int TStatusBar::PanelAt(const QPoint& pos) const {
  for (int i = 0; i < PanelCount(); ++i)
    if (FPanels[i]->geometry().contains(pos)) return i;
  return -1;
}

void TStatusBar::mousePressEvent(QMouseEvent* event) {
  // The panel may be -1 when the press falls between or beyond the panels, so a handler must check
  // it before using it as an index.
  if (OnMouseDown) OnMouseDown(event->button(), PanelAt(event->position().toPoint()), false);
  QStatusBar::mousePressEvent(event);
}

void TStatusBar::mouseDoubleClickEvent(QMouseEvent* event) {
  if (OnMouseDown) OnMouseDown(event->button(), PanelAt(event->position().toPoint()), true);
  QStatusBar::mouseDoubleClickEvent(event);
}
