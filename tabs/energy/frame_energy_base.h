#pragma once
// The energy tab: accumulated energy by period and tariff for one direction.
#include "energy_read.h"
#include "format_group.h"
#include "frame_base.h"
#include "grid_wheel.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QWidget;
class TAdvancedStringGrid;

class TFrameEnergyBase : public TFrameBase {
  Q_OBJECT
 public:
  explicit TFrameEnergyBase(QWidget* owner);
  ~TFrameEnergyBase() override;

  void Read() override;
  void SaveToFile(const QString& fileName) override;
  void SaveToXLS(const QString& fileName) override;
  void PrintTable() override;
  QString GetReportTitle() override;

  QWidget* Panel1;
  QWidget* Panel2;
  QComboBox* cbGroupEnergy;
  QLabel* lbEnergy;
  QComboBox* cbDirect;
  TAdvancedStringGrid* adEnergyGrid;
  QComboBox* cbTarifs;
  QLabel* lbHeader;
  QGroupBox* GroupBox2;
  QLabel* Label5;
  QLabel* Label6;
  QCheckBox* cbKoef;
  QCheckBox* cbFormat;
  QComboBox* cbMsur;
  QComboBox* cbFrmt;

  // What the last Read used.
  const TEnergyState& State() const { return FState; }

  virtual void FrameResize();
  void cbFormatClick();
  void cbDirectChange();
  virtual void cbTarifsChange();
  void cbGroupEnergyChange();
  void cbMsurChange();
  void cbFrmtChange();
  void adEnergyGridMouseWheelDown();
  void adEnergyGridMouseWheelUp();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Restores section [energy] into the lists as they are now, then the Tags and enabled states.
  void RestoreSettings();
  // Column widths by the base rule.
  void ResizeColumns();

 private:
  TWheelSteps FWheelSteps;
  void SaveSettings();
  TEnergyChoices Choices() const;

  TEnergyState FState;
  TFormatGroup FFormatGroup;
};
