#pragma once
// The monitoring tab: the table of the meter's 63 monitoring tasks with its in-place editor.
#include "frame_base.h"
#include "mon_task.h"

#include <QTableWidget>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPainter;
class QPushButton;
class QTabWidget;
class QTimeEdit;

class TFrameMonBase : public TFrameBase {
  Q_OBJECT
 public:
  explicit TFrameMonBase(QWidget* owner);
  ~TFrameMonBase() override;

  bool DialogKey(QWidget* activeControl) override;

  // ---- components
  QWidget* Panel1;
  QLabel* lbHeader;
  QTabWidget* SetupPage;
  QWidget* SetupSheet;
  QWidget* Panel2;
  QPushButton* ClearBtn;
  QCheckBox* cbHint;
  QTableWidget* sgMonGrid;
  QComboBox* Combo;
  QWidget* EditPanel;
  QLineEdit* Edit;
  QComboBox* EditCombo;
  QWidget* DTPanel;
  QDateEdit* DatePicker;
  QTimeEdit* TimePicker;
  QWidget* TarifsPanel;
  QCheckBox* cbTariff[8];  // cbA .. cbH
  QLabel* lbTariff[8];     // lbA .. lbH

  // ---- the task table
  TMonTasks FTasks{};
  int FEditCol = 0;
  int FEditRow = 0;

  void ShowTask(int row);
  void ShowAllTasks();
  // Throws Exception with MonBadTableText() on the first cell it cannot take.
  void ParseTaskTable(QTableWidget* source);

  bool OpenEditor(int col, int row);
  void CloseEditor(bool apply);
  void SelectGridCell(QTableWidget* grid, int col, int row);
  void ClearBtnClick();

  // ---- event handlers
  void sgMonGridDrawCell(QPainter* painter, int col, int row, const QRect& rect, bool selected);
  void sgMonGridMouseDown(Qt::MouseButton button, bool doubleClick, int col, int row, const QPoint& global);
  void sgMonGridMouseMove(int col, int row, const QPoint& global);
  void sgMonGridKeyDown(int key, Qt::KeyboardModifiers modifiers);
  void sgMonGridTopLeftChanged();
  void sgMonGridMouseWheelDown(QTableWidget* grid);
  void sgMonGridMouseWheelUp(QTableWidget* grid);
  // True when the key was consumed.
  bool EditKeyDown(QWidget* sender, int key, Qt::KeyboardModifiers modifiers);
  void cbTariffEnter(int index);
  void cbTariffExit(int index);
  void SetupPageResize();

  // The hint the table shows now (empty when hints are off).
  QString CurrentHint() const { return FHint; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

  // Closes an open editor without storing it: before anything replaces the records.
  void DropEditor();
  void RepaintTable(QTableWidget* grid);
  void PlaceEditor();

 private:
  QWidget* VisibleEditor() const;
  bool FParsing = false;
  QString FHint;
};
