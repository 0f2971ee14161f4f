#pragma once
// The LED and meter-mode dialog of the ConfigLED action: the meter's test LED sources and its
// operating mode (only the mode below version 300).
#include "module_dialogs.h"

#include <cstdint>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QPushButton;
class QRadioButton;

class TLedConfigDlg : public TLedConfigDlgBase {
  Q_OBJECT
 public:
  explicit TLedConfigDlg(QWidget* owner);

  QGroupBox* GroupBox1;
  QCheckBox* cbPplus;
  QCheckBox* cbPminus;
  QCheckBox* cbQplus;
  QCheckBox* cbQminus;
  QCheckBox* cb16sec;
  QGroupBox* rgMode;
  QRadioButton* rgModeItems[2];
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

  void LoadFromMeter() override;
  void StoreToMeter() override;
  void cb16secClick();
  void cbPowerClick();

  // The chosen mode item, -1 for none.
  int ModeItemIndex() const;
  void SetModeItemIndex(int index);

 private:
  std::uint8_t BoxesByte() const;
  QButtonGroup* FModeGroup;
  int FVersion = 0;
  std::uint8_t FModeRead = 0;
  std::uint8_t FSourcesRead = 0;
};

class TLedConfigDlg_3 : public TLedConfigDlg {
  Q_OBJECT
 public:
  explicit TLedConfigDlg_3(QWidget* owner);
};
