#pragma once
// Small controls of the window forms that Qt lacks as such: a speed button with its own pop-up
// menu, an up-down bound to an edit, an owner-drawn combo box and a status bar with panels.
#include <QComboBox>
#include <QLabel>
#include <QStatusBar>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <vector>

class QLineEdit;
class QMenu;

class TSpeedButton : public QToolButton {
  Q_OBJECT
 public:
  explicit TSpeedButton(QWidget* owner);
  // Shown on a right click; nullptr for none.
  QMenu* PopupMenu = nullptr;
};

// Arrows that step the number in their associated edit between Min and Max.
class TUpDown : public QWidget {
  Q_OBJECT
 public:
  TUpDown(QWidget* owner, QLineEdit* associate, int min, int max);
  int Min, Max;
  QLineEdit* Associate;
  void Step(int delta);
};

// A drop-down list whose items (and closed box) are drawn by OnDrawItem.
class TOwnerDrawComboBox : public QComboBox {
  Q_OBJECT
 public:
  explicit TOwnerDrawComboBox(QWidget* owner);
  std::function<void(QPainter* painter, int index, const QRect& rect, bool selected)> OnDrawItem;
  // A right click shows it; nullptr for none.
  QMenu* PopupMenu = nullptr;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A status bar of fixed-width panels, as the window forms have it.
class TStatusBar : public QStatusBar {
  Q_OBJECT
 public:
  struct Panel {
    int Width;
    Qt::Alignment Alignment;
  };
  TStatusBar(QWidget* owner, const std::vector<Panel>& panels);
  int PanelCount() const { return static_cast<int>(FPanels.size()); }
  QLabel* PanelLabel(int index) const { return FPanels.at(index); }
  QString PanelText(int index) const { return FPanels.at(index)->text(); }
  void SetPanelText(int index, const QString& text) { FPanels.at(index)->setText(text); }
  // Room for text in a panel: its inside less the indent a framed label leaves.
  int PanelTextRoom(int index) const;
  // The panels keep their widths: the bar's font is made small enough for `widest` to fit in
  // that panel.
  void FitFontTo(int index, const QString& widest);
  // Panel under a point of the bar, -1 for none.
  int PanelAt(const QPoint& pos) const;
  // Mouse presses on the bar: button, panel, whether it was a double click.
  std::function<void(Qt::MouseButton button, int panel, bool doubleClick)> OnMouseDown;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  std::vector<QLabel*> FPanels;
};
