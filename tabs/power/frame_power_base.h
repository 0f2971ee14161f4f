#pragma once
// The power tab: averaged power of the latest periods and the monthly maxima of one direction.
#include "format_group.h"
#include "frame_base.h"
#include "grid_wheel.h"
#include "power_read.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QAction;
class QWidget;
class TAdvancedStringGrid;

class TFramePowerBase : public TFrameBase {
  Q_OBJECT
 public:
  explicit TFramePowerBase(QWidget* owner);
  ~TFramePowerBase() override;

  void Read() override;
  void SaveToFile(const QString& fileName) override;
  void SaveToXLS(const QString& fileName) override;
  void PrintTable() override;
  QString GetReportTitle() override;

  QWidget* Panel1;
  QLabel* lbHeader;
  QLabel* lbPower;
  QComboBox* cbDirect;
  QComboBox* cbTarifs;
  QLabel* AveHeader;
  TAdvancedStringGrid* asgAveragePower;
  TAdvancedStringGrid* asgMaxPower;
  QGroupBox* GroupBox2;
  QLabel* Label5;
  QLabel* Label6;
  QCheckBox* cbKoef;
  QCheckBox* cbFormat;
  QComboBox* cbMsur;
  QComboBox* cbFrmt;
  QMenu* AvePopupMenu;
  QAction* txt1;
  QAction* xls1;
  QAction* N1;

  // What the last Read used.
  const TPowerState& State() const { return FState; }
  // The table the title and the file key speak of: asgMaxPower but during an average-table
  // operation.
  QTableWidget* CurrentTable() const { return FCurrentTable; }

  void FrameResize();
  void cbFormatClick();
  void cbDirectChange();
  void cbTarifsChange();
  void cbMsurChange();
  void cbFrmtChange();
  void txt1Click();
  void xls1Click();
  void N1Click();
  void asgMaxPowerMouseWheelDown(QTableWidget* grid);
  void asgMaxPowerMouseWheelUp(QTableWidget* grid);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Restores section [power] into the lists as they are now, then the Tags and enabled states.
  void RestoreSettings();

 private:
  void SaveSettings();
  TValueSettings Choices() const;
  // Runs an operation on the transposed copy of the average table under its own file key.
  template <typename Op>
  void WithAverageCopy(Op op);

  TPowerState FState;
  TFormatGroup FFormatGroup;
  QTableWidget* FCurrentTable = nullptr;
  TWheelSteps FWheelSteps;
};
