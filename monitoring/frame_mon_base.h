#pragma once
// The monitoring tab: the table of the meter's 63 monitoring tasks with its in-place editor, the
// eight outputs with manual switching, and the monitoring archive.
#include "frame_base.h"
#include "mon_archive.h"
#include "mon_outputs.h"
#include "mon_task.h"

#include <QTableWidget>

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QPainter;
class QPushButton;
class QTabWidget;
class QTimeEdit;

class TFrameMonBase : public TFrameBase {
  Q_OBJECT
 public:
  explicit TFrameMonBase(QWidget* owner);
  ~TFrameMonBase() override;

  void Read() override;
  void AutoRead() override;
  void Write() override;
  void SaveToFile(const QString& fileName) override;
  void SaveToXLS(const QString& fileName) override;
  void LoadFromFile(const QString& fileName) override;
  void PrintTable() override;
  void ClickButton(const QString& caption) override;
  void SelectTab(const QString& caption) override;
  bool DialogKey(QWidget* activeControl) override;
  QString GetReportTitle() override;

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
  QWidget* ReleSheet;
  QWidget* gbRele;
  QTableWidget* sgReleGrid;
  QLineEdit* DelayEdit;
  QWidget* ArchiveSheet;
  QTableWidget* sgArcGrid;
  QMenu* ArcPopupMenu;
  QAction* SaveArcTxt;
  QAction* SaveArcXls;
  QAction* PrintArc;

  // ---- the task table
  TMonTasks FTasks{};
  int FEditCol = 0;
  int FEditRow = 0;
  uint8_t FOutputs[MonOutputCount] = {};
  TMonArchiveRecord FArchive[MonGridRows] = {};
  // The table whose report title is asked for: the task table, or the archive while it is saved.
  QTableWidget* FGridToSave;
  // False only after a read that stopped part-way, until the table is read, loaded or cleared:
  // such a table is not written, so it never erases the meter's other tasks. A new tab's table
  // of empty tasks is whole.
  bool FTasksWhole = true;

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
  void SetupPageChange();
  void sgReleGridDrawCell(QPainter* painter, int col, int row, const QRect& rect);
  void sgArcGridDrawCell(QPainter* painter, int col, int row, const QRect& rect, bool selected);
  void sgArcGridMouseDown(int col, int row);
  void sgArcGridKeyDown(int key);
  void sgReleGridMouseDown(int col, int row);
  // True when the key was consumed.
  bool DelayEditKeyDown(int key);
  void SaveArcTxtClick();
  void SaveArcXlsClick();
  void PrintArcClick();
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
  // Page Up/Down, Home, End and the arrows within the data cells of a table.
  void MoveInGrid(QTableWidget* grid, int key);
  void ReadTasks();
  void WriteTasks();
  void ReadOutputs();
  void WriteOutputs();
  void ReadArchive();
  void ShowArchiveDefaults();
  void StoreDelay();
  void ArchiveOutput(const std::function<void()>& operation);
  // A menu item outside the main actions shows its own error.
  void RunArchiveMenu(const std::function<void()>& operation);
  // False when a meter without monitoring refused: warned (not in a macro), operation ends.
  bool Supported(int code);

 private:
  QWidget* VisibleEditor() const;
  bool FParsing = false;
  bool FMacroSelect = false;
  int FDelayRow = -1;
  QString FHint;
};
