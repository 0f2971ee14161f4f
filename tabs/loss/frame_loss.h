/*
 * Puts widgets over the reading logic of loss_read.h: a TFrameBase tab that overrides reading,
 * saving, printing and the report title. Its TLossState is the type ReadLossTable fills and
 * RescaleLossTable works from, which lets the shown figures change unit without a new request to
 * the meter.
 */
#pragma once
// The losses tab: I²·t and U²·t sums per phase by year, month or day.
#include "frame_base.h"
#include "grid_wheel.h"
#include "loss_read.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QWidget;
class TAdvancedStringGrid;

class TFrameLoss : public TFrameBase {
  Q_OBJECT
 public:
  explicit TFrameLoss(QWidget* owner);
  ~TFrameLoss() override;

  void Read() override;
  void SaveToFile(const QString& fileName) override;
  void SaveToXLS(const QString& fileName) override;
  void PrintTable() override;
  QString GetReportTitle() override;

  QWidget* Panel1;
  QLabel* lbHeader;
  QComboBox* cbGroupLoss;
  QWidget* Panel2;
  TAdvancedStringGrid* adLossGrid;
  QLabel* Label2;
  QGroupBox* gbMul;
  QCheckBox* cbKoef;
  QLineEdit* eMulI2;
  QLineEdit* eMulU2;
  QLabel* LabelI2;
  QLabel* LabelU2;
  QGroupBox* gbShow;
  QLabel* Label4;
  QComboBox* cbMsur;
  QLabel* Label3;
  QComboBox* cbFrmt;
  QCheckBox* cbKoefKIKU;

  // The series (I²) and parallel (U²) multipliers as they will be used.
  double MulI2() const { return FMulI2; }
  double MulU2() const { return FMulU2; }
  const TLossState& State() const { return FState; }

  void FrameResize();
  void cbGroupLossChange();
  void cbFrmtChange();
  void cbMsurChange();
  void cbKoefClick();
  void eMulI2Change();
  void eMulU2Change();
  void adLossGridMouseWheelDown();
  void adLossGridMouseWheelUp();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SaveSettings();

  // Both start at 1, the neutral factor, which is also what MultiplierOf gives for text that is no
  // number.
  double FMulI2 = 1;
  double FMulU2 = 1;
  // State() hands this out as a const reference, so outside code can look but not alter it.
  TLossState FState;
  TWheelSteps FWheelSteps;
};
